/*
 * Reads the renderer's pixels into a surface, samples the viewport's rectangle by nearest pixel
 * and returns tightly packed, opaque RGBA bytes.
 */
#include "desktop/screens/ScreenCapture.h"

#include <algorithm>
#include <cstdint>

#include "platform/sdl/render/Png.h"

namespace pelmora::sdl {

std::optional<ScreenImage> CaptureViewport(SDL_Renderer* renderer, const Viewport& v, int width, int height) {
    if (!renderer || width <= 0 || height <= 0 || v.w <= 0 || v.h <= 0) return std::nullopt;
    SDL_Surface* s = ReadRendererPixels(renderer);
    if (!s) return std::nullopt;
    ScreenImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const auto* pixels = static_cast<const std::uint8_t*>(s->pixels);
    for (int y = 0; y < height; ++y) {
        // With v.h 720 and height 360, row 10 reads 20 lines below v.y. The 64-bit product cannot
        // overflow here, and the clamp keeps a viewport reaching past the surface inside it.
        int sy = std::clamp(v.y + static_cast<int>(static_cast<long long>(y) * v.h / height), 0, s->h - 1);
        // The pitch counts bytes and may exceed four per pixel, so the row is found before the
        // cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(sy) * s->pitch);
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            int sx = std::clamp(v.x + static_cast<int>(static_cast<long long>(x) * v.w / width), 0, s->w - 1);
            std::uint32_t p = row[sx];  // ARGB8888
            out[4 * x + 0] = static_cast<std::uint8_t>(p >> 16);
            out[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            out[4 * x + 2] = static_cast<std::uint8_t>(p);
            out[4 * x + 3] = 255;
        }
    }
    SDL_FreeSurface(s);
    return image;
}

}  // namespace pelmora::sdl
