#pragma once
// The renderer's pictures by number. A sprite of the scene names its picture by a number that the
// game chooses; the table says which picture of the card art each number is. The game fills it
// once at start-up; a number that is not in the table has no picture.
#include <SDL.h>

#include <map>
#include <vector>

#include "platform/sdl/art/ArtPicture.h"

namespace pelmora::sdl {

class PictureTable {
public:
    // Gives `id` this picture; an id already in the table is given the new one.
    void Set(int id, const art::Picture& picture);
    const art::Picture* Find(int id) const;  // nullptr: no such id
    std::vector<int> Ids() const;             // every id in the table, ascending
    std::vector<int> CardIds() const;         // those drawn on the card's shape (faces, the back)

    // Draws picture `id` into a new ARGB8888 surface of w x h pixels (straight alpha; the caller
    // frees it), or nullptr for an id not in the table or a size the card art refuses.
    SDL_Surface* Draw(int id, int w, int h) const;
    // Rows rowBegin..rowEnd-1 of that picture, the same pixels as in Draw's (a band of a big
    // picture drawn in parts), as a w x (rowEnd - rowBegin) surface; nullptr as Draw, or for rows
    // outside the picture.
    SDL_Surface* DrawRows(int id, int w, int h, int rowBegin, int rowEnd) const;

private:
    std::map<int, art::Picture> pictures_;
};

}  // namespace pelmora::sdl
