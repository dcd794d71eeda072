#pragma once
// The cover picture of a saved game: what the renderer has drawn of the table's viewport, as an
// RGBA image of the size asked for (scaled, nearest pixel, when the sizes differ).
#include <SDL.h>

#include <optional>

#include "platform/sdl/render/Letterbox.h"
#include "services/ScreenImage.h"

namespace pelmora::sdl {

// nullopt when the renderer's pixels cannot be read or a size is not positive.
std::optional<ScreenImage> CaptureViewport(SDL_Renderer* renderer, const Viewport& viewport, int width, int height);

}  // namespace pelmora::sdl
