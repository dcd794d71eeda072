/*
 * Shows a scrollable list of achievements in a window, each with its step count and progress bar,
 * until the player closes it. Handle changes only the scroll position, the close button and the
 * done flag; Draw reads them and paints the rows from the first visible record on. After the done
 * flag is set, further events are ignored.
 */
#include "desktop/screens/AchievementsScreen.h"
#include "platform/engine/Translate.h"

#include <algorithm>
#include <cmath>

namespace pelmora::sdl {
namespace {

namespace C = ScreenColors;

constexpr float kWindowW = 10.4f, kWindowH = 8.4f;
// Heights are in table units and grow upwards. kFirstRowY is the top edge of the first row, the
// other two are centre lines.
constexpr float kTitleY = 3.55f, kCountY = 2.95f, kFirstRowY = 2.5f, kRowH = 0.85f, kRowGap = 0.1f;
constexpr float kInnerW = 9.2f, kCloseY = -3.55f;

}  // namespace

AchievementsScreen::AchievementsScreen(AchievementsContent content) : content_(std::move(content)) {}

void AchievementsScreen::Handle(const SDL_Event& e, const ScreenFrame& f) {
    if (done_) return;
    // Placed anew before the event is judged, so a click is tested against the current frame even
    // if nothing has been drawn since a resize.
    close_.rect = f.Rect(0, kCloseY, 2.4f, 0.75f);
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK || k == SDLK_RETURN || k == SDLK_KP_ENTER) done_ = true;
        return;
    }
    if (e.type == SDL_MOUSEWHEEL) {
        std::size_t n = content_.records.size();
        // The last allowed start, which puts the final record in the bottom row: three more
        // records than rows gives 3. The test comes before the subtraction because an unsigned
        // difference would wrap for a short list.
        std::size_t last = n > kVisibleRows ? n - kVisibleRows : 0;
        if (e.wheel.y > 0 && first_ > 0) --first_;
        if (e.wheel.y < 0 && first_ < last) ++first_;
        return;
    }
    if (TrackButtons({&close_}, e)) done_ = true;
}

void AchievementsScreen::Draw(Painter& p, const ScreenFrame& f) {
    SDL_Rect window = f.Rect(0, 0, kWindowW, kWindowH);
    close_.rect = f.Rect(0, kCloseY, 2.4f, 0.75f);
    p.Window(window);
    p.Title(f, window, kTitleY, Tr("Achievements"));
    // Gives the pixel row of a height in units; the rectangle's size drops out because its middle
    // is taken.
    auto lineY = [&](float y) {
        SDL_Rect r = f.Rect(0, y, 1, 1);
        return r.y + r.h / 2;
    };
    int small = f.Px(0.27f), big = f.Px(0.32f);
    if (!content_.loaded) {
        p.Label(Tr("The achievements could not be loaded."), big, C::Warning, window.x + window.w / 2, lineY(0.3f),
                TextAlign::Center);
        DrawButton(p, close_, true);
        return;
    }
    std::size_t done = static_cast<std::size_t>(
        std::count_if(content_.records.begin(), content_.records.end(), [](const AchievementRecord& r) { return r.completed; }));
    p.Label(std::to_string(done) + " of " + std::to_string(content_.records.size()) + " completed", small, C::Muted,
            window.x + window.w / 2, lineY(kCountY), TextAlign::Center);
    for (int i = 0; i < kVisibleRows; ++i) {
        std::size_t index = first_ + static_cast<std::size_t>(i);
        if (index >= content_.records.size()) break;
        const AchievementRecord& a = content_.records[index];
        // Tops go down by 0.95 a row: 2.5, 1.55, 0.6. Rect takes a centre, hence the half row
        // taken off below.
        float top = kFirstRowY - (kRowH + kRowGap) * static_cast<float>(i);
        SDL_Rect r = f.Rect(0, top - kRowH / 2, kInnerW, kRowH);
        p.Fill(r, {1, 1, 1, 0.05f});
        p.Outline(r, a.completed ? Color{C::Accent.r, C::Accent.g, C::Accent.b, 0.6f} : Color{1, 1, 1, 0.12f});
        int pad = f.Px(0.3f);
        // Completing a hidden achievement reveals its name.
        bool hidden = a.hidden && !a.completed;
        std::string name = hidden ? std::string(Tr("Hidden achievement")) : content_.nameOf ? content_.nameOf(a.id) : a.id;
        // A lookup that finds no name falls back to the id, so the row is never left blank for
        // that reason.
        if (name.empty()) name = a.id;
        int top1 = r.y + r.h * 32 / 100, bottom = r.y + r.h * 72 / 100;
        // The name is held to half the row, which leaves the right half for the step count.
        p.Label(p.Fit(name, big, r.w / 2), big, a.completed ? C::Accent : C::Caption, r.x + pad, top1, TextAlign::Left, true);
        std::string steps = std::to_string(a.currentSteps) + " / " + std::to_string(a.totalSteps) +
                            (a.completed ? "  completed" : "");
        p.Label(steps, small, a.completed ? C::Accent : C::Muted, r.x + r.w - pad, top1, TextAlign::Right);
        // The progress bar.
        SDL_Rect bar{r.x + pad, bottom - f.Px(0.07f), r.w - 2 * pad, std::max(3, f.Px(0.14f))};
        p.Fill(bar, {0, 0, 0, 0.45f});
        // Keeps the fill inside the bar: 45 percent of a 300 pixel bar is 135, and 150 percent
        // stops at 300.
        double share = std::clamp(a.percent / 100.0, 0.0, 1.0);
        SDL_Rect filled{bar.x, bar.y, static_cast<int>(std::lround(bar.w * share)), bar.h};
        if (filled.w > 0) p.Gradient(filled, C::Accent, {0.85f, 0.55f, 0.10f, 1});
        p.Outline(bar, {1, 1, 1, 0.15f});
    }
    DrawButton(p, close_, true);
}

}  // namespace pelmora::sdl
