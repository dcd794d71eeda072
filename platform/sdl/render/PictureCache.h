#pragma once
// The pictures as textures. Pictures are drawn by code (the card art, the table's own pictures)
// into surfaces at the pixel sizes the screen shows them at, once, and kept as textures; a
// picture shown at another size is scaled from the nearest texture drawn at least that big.
#include <SDL.h>

#include <cstdint>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace pelmora::sdl {

// Draws picture `id` into a new ARGB8888 surface of w x h pixels (straight alpha; the caller frees
// it), or nullptr when there is no such picture.
using PictureDrawer = std::function<SDL_Surface*(int id, int w, int h)>;
// Draws rows rowBegin..rowEnd-1 of that picture into a new w x (rowEnd - rowBegin) surface, the
// same pixels as the whole picture has there.
using PictureRowDrawer = std::function<SDL_Surface*(int id, int w, int h, int rowBegin, int rowEnd)>;

class PictureCache {
public:
    PictureCache(SDL_Renderer* renderer, PictureDrawer drawer, PictureRowDrawer rowDrawer = {});
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Draws every id at every size now (start-up, or after the window changed size).
    void Prepare(const std::vector<int>& ids, const std::vector<SDL_Point>& sizes);
    // One band of rows of picture `id` at w x h, for a picture too big to draw in one frame: the
    // bands are drawn in any order over several calls, and the picture becomes a texture once all
    // of its rows are there. Without a row drawer (or for a band outside the picture) the whole
    // picture is drawn at the first call. Clear drops bands not finished.
    void PrepareRows(int id, int w, int h, int rowBegin, int rowEnd);
    // Whether a texture of `id` was drawn at exactly w x h.
    bool Has(int id, int w, int h) const;
    // The texture to show `id` at w x h: the smallest drawn one at least that big, else the
    // biggest; when none was drawn yet, the picture is drawn at w x h now. nullptr: no such picture.
    SDL_Texture* Get(int id, int w, int h);
    // The same choice with the chosen texture's own size.
    struct Pick {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        bool opaque = false;  // no pixel lets the table through: drawn without blending
    };
    Pick Choose(int id, int w, int h);
    // The picture with a tint baked into its pixels, for a big picture drawn tinted every frame
    // (a card's shadow): SDL's software blending with a colour or alpha modulation is several
    // times slower than a plain blend. nullptr when the picture should rather be tinted at
    // drawing time (small, or too many tints of it, as with a blinking mark).
    SDL_Texture* Tinted(const Pick& pick, SDL_Color tint);
    void Clear();
    int DrawnCount() const { return drawn_; }  // pictures drawn so far (the start-up cost)
    // Pictures asked for so far (Get and Choose): a frame that asked for none shows none.
    std::uint64_t Lookups() const { return lookups_; }

private:
    SDL_Texture* Make(int id, int w, int h);
    SDL_Texture* Keep(int id, int w, SDL_Surface* s);  // takes the surface

    SDL_Renderer* renderer_;
    PictureDrawer drawer_;
    PictureRowDrawer rowDrawer_;
    struct Partial {
        SDL_Surface* surface = nullptr;
        std::vector<bool> rows;  // drawn so far
        int left = 0;            // rows still to draw
    };
    std::map<std::pair<int, std::pair<int, int>>, Partial> partial_;  // (id, (w, h))
    // id -> textures by width
    std::map<int, std::map<int, SDL_Texture*>> textures_;
    std::map<int, bool> missing_;
    std::map<const SDL_Texture*, bool> opaque_;
    std::map<const SDL_Texture*, SDL_Surface*> surfaces_;  // the pixels of each texture, for tints
    std::map<std::pair<const SDL_Texture*, Uint32>, SDL_Texture*> tinted_;
    std::map<const SDL_Texture*, int> tintCount_;
    int drawn_ = 0;
    std::uint64_t lookups_ = 0;
};

}  // namespace pelmora::sdl
