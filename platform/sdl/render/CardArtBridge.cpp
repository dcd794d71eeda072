// The card art drawn straight into the pixels of a picture the renderer is making.
#include <cstdint>
#include <cstring>

#include "platform/sdl/art/CardArt.h"

extern "C" int pelmora_card_art_draw(int id, int w, int h, std::uint32_t* pixels) {
    static const pelmora::CardArt art;  // loads the fonts once
    if (!pelmora::CardArt::Draws(id)) return 0;
    pelmora::CardImage img = art.Render(id, w, h);
    if (img.Empty() || img.width != w || img.height != h) return 0;
    std::memcpy(pixels, img.pixels.data(), img.pixels.size() * sizeof(std::uint32_t));
    return 1;
}
