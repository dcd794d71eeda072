#include "platform/sdl/render/PictureCache.h"

#include "platform/engine/Log.h"

namespace pelmora::sdl {

PictureCache::PictureCache(SDL_Renderer* renderer, PictureDrawer drawer)
    : renderer_(renderer), drawer_(std::move(drawer)) {}

PictureCache::~PictureCache() { Clear(); }

void PictureCache::Clear() {
    for (auto& [id, bySize] : textures_)
        for (auto& [w, t] : bySize) SDL_DestroyTexture(t);
    textures_.clear();
    missing_.clear();
}

SDL_Texture* PictureCache::Make(int id, int w, int h) {
    if (w <= 0 || h <= 0 || !drawer_) return nullptr;
    SDL_Surface* s = drawer_(id, w, h);
    if (!s) {
        if (!missing_[id]) Log::Warning("No picture " + std::to_string(id));
        missing_[id] = true;
        return nullptr;
    }
    ++drawn_;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) {
        Log::Error(std::string("Picture texture failed: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto& bySize = textures_[id];
    if (auto old = bySize.find(w); old != bySize.end()) SDL_DestroyTexture(old->second);
    bySize[w] = t;
    return t;
}

void PictureCache::Prepare(const std::vector<int>& ids, const std::vector<SDL_Point>& sizes) {
    for (int id : ids)
        for (SDL_Point s : sizes) Make(id, s.x, s.y);
}

SDL_Texture* PictureCache::Get(int id, int w, int h) {
    auto it = textures_.find(id);
    if (it == textures_.end() || it->second.empty()) {
        if (missing_.count(id)) return nullptr;
        return Make(id, w, h);
    }
    // Textures drawn a pixel smaller than asked still count: rounding differs between callers.
    auto& bySize = it->second;
    auto fit = bySize.lower_bound(w - 1);
    return fit != bySize.end() ? fit->second : bySize.rbegin()->second;
}

PictureCache::Pick PictureCache::Choose(int id, int w, int h) {
    Pick p;
    p.texture = Get(id, w, h);
    if (p.texture) SDL_QueryTexture(p.texture, nullptr, nullptr, &p.w, &p.h);
    return p;
}

}  // namespace pelmora::sdl
