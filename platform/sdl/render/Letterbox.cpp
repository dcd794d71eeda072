#include "platform/sdl/render/Letterbox.h"

namespace pelmora::sdl {

Viewport FitToAspect(int windowW, int windowH, int aspectW, int aspectH) {
    if (windowW <= 0 || windowH <= 0 || aspectW <= 0 || aspectH <= 0) return {};
    Viewport v;
    // Integer arithmetic, so a window of exactly the right shape gets exactly its own size.
    long long wide = static_cast<long long>(windowW) * aspectH;
    long long tall = static_cast<long long>(windowH) * aspectW;
    if (wide > tall) {  // wider than 16:9: bars left and right
        v.h = windowH;
        v.w = static_cast<int>(tall / aspectH);
    } else {            // taller (or exact): bars top and bottom
        v.w = windowW;
        v.h = static_cast<int>(wide / aspectW);
    }
    v.x = (windowW - v.w) / 2;
    v.y = (windowH - v.h) / 2;
    return v;
}

}  // namespace pelmora::sdl
