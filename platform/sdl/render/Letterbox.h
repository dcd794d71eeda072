#pragma once
// The table is laid out for a 16:9 screen. A window of another shape shows it in the largest
// 16:9 rectangle that fits, centred, with bars on the other sides. The engine's screen is that
// rectangle: its pixel (0, 0) is the rectangle's top-left corner in the window.
#include "platform/engine/Math.h"

namespace pelmora::sdl {

struct Viewport {
    int x = 0, y = 0, w = 0, h = 0;  // in window pixels
    bool operator==(const Viewport&) const = default;
    bool Contains(float wx, float wy) const {
        return wx >= static_cast<float>(x) && wy >= static_cast<float>(y) && wx < static_cast<float>(x + w) &&
               wy < static_cast<float>(y + h);
    }
};

// The largest aspectW:aspectH rectangle inside a window of the given size, centred.
Viewport FitToAspect(int windowW, int windowH, int aspectW = 16, int aspectH = 9);

// Window pixels to the engine's screen pixels and back.
inline Vec2 WindowToScreen(const Viewport& v, float wx, float wy) {
    return {wx - static_cast<float>(v.x), wy - static_cast<float>(v.y)};
}
inline Vec2 ScreenToWindow(const Viewport& v, Vec2 p) {
    return {p.x + static_cast<float>(v.x), p.y + static_cast<float>(v.y)};
}

}  // namespace pelmora::sdl
