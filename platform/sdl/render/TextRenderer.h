#pragma once
// Text on the desktop: labels and captions drawn with SDL2_ttf in a Korean-capable face
// (NanumGothic from fonts-nanum), rich-text colour tags applied. Drawn texts are kept as
// textures and reused while they stay on screen, so a label that does not change costs one copy.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/Math.h"

namespace pelmora::sdl {

enum class TextAlign { Left, Center, Right };

class TextRenderer {
public:
    // Opens the regular and bold faces; an empty path looks for the usual fonts. Ready() tells
    // whether the regular face opened (without it nothing is drawn and an error is logged once).
    explicit TextRenderer(SDL_Renderer* renderer, std::string regularFont = {}, std::string boldFont = {});
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool Ready() const { return regular_ != nullptr; }
    // PELMORA_FONT (PELMORA_FONT_BOLD) when set, else NanumGothic (Bold), else DejaVu Sans.
    static std::string FindFont(bool bold);

    // The rich text drawn into a new ARGB surface (the caller frees it): one line per '\n', each
    // aligned inside the widest. nullptr for an empty text or when no font is open.
    // With rich false the text is drawn as it stands, tags and all (what a player typed).
    SDL_Surface* RenderSurface(std::string_view richText, int pixelHeight, Color base, bool bold = false,
                               TextAlign align = TextAlign::Left, bool rich = true);
    // Width and height the text would take, in pixels (kept: the same text is measured once).
    SDL_Point Measure(std::string_view richText, int pixelHeight, bool bold = false, bool rich = true);

    struct Drawn {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    // A texture of the text (cached); texture is nullptr for an empty text.
    Drawn Get(const std::string& richText, int pixelHeight, Color base, bool bold = false,
              TextAlign align = TextAlign::Left, bool rich = true);

    // Once per drawn frame: textures not used for a while are freed.
    void EndFrame();
    std::size_t CachedCount() const { return cache_.size(); }
    void ClearCache();

private:
    TTF_Font* Face(int pixelHeight, bool bold);
    SDL_Point MeasureNow(std::string_view richText, int pixelHeight, bool bold, bool rich);

    SDL_Renderer* renderer_;
    bool ownsTtf_ = false;
    TTF_Font* regular_ = nullptr;
    TTF_Font* bold_ = nullptr;
    int regularSize_ = 0, boldSize_ = 0;
    struct Entry {
        Drawn drawn;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Entry> cache_;
    // Sizes measured, by text, height, face and markup; emptied when it grows past this many.
    static constexpr std::size_t kMeasuresKept = 4096;
    std::unordered_map<std::string, SDL_Point> measured_;
    std::uint64_t frame_ = 0;
};

}  // namespace pelmora::sdl
