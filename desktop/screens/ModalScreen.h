#pragma once
// The services' screens are modal: while one is up the game waits behind it,
// dimmed, and the screen has the window's input to itself. RunModal runs a screen with a small
// loop of its own (events, a drawn frame, shown) until the screen is done, and returns; the caller
// carries on with the answer. That is what lets the sign-in ask for a name in the middle of the
// services' Authenticate, which wants the name back at once. The engine is not stepped meanwhile
// (its clock caps the frame that follows), so nothing of the game moves while a screen is up.
#include <SDL.h>

#include <functional>

#include "platform/sdl/render/TextRenderer.h"
#include "desktop/screens/ScreenKit.h"

namespace pelmora::sdl {

class ModalScreen {
public:
    virtual ~ModalScreen() = default;
    // One event of the window (mouse positions in window pixels).
    virtual void Handle(const SDL_Event& event, const ScreenFrame& frame) = 0;
    // Draws the screen over the dimmed game.
    virtual void Draw(Painter& painter, const ScreenFrame& frame) = 0;
    virtual bool Done() const = 0;
    // The window is closing or the game quits: the screen ends as if cancelled.
    virtual void Abandon() = 0;
    // Whether the screen takes typed text now, and the field it goes to (for the input method's
    // candidate window), in window pixels.
    virtual bool TakesText() const { return false; }
    virtual SDL_Rect TextRect(const ScreenFrame&) const { return {}; }
};

// What a screen is shown with.
struct ScreenHost {
    SDL_Renderer* renderer = nullptr;
    TextRenderer* text = nullptr;
    // Draws the game's frame behind the screen (the scene as it stands); none: a plain background.
    std::function<void()> drawGame;
    // Work between two frames while the screen is up (the services' results for the test panel).
    std::function<void()> eachFrame;
};

// Runs the screen until it is done. A quit (or a closed window) abandons the screen and is put back
// into the event queue, with the window's own events, for the game's loop to see.
void RunModal(const ScreenHost& host, ModalScreen& screen);

// One frame of the screen over the game, drawn but not shown (RunModal's frame; tests read it).
void DrawModalFrame(const ScreenHost& host, ModalScreen& screen);

}  // namespace pelmora::sdl
