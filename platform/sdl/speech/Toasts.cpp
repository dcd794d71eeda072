/*
 * Places toasts on the screen and keeps the list of those showing. The Show methods stamp a toast
 * with the board's clock and pass it to Add, while Active drops the expired ones and returns a
 * copy, so the renderer can draw without holding the lock.
 */
#include "platform/sdl/speech/Toasts.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelmora {

namespace {
// std::clamp needs lo <= hi; a reversed range, from a box too large for the screen, gives its
// midpoint instead.
int Clamp(int v, int lo, int hi) { return hi < lo ? (lo + hi) / 2 : std::clamp(v, lo, hi); }
}  // namespace

ToastBox PlaceToast(const Toast& toast, int screenW, int screenH, int boxW, int boxH, float scale, int margin) {
    int cx, cy;
    if (toast.longToast) {
        cx = screenW / 2;
        cy = screenH - margin - boxH / 2 - screenH / 12;
    } else {
        cx = screenW / 2 + static_cast<int>(std::lround(toast.x * scale));
        cy = screenH / 2 + static_cast<int>(std::lround(toast.y * scale));
    }
    ToastBox b;
    // On a 1920 wide screen with margin 16, x = 1000 and a 300 wide box give 1960 - 150 = 1810,
    // which is cut to 1604.
    b.left = Clamp(cx - boxW / 2, margin, screenW - margin - boxW);
    b.top = Clamp(cy - boxH / 2, margin, screenH - margin - boxH);
    if (boxW + 2 * margin > screenW) b.left = (screenW - boxW) / 2;
    if (boxH + 2 * margin > screenH) b.top = (screenH - boxH) / 2;
    return b;
}

ToastBoard::ToastBoard(ClockFn clock) : clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

void ToastBoard::Add(Toast t) {
    std::lock_guard<std::mutex> lock(mu_);
    // The replacement joins the end of the list, which keeps it ordered oldest first.
    toasts_.erase(std::remove_if(toasts_.begin(), toasts_.end(),
                                 [&](const Toast& o) { return o.longToast == t.longToast && o.x == t.x && o.y == t.y; }),
                  toasts_.end());
    toasts_.push_back(std::move(t));
}

void ToastBoard::ShowAt(const std::string& text, int x, int y) {
    Toast t;
    t.text = text;
    t.x = x;
    t.y = y;
    t.shownAt = clock_();
    Add(std::move(t));
}

void ToastBoard::ShowLong(const std::string& text) {
    Toast t;
    t.text = text;
    t.longToast = true;
    t.shownAt = clock_();
    Add(std::move(t));
}

std::vector<Toast> ToastBoard::Active() {
    const double now = clock_();
    std::lock_guard<std::mutex> lock(mu_);
    toasts_.erase(std::remove_if(toasts_.begin(), toasts_.end(), [now](const Toast& t) { return now >= t.ExpiresAt(); }),
                  toasts_.end());
    return toasts_;
}

}  // namespace pelmora
