#pragma once
// Where frame time comes from: the wall clock for the desktop game, a fixed virtual step
// for tests and the simulator (a game of minutes then runs in milliseconds, identically each run).
#include <chrono>

namespace pelmora {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous frame.
    virtual double NextFrameDelta() = 0;
    // The length of every frame for a clock that steps evenly, else 0. Frame times of such a clock
    // are counted from the frame number, and idle frames can be skipped.
    virtual double FixedStep() const { return 0; }
};

class FixedStepClock final : public Clock {
public:
    explicit FixedStepClock(double step = 1.0 / 60.0) : step_(step) {}
    double NextFrameDelta() override { return step_; }
    double FixedStep() const override { return step_; }
    double Step() const { return step_; }
    void SetStep(double step) { step_ = step; }

private:
    double step_;
};

class RealClock final : public Clock {
public:
    // A stall (debugger, a dragged window) is not replayed as one huge frame.
    explicit RealClock(double maxDelta = 0.1) : maxDelta_(maxDelta), last_(std::chrono::steady_clock::now()) {}
    double NextFrameDelta() override {
        auto now = std::chrono::steady_clock::now();
        double d = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return d > maxDelta_ ? maxDelta_ : d;
    }

private:
    double maxDelta_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace pelmora
