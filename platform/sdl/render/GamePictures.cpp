#include "platform/sdl/render/GamePictures.h"

#include "platform/sdl/render/TablePictures.h"
#include "table/Catalogue.h"

namespace pelmora::sdl {

bool HaveCardArt() {
#ifdef PELMORA_HAVE_CARD_ART
    return true;
#else
    return false;
#endif
}

SDL_Surface* DrawGamePicture(int id, int w, int h) {
    if (id >= 0 && id <= kCardBack) return DrawStandInCard(id, w, h);
    return DrawTablePicture(id, w, h);
}

std::vector<int> CardPictureIds() {
    std::vector<int> ids;
    for (int i = 0; i <= kCardBack; ++i) ids.push_back(i);
    return ids;
}

}  // namespace pelmora::sdl
