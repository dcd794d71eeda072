#include "platform/sdl/audio/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pelmora {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleRate;

using Buffer = std::vector<double>;

// White noise from a fixed seed, so every clip is the same on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1) {}
    double Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<double>(s_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t s_;
};

// A two-pole filter (the usual cookbook biquad).
class Biquad {
public:
    enum Type { LowPass, HighPass, BandPass };
    Biquad(Type type, double freq, double q) { Set(type, freq, q); }
    void Set(Type type, double freq, double q) {
        const double w = 2 * kPi * freq / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
        double b0, b1, b2;
        if (type == LowPass) {
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
        } else if (type == HighPass) {
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
        } else {
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
        }
        const double a0 = 1 + alpha;
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = -2 * c / a0;
        a2_ = (1 - alpha) / a0;
    }
    double Step(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

std::size_t Samples(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// Adds a filtered noise burst at `start` seconds: attack then exponential decay.
void AddNoiseBurst(Buffer& out, double start, double attack, double decay, double gain, Biquad filter,
                   std::uint32_t seed) {
    Noise n(seed);
    const std::size_t s0 = Samples(start);
    for (std::size_t i = s0; i < out.size(); ++i) {
        const double t = static_cast<double>(i - s0) / kRate;
        const double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        if (t > attack && env < 1e-4) break;
        out[i] += gain * env * filter.Step(n.Next());
    }
}

// Adds a decaying sine that may glide from f0 to f1.
void AddTone(Buffer& out, double start, double f0, double f1, double decay, double gain, double attack = 0.001) {
    const std::size_t s0 = Samples(start);
    double phase = 0;
    for (std::size_t i = s0; i < out.size(); ++i) {
        const double t = static_cast<double>(i - s0) / kRate;
        const double env = (t < attack ? t / attack : 1.0) * std::exp(-t / decay);
        if (t > attack && env < 1e-4) break;
        const double f = f1 + (f0 - f1) * std::exp(-t / (decay * 0.6));
        phase += 2 * kPi * f / kRate;
        out[i] += gain * env * std::sin(phase);
    }
}

// One wooden clack: a bright click and two body resonances.
void AddClack(Buffer& out, double start, double gain, std::uint32_t seed) {
    AddNoiseBurst(out, start, 0.0004, 0.006, gain * 1.0, Biquad(Biquad::BandPass, 3200, 0.9), seed);
    AddNoiseBurst(out, start, 0.0008, 0.018, gain * 0.5, Biquad(Biquad::BandPass, 1100, 1.4), seed + 7);
    AddTone(out, start, 1850, 1800, 0.012, gain * 0.35);
    AddTone(out, start, 720, 690, 0.02, gain * 0.25);
}

// Scales to the given peak, fades the edges and rounds to 16 bits.
Pcm Finish(Buffer b, double peak) {
    // Trim the silent tail.
    std::size_t end = b.size();
    while (end > 0 && std::fabs(b[end - 1]) < 1e-4) --end;
    b.resize(std::max<std::size_t>(end, 1));
    double m = 0;
    for (double v : b) m = std::max(m, std::fabs(v));
    const double scale = m > 0 ? peak / m : 0;
    const std::size_t fade = std::min<std::size_t>(Samples(0.002), b.size() / 2);
    Pcm out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        double v = b[i] * scale;
        if (i >= b.size() - fade) v *= static_cast<double>(b.size() - i) / static_cast<double>(fade);
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return out;
}

}  // namespace

const std::vector<int>& SoundBank::ClipIds() {
    static const std::vector<int> ids = {kClipEmpty, kClipHitCard, kClipBigHit, kClipMove, kClipReceive, kClipOut,
                                         kClipTableChime};
    return ids;
}

Pcm SoundBank::Synthesize(int id) {
    switch (id) {
        case kClipEmpty: {
            // A card laid on the felt: a soft, dull pat.
            Buffer b(Samples(0.12), 0.0);
            AddNoiseBurst(b, 0, 0.003, 0.018, 1.0, Biquad(Biquad::LowPass, 900, 0.7), 11);
            AddNoiseBurst(b, 0, 0.001, 0.006, 0.25, Biquad(Biquad::BandPass, 2400, 1.0), 12);
            AddTone(b, 0, 210, 160, 0.025, 0.45, 0.002);
            return Finish(std::move(b), 0.45);
        }
        case kClipHitCard: {
            Buffer b(Samples(0.12), 0.0);
            AddClack(b, 0, 1.0, 21);
            return Finish(std::move(b), 0.7);
        }
        case kClipBigHit: {
            // Two clacks, the second harder, with a little more body.
            Buffer b(Samples(0.22), 0.0);
            AddClack(b, 0, 0.7, 31);
            AddClack(b, 0.055, 1.0, 37);
            AddTone(b, 0.055, 420, 380, 0.03, 0.3);
            return Finish(std::move(b), 0.95);
        }
        case kClipMove: {
            // A soft swish: noise through a band that sweeps up and back as the card flies.
            const double len = 0.2;
            Buffer b(Samples(len), 0.0);
            Noise n(41);
            Biquad f(Biquad::BandPass, 1500, 0.8);
            for (std::size_t i = 0; i < b.size(); ++i) {
                const double t = static_cast<double>(i) / kRate, u = t / len;
                if (i % 64 == 0) f.Set(Biquad::BandPass, 900 + 2600 * std::sin(kPi * u), 0.8);
                const double env = std::pow(std::sin(kPi * u), 2.0);
                b[i] = env * f.Step(n.Next());
            }
            return Finish(std::move(b), 0.28);
        }
        case kClipReceive: {
            // A short flip: a quick brush of paper and the tick of the card settling.
            Buffer b(Samples(0.12), 0.0);
            Noise n(51);
            Biquad hp(Biquad::HighPass, 2500, 0.7);
            const double brush = 0.05;
            for (std::size_t i = 0; i < Samples(brush); ++i) {
                const double u = static_cast<double>(i) / kRate / brush;
                b[i] = std::sin(kPi * u) * std::sin(kPi * u) * hp.Step(n.Next()) * 0.6;
            }
            AddNoiseBurst(b, 0.05, 0.0005, 0.007, 0.8, Biquad(Biquad::BandPass, 2600, 1.2), 53);
            AddTone(b, 0.05, 1300, 1250, 0.01, 0.2);
            return Finish(std::move(b), 0.5);
        }
        case kClipOut: {
            // A low thud: a falling low tone with a muffled knock.
            Buffer b(Samples(0.3), 0.0);
            AddTone(b, 0, 110, 55, 0.07, 1.0, 0.003);
            AddNoiseBurst(b, 0, 0.002, 0.02, 0.5, Biquad(Biquad::LowPass, 400, 0.8), 61);
            return Finish(std::move(b), 0.8);
        }
        case kClipTableChime: {
            // Two falling bell notes (E6 then C6), each with its inharmonic partials.
            Buffer b(Samples(1.2), 0.0);
            auto bell = [&](double start, double f) {
                AddTone(b, start, f, f, 0.35, 1.0, 0.003);
                AddTone(b, start, f * 2.76, f * 2.76, 0.12, 0.35, 0.002);
                AddTone(b, start, f * 5.4, f * 5.4, 0.05, 0.15, 0.001);
                AddTone(b, start, f * 0.5, f * 0.5, 0.25, 0.2, 0.005);
            };
            bell(0, 1318.5);
            bell(0.22, 1046.5);
            return Finish(std::move(b), 0.5);
        }
        default:
            return {};
    }
}

SoundBank::SoundBank() {
    for (int id : ClipIds()) clips_[id] = std::make_shared<const Pcm>(Synthesize(id));
}

PcmPtr SoundBank::Clip(int id) const {
    auto it = clips_.find(id);
    return it == clips_.end() ? nullptr : it->second;
}

}  // namespace pelmora
