// The card art behind a plain C entry point, built into a shared library of its own.
//
// Why a library of its own: the card art's header declares a `pelmora::Image` (its pixel buffer)
// and the engine's widgets declare another class of the same name. In one program the two
// would share the same weak symbols (their destructors) and the linker would keep only one of
// them for both. Here the card art is compiled with hidden symbols, so its `Image` never leaves
// this library and only the function below is seen from outside.
#include <cstdint>
#include <cstring>

#include "platform/sdl/art/CardArt.h"

extern "C" __attribute__((visibility("default"))) int pelmora_card_art_draw(int id, int w, int h,
                                                                             std::uint32_t* pixels) {
    static const pelmora::CardArt art;  // loads the fonts once
    if (!pelmora::CardArt::Draws(id)) return 0;
    pelmora::Image img = art.Render(id, w, h);
    if (img.Empty() || img.width != w || img.height != h) return 0;
    std::memcpy(pixels, img.pixels.data(), img.pixels.size() * sizeof(std::uint32_t));
    return 1;
}
