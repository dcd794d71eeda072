#pragma once
// A captured picture of the screen and its PNG form, the cover image of a saved game.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height pixels, 4 bytes each, rows from the top

    bool Valid() const {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
    std::string Describe() const;  // "Texture2D 1920x1080"
};

// Encodes the image as an 8-bit RGB PNG no larger than maxBytes: a picture too big for that is
// scaled down by a whole factor (averaging the pixels) until it fits. Empty for an invalid image.
std::vector<std::uint8_t> EncodePng(const ScreenImage& image, std::size_t maxBytes);

}  // namespace pelmora
