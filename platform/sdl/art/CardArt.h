#pragma once
// The card pictures, drawn by our own code with Cairo at whatever size the window needs: the faces
// of a flower-card deck, the back, the hint markers, the waiting-room icons and the felt of the
// table, each asked for by its description (ArtPicture.h).
//
// Pixel format of a `CardImage`: one 32-bit word per pixel, rows from the top, no padding between
// rows; each word is 0xAARRGGBB with straight (not premultiplied) alpha. That is SDL's
// SDL_PIXELFORMAT_ARGB8888, so a texture is made with
//     SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
//     SDL_UpdateTexture(tex, nullptr, img.pixels.data(), img.Pitch());
//     SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
// and a tint works with SDL_SetTextureColorMod / SDL_SetTextureAlphaMod.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/art/ArtPicture.h"

namespace pelmora {

// Named apart from the engine's Image widget: both live in namespace pelmora.
struct CardImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height words, 0xAARRGGBB, straight alpha

    bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    int Pitch() const { return width * 4; }  // bytes per row
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Writes an image as a PNG file; false (and a log line) when it cannot.
bool WritePng(const CardImage& image, const std::string& path);

// A picture with the file name it is written under (without ".png").
struct NamedPicture {
    std::string name;
    art::Picture picture;
};

// High-contrast faces (a player's setting): each face also carries its kind as a large letter on
// white (L Light, A animal, R ribbon, S Skin, D double Skin, + bonus), for players who cannot tell
// the colours apart. Pictures drawn after the change show it; a cache of drawn pictures is
// cleared by its owner.
namespace art {
void SetKindLetters(bool on);
bool KindLetters();
}  // namespace art

class CardArt {
public:
    static constexpr int kMaxSide = 8192;  // larger requests are refused

    // Loads the Nanum fonts (Korean and the hanja 光 and 壽); without them the pictures fall back to
    // the system's sans-serif face and say so once in the log.
    CardArt();
    ~CardArt();
    CardArt(const CardArt&) = delete;
    CardArt& operator=(const CardArt&) = delete;

    bool FontsLoaded() const;

    // Whether the description is one the art draws: a face's month 0..kBonusMonth and place 0..3.
    static bool Draws(const art::Picture& picture);

    // The picture at widthPx x heightPx. Card pictures (faces and the back) are laid out for the
    // card's own shape, 5:8, and stretched slightly to other shapes; the markers and icons are
    // centred in the box; the felt fills it. A description the art does not draw or a side
    // outside 1..kMaxSide gives an empty CardImage.
    // Deterministic: the same request gives the same pixels. Call from one thread at a time.
    CardImage Render(const art::Picture& picture, int widthPx, int heightPx) const;
    // Rows rowBegin..rowEnd-1 of the same picture (0 <= rowBegin < rowEnd <= heightPx), exactly as
    // they are in Render's: the felt, which fills the window, is drawn band by band, a few bands a
    // frame (only those rows are drawn); the rows of the small pictures are cut from the whole. An
    // empty CardImage for what Render refuses or rows outside the picture.
    CardImage RenderRows(const art::Picture& picture, int widthPx, int heightPx, int rowBegin, int rowEnd) const;

    // Writes NAME.png for every picture (cards at widthPx x heightPx, the marks and icons in a
    // square of the smaller side, the felt at 4:3 of the card width) and contact_sheet.png (every
    // picture but the felt on one felt sheet, 13 a row) into dir, which must exist. Returns false
    // when any file could not be written.
    bool WritePictures(const std::string& dir, const std::vector<NamedPicture>& pictures, int widthPx,
                       int heightPx) const;

    struct Fonts;
    // The loaded faces, for drawing the art straight onto a Cairo surface of another kind (vector).
    const Fonts& Faces() const { return *fonts_; }

private:
    Fonts* fonts_;
};

}  // namespace pelmora
