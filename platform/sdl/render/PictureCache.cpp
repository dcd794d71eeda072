/*
 * Draws pictures through the supplied drawers, keeps each one as a texture beside the surface it
 * came from, and hands out the best fit by width. Make and PrepareRows both end in Keep, which
 * files a finished surface. Get searches what is filed and draws on the spot only for an id that
 * has no texture yet. Choose adds the size and opacity that Tinted and the caller need, and Tinted
 * bakes its copies from the kept surface, not from the texture.
 */
#include "platform/sdl/render/PictureCache.h"

#include "platform/engine/Log.h"

namespace pelmora::sdl {

namespace {

// Whether every pixel is fully opaque (the felt is; cards with round corners are not).
bool IsOpaque(SDL_Surface* s) {
    // A format without alpha bits cannot hold a transparent pixel.
    if (!s->format->Amask) return true;
    // The pixels may not be read without a lock here, so such a surface simply counts as not
    // opaque.
    if (SDL_MUSTLOCK(s)) return false;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] & s->format->Amask) != s->format->Amask) return false;
    }
    return true;
}

}  // namespace

// The renderer is borrowed and must outlive the cache, because the destructor still destroys
// textures made with it.
PictureCache::PictureCache(SDL_Renderer* renderer, PictureDrawer drawer, PictureRowDrawer rowDrawer)
    : renderer_(renderer), drawer_(std::move(drawer)), rowDrawer_(std::move(rowDrawer)) {}

PictureCache::~PictureCache() { Clear(); }

// Texture pointers handed out earlier are dead after this. Ids marked missing are forgotten too,
// so the drawer is asked for them again, while the drawn and lookup counters run on.
void PictureCache::Clear() {
    for (auto& [id, bySize] : textures_)
        for (auto& [w, t] : bySize) SDL_DestroyTexture(t);
    for (auto& [key, t] : tinted_) SDL_DestroyTexture(t);
    for (auto& [t, s] : surfaces_) SDL_FreeSurface(s);
    for (auto& [key, p] : partial_) SDL_FreeSurface(p.surface);
    partial_.clear();
    textures_.clear();
    missing_.clear();
    opaque_.clear();
    surfaces_.clear();
    tinted_.clear();
    tintCount_.clear();
}

SDL_Texture* PictureCache::Tinted(const Pick& pick, SDL_Color tint) {
    constexpr int kMinPixels = 2000;  // smaller pictures cost little either way
    constexpr int kMaxTints = 6;      // per picture; a fading picture would need one per frame
    // The limit is on the texture's own area: 40 x 49 = 1960 pixels is turned down, 40 x 50 = 2000
    // is baked.
    if (!pick.texture || pick.w * pick.h < kMinPixels) return nullptr;
    Uint32 key = (Uint32(tint.r) << 24) | (Uint32(tint.g) << 16) | (Uint32(tint.b) << 8) | tint.a;
    auto found = tinted_.find({pick.texture, key});
    if (found != tinted_.end()) return found->second;
    auto src = surfaces_.find(pick.texture);
    // The count is tested after the lookup, so the six tints already baked are still returned;
    // only a seventh gets nullptr.
    if (src == surfaces_.end() || tintCount_[pick.texture] >= kMaxTints) return nullptr;
    // The conversion makes a copy, which leaves the kept surface unchanged for the next tint.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(src->second, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!s) return nullptr;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint32 p = row[x];
            // Multiplies two bytes as fractions of 255 with rounding: 200 by 128 is (25600 + 127)
            // / 255 = 100, and a factor of 255 leaves the value as it was.
            auto mod = [](Uint32 v, Uint8 m) { return (v * m + 127) / 255; };
            row[x] = (mod(p >> 24, tint.a) << 24) | (mod((p >> 16) & 255, tint.r) << 16) |
                     (mod((p >> 8) & 255, tint.g) << 8) | mod(p & 255, tint.b);
        }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    tinted_[{pick.texture, key}] = t;
    ++tintCount_[pick.texture];
    return t;
}

SDL_Texture* PictureCache::Make(int id, int w, int h) {
    if (w <= 0 || h <= 0 || !drawer_) return nullptr;
    SDL_Surface* s = drawer_(id, w, h);
    if (!s) {
        // The lookup creates a false entry the first time, so the warning is logged once per id.
        // Once the entry exists, Get returns nullptr without calling the drawer.
        if (!missing_[id]) Log::Warning("No picture " + std::to_string(id));
        missing_[id] = true;
        return nullptr;
    }
    return Keep(id, w, s);
}

// Owns the surface from here on: it is freed if the texture fails, otherwise it stays in surfaces_
// as the source for tints.
SDL_Texture* PictureCache::Keep(int id, int w, SDL_Surface* s) {
    ++drawn_;
    bool opaque = IsOpaque(s);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (!t) {
        SDL_FreeSurface(s);
        Log::Error(std::string("Picture texture failed: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    opaque_[t] = opaque;
    surfaces_[t] = s;
    auto& bySize = textures_[id];
    // One texture is kept per id and width, so the same width at another height replaces the old
    // one. The new texture was created while the old one still existed, so their pointers differ
    // and the erases below cannot hit the new entry.
    if (auto old = bySize.find(w); old != bySize.end()) {
        opaque_.erase(old->second);
        SDL_FreeSurface(surfaces_[old->second]);
        surfaces_.erase(old->second);
        SDL_DestroyTexture(old->second);
    }
    bySize[w] = t;
    return t;
}

// Draws each pair even when such a texture exists already. Of two sizes with the same width, the
// later one stays.
void PictureCache::Prepare(const std::vector<int>& ids, const std::vector<SDL_Point>& sizes) {
    for (int id : ids)
        for (SDL_Point s : sizes) Make(id, s.x, s.y);
}

// Textures are filed by width alone, so the height has to be read from the texture itself.
bool PictureCache::Has(int id, int w, int h) const {
    auto it = textures_.find(id);
    if (it == textures_.end()) return false;
    auto t = it->second.find(w);
    if (t == it->second.end()) return false;
    int tw = 0, th = 0;
    SDL_QueryTexture(t->second, nullptr, nullptr, &tw, &th);
    return tw == w && th == h;
}

void PictureCache::PrepareRows(int id, int w, int h, int rowBegin, int rowEnd) {
    if (w <= 0 || h <= 0) return;
    if (!rowDrawer_ || rowBegin < 0 || rowEnd > h || rowBegin >= rowEnd) {
        // The check keeps later band calls from drawing the whole picture again.
        if (!Has(id, w, h)) Make(id, w, h);
        return;
    }
    if (missing_.count(id)) return;
    Partial& p = partial_[{id, {w, h}}];
    if (!p.surface) {
        p.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!p.surface) {
            partial_.erase({id, {w, h}});
            Make(id, w, h);
            return;
        }
        // Rows are ticked off one by one so that overlapping or repeated bands count once: with h
        // = 10, rows 0..5 leave 4, and rows 4..9 then take off just those 4.
        p.rows.assign(static_cast<std::size_t>(h), false);
        p.left = h;
    }
    SDL_Surface* band = rowDrawer_(id, w, h, rowBegin, rowEnd);
    // No band at all marks the id as missing; a band of the wrong size drops the rows gathered so
    // far but leaves the id usable.
    if (!band || band->w != w || band->h != rowEnd - rowBegin) {
        if (band) {
            SDL_FreeSurface(band);
        } else {
            if (!missing_.count(id)) Log::Warning("No picture " + std::to_string(id));
            missing_[id] = true;
        }
        SDL_FreeSurface(p.surface);
        partial_.erase({id, {w, h}});
        return;
    }
    // Copies the alpha as it is; blending would mix the band with the empty surface below it.
    SDL_SetSurfaceBlendMode(band, SDL_BLENDMODE_NONE);
    SDL_Rect at{0, rowBegin, w, rowEnd - rowBegin};
    SDL_BlitSurface(band, nullptr, p.surface, &at);
    SDL_FreeSurface(band);
    for (int y = rowBegin; y < rowEnd; ++y)
        if (!p.rows[static_cast<std::size_t>(y)]) {
            p.rows[static_cast<std::size_t>(y)] = true;
            --p.left;
        }
    if (p.left > 0) return;
    // Erasing the entry ends the life of p, so the surface pointer is taken out first and then
    // passes to Keep.
    SDL_Surface* whole = p.surface;
    partial_.erase({id, {w, h}});
    Keep(id, w, whole);
}

SDL_Texture* PictureCache::Get(int id, int w, int h) {
    ++lookups_;
    auto it = textures_.find(id);
    if (it == textures_.end() || it->second.empty()) {
        if (missing_.count(id)) return nullptr;
        return Make(id, w, h);
    }
    // Textures drawn a pixel smaller than asked still count: rounding differs between callers.
    auto& bySize = it->second;
    // With widths 99 and 150 drawn, asking for 100 gives 99, asking for 101 gives 150, and asking
    // for 200 falls back to the widest, 150. The height plays no part in the choice.
    auto fit = bySize.lower_bound(w - 1);
    return fit != bySize.end() ? fit->second : bySize.rbegin()->second;
}

// Without a texture the result is an empty Pick, which Tinted answers with nullptr.
PictureCache::Pick PictureCache::Choose(int id, int w, int h) {
    Pick p;
    p.texture = Get(id, w, h);
    if (p.texture) {
        SDL_QueryTexture(p.texture, nullptr, nullptr, &p.w, &p.h);
        auto it = opaque_.find(p.texture);
        p.opaque = it != opaque_.end() && it->second;
    }
    return p;
}

}  // namespace pelmora::sdl
