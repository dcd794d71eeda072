/*
 * Keeps the card art picture for each id and turns the art's rendered pixels into SDL surfaces.
 * Draw is DrawRows over the full height, so whole pictures and bands take the same path through
 * the one shared CardArt.
 */
#include "platform/sdl/render/PictureTable.h"

#include <cstdint>
#include <cstring>

#include "platform/sdl/art/CardArt.h"

namespace pelmora::sdl {

namespace {

// Built at the first drawing, not when a table is created, and shared by all tables.
const CardArt& Art() {
    static const CardArt art;  // loads the fonts once
    return art;
}

}  // namespace

void PictureTable::Set(int id, const art::Picture& picture) { pictures_.insert_or_assign(id, picture); }

// The pointer leads into the map and stays valid while other ids are added; a later Set of the
// same id changes the picture it points to.
const art::Picture* PictureTable::Find(int id) const {
    auto it = pictures_.find(id);
    return it == pictures_.end() ? nullptr : &it->second;
}

std::vector<int> PictureTable::Ids() const {
    std::vector<int> ids;
    for (const auto& [id, picture] : pictures_) ids.push_back(id);
    return ids;
}

std::vector<int> PictureTable::CardIds() const {
    std::vector<int> ids;
    for (const auto& [id, picture] : pictures_)
        if (art::IsCardShaped(picture)) ids.push_back(id);
    return ids;
}

SDL_Surface* PictureTable::Draw(int id, int w, int h) const { return DrawRows(id, w, h, 0, h); }

SDL_Surface* PictureTable::DrawRows(int id, int w, int h, int rowBegin, int rowEnd) const {
    const art::Picture* picture = Find(id);
    if (!picture) return nullptr;
    CardImage img = Art().RenderRows(*picture, w, h, rowBegin, rowEnd);
    if (img.Empty()) return nullptr;
    // Sized from the image, so a band's surface is only as tall as the band. SDL may pad its rows,
    // which is why they are copied singly by each side's own pitch.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, img.width, img.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    // The card art's words are SDL's ARGB8888, a row of them at a time.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                    img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width),
                    static_cast<std::size_t>(img.Pitch()));
    return s;
}

}  // namespace pelmora::sdl
