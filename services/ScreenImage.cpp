/*
 * Turns an RGBA picture into a PNG within a byte limit, without compressing it. Since the pixel
 * data is stored as is, EncodedSize knows the file length from the dimensions alone, and EncodePng
 * can choose the scale before it reads a pixel. The averaged scan lines then go through
 * ZlibStored, and Chunk frames each part. EncodedSize must never come out below what these
 * functions write, or the limit is broken.
 */
#include "services/ScreenImage.h"

#include <algorithm>
#include <array>

namespace pelmora {

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry and on exit lets a caller continue a checksum by passing the earlier
    // result as crc.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& body) {
    Put32(out, static_cast<std::uint32_t>(body.size()));
    // The checksum covers the type and the body but not the length, so the start is noted after
    // the length is written.
    std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(out.data() + typeAt, body.size() + 4));
}

// The scan lines (filter byte 0, then RGB) wrapped in a zlib stream of stored deflate blocks:
// screenshots are written once per run, so size matters more than speed only up to the limit,
// and the limit is met by scaling.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so even empty input gets the final block the stream needs. A
    // block's length field has 16 bits, hence the cut at 65535.
    do {
        std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(len & 0xFF));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    // Adler-32 over the raw bytes, without the block headers. It is stored high byte first, unlike
    // the block lengths above.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

std::size_t EncodedSize(std::size_t w, std::size_t h) {
    std::size_t raw = (w * 3 + 1) * h;
    // An exact multiple of 65535 counts one block too many, which errs five bytes on the large
    // side. For 100x50, raw is 301 * 50 = 15050 and the total 15118.
    std::size_t blocks = raw / 65535 + 1;
    return 8 + 25 + 12 + 2 + raw + 5 * blocks + 4 + 12;  // signature, IHDR, IDAT frame, zlib, IEND
}

}  // namespace

std::string ScreenImage::Describe() const {
    return "Texture2D " + std::to_string(width) + "x" + std::to_string(height);
}

std::vector<std::uint8_t> EncodePng(const ScreenImage& image, std::size_t maxBytes) {
    if (!image.Valid()) return {};
    const std::size_t w0 = static_cast<std::size_t>(image.width), h0 = static_cast<std::size_t>(image.height);
    std::size_t factor = 1;
    while (EncodedSize(std::max<std::size_t>(1, w0 / factor), std::max<std::size_t>(1, h0 / factor)) > maxBytes) {
        // At one pixel nothing is left to shrink, so a limit too small even for that gives an
        // empty result.
        if (w0 / factor <= 1 && h0 / factor <= 1) return {};
        ++factor;
    }
    const std::size_t w = std::max<std::size_t>(1, w0 / factor), h = std::max<std::size_t>(1, h0 / factor);

    std::vector<std::uint8_t> raw;
    raw.reserve((w * 3 + 1) * h);
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (std::size_t x = 0; x < w; ++x) {
            std::array<std::size_t, 3> sum{};
            std::size_t count = 0;
            // The bounds matter when a side is shorter than factor and was raised to 1. Otherwise
            // the blocks fit, and leftover pixels at the right and bottom are dropped: width 1921
            // at factor 2 uses 1920 columns. Alpha is ignored.
            for (std::size_t dy = 0; dy < factor && y * factor + dy < h0; ++dy)
                for (std::size_t dx = 0; dx < factor && x * factor + dx < w0; ++dx) {
                    const std::uint8_t* p = &image.rgba[((y * factor + dy) * w0 + (x * factor + dx)) * 4];
                    for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[c];
                    ++count;
                }
            for (std::size_t c = 0; c < 3; ++c) raw.push_back(static_cast<std::uint8_t>(sum[c] / std::max<std::size_t>(1, count)));
        }
    }

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, static_cast<std::uint32_t>(w));
    Put32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter method, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", ZlibStored(raw));
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace pelmora
