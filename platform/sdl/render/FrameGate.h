#pragma once
// Idle costs nothing: a frame is drawn only when what it shows differs from the last frame drawn
// (its fingerprint), or when the window's pixels were lost. Between frames that draw nothing the
// loop may sleep on the window's events until the engine has something due.
#include <cstdint>

namespace pelmora::sdl {

class FrameGate {
public:
    // Whether this frame must be drawn; a frame that is drawn becomes the one compared against.
    bool NeedsDraw(std::uint64_t fingerprint) {
        if (!stale_ && drawnOnce_ && fingerprint == last_) {
            ++skipped_;
            return false;
        }
        last_ = fingerprint;
        drawnOnce_ = true;
        stale_ = false;
        ++drawn_;
        return true;
    }
    // The next frame is drawn whatever it shows (the window was exposed or resized, the pictures
    // were drawn again, a screenshot is to be read from it).
    void Invalidate() { stale_ = true; }

    // How long the loop may wait for an event after a frame that drew nothing, in seconds: until
    // the engine's next due time, at least `frame` and at most `longest`.
    static double IdleWait(double now, double nextDue, double frame, double longest) {
        double wait = nextDue - now;
        if (wait < frame) return frame;
        return wait > longest ? longest : wait;
    }

    std::uint64_t Drawn() const { return drawn_; }
    std::uint64_t Skipped() const { return skipped_; }

private:
    std::uint64_t last_ = 0;
    bool drawnOnce_ = false;
    bool stale_ = false;
    std::uint64_t drawn_ = 0, skipped_ = 0;
};

}  // namespace pelmora::sdl
