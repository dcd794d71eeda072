#pragma once
// Measures of a card picture that a player would notice: its overall colour, how far two pictures
// differ, and whether the red Light mark is in its top right corner.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/sdl/art/CardArt.h"

namespace pelmora::testing {

struct MeanRgb {
    double r, g, b;
};

inline std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

// Mean colour weighted by alpha, channels 0..255.
inline MeanRgb MeanColour(const CardImage& im) {
    double r = 0, g = 0, b = 0, n = 0;
    for (std::uint32_t p : im.pixels) {
        const double a = Alpha(p) / 255.0;
        r += ((p >> 16) & 0xff) * a;
        g += ((p >> 8) & 0xff) * a;
        b += (p & 0xff) * a;
        n += a;
    }
    return {r / n, g / n, b / n};
}

inline double Distance(MeanRgb a, MeanRgb b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// Mean absolute difference per channel between two images of one size, 0..255.
inline double PixelDifference(const CardImage& a, const CardImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            sum += std::abs(static_cast<int>((a.pixels[i] >> s) & 0xff) - static_cast<int>((b.pixels[i] >> s) & 0xff));
    return sum / (a.pixels.size() * 4.0);
}

// Share of strongly red pixels inside the Light mark's circle (top right of a card).
inline double RedInLightMark(const CardImage& im) {
    const double cx = im.width * 0.79, cy = im.height * 21.0 / 160, rx = im.width * 0.11, ry = im.height * 11.0 / 160;
    int n = 0, red = 0;
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy > 1) continue;
            ++n;
            const std::uint32_t p = im.At(x, y);
            if (((p >> 16) & 0xff) > 170 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) ++red;
        }
    return static_cast<double>(red) / n;
}

}  // namespace pelmora::testing
