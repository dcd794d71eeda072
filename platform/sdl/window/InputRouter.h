#pragma once
// The window's input, turned into what the game understands:
//   - a mouse button released over a screen widget works that widget: a button is pressed, a
//     toggle flips, a drop-down opens its list (a second click picks an entry), a text input
//     takes the keyboard;
//   - released anywhere else on the table it is the engine's pointer release (the card touch),
//     in the engine's screen pixels, after undoing the letterbox;
//   - while a dialog is shown, clicks reach only the dialog;
//   - Escape held down is the back key (unless the key handler takes it: see SetKeyHandler);
//   - a focused text input gets real keyboard and input-method text (SDL_TEXTINPUT and
//     SDL_TEXTEDITING), Backspace, paste, Enter to submit and Escape to give the edit up.
#include <SDL.h>

#include <functional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/Letterbox.h"
#include "platform/sdl/render/SceneRenderer.h"

namespace pelmora::sdl {

class InputRouter {
public:
    InputRouter(Engine& engine, SDL_Window* window = nullptr);

    void SetViewport(const Viewport& viewport) { viewport_ = viewport; }
    const Viewport& GetViewport() const { return viewport_; }

    // One SDL event of the window.
    void Handle(const SDL_Event& event);
    // Once per frame, before the engine's step: lets go of widgets that are gone (a screen change).
    void BeginFrame();

    // What the renderer needs to draw widgets in their state.
    const UiState& State() const { return ui_; }
    InputField* Focused() const { return focused_; }

    // A release at a point of the engine's screen, as a click there does.
    void ReleaseAt(Vec2 screenPoint);

    // Keys that mean something to the game on screen (playing by keyboard) are offered here first,
    // while no text input has the keyboard and no list is open; true takes the key.
    void SetKeyHandler(std::function<bool(const SDL_KeyboardEvent&)> handler) { keyHandler_ = std::move(handler); }
    // The widget the keyboard points at, drawn as the mouse's hover is.
    void SetKeyboardFocus(const Widget* widget) { ui_.hovered = widget; }

private:
    void Focus(InputField* field);
    void EndEdit(bool submit);
    void OnKeyDown(const SDL_KeyboardEvent& key);
    bool Alive(const Component* c) const;
    bool InViewport(Vec2 screenPoint) const;
    Vec2 ToScreen(int wx, int wy) const;

    Engine& engine_;
    SDL_Window* window_;
    Viewport viewport_;
    UiState ui_;
    InputField* focused_ = nullptr;
    Dropdown* open_ = nullptr;
    std::string original_;  // the focused field's text before this edit
    std::function<bool(const SDL_KeyboardEvent&)> keyHandler_;
};

}  // namespace pelmora::sdl
