#pragma once
// Playing by keyboard in the window:
//   - 1..9 and 0 play the first to tenth card of the hand, in the order the hand shows them;
//   - Left / Right point at the hand's cards (a mark under the card), Up / Down at the screen's
//     buttons, Enter plays the card or presses the button pointed at;
//   - with a dialog on screen, the arrows move between its buttons, Enter presses the one pointed
//     at (OK when none is) and Escape answers Cancel (OK when the dialog has no Cancel);
//   - Escape on the table opens its menu; on the title it asks whether to quit.
// Cards are played through the same pointer release a click makes, so the table's own rules for
// a tap (whose turn, which card may be touched) decide as they do for the mouse.
#include <SDL.h>

#include "platform/engine/Engine.h"
#include "platform/sdl/window/InputRouter.h"

namespace pelmora {

class Card;
class GameObject;
class Widget;

class KeyboardPlay {
public:
    KeyboardPlay(Engine& engine, sdl::InputRouter& router);
    ~KeyboardPlay();
    KeyboardPlay(const KeyboardPlay&) = delete;
    KeyboardPlay& operator=(const KeyboardPlay&) = delete;

    // True when the key was used.
    bool OnKey(SDL_Keycode key);
    // Once per frame: lets go of what a screen change took away.
    void BeginFrame();

    const Widget* FocusedWidget() const { return widget_; }
    int FocusedCard() const { return card_; }  // the card id pointed at, -1 for none
    static constexpr const char* kCardMark = "KeyFocus";

private:
    bool OnDialogKey(GameObject* window, SDL_Keycode key);
    bool OnTableKey(SDL_Keycode key);
    bool MoveWidgetFocus(GameObject* within, int dx, int dy);
    void PlayNth(int n);
    void PointAtCard(Card* card);
    void ShowCardMark();

    Engine& engine_;
    sdl::InputRouter& router_;
    const Widget* widget_ = nullptr;
    int card_ = -1;
};

}  // namespace pelmora
