#pragma once
// The turn timer: seconds since it was last reset, held at zero while stopped, and frozen while
// the table does not run (the waiting room, the back key held down). It is worked out from the
// engine's time when asked, so nothing counts it frame by frame and a clock that skips idle
// frames reads the same seconds as one that steps through them.
#include <cmath>

namespace pelmora {

class TurnClock {
public:
    // TurnTimer = 0.
    void Reset(double now) {
        if (frozen_)
            frozenValue_ = 0;
        else
            base_ = now;
    }
    // TimeStop: a stopped timer reads zero; a timer that runs again starts from zero.
    void SetStopped(bool stopped, double now) {
        if (stopped == stopped_) return;
        stopped_ = stopped;
        if (!stopped) Reset(now);
    }
    bool Stopped() const { return stopped_; }
    void SetFrozen(bool frozen, double now) {
        if (frozen == frozen_) return;
        if (frozen) {
            frozenValue_ = Raw(now);
            frozen_ = true;
        } else {
            frozen_ = false;
            base_ = now - frozenValue_;
        }
    }
    bool Frozen() const { return frozen_; }

    // TurnTimer, and its whole seconds modulo 60 (TurnTime).
    float Value(double now) const { return stopped_ ? 0.f : static_cast<float>(Raw(now)); }
    int WholeSeconds(double now) const { return static_cast<int>(Value(now)) % 60; }
    // When the whole seconds change next; a huge time while the timer is stopped or frozen.
    double NextSecondAt(double now) const {
        if (stopped_ || frozen_) return 1e300;
        return base_ + std::floor(Raw(now)) + 1;
    }

private:
    double Raw(double now) const { return frozen_ ? frozenValue_ : now - base_; }

    double base_ = 0;         // the time at which the running timer read zero
    double frozenValue_ = 0;  // what it reads while frozen
    bool stopped_ = true;
    bool frozen_ = false;
};

}  // namespace pelmora
