/*
 * Converts the engine's float colours to SDL bytes and draws filled, shaded and outlined
 * rectangles with them. FillRect and OutlineRect leave their blend mode and draw colour set on the
 * renderer.
 */
#include "platform/sdl/render/Primitives.h"

#include <algorithm>

namespace pelmora::sdl {

// Values outside 0..1 are clamped, and adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
std::uint8_t ColorByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

SDL_Color ToSdl(Color c) { return {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)}; }

void FillRect(SDL_Renderer* renderer, const SDL_Rect& r, Color c) {
    SDL_Color s = ToSdl(c);
    // Opaque fills skip blending: the software renderer is much faster without it.
    SDL_SetRenderDrawBlendMode(renderer, s.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, s.r, s.g, s.b, s.a);
    SDL_RenderFillRect(renderer, &r);
}

// The colours sit on the corners and SDL blends between them down the height. The corners run
// clockwise from the top left, and the two triangles share the diagonal from corner 0 to corner 2.
void GradientRect(SDL_Renderer* renderer, const SDL_Rect& r, Color top, Color bottom) {
    SDL_Color t = ToSdl(top), b = ToSdl(bottom);
    float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    float x1 = x0 + static_cast<float>(r.w), y1 = y0 + static_cast<float>(r.h);
    SDL_Vertex v[4] = {{{x0, y0}, t, {0, 0}}, {{x1, y0}, t, {0, 0}}, {{x1, y1}, b, {0, 0}}, {{x0, y1}, b, {0, 0}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
}

void OutlineRect(SDL_Renderer* renderer, const SDL_Rect& r, Color c) {
    SDL_Color s = ToSdl(c);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, s.r, s.g, s.b, s.a);
    SDL_RenderDrawRect(renderer, &r);
}

}  // namespace pelmora::sdl
