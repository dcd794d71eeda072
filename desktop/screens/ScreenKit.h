#pragma once
// What the services' screens share, so that they look like the game's own dialogs: where a screen
// lies (centred on the table's 16:9 viewport and measured in table units, 10.8 to the viewport's
// height), the colours of the game's widgets, the drawing of windows, buttons and text fields
// with the renderer's text, buttons that follow the mouse, and a line of text being typed.
#include <SDL.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/Math.h"
#include "platform/sdl/render/Letterbox.h"
#include "platform/sdl/render/TextRenderer.h"

namespace pelmora::sdl {

// The game's widget and dialog colours (the scene renderer draws its widgets in these).
namespace ScreenColors {
inline constexpr Color Window{0.08f, 0.10f, 0.16f, 0.94f};
inline constexpr Color WindowEdge{0.33f, 0.35f, 0.41f, 0.94f};
inline constexpr Color PanelTop{0.55f, 0.55f, 0.57f, 1};
inline constexpr Color PanelBottom{0.38f, 0.38f, 0.40f, 1};
inline constexpr Color FieldFill{0.10f, 0.11f, 0.13f, 0.92f};
inline constexpr Color FieldBorder{0.55f, 0.58f, 0.62f, 1};
inline constexpr Color Accent{1.0f, 0.83f, 0.18f, 1};
inline constexpr Color Caption{0.97f, 0.97f, 0.97f, 1};
inline constexpr Color Muted{0.62f, 0.65f, 0.70f, 1};
inline constexpr Color Placeholder{0.55f, 0.57f, 0.60f, 1};
inline constexpr Color Warning{1.0f, 0.45f, 0.38f, 1};
inline constexpr Color RowEven{1, 1, 1, 0.035f};
inline constexpr Color RowMine{1.0f, 0.83f, 0.18f, 0.16f};
}  // namespace ScreenColors

// Where the screens lie in the window.
struct ScreenFrame {
    Viewport viewport;  // the table's 16:9 rectangle, in window pixels
    int windowW = 0, windowH = 0;
    float unit = 1;     // pixels per table unit

    static ScreenFrame ForSize(int windowW, int windowH);
    static ScreenFrame Of(SDL_Renderer* renderer);  // from the renderer's output size

    // A rectangle of w x h units centred (cx, cy) units from the viewport's centre, y up.
    SDL_Rect Rect(float cx, float cy, float w, float h) const;
    int Px(float units) const;
    bool operator==(const ScreenFrame&) const = default;
};

SDL_Point CenterOf(const SDL_Rect& r);
bool Inside(const SDL_Rect& r, int x, int y);

// Drawing in the game's style. Text goes through the game's text renderer (its textures are kept
// while they stay on screen).
class Painter {
public:
    Painter(SDL_Renderer* renderer, TextRenderer& text) : renderer_(renderer), text_(text) {}
    SDL_Renderer* Renderer() const { return renderer_; }
    TextRenderer& Text() const { return text_; }

    void Fill(const SDL_Rect& r, Color c);
    void Gradient(const SDL_Rect& r, Color top, Color bottom);
    void Outline(const SDL_Rect& r, Color c);
    void Disc(int cx, int cy, int radius, Color c);
    // Text whose vertical centre is at y, aligned at x; returns its width in pixels. `rich` false
    // draws it as it stands (what a player typed: names may hold anything, tags included).
    int Label(std::string_view text, int px, Color c, int x, int y, TextAlign align = TextAlign::Left,
              bool bold = false, bool rich = false);
    int Width(std::string_view text, int px, bool bold = false);
    // The text, cut at a whole character with an ellipsis when it is wider than maxW.
    std::string Fit(const std::string& text, int px, int maxW, bool bold = false);

    // The whole window dimmed: the game behind a modal screen.
    void Shade(const ScreenFrame& frame);
    // A dialog window: the dark panel with a light edge and a soft shadow below it.
    void Window(const SDL_Rect& r);
    // A window's title with the accent rule under it.
    void Title(const ScreenFrame& frame, const SDL_Rect& window, float y, const std::string& title);

private:
    SDL_Renderer* renderer_;
    TextRenderer& text_;
};

// A push button: a click is a press and a release over it.
struct ScreenButton {
    ScreenButton() = default;
    explicit ScreenButton(std::string text) : caption(std::move(text)) {}
    std::string caption;
    SDL_Rect rect{};
    bool enabled = true;
    bool shown = true;
    bool hovered = false;
    bool pressed = false;  // the mouse went down on it and is still down
    bool Hit(int x, int y) const { return shown && Inside(rect, x, y); }
};

// Draws a button as the game draws its own (the panel gradient in the colour of its state);
// `primary` gives it the accent edge of the default answer.
void DrawButton(Painter& painter, const ScreenButton& button, bool primary = false);

// Follows the mouse over the buttons: hover, press, and on a release over the button that took
// the press returns that button (an enabled one). nullptr for any other event.
ScreenButton* TrackButtons(std::initializer_list<ScreenButton*> buttons, const SDL_Event& event);

// The number of characters (UTF-8 sequences) of a text.
std::size_t Utf8Chars(std::string_view text);
// The first `maxChars` characters of a text.
std::string Utf8Prefix(std::string_view text, std::size_t maxChars);

// A line of text being typed: keyboard and input-method text (SDL_TEXTINPUT, SDL_TEXTEDITING),
// Backspace by whole characters, Ctrl+V, never more than maxChars characters. Control characters
// that come with a paste become blanks.
struct TextEntry {
    std::string text;
    std::string composition;  // what the input method is still composing
    std::size_t maxChars = 40;
    // Whether the event was the entry's.
    bool Handle(const SDL_Event& event);
    void Insert(std::string_view typed);
};

// A text field showing the entry (its composition underlined, the caret blinking when focused).
void DrawField(Painter& painter, const SDL_Rect& r, const TextEntry& entry, bool focused, const std::string& placeholder);

// "12,345,678"
std::string GroupedNumber(long long value);

}  // namespace pelmora::sdl
