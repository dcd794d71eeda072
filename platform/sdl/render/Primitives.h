#pragma once
// The drawing primitives shared by the scene renderer and the services' screens.
#include <SDL.h>

#include <cstdint>

#include "platform/engine/Math.h"

namespace pelmora::sdl {

std::uint8_t ColorByte(float v);
SDL_Color ToSdl(Color c);
inline Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

void FillRect(SDL_Renderer* renderer, const SDL_Rect& r, Color c);
void GradientRect(SDL_Renderer* renderer, const SDL_Rect& r, Color top, Color bottom);
void OutlineRect(SDL_Renderer* renderer, const SDL_Rect& r, Color c);

}  // namespace pelmora::sdl
