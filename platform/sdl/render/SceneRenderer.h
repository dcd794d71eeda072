#pragma once
// Draws the engine's scene into an SDL renderer, one frame at a time:
//   1. the pictures by drawing layer ("Back", "Default", "Card", "Hint"), then draw order, then
//      distance, each with its tint, at its world position and world scale times its size;
//   2. the screen widgets and text labels in the order of the scene tree (buttons in the colour of
//      their state, toggles, drop-downs, text inputs, images, and the pictures that sit on them);
//   3. the dialog on screen, over a dimmed table, so it reads as modal;
//   4. an open drop-down's list, the toasts and the ad banner area.
// The table is drawn into the letterboxed 16:9 viewport, which is the engine's screen.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/Letterbox.h"
#include "platform/sdl/render/PictureCache.h"
#include "platform/sdl/render/SceneQuery.h"
#include "platform/sdl/render/TextRenderer.h"

namespace pelmora::sdl {

// What the input knows that changes how widgets look. Pointers are only compared with the
// scene's widgets, never followed, so a state left over from an unloaded screen is harmless.
struct UiState {
    const Widget* hovered = nullptr;
    const Widget* pressed = nullptr;      // the mouse button went down on it and is still down
    const InputField* focused = nullptr;  // takes the keyboard
    std::string composition;              // text the input method is still composing
    const Dropdown* openDropdown = nullptr;
    int dropdownHover = -1;
};

// A toast: its text, and its place as offsets from the screen's centre in pixels of a
// 1920 x 1080 screen (y down), scaled to the viewport and kept inside it.
struct ToastView {
    std::string text;
    int x = 0, y = 0;
    float alpha = 1;
};

struct FrameInput {
    Viewport viewport;
    int windowW = 0, windowH = 0;
    const UiState* ui = nullptr;
    std::vector<ToastView> toasts;
    bool banner = true;
    // Drawn over the table's pictures and widgets and under the dialog on screen, with the
    // renderer's viewport on the table (the game's own overlay: scores, clock, result panel).
    std::function<void()> overlay;
};

class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, PictureCache& pictures, TextRenderer& text);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    std::size_t CachedButtons() const { return buttons_.size(); }

    void Draw(const Engine& engine, const FrameInput& frame);

    // A hash of everything Draw would put on screen for this scene and frame (the objects shown,
    // where they are and how they look, the widgets' state, the toasts, the window), without
    // drawing: a frame with the same fingerprint as the last one drawn need not be drawn again.
    // The overlay is not part of it (its owner hashes what it draws).
    static std::uint64_t Fingerprint(const Engine& engine, const FrameInput& frame);

    // Drawing layers in the order they are drawn; a layer of another name is drawn as "Default".
    static int LayerRank(const std::string& layer);
    // The ad banner area, in window pixels: in the bar below the table when the window leaves one
    // tall enough, else in the table's bottom-left corner, where nothing of the table lies.
    static SDL_Rect BannerRect(const Viewport& viewport, int windowW, int windowH);
    // Where a toast's box goes in the viewport, for a box of w x h pixels.
    static SDL_Rect ToastRect(const Viewport& viewport, const ToastView& toast, int w, int h);
    // The pixel height of a label's glyphs on screen.
    static int LabelPixelHeight(const Engine& engine, const TextLabel& label);
    // Where a label's text is drawn for a text of w x h pixels: at its position, or inside the
    // widget its object sits on (a button's caption text).
    static SDL_Rect LabelRect(const Engine& engine, const TextLabel& label, int w, int h);

    // The area a label's text must stay inside: the dialog window or panel it lies on (an Image
    // widget among its ancestors), else the whole screen, less a small margin.
    static SDL_Rect LabelArea(const Engine& engine, const TextLabel& label);
    // A label as drawn: the glyph height, shrunk (to just over half) when the text would be wider
    // or taller than its area; the text, each line still too wide cut with an ellipsis; and where
    // it goes, moved inside the area when it would cross its edge.
    struct FittedLabel {
        int px = 0;
        SDL_Rect rect{};
        std::string text;
    };
    // `measure(text, px)` gives a text's size at a glyph height; `shown` is the text as drawn (the
    // label's text in the chosen language) when it is not the label's own.
    template <class Measure>
    static FittedLabel FitLabel(const Engine& engine, const TextLabel& label, Measure measure,
                                const std::string* shown = nullptr);
    // Each line of a text cut at a whole character, with an ellipsis, to at most maxW pixels.
    template <class Measure>
    static std::string CutToWidth(const std::string& text, int px, int maxW, Measure measure);
    // The largest glyph height (at most px, at least 6) at which a text of w x h pixels at px
    // fits into maxW x maxH.
    static int ShrinkToFit(int px, int w, int h, int maxW, int maxH);

    // Colours of the widgets, shared with the tests.
    static Color ButtonFill(const Button& button, bool pressed, bool hovered);
    static constexpr Color kScreenClear{0.05f, 0.09f, 0.07f, 1};
    static constexpr Color kModalShade{0, 0, 0, 0.45f};

private:
    void DrawWorld(const Engine& engine, const SDL_Rect& viewport);
    void DrawObject(const Engine& engine, const GameObject& o, const UiState& ui);
    void DrawSprite(const Engine& engine, const GameObject& o, const SpriteRenderer& s);
    void DrawLabel(const Engine& engine, const TextLabel& label);
    void DrawButton(const Engine& engine, const Button& b, const UiState& ui);
    void DrawToggle(const Engine& engine, const Toggle& t);
    void DrawDropdown(const Engine& engine, const Dropdown& d);
    void DrawDropdownList(const Engine& engine, const Dropdown& d, int hover);
    void DrawInput(const Engine& engine, const InputField& f, const UiState& ui);
    void DrawImage(const Engine& engine, const Image& image);
    void DrawToasts(const FrameInput& frame);

    void Fill(const SDL_Rect& r, Color c);
    void Gradient(const SDL_Rect& r, Color top, Color bottom);
    void Outline(const SDL_Rect& r, Color c);
    void Text(const std::string& text, int px, Color c, int x, int y, TextAlign align, bool bold = false,
              bool rich = true);

    SDL_Renderer* renderer_;
    PictureCache& pictures_;
    TextRenderer& text_;
    struct CachedButton {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    static constexpr std::uint64_t kButtonKeepFrames = 600;
    std::map<std::string, CachedButton> buttons_;
    std::uint64_t frames_ = 0;
};

template <class Measure>
std::string SceneRenderer::CutToWidth(const std::string& text, int px, int maxW, Measure measure) {
    std::string out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (measure(line, px).x > maxW) {
            while (!line.empty() && measure(line + "\u2026", px).x > maxW) {
                std::size_t cut = line.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                line.resize(cut);
            }
            line += "\u2026";
        }
        out += line;
        if (end == std::string::npos) break;
        out += '\n';
        from = end + 1;
    }
    return out;
}

template <class Measure>
SceneRenderer::FittedLabel SceneRenderer::FitLabel(const Engine& engine, const TextLabel& label, Measure measure,
                                                   const std::string* shown) {
    FittedLabel f;
    f.text = shown ? *shown : label.text;
    const int full = LabelPixelHeight(engine, label);
    f.px = full;
    SDL_Point size = measure(f.text, f.px);
    SDL_Rect area = LabelArea(engine, label);
    int fitted = std::max(ShrinkToFit(f.px, size.x, size.y, area.w, area.h), std::min(full, std::max(6, full * 55 / 100)));
    if (fitted != f.px) {
        f.px = fitted;
        size = measure(f.text, f.px);
    }
    if (size.x > area.w) {
        f.text = CutToWidth(f.text, f.px, area.w, measure);
        size = measure(f.text, f.px);
    }
    f.rect = LabelRect(engine, label, size.x, size.y);
    // Kept inside its area: a text near an edge moves in rather than running past it.
    if (f.rect.x + f.rect.w > area.x + area.w) f.rect.x = area.x + area.w - f.rect.w;
    if (f.rect.x < area.x) f.rect.x = area.x;
    if (f.rect.y + f.rect.h > area.y + area.h) f.rect.y = area.y + area.h - f.rect.h;
    if (f.rect.y < area.y) f.rect.y = area.y;
    return f;
}

}  // namespace pelmora::sdl
