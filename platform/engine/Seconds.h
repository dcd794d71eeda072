#pragma once
// A span of frame time. Delays, waits and tween durations take Seconds, so a duration can't be
// mistaken for a fraction, a count of frames or a point in time:
//
//     Invoke("Restart", Seconds(3));
//     co_await WaitSeconds(1.5_s);
//
// A point in time stays a plain double (Engine::Time()): a duration added to it gives another.
#include <compare>

namespace pelmora {

class Seconds {
public:
    constexpr Seconds() = default;
    constexpr explicit Seconds(double seconds) : s_(seconds) {}
    constexpr double Count() const { return s_; }

    friend constexpr Seconds operator+(Seconds a, Seconds b) { return Seconds(a.s_ + b.s_); }
    friend constexpr Seconds operator-(Seconds a, Seconds b) { return Seconds(a.s_ - b.s_); }
    friend constexpr Seconds operator*(Seconds a, double k) { return Seconds(a.s_ * k); }
    friend constexpr Seconds operator*(double k, Seconds a) { return Seconds(a.s_ * k); }
    friend constexpr double operator/(Seconds a, Seconds b) { return a.s_ / b.s_; }
    constexpr Seconds& operator+=(Seconds o) {
        s_ += o.s_;
        return *this;
    }
    friend constexpr auto operator<=>(Seconds, Seconds) = default;
    friend constexpr bool operator==(Seconds, Seconds) = default;

    // A point in time this span after `time`.
    constexpr double After(double time) const { return time + s_; }

private:
    double s_ = 0;
};

inline namespace literals {
constexpr Seconds operator""_s(long double s) { return Seconds(static_cast<double>(s)); }
constexpr Seconds operator""_s(unsigned long long s) { return Seconds(static_cast<double>(s)); }
}  // namespace literals

}  // namespace pelmora
