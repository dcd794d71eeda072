/*
 * Turns strings into cached textures and sizes. Get and Measure look a text up by a key made of
 * everything that affects the result; on a miss they go to RenderSurface and MeasureNow, which
 * both split the text into lines and coloured runs and take their font from Face. Each face is one
 * open font that is resized on demand, so its current size is shared state. Get stamps entries
 * with the frame counter, and EndFrame advances that counter and frees stale textures, so it has
 * to run once per drawn frame.
 */
#include "platform/sdl/render/TextRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/sdl/render/RichText.h"

#include "platform/sdl/render/Primitives.h"

namespace pelmora::sdl {
namespace {

// Texts unused for this many drawn frames are freed (a label that changes every second leaves
// one stale texture per second behind).
constexpr std::uint64_t kKeepFrames = 90;
// While the cache holds no more than this many entries, nothing is freed, however old. Above it,
// all stale entries go, which may leave fewer than this.
constexpr std::size_t kKeepAlways = 64;



// The views point into the caller's text and must not outlive it. There is at least one line even
// for an empty text, and a trailing newline adds an empty one: "a\n" gives "a" and "".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::vector<TextRun> Runs(std::string_view line, Color base, bool rich) {
    if (rich) return ParseRichText(line, base);
    if (line.empty()) return {};
    return {TextRun{std::string(line), base}};
}

}  // namespace

std::string TextRenderer::FindFont(bool bold) {
    // A non-empty environment value is returned as it is, without looking for the file.
    if (const char* env = std::getenv(bold ? "PELMORA_FONT_BOLD" : "PELMORA_FONT"); env && *env) return env;
    const char* candidates[] = {
        bold ? "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf" : "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
        bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    // The error-code overload makes a path that cannot be checked count as absent instead of
    // throwing.
    std::error_code ec;
    for (const char* c : candidates)
        if (std::filesystem::exists(c, ec)) return c;
    return {};
}

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::string regularFont, std::string boldFont)
    : renderer_(renderer) {
    // SDL_ttf may already be in use elsewhere in the process, so the destructor shuts it down only
    // if it was started here.
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("TextRenderer: TTF_Init failed: ") + TTF_GetError());
            return;
        }
        ownsTtf_ = true;
    }
    if (regularFont.empty()) regularFont = FindFont(false);
    if (boldFont.empty()) boldFont = FindFont(true);
    // The size is set per text (TTF_SetFontSize); 24 is only the opening size.
    if (!regularFont.empty()) regular_ = TTF_OpenFont(regularFont.c_str(), 24);
    if (!regular_) {
        Log::Error("TextRenderer: no font to draw text with (" + regularFont + "): " + TTF_GetError());
        return;
    }
    regularSize_ = 24;
    // The bold face is optional: without it, Face uses the regular one for bold text.
    if (!boldFont.empty()) bold_ = TTF_OpenFont(boldFont.c_str(), 24);
    if (bold_) boldSize_ = 24;
}

// Textures go first, while the renderer they belong to must still exist, and fonts are closed
// before SDL_ttf is shut down.
TextRenderer::~TextRenderer() {
    ClearCache();
    if (bold_) TTF_CloseFont(bold_);
    if (regular_) TTF_CloseFont(regular_);
    if (ownsTtf_) TTF_Quit();
}

void TextRenderer::ClearCache() {
    for (auto& [key, e] : cache_)
        if (e.drawn.texture) SDL_DestroyTexture(e.drawn.texture);
    cache_.clear();
    measured_.clear();
}

TTF_Font* TextRenderer::Face(int pixelHeight, bool bold) {
    pixelHeight = std::max(pixelHeight, 4);
    TTF_Font* f = bold && bold_ ? bold_ : regular_;
    // Tracks the size of the font really chosen, so bold text falling back to the regular face
    // updates regularSize_. Skipping an unchanged size matters because setting it discards
    // SDL_ttf's rendered glyphs.
    int& size = f == bold_ ? boldSize_ : regularSize_;
    if (f && size != pixelHeight) {
        TTF_SetFontSize(f, pixelHeight);
        size = pixelHeight;
    }
    return f;
}

SDL_Point TextRenderer::Measure(std::string_view richText, int pixelHeight, bool bold, bool rich) {
    // The labels on screen are measured again every frame they are drawn (to fit them into their
    // areas): their sizes are kept, as their textures are.
    std::string key(richText);
    // The separator keeps the text apart from the height; without it "A1" at 2 and "A" at 12 would
    // both begin "A12".
    key += '\x1f';
    key += std::to_string(pixelHeight);
    key += bold ? 'b' : 'r';
    key += rich ? 'R' : 'P';
    if (auto it = measured_.find(key); it != measured_.end()) return it->second;
    SDL_Point size = MeasureNow(richText, pixelHeight, bold, rich);
    // Without a font the size is only a zero placeholder, so it is not kept.
    if (regular_) {
        if (measured_.size() >= kMeasuresKept) measured_.clear();  // texts that change every frame
        measured_.emplace(std::move(key), size);
    }
    return size;
}

SDL_Point TextRenderer::MeasureNow(std::string_view richText, int pixelHeight, bool bold, bool rich) {
    TTF_Font* f = Face(pixelHeight, bold);
    if (!f) return {0, 0};
    auto lines = Lines(richText);
    int w = 0;
    for (std::string_view line : lines) {
        int lw = 0;
        for (const TextRun& run : Runs(line, Color::White(), rich)) {
            int rw = 0, rh = 0;
            if (TTF_SizeUTF8(f, run.text.c_str(), &rw, &rh) == 0) lw += rw;
        }
        w = std::max(w, lw);
    }
    // Empty lines count towards the height: three lines with a line skip of 20 take 60 pixels,
    // whatever they contain.
    return {w, TTF_FontLineSkip(f) * static_cast<int>(lines.size())};
}

SDL_Surface* TextRenderer::RenderSurface(std::string_view richText, int pixelHeight, Color base, bool bold,
                                         TextAlign align, bool rich) {
    TTF_Font* f = Face(pixelHeight, bold);
    if (!f || richText.empty()) return nullptr;
    // A rendered run with its offset from the start of its line. Alignment needs the widest line,
    // so all runs are rendered first and placed in a second pass; until then the pieces own their
    // surfaces, and each way out must free them.
    struct Piece {
        SDL_Surface* surface;
        int x, line;
    };
    std::vector<Piece> pieces;
    std::vector<int> lineWidths;
    auto lines = Lines(richText);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        int x = 0;
        for (const TextRun& run : Runs(lines[li], base, rich)) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.text.c_str(), ToSdl(run.color));
            // A run that cannot be rendered is left out and takes up no width.
            if (!s) continue;
            pieces.push_back({s, x, static_cast<int>(li)});
            x += s->w;
        }
        lineWidths.push_back(x);
    }
    int width = *std::max_element(lineWidths.begin(), lineWidths.end());
    int skip = TTF_FontLineSkip(f);
    int height = skip * static_cast<int>(lines.size());
    // Nothing visible was produced, for example from a text of newlines alone, and a surface of
    // zero width would be useless.
    if (width <= 0) {
        for (Piece& p : pieces) SDL_FreeSurface(p.surface);
        return nullptr;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) {
        for (Piece& p : pieces) SDL_FreeSurface(p.surface);
        return nullptr;
    }
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 0, 0, 0, 0));
    for (Piece& p : pieces) {
        int lw = lineWidths[static_cast<std::size_t>(p.line)];
        // The shift moves a whole line: with width 100 and a line of 60, centred text starts at 20
        // and right-aligned text at 40.
        int shift = align == TextAlign::Left ? 0 : align == TextAlign::Center ? (width - lw) / 2 : width - lw;
        SDL_Rect dst{p.x + shift, p.line * skip, p.surface->w, p.surface->h};
        // Runs never overlap: copy them as they are instead of blending onto transparent black.
        SDL_SetSurfaceBlendMode(p.surface, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(p.surface, nullptr, out, &dst);
        SDL_FreeSurface(p.surface);
    }
    return out;
}

TextRenderer::Drawn TextRenderer::Get(const std::string& richText, int pixelHeight, Color base, bool bold,
                                      TextAlign align, bool rich) {
    if (richText.empty() || !regular_) return {};
    SDL_Color c = ToSdl(base);
    std::string key = richText;
    key += '\x1f';
    key += std::to_string(pixelHeight);
    key += bold ? 'b' : 'r';
    key += static_cast<char>('0' + static_cast<int>(align));
    key += rich ? 'R' : 'P';
    // The colour goes in as four raw bytes; a zero byte is fine, as std::string stores its length.
    key.append({static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)});
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        it->second.lastUsed = frame_;
        // The texture still belongs to the cache: callers must not destroy it, or hold it past the
        // EndFrame or ClearCache that frees it.
        return it->second.drawn;
    }
    Entry e;
    e.lastUsed = frame_;
    if (SDL_Surface* s = RenderSurface(richText, pixelHeight, base, bold, align, rich)) {
        e.drawn.texture = SDL_CreateTextureFromSurface(renderer_, s);
        e.drawn.w = s->w;
        e.drawn.h = s->h;
        SDL_FreeSurface(s);
        if (e.drawn.texture) SDL_SetTextureBlendMode(e.drawn.texture, SDL_BLENDMODE_BLEND);
    }
    // A failed render is stored too, with a null texture, so the same text is not tried again on
    // each frame while its entry lives.
    cache_.emplace(std::move(key), e);
    return e.drawn;
}

void TextRenderer::EndFrame() {
    ++frame_;
    if (cache_.size() <= kKeepAlways) return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        // An entry last used at frame 10 survives up to frame 100 and is freed when the counter
        // reaches 101.
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            if (it->second.drawn.texture) SDL_DestroyTexture(it->second.drawn.texture);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pelmora::sdl
