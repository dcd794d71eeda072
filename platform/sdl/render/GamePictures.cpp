#include "platform/sdl/render/GamePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/sdl/render/TablePictures.h"
#include "table/Catalogue.h"
#include "table/TableLayout.h"

#ifdef PELMORA_HAVE_CARD_ART
extern "C" int pelmora_card_art_draw(int id, int w, int h, std::uint32_t* pixels);
#endif

namespace pelmora::sdl {

bool HaveCardArt() {
#ifdef PELMORA_HAVE_CARD_ART
    return true;
#else
    return false;
#endif
}

SDL_Surface* DrawGamePicture(int id, int w, int h) {
#ifdef PELMORA_HAVE_CARD_ART
    if (w > 0 && h > 0) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        // The card art writes whole rows of 0xAARRGGBB words, SDL's ARGB8888 without padding.
        if (s && s->pitch == w * 4 && pelmora_card_art_draw(id, w, h, static_cast<std::uint32_t*>(s->pixels)))
            return s;
        // Reached when the surface is null, its rows are padded or the art declines the picture;
        // SDL_FreeSurface accepts null.
        SDL_FreeSurface(s);
    }
#endif
    if (id >= 0 && id <= kCardBack) return DrawStandInCard(id, w, h);
    return DrawTablePicture(id, w, h);
}

std::vector<int> CardPictureIds() {
    std::vector<int> ids;
    for (int i = 0; i <= kCardBack; ++i) ids.push_back(i);
    return ids;
}

void PrepareTablePictures(PictureCache& cache, int viewportW, int viewportH) {
    cache.Clear();
    // The viewport counts as 10.8 units high: at 1080 pixels a unit is 100, so 1.2 by 1.92 becomes
    // 120 by 192.
    float ppu = static_cast<float>(viewportH) / 10.8f;
    // The minimum of 1 keeps a tiny viewport from rounding a side to zero.
    auto px = [ppu](float units) { return std::max(1, static_cast<int>(std::lround(units * ppu))); };
    const float kOpponentHand = 0.62f, kPile = 0.6f;  // the scales of the layout's hand and piles
    std::vector<SDL_Point> cardSizes = {{px(1.2f), px(1.92f)},
                                        {px(kCardWidth), px(kCardHeight)},
                                        {px(kCardWidth * kOpponentHand), px(kCardHeight * kOpponentHand)},
                                        {px(kCardWidth * kPile), px(kCardHeight * kPile)}};
    cache.Prepare(CardPictureIds(), cardSizes);
    cache.Prepare({kPicBackground}, {{viewportW, viewportH}});
    cache.Prepare({kPicHintPlayable, kPicHintNone}, {{px(0.8f), px(0.16f)}});
}

}  // namespace pelmora::sdl
