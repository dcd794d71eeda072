// Speech with the real espeak-ng into buffers (no device), the choice of voice, the plugin's
// worker and interruption, toasts and their places, and the quit flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdl/speech/EspeakHostPlugin.h"
#include "platform/sdl/speech/EspeakSynth.h"
#include "platform/sdl/speech/Toasts.h"

namespace pelmora {
namespace {

// Runs speech and toasts without a sound device or a real clock. Utterances are compared by length
// or loudness instead of sample by sample, because two runs of one phrase are not identical. The
// plugin tests send a request with TTSCall, call WaitIdle so that the worker has finished, then
// read what CapturingOutput recorded and compare it with a fresh synthesis from Direct. The toast
// tests give the plugin a clock that reads a local variable, so time passes only when the test
// changes it.
double Rms(const Pcm& p) {
    double sum = 0;
    // The cast comes before the multiplication, so squares and sum are floating point and a long
    // loud buffer cannot overflow an integer.
    for (auto s : p) sum += static_cast<double>(s) * s;
    // An empty buffer counts as silence; dividing 0 by 0 would give a NaN.
    return p.empty() ? 0 : std::sqrt(sum / static_cast<double>(p.size()));
}

// Two syntheses of one phrase by one voice: the same length to within 1%.
bool SameUtterance(const Pcm& a, const Pcm& b) {
    // Converted before subtracting, since unsigned sizes would wrap when b is the longer. For
    // 20000 and 20150 samples the difference of 150 is within 0.01 * 20150 = 201.5, so they match;
    // two empty buffers match as well.
    const double la = static_cast<double>(a.size()), lb = static_cast<double>(b.size());
    return std::fabs(la - lb) <= 0.01 * std::max(la, lb);
}

TEST(SpeechVoiceTest, ScriptAndLanguagePickTheVoice) {
    struct Case {
        const char* text;
        SpeechVoice voice;
    };
    // "10점 Stop" has one Korean letter, and it comes first, against four Latin ones, yet goes to
    // English: neither the presence of Korean nor its coming first decides. Text without any
    // letters and bytes that are not UTF-8 fall to English, while the lone consonants of "ㅋㅋ"
    // still count as Korean.
    for (Case c : {Case{"시작합니다", SpeechVoice::Korean}, Case{"Game Start", SpeechVoice::English},
                   Case{"3 Go", SpeechVoice::English}, Case{"", SpeechVoice::English},
                   Case{"고! 3점", SpeechVoice::Korean}, Case{"ㅋㅋ", SpeechVoice::Korean},
                   Case{"10점 Stop", SpeechVoice::English}, Case{"Café", SpeechVoice::English},
                   Case{"\xff\xfe broken", SpeechVoice::English}})
        EXPECT_EQ(VoiceForScript(c.text), c.voice) << c.text;
    // Languages 1 and 2 fix the voice even against the script of the text; 3 hands the choice to
    // the script.
    EXPECT_EQ(VoiceForLanguage(1, "시작합니다"), SpeechVoice::English);
    EXPECT_EQ(VoiceForLanguage(2, "Game Start"), SpeechVoice::Korean);
    EXPECT_EQ(VoiceForLanguage(3, "시작합니다"), SpeechVoice::Korean);
    EXPECT_EQ(VoiceForLanguage(3, "Game Start"), SpeechVoice::English);
    EXPECT_STREQ(VoiceName(SpeechVoice::Korean), "ko");
    EXPECT_STREQ(VoiceName(SpeechVoice::English), "en");
}

TEST(EspeakSynthTest, SpeaksEnglishAndKoreanIntoABuffer) {
    struct Case {
        const char* text;
        SpeechVoice voice;
    };
    std::vector<Pcm> spoken;
    for (Case c : {Case{"Game Start", SpeechVoice::English}, Case{"시작합니다", SpeechVoice::Korean}}) {
        SCOPED_TRACE(c.text);
        Pcm pcm;
        std::string error;
        // A failed ASSERT leaves the whole test, so spoken is sure to hold both entries when it is
        // indexed below: English at 0, Korean at 1.
        ASSERT_EQ(SynthesizeSpeech(c.text, c.voice, {}, pcm, error), SynthResult::Ok) << error;
        EXPECT_GT(pcm.size(), static_cast<std::size_t>(kSampleRate / 4));  // longer than a quarter second
        EXPECT_LT(pcm.size(), static_cast<std::size_t>(kSampleRate * 5));
        // A silent buffer would pass both length checks; the loudness floor is what shows that
        // something was said.
        EXPECT_GT(Rms(pcm), 300.0);
        spoken.push_back(std::move(pcm));
    }
    EXPECT_NE(spoken[0], spoken[1]);
    // espeak-ng adds a little noise of its own, but the same phrase keeps its length: the
    // plugin's tests tell utterances apart by it.
    Pcm again;
    std::string error;
    ASSERT_EQ(SynthesizeSpeech("Game Start", SpeechVoice::English, {}, again, error), SynthResult::Ok);
    EXPECT_TRUE(SameUtterance(again, spoken[0]));
    // A faster speed gives a shorter utterance.
    Pcm fast;
    ASSERT_EQ(SynthesizeSpeech("Game Start", SpeechVoice::English, {0, 2.0f}, fast, error), SynthResult::Ok);
    // Double speed should come to about half the samples. The limit of three quarters leaves room
    // for parts that do not shrink evenly: 16000 samples at normal speed allow fewer than 12000
    // here.
    EXPECT_LT(fast.size(), spoken[0].size() * 3 / 4);
}

TEST(EspeakSynthTest, AnAbortStopsTheSynthesis) {
    // Set before the call, so the result does not depend on how fast the synthesis runs.
    std::atomic<bool> abort{true};
    Pcm pcm;
    std::string error;
    EXPECT_EQ(SynthesizeSpeech("A long sentence that would take a while to say out loud", SpeechVoice::English, {},
                               pcm, error, &abort),
              SynthResult::Aborted);
    EXPECT_TRUE(pcm.empty());
}

// Catches what the plugin sends to the mixer.
class CapturingOutput : public PcmOutput {
public:
    // Plays and stops share one list, which keeps their order relative to each other. A stop has a
    // null pcm, so check play before dereferencing it.
    struct Event {
        bool play;
        const void* voice;
        PcmPtr pcm;
    };
    // The plugin's worker can get here while the test's thread is reading, hence the lock.
    void PlayPcm(const void* voice, PcmPtr pcm, float) override {
        std::lock_guard<std::mutex> lock(mu);
        events.push_back({true, voice, std::move(pcm)});
    }
    void StopVoice(const void* voice) override {
        std::lock_guard<std::mutex> lock(mu);
        events.push_back({false, voice, nullptr});
    }
    // Returns copies, so a test can look at them after the lock is released. The mutex is not
    // recursive: do not call this while holding mu.
    std::vector<Event> Plays() {
        std::lock_guard<std::mutex> lock(mu);
        std::vector<Event> p;
        for (auto& e : events)
            if (e.play) p.push_back(e);
        return p;
    }
    std::mutex mu;
    std::vector<Event> events;
};

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failure the test is marked as failed but goes on with whatever is in the buffer.
Pcm Direct(const std::string& text, SpeechVoice voice) {
    Pcm pcm;
    std::string error;
    EXPECT_EQ(SynthesizeSpeech(text, voice, {}, pcm, error), SynthResult::Ok) << error;
    return pcm;
}

TEST(EspeakHostPluginTest, SpeaksOnTheWorkerIntoTheSpeechVoice) {
    CapturingOutput out;
    // Declared after out, so the plugin is destroyed while the output it points to still exists.
    EspeakHostPlugin plugin(&out);
    plugin.TTSCall("Game Start", 1);
    plugin.WaitIdle();
    auto plays = out.Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].voice, plugin.SpeechVoiceKey());
    EXPECT_TRUE(SameUtterance(*plays[0].pcm, Direct("Game Start", SpeechVoice::English)));
    EXPECT_EQ(plugin.SpokenCount(), 1);
    // Language 3 follows the phrase: a Korean phrase is spoken by the Korean voice.
    plugin.TTSCall("시작합니다", 3);
    plugin.WaitIdle();
    plays = out.Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(SameUtterance(*plays[1].pcm, Direct("시작합니다", SpeechVoice::Korean)));
}

TEST(EspeakHostPluginTest, ANewUtteranceInterruptsTheOldOne) {
    CapturingOutput out;
    EspeakHostPlugin plugin(&out);
    plugin.TTSCall("This first sentence is long enough to be cut short by the next one", 1);
    plugin.TTSCall("Stop", 1);
    plugin.WaitIdle();
    auto plays = out.Plays();
    ASSERT_FALSE(plays.empty());
    // The first sentence may or may not reach the output before the second request cuts it off, so
    // one play and two are both right. Only the last one is certain.
    ASSERT_LE(plays.size(), 2u);
    EXPECT_TRUE(SameUtterance(*plays.back().pcm, Direct("Stop", SpeechVoice::English)));
    // Each request silenced the speech voice first, and the last event is the new utterance.
    int stops = 0;
    {
        // Plays() drops the stops, so events is read directly and locked by hand.
        std::lock_guard<std::mutex> lock(out.mu);
        for (auto& e : out.events)
            if (!e.play && e.voice == plugin.SpeechVoiceKey()) ++stops;
        EXPECT_TRUE(out.events.back().play);
    }
    EXPECT_EQ(stops, 2);
}

TEST(EspeakHostPluginTest, WithoutAnOutputSpeechIsDiscarded) {
    EspeakHostPlugin plugin(nullptr);
    plugin.TTSCallBack("Game Start", 2, "Pelmora", "OnError");
    plugin.WaitIdle();
    // A missing output is no error: the phrase still counts as spoken and no report waits for the
    // callback.
    EXPECT_EQ(plugin.SpokenCount(), 1);
    int reports = 0;
    plugin.DeliverErrors([&](const EspeakHostPlugin::ErrorReport&) { ++reports; });
    EXPECT_EQ(reports, 0);
}

TEST(EspeakHostPluginTest, ToastsShowAndExpire) {
    double now = 100;
    // The clock captures now by reference, so now is declared first and outlives the plugin.
    EspeakHostPlugin plugin(nullptr, [&] { return now; });
    plugin.showMessagePosition("Start", 0, 0);
    plugin.showMessagePosition("1 Go", 1000, 150);
    // Given without a place, and it must not push out "Start" at 0,0: all three toasts stay in the
    // list.
    plugin.showMessageLong("no voice");
    auto t = plugin.Toasts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "Start");
    EXPECT_FALSE(t[0].longToast);
    EXPECT_EQ(t[1].x, 1000);
    EXPECT_EQ(t[1].y, 150);
    EXPECT_DOUBLE_EQ(t[1].shownAt, 100);
    EXPECT_TRUE(t[2].longToast);

    // A toast is gone at the very moment its time is up: shown at 100, the short ones still count
    // at 101.99 but not at 102.0. 100, 102 and 103.5 are exact in binary, so rounding cannot blur
    // the limit.
    struct Step {
        double at;
        std::size_t showing;
    };
    // Short toasts go after 2 s, the long one after 3.5 s.
    for (Step s : {Step{101.99, 3}, Step{102.0, 1}, Step{103.49, 1}, Step{103.5, 0}}) {
        now = s.at;
        EXPECT_EQ(plugin.Toasts().size(), s.showing) << "at " << s.at;
    }
}

TEST(EspeakHostPluginTest, ANewToastAtTheSamePlaceReplacesTheOld) {
    double now = 0;
    EspeakHostPlugin plugin(nullptr, [&] { return now; });
    plugin.showMessagePosition("1 Go", 1000, 150);
    plugin.showMessagePosition("8 Stop", 1000, -250);
    now = 1.5;
    plugin.showMessagePosition("2 Go", 1000, 150);
    auto t = plugin.Toasts();
    ASSERT_EQ(t.size(), 2u);
    // The replacement joins the end of the list and does not take over the slot of the toast it
    // replaced.
    EXPECT_EQ(t[0].text, "8 Stop");
    EXPECT_EQ(t[1].text, "2 Go");
    now = 2.5;  // "8 Stop" has gone; "2 Go" started again at 1.5
    t = plugin.Toasts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "2 Go");
}

TEST(ToastPlacementTest, OffsetsFromTheCentreKeptOnScreen) {
    // Centred, the box is at (1280 - 200) / 2 = 540 and (720 - 50) / 2 = 335. An offset of 1000
    // would give 1540 and is held at 1280 - 200 - 16 = 1064. The scale applies to the offset and
    // not to the box: 100 * 0.5 gives 590. With no offset, the long toast sits low on the screen
    // instead of in the centre.
    struct Case {
        int x, y;
        bool longToast;
        float scale;
        int left, top;
    };
    // A 200 x 50 box on a 1280 x 720 screen, 16 px margin.
    for (Case c : {Case{0, 0, false, 1, 540, 335}, Case{1000, 150, false, 1, 1064, 485},
                   Case{1000, -250, false, 1, 1064, 85}, Case{-2000, -2000, false, 1, 16, 16},
                   Case{100, 40, false, 0.5f, 590, 355}, Case{0, 0, true, 1, 540, 594}}) {
        Toast t;
        t.x = c.x;
        t.y = c.y;
        t.longToast = c.longToast;
        ToastBox b = PlaceToast(t, 1280, 720, 200, 50, c.scale);
        EXPECT_EQ(b.left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(b.top, c.top) << c.x << "," << c.y;
    }
    // A box wider than the screen is centred.
    EXPECT_EQ(PlaceToast(Toast{}, 300, 200, 400, 50).left, -50);
}

TEST(EspeakHostPluginTest, QuitSetsTheFlagAndAnswersOk) {
    EspeakHostPlugin plugin(nullptr);
    EXPECT_FALSE(plugin.QuitRequested());
    // The request is only recorded; the process runs on until someone asks QuitRequested and acts
    // on it.
    EXPECT_EQ(plugin.QuitHost("safe"), "ok");
    EXPECT_TRUE(plugin.QuitRequested());
    plugin.setContext("PelmoraActivity");
    EXPECT_EQ(plugin.Context(), "PelmoraActivity");
}

TEST(EspeakHostPluginTest, LangCodeChoosesTheVoiceForOtherLanguageValues) {
    CapturingOutput out;
    EspeakHostPlugin plugin(&out);
    plugin.SetLang("KR");
    // "Go" is Latin script and 0 is none of the languages 1 to 3, so only the code from SetLang
    // can bring in the Korean voice.
    plugin.TTSCall("Go", 0);
    // Without this wait the second request could interrupt the first, leaving fewer than two plays
    // to compare.
    plugin.WaitIdle();
    plugin.SetLang("");
    plugin.TTSCall("Go", 0);
    plugin.WaitIdle();
    auto plays = out.Plays();
    ASSERT_EQ(plays.size(), 2u);
    const Pcm korean = Direct("Go", SpeechVoice::Korean), english = Direct("Go", SpeechVoice::English);
    ASSERT_FALSE(SameUtterance(korean, english));  // the two voices say "Go" at different lengths
    EXPECT_TRUE(SameUtterance(*plays[0].pcm, korean));
    EXPECT_TRUE(SameUtterance(*plays[1].pcm, english));
}

}  // namespace
}  // namespace pelmora
