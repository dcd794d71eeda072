/*
 * Turns table units into window pixels and draws the widgets the screens share. A screen takes a
 * ScreenFrame for the current output size, places its rectangles with it, passes events to
 * TrackButtons or TextEntry::Handle, and draws the resulting state through a Painter. Hover and
 * press live in the buttons and typed text in the entry; the drawing functions just read them.
 * Text is counted and cut at UTF-8 lead bytes, so a multi-byte character stays whole.
 */
#include "desktop/screens/ScreenKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/sdl/render/Primitives.h"
#include "platform/sdl/render/SceneRenderer.h"

namespace pelmora::sdl {
namespace {


constexpr float kTableUnitsHigh = 10.8f;

}  // namespace

// ---------------------------------------------------------------- geometry

ScreenFrame ScreenFrame::ForSize(int windowW, int windowH) {
    ScreenFrame f;
    f.windowW = windowW;
    f.windowH = windowH;
    f.viewport = FitToAspect(windowW, windowH);
    // A viewport 1080 pixels high gives 100 pixels per unit.
    f.unit = static_cast<float>(f.viewport.h) / kTableUnitsHigh;
    return f;
}

ScreenFrame ScreenFrame::Of(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    // Without a renderer both sizes stay 0, and the next line turns them into a 1 x 1 frame.
    if (renderer) SDL_GetRendererOutputSize(renderer, &w, &h);
    return ForSize(std::max(1, w), std::max(1, h));
}

SDL_Rect ScreenFrame::Rect(float cx, float cy, float w, float h) const {
    float x0 = static_cast<float>(viewport.x) + static_cast<float>(viewport.w) / 2 + (cx - w / 2) * unit;
    // Units grow upwards and pixels downwards, so the top edge comes from cy + h / 2 and is
    // subtracted.
    float y0 = static_cast<float>(viewport.y) + static_cast<float>(viewport.h) / 2 - (cy + h / 2) * unit;
    int l = static_cast<int>(std::lround(x0)), t = static_cast<int>(std::lround(y0));
    // The far edges are rounded themselves and the size is the difference. An x0 of 10.4 with a
    // width of 5.3 pixels gives 10 to 16, so 6 wide; rounding the width alone would give 5 and
    // could leave gaps between neighbours.
    int r = static_cast<int>(std::lround(x0 + w * unit)), b = static_cast<int>(std::lround(y0 + h * unit));
    return {l, t, r - l, b - t};
}

int ScreenFrame::Px(float units) const { return std::max(1, static_cast<int>(std::lround(units * unit))); }

SDL_Point CenterOf(const SDL_Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// The right and bottom edges are outside, so a point on the border of two touching rectangles hits
// just one.
bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// ---------------------------------------------------------------- drawing

void Painter::Fill(const SDL_Rect& r, Color c) { FillRect(renderer_, r, c); }

void Painter::Gradient(const SDL_Rect& r, Color top, Color bottom) { GradientRect(renderer_, r, top, bottom); }

void Painter::Outline(const SDL_Rect& r, Color c) { OutlineRect(renderer_, r, c); }

void Painter::Disc(int cx, int cy, int radius, Color c) {
    if (radius <= 0) return;
    SDL_Color s = ToSdl(c);
    constexpr int kSegments = 40;
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    v.push_back({{static_cast<float>(cx), static_cast<float>(cy)}, s, {0, 0}});
    // Vertex 0 is the centre and rim point i is vertex i + 1. The first and last rim points
    // coincide to close the circle, and each step after the first adds the triangle between the
    // centre and the last two rim points.
    for (int i = 0; i <= kSegments; ++i) {
        double a = 2 * std::numbers::pi * i / kSegments;
        v.push_back({{static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a))}, s, {0, 0}});
        if (i > 0) idx.insert(idx.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

int Painter::Label(std::string_view text, int px, Color c, int x, int y, TextAlign align, bool bold, bool rich) {
    if (text.empty()) return 0;
    TextRenderer::Drawn d = text_.Get(std::string(text), px, c, bold, TextAlign::Left, rich);
    if (!d.texture) return 0;
    // The text is rendered left-aligned and shifted here instead: 100 pixels wide at x 300, it
    // starts at 300 for left, 200 for right and 250 for centre.
    int left = align == TextAlign::Left ? x : align == TextAlign::Right ? x - d.w : x - d.w / 2;
    SDL_Rect dst{left, y - d.h / 2, d.w, d.h};
    SDL_RenderCopy(renderer_, d.texture, nullptr, &dst);
    return d.w;
}

int Painter::Width(std::string_view text, int px, bool bold) {
    if (text.empty()) return 0;
    // Measured with rich off, as Label draws by default, so tags count as the characters they are.
    return text_.Measure(text, px, bold, false).x;
}

std::string Painter::Fit(const std::string& text, int px, int maxW, bool bold) {
    if (Width(text, px, bold) <= maxW) return text;
    const std::string ellipsis = "\xE2\x80\xA6";  // …
    std::size_t chars = Utf8Chars(text);
    // The longest prefix that fits with the ellipsis, found by halving.
    std::size_t lo = 0, hi = chars;
    while (lo < hi) {
        // Rounds up so that the search ends: with lo 3 and hi 4, rounding down would give 3 again
        // and lo = mid would never advance.
        std::size_t mid = (lo + hi + 1) / 2;
        if (Width(Utf8Prefix(text, mid) + ellipsis, px, bold) <= maxW)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When no character fits beside it, lo is 0 and the ellipsis stands alone, even if it is wider
    // than maxW.
    return Utf8Prefix(text, lo) + ellipsis;
}

void Painter::Shade(const ScreenFrame& frame) {
    Fill({0, 0, frame.windowW, frame.windowH}, SceneRenderer::kModalShade);
}

void Painter::Window(const SDL_Rect& r) {
    int s = std::max(2, r.h / 60);
    // The shadow goes first so that the panel covers all but its offset edge; a window 600 pixels
    // high shifts it 10 right and 20 down.
    Fill({r.x + s, r.y + s * 2, r.w, r.h}, {0, 0, 0, 0.35f});
    Fill(r, ScreenColors::Window);
    Outline(r, ScreenColors::WindowEdge);
}

void Painter::Title(const ScreenFrame& frame, const SDL_Rect& window, float y, const std::string& title) {
    int px = frame.Px(0.45f);
    // The one-unit square serves only to turn y into a pixel row, taken at its centre.
    SDL_Rect line = frame.Rect(0, y, 1, 1);
    int cy = line.y + line.h / 2;
    std::string shown = Fit(title, px, window.w - 2 * frame.Px(0.4f));
    int w = Label(shown, px, ScreenColors::Caption, window.x + window.w / 2, cy, TextAlign::Center);
    int rule = std::max(w + frame.Px(0.6f), frame.Px(2.0f));
    Fill({window.x + (window.w - rule) / 2, cy + px * 3 / 4, rule, std::max(1, frame.Px(0.03f))},
         WithAlpha(ScreenColors::Accent, 0.8f));
}

void DrawButton(Painter& painter, const ScreenButton& b, bool primary) {
    if (!b.shown) return;
    ColorBlock colors;
    // Disabled outranks pressed, and pressed outranks hovered.
    Color tint = !b.enabled ? colors.disabledColor
                 : b.pressed ? colors.pressedColor
                 : b.hovered ? colors.highlightedColor
                             : colors.normalColor;
    painter.Gradient(b.rect, Mul(ScreenColors::PanelTop, tint), Mul(ScreenColors::PanelBottom, tint));
    Color edge = primary && b.enabled ? ScreenColors::Accent
                                      : WithAlpha(Shade(Mul(ScreenColors::PanelBottom, tint), 0.55f), tint.a);
    painter.Outline(b.rect, edge);
    if (primary && b.enabled)
        painter.Outline({b.rect.x + 1, b.rect.y + 1, b.rect.w - 2, b.rect.h - 2}, WithAlpha(ScreenColors::Accent, 0.5f));
    int px = std::max(8, b.rect.h * 9 / 20);
    SDL_Point c = CenterOf(b.rect);
    painter.Label(b.caption, px, WithAlpha(ScreenColors::Caption, b.enabled ? 1.f : 0.55f), c.x, c.y,
                  TextAlign::Center, true);
}

ScreenButton* TrackButtons(std::initializer_list<ScreenButton*> buttons, const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            for (ScreenButton* b : buttons) b->hovered = b->Hit(e.motion.x, e.motion.y);
            return nullptr;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) return nullptr;
            for (ScreenButton* b : buttons) {
                b->hovered = b->Hit(e.button.x, e.button.y);
                b->pressed = b->hovered && b->enabled;
            }
            return nullptr;
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT) return nullptr;
            ScreenButton* clicked = nullptr;
            for (ScreenButton* b : buttons) {
                // A click needs the press to have begun here, the button to be enabled still, and
                // the release to fall inside. Every press is then cleared, so releasing elsewhere
                // cancels it.
                if (b->pressed && b->enabled && b->Hit(e.button.x, e.button.y)) clicked = b;
                b->pressed = false;
            }
            return clicked;
        }
        case SDL_WINDOWEVENT:
            // Only the hover goes; a held press survives the pointer leaving and coming back.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                for (ScreenButton* b : buttons) b->hovered = false;
            return nullptr;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- text

std::size_t Utf8Chars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Utf8Prefix(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Stops at the lead byte after the last allowed character, so that character keeps its
            // continuation bytes: two characters of "aéb" are three bytes.
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

namespace {
void PopUtf8(std::string& s) {
    if (s.empty()) return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}
}  // namespace

void TextEntry::Insert(std::string_view typed) {
    std::string clean(typed);
    // The cast matters where char is signed: bytes of multi-byte characters would be negative,
    // count as below 0x20 and be blanked.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    // The text can be set from outside and already exceed the limit; the test keeps the unsigned
    // subtraction from wrapping to a huge room.
    std::size_t room = maxChars > Utf8Chars(text) ? maxChars - Utf8Chars(text) : 0;
    text += Utf8Prefix(clean, room);
}

bool TextEntry::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT:
            Insert(e.text.text);
            // The committed text replaces the composition, which would otherwise still be drawn
            // after it.
            composition.clear();
            return true;
        case SDL_TEXTEDITING:
            composition = e.edit.text;
            return true;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_BACKSPACE) {
                // While the input method composes, Backspace is its own.
                if (composition.empty()) PopUtf8(text);
                return true;
            }
            if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
                if (char* clip = SDL_GetClipboardText()) {
                    Insert(clip);
                    SDL_free(clip);
                }
                return true;
            }
            return false;
        default: return false;
    }
}

void DrawField(Painter& painter, const SDL_Rect& r, const TextEntry& entry, bool focused, const std::string& placeholder) {
    namespace C = ScreenColors;
    painter.Fill(r, C::FieldFill);
    painter.Outline(r, focused ? C::Accent : C::FieldBorder);
    int px = std::max(8, r.h / 2);
    int pad = std::max(4, r.h / 4);
    SDL_Rect clip{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    SDL_RenderSetClipRect(painter.Renderer(), &clip);
    int textW = painter.Width(entry.text, px);
    // Without focus the composition is not drawn, so it takes no width either.
    int compW = focused ? painter.Width(entry.composition, px) : 0;
    // Keep the end of a long text, where the typing happens, in sight.
    int x = r.x + pad - std::max(0, textW + compW - (r.w - 2 * pad));
    int cy = r.y + r.h / 2;
    if (!entry.text.empty()) painter.Label(entry.text, px, C::Caption, x, cy);
    if (focused && !entry.composition.empty()) {
        painter.Label(entry.composition, px, C::Accent, x + textW, cy);
        painter.Fill({x + textW, cy + px / 2, compW, 1}, C::Accent);
    }
    if (entry.text.empty() && entry.composition.empty() && !placeholder.empty())
        painter.Label(placeholder, px, C::Placeholder, r.x + pad, cy);
    if (focused && (SDL_GetTicks() / 530) % 2 == 0) painter.Fill({x + textW + compW + 1, r.y + r.h / 5, 2, r.h * 3 / 5}, C::Caption);
    // Switches clipping off altogether; a clip set by the caller is not restored.
    SDL_RenderSetClipRect(painter.Renderer(), nullptr);
}

std::string GroupedNumber(long long value) {
    bool negative = value < 0;
    // Negating as unsigned also works for the smallest long long, whose positive value does not
    // fit the signed type.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6
        // left and one with 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

}  // namespace pelmora::sdl
