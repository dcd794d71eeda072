// The synthesised clips, the mixer's voices, and the SDL output with and without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/sdl/audio/Mixer.h"
#include "platform/sdl/audio/SdlAudioOutput.h"
#include "platform/sdl/audio/SoundBank.h"
#include "table/Catalogue.h"

namespace pelmora {
namespace {

// Samples are widened to int before abs, so -32768 counts as 32768 instead of overflowing 16 bits.
// An empty clip gives 0.
int Peak(const Pcm& p) {
    int m = 0;
    for (auto s : p) m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
}

// Root mean square over samples from (included) to to (excluded). The default end is cut back to
// the clip's length, so a call without bounds measures the whole clip.
double Rms(const Pcm& p, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, p.size());
    // An empty clip, or a window starting past the end, returns 0 here instead of dividing by zero
    // below.
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(p[i]) * p[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Sign changes per second: high for a bright clack, low for a thud.
double ZeroCrossingRate(const Pcm& p) {
    // Zero counts as positive, so -5, 0, 5 is one change and 5, 0, 5 is none. The clip must not be
    // empty, because its length divides the result.
    int n = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
        if ((p[i - 1] < 0) != (p[i] < 0)) ++n;
    return n * static_cast<double>(kSampleRate) / static_cast<double>(p.size());
}

// Turns a time into a sample index, rounded down, for use as a window bound in Rms.
std::size_t Ms(double ms) { return static_cast<std::size_t>(ms * kSampleRate / 1000); }

double Seconds(const Pcm& p) { return static_cast<double>(p.size()) / kSampleRate; }

TEST(SoundBankTest, EveryClipIsShortAudibleAndWithinRange) {
    SoundBank bank;
    ASSERT_EQ(SoundBank::ClipIds().size(), 7u);
    for (int id : SoundBank::ClipIds()) {
        SCOPED_TRACE("clip " + std::to_string(id));
        PcmPtr p = bank.Clip(id);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->empty());
        EXPECT_GT(Seconds(*p), 0.03);
        EXPECT_LT(Seconds(*p), 1.5);
        EXPECT_GT(Peak(*p), 8000);
        EXPECT_LT(Peak(*p), 32000);  // headroom: no clip is clipped on its own
        EXPECT_GT(Rms(*p), 300);
        // No click at either end.
        EXPECT_LT(std::abs(p->front()), 2000);
        // The end has a tighter limit than the start because the mixer goes straight from a clip's
        // last sample to silence, so that value is the height of the step.
        EXPECT_LT(std::abs(p->back()), 200);
    }
    // An id without a clip gives null from the bank but an empty clip from Synthesize, so callers
    // test for the two differently.
    EXPECT_EQ(bank.Clip(6), nullptr);
    EXPECT_EQ(bank.Clip(-1), nullptr);
    EXPECT_TRUE(SoundBank::Synthesize(99).empty());
}

// The clip ids must equal the game's sound types, since a type's number is used directly as a clip
// id. The chime sits apart at 100.
TEST(SoundBankTest, ClipIdsFollowTheSoundTypes) {
    EXPECT_EQ(kClipEmpty, EMPTY);
    EXPECT_EQ(kClipHitCard, HITCARD);
    EXPECT_EQ(kClipBigHit, BIGHIT);
    EXPECT_EQ(kClipMove, MOVE);
    EXPECT_EQ(kClipReceive, RECEIVE);
    EXPECT_EQ(kClipOut, OUT);
    EXPECT_EQ(kClipTableChime, 100);
}

TEST(SoundBankTest, SynthesisIsDeterministic) {
    for (int id : SoundBank::ClipIds()) EXPECT_EQ(SoundBank::Synthesize(id), SoundBank::Synthesize(id)) << id;
}

TEST(SoundBankTest, ClipsAreDistinct) {
    struct Features {
        double seconds, peak, zcr;
    };
    // Both vectors follow the order of ClipIds(), so one index finds the features, the samples and
    // the id named in the failure message.
    std::vector<Features> f;
    std::vector<Pcm> clips;
    for (int id : SoundBank::ClipIds()) {
        clips.push_back(SoundBank::Synthesize(id));
        f.push_back({Seconds(clips.back()), static_cast<double>(Peak(clips.back())), ZeroCrossingRate(clips.back())});
    }
    // The gap is measured against the larger value: 100 and 80 are apart (20 > 15), 100 and 90 are
    // not (10 < 15). A pair needs to be apart in just one of the three features.
    auto apart = [](double a, double b) { return std::fabs(a - b) > 0.15 * std::max(a, b); };
    for (std::size_t a = 0; a < f.size(); ++a)
        for (std::size_t b = a + 1; b < f.size(); ++b) {
            EXPECT_NE(clips[a], clips[b]);
            EXPECT_TRUE(apart(f[a].seconds, f[b].seconds) || apart(f[a].peak, f[b].peak) || apart(f[a].zcr, f[b].zcr))
                << "clips " << SoundBank::ClipIds()[a] << " and " << SoundBank::ClipIds()[b] << " sound alike";
        }
}

TEST(SoundBankTest, EachClipHasItsCharacter) {
    const Pcm pat = SoundBank::Synthesize(kClipEmpty), clack = SoundBank::Synthesize(kClipHitCard),
              big = SoundBank::Synthesize(kClipBigHit), swish = SoundBank::Synthesize(kClipMove),
              thud = SoundBank::Synthesize(kClipOut), chime = SoundBank::Synthesize(kClipTableChime);
    // The double clack is louder than the clack, and has its second hit about 55 ms in: the
    // sound rises again after a dip.
    EXPECT_GT(Peak(big), Peak(clack));
    // The dip window closes 3 ms before the second hit, so none of that hit leaks into it. A
    // single decaying clack would fail the check on second, being no louder at 55 ms than just
    // before.
    const double first = Rms(big, 0, Ms(8)), dip = Rms(big, Ms(40), Ms(52)), second = Rms(big, Ms(55), Ms(63));
    EXPECT_GT(first, 2 * dip);
    EXPECT_GT(second, 2 * dip);
    // The clack is bright, the thud and the pat on the felt are dull.
    EXPECT_GT(ZeroCrossingRate(clack), 3 * ZeroCrossingRate(thud));
    EXPECT_GT(ZeroCrossingRate(clack), 2 * ZeroCrossingRate(pat));
    // The swish swells instead of starting with a hit, and stays soft.
    EXPECT_LT(Rms(swish, 0, Ms(15)), 0.5 * Rms(swish, Ms(80), Ms(120)));
    EXPECT_LT(Peak(swish), Peak(clack));
    // The chime rings longest, with its second note at 0.22 s.
    for (int id : {kClipEmpty, kClipHitCard, kClipBigHit, kClipMove, kClipReceive, kClipOut})
        EXPECT_GT(chime.size(), SoundBank::Synthesize(id).size());
    // Two windows of 18 ms lie either side of 220 ms, each 2 ms clear of it. One fading note would
    // give a ratio below 1, so 1.3 needs a fresh note.
    EXPECT_GT(Rms(chime, Ms(222), Ms(240)), 1.3 * Rms(chime, Ms(200), Ms(218)));
}

// ---------------------------------------------------------------- the mixer

PcmPtr Constant(std::int16_t v, std::size_t n) { return std::make_shared<const Pcm>(n, v); }
// Sample i holds i + 1, so a mixed value tells which position was read, and no sample can be
// mistaken for silence.
PcmPtr Ramp(std::size_t n) {
    Pcm p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::int16_t>(i + 1);
    return std::make_shared<const Pcm>(std::move(p));
}

std::vector<std::int16_t> MixFrames(Mixer& m, int frames) {
    // The filler shows up in a comparison if Mix leaves a sample unwritten or adds to what the
    // buffer held.
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames), 12345);
    m.Mix(out.data(), frames);
    return out;
}

TEST(MixerTest, NewPlayOnAPlayerReplacesWhatItPlayed) {
    Mixer m;
    int card = 0;  // any address serves as a player
    m.Play(&card, Ramp(100));
    auto a = MixFrames(m, 10);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[9], 10);
    // Replaced mid-way: the new clip starts from its first sample and the old one is gone.
    m.Play(&card, Constant(2000, 50));
    auto b = MixFrames(m, 10);
    for (auto s : b) EXPECT_EQ(s, 2000);
    // Voices are keyed by the player's address, so two plays on one address leave one voice.
    EXPECT_EQ(m.ActiveVoices(), 1);
    // The same clip again restarts it.
    m.Play(&card, Ramp(100));
    EXPECT_EQ(MixFrames(m, 3), (std::vector<std::int16_t>{1, 2, 3}));
}

TEST(MixerTest, PlayersSoundTogetherAndAreClipped) {
    Mixer m;
    int a = 0, b = 0;
    m.Play(&a, Constant(1000, 20));
    m.Play(&b, Constant(-300, 20));
    for (auto s : MixFrames(m, 5)) EXPECT_EQ(s, 700);
    m.Play(&a, Constant(30000, 20));
    m.Play(&b, Constant(30000, 20));
    // The sum is 60000, which must stop at the 16-bit limit; wrapping round would give -5536.
    for (auto s : MixFrames(m, 5)) EXPECT_EQ(s, 32767);
    m.Play(&a, Constant(-30000, 20));
    m.Play(&b, Constant(-30000, 20));
    for (auto s : MixFrames(m, 5)) EXPECT_EQ(s, -32768);
}

TEST(MixerTest, FinishedVoicesGoAndSilenceFollows) {
    Mixer m;
    int a = 0;
    m.Play(&a, Constant(500, 4));
    auto out = MixFrames(m, 8);
    // The voice ends halfway through the buffer, and the rest of the same call must be filled with
    // zeros.
    EXPECT_EQ(out, (std::vector<std::int16_t>{500, 500, 500, 500, 0, 0, 0, 0}));
    EXPECT_FALSE(m.Playing(&a));
    EXPECT_EQ(m.ActiveVoices(), 0);
    for (auto s : MixFrames(m, 4)) EXPECT_EQ(s, 0);
}

TEST(MixerTest, GainStopAndEmptyClips) {
    Mixer m;
    int a = 0, b = 0;
    m.Play(&a, Constant(1000, 10), 0.5f);
    EXPECT_EQ(MixFrames(m, 1)[0], 500);
    m.Play(&a, Constant(1000, 10), 7.0f);  // taken as full gain
    EXPECT_EQ(MixFrames(m, 1)[0], 1000);
    m.Play(&b, Constant(1000, 10));
    m.Stop(&a);
    EXPECT_FALSE(m.Playing(&a));
    EXPECT_TRUE(m.Playing(&b));
    m.Play(&b, nullptr);
    EXPECT_FALSE(m.Playing(&b));
    // Player a was stopped above and b silenced by the null clip, so a count of 0 shows that an
    // empty clip starts no voice.
    m.Play(&a, std::make_shared<const Pcm>());
    EXPECT_EQ(m.ActiveVoices(), 0);
    m.Play(&a, Constant(1, 10));
    m.Play(&b, Constant(1, 10));
    m.StopAll();
    EXPECT_EQ(m.ActiveVoices(), 0);
}

// ---------------------------------------------------------------- the device

class LogLines {
public:
    // The listener holds this, so the object must stay at one address while registered. Lines of
    // the plain Log level are dropped; the others are copied, as the view may not outlast the
    // call.
    LogLines() : id_(Log::AddListener([this](Log::Level l, std::string_view t) {
                     if (l != Log::Level::Log) lines_.emplace_back(t);
                 })) {}
    ~LogLines() { Log::RemoveListener(id_); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Declared before id_ so that it is already constructed when the listener is registered.
    std::vector<std::string> lines_;
    int id_;
};

TEST(SdlAudioOutputTest, DummyDriverOpensAndPlays) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Outlives the inner block, so anything logged while the output shuts down is caught too.
    LogLines log;
    {
        SdlAudioOutput out;
        EXPECT_TRUE(out.HasDevice());
        int player = 0;
        out.Play(&player, kClipTableChime);  // 1.2 s: still playing right after
        EXPECT_TRUE(out.GetMixer().Playing(&player));
        out.Play(&player, 42);  // an unknown clip silences the player
        EXPECT_FALSE(out.GetMixer().Playing(&player));
        EXPECT_NE(out.Bank().Clip(kClipBigHit), nullptr);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST(SdlAudioOutputTest, NoDeviceIsSilentWithOneLogLine) {
    ::setenv("SDL_AUDIODRIVER", "none", 1);
    LogLines log;
    {
        SdlAudioOutput out;
        EXPECT_FALSE(out.HasDevice());
        // The pointer is to a local, so it is reset to null before the block ends and out is
        // destroyed.
        SetAudioOutput(&out);
        AudioSource source;  // the game's sound player, played as a card would
        for (int clip = 0; clip < 6; ++clip) source.Play(clip);
        int voice = 0;
        out.PlayPcm(&voice, out.Bank().Clip(kClipOut), 1.0f);
        out.StopVoice(&voice);
        // Without a device nothing would use up the voices, so none may be left behind, while the
        // source still counts its six plays.
        EXPECT_EQ(out.GetMixer().ActiveVoices(), 0);
        EXPECT_EQ(source.playCount, 6);
        SetAudioOutput(nullptr);
    }
    // One line has to cover the failed opening and all the calls after it. The assert also guards
    // the index below.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("no sound device"), std::string::npos);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace pelmora
