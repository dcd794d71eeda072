#pragma once
// The toasts on screen: short messages that show for a while and go away by themselves.
//
// Position convention. A positioned toast's (x, y) are offsets in screen pixels from the centre
// of the screen to the centre of the toast, x to the right, y downwards: (0, 0) is the middle of
// the screen, (1000, 150) the right edge a little below the middle (the local player's side),
// (1000, -250) the right edge above the middle (the opponent's side). A toast is never drawn off
// screen: PlaceToast keeps the whole box inside the screen, so an offset near the edge still shows
// the whole text. A long toast ("showMessageLong") has no position and sits at the bottom centre.
//
// A short toast shows for 2 s, a long one for 3.5 s. A new toast at the same place replaces the
// one showing there (the Go count "2 Go" replaces "1 Go"); toasts at other places stay.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora {

struct Toast {
    static constexpr double kShortSeconds = 2.0;
    static constexpr double kLongSeconds = 3.5;

    std::string text;
    int x = 0, y = 0;        // offsets from the screen centre, pixels, y down (0, 0 for a long toast)
    double shownAt = 0;      // the board's clock when it was shown, seconds
    bool longToast = false;  // a long toast: no position, bottom centre, 3.5 s

    double Duration() const { return longToast ? kLongSeconds : kShortSeconds; }
    double ExpiresAt() const { return shownAt + Duration(); }
};

struct ToastBox {
    int left = 0, top = 0;  // top-left corner of the box in screen pixels
};

// Where to draw a toast's box of boxW x boxH on a screen of screenW x screenH. The offsets are
// multiplied by `scale` first (1 keeps them as screen pixels; the game gives them for a screen
// 1080 pixels high, so a renderer with a smaller window may pass windowHeight / 1080.0). The box
// stays `margin` pixels inside the screen (or centred, when it is larger than the screen).
ToastBox PlaceToast(const Toast& toast, int screenW, int screenH, int boxW, int boxH, float scale = 1.0f,
                    int margin = 16);

class ToastBoard {
public:
    using ClockFn = std::function<double()>;
    // Seconds from `clock`; without one, the steady clock.
    explicit ToastBoard(ClockFn clock = nullptr);

    void ShowAt(const std::string& text, int x, int y);
    void ShowLong(const std::string& text);
    // The toasts showing now, oldest first; expired ones are dropped.
    std::vector<Toast> Active();
    double Now() const { return clock_(); }

private:
    void Add(Toast t);
    ClockFn clock_;
    std::mutex mu_;
    std::vector<Toast> toasts_;
};

}  // namespace pelmora
