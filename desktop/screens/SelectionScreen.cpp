/*
 * Runs the saved-game dialog from a request to a single answer. Handle and Draw both call Place
 * first, so the button rectangles, enabled states and Delete/Keep caption follow the current frame
 * and pick. Events change the picked row, the scroll offset and the list of names marked for
 * deletion, until Finish copies that list into the answer and sets the done flag. Rows are known
 * by their index in the request's entries, not by their position on screen, so a pick survives
 * scrolling.
 */
#include "desktop/screens/SelectionScreen.h"
#include "platform/engine/Translate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace pelmora::sdl {
namespace {

namespace C = ScreenColors;

constexpr float kWindowW = 12.0f, kWindowH = 8.6f;
// Row tops step down by 1.13 units from 2.6, so the fifth row ends at -2.97, just above the
// buttons, whose top is at -3.175. Changing the row sizes or kVisibleRows needs this sum checked
// again.
constexpr float kTitleY = 3.65f, kCountY = 3.05f, kFirstRowY = 2.6f, kRowH = 1.05f, kRowGap = 0.08f;
constexpr float kInnerW = 10.8f;
constexpr float kButtonsY = -3.55f, kButtonW = 2.3f, kButtonH = 0.75f;
constexpr Uint32 kDoubleClickMs = 400;

}  // namespace

std::string SavedWhenText(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

std::string PlayedTimeText(std::chrono::milliseconds played) {
    // 3723000 ms is 3723 s and reads 1:02:03. A negative time counts as zero, and hours run on
    // past 24.
    long long s = std::max<long long>(0, played.count() / 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

SelectionScreen::SelectionScreen(SelectionRequest request) : request_(std::move(request)) {
    // A maxEntries of zero or less sets no limit; otherwise the entries at the front are kept.
    if (request_.maxEntries > 0 && request_.entries.size() > static_cast<std::size_t>(request_.maxEntries))
        request_.entries.resize(static_cast<std::size_t>(request_.maxEntries));
    create_.shown = request_.allowCreate;
    remove_.shown = request_.allowDelete;
}

SelectionScreen::Layout SelectionScreen::LayoutFor(const ScreenFrame& f) const {
    Layout l;
    l.window = f.Rect(0, 0, kWindowW, kWindowH);
    for (int i = 0; i < kVisibleRows; ++i) {
        std::size_t index = first_ + static_cast<std::size_t>(i);
        if (index >= request_.entries.size()) break;
        float top = kFirstRowY - (kRowH + kRowGap) * static_cast<float>(i);
        l.rows.emplace_back(index, f.Rect(0, top - kRowH / 2, kInnerW, kRowH));
    }
    // The buttons offered, in one row from the left: New save, Delete, Select, Cancel.
    std::vector<SDL_Rect*> slots;
    if (request_.allowCreate) slots.push_back(&l.create);
    if (request_.allowDelete) slots.push_back(&l.remove);
    slots.push_back(&l.choose);
    slots.push_back(&l.cancel);
    // Four buttons take 4 x 2.3 + 3 x 0.35 = 10.25 units, so the first is centred at -3.975. With
    // fewer on offer the row closes up and stays centred.
    float gap = 0.35f, total = static_cast<float>(slots.size()) * kButtonW + static_cast<float>(slots.size() - 1) * gap;
    for (std::size_t i = 0; i < slots.size(); ++i)
        *slots[i] = f.Rect(-total / 2 + kButtonW / 2 + static_cast<float>(i) * (kButtonW + gap), kButtonsY, kButtonW, kButtonH);
    return l;
}

bool SelectionScreen::Marked(std::size_t index) const {
    // Marks are kept by file name, so the index must be a valid entry but the mark does not depend
    // on the scroll position.
    return std::find(deleted_.begin(), deleted_.end(), request_.entries[index].fileName) != deleted_.end();
}

void SelectionScreen::Place(const ScreenFrame& frame) {
    Layout l = LayoutFor(frame);
    create_.rect = l.create;
    remove_.rect = l.remove;
    choose_.rect = l.choose;
    cancel_.rect = l.cancel;
    bool picked = picked_ >= 0;
    bool marked = picked && Marked(static_cast<std::size_t>(picked_));
    // A game marked for deletion cannot be chosen until Keep takes the mark back.
    choose_.enabled = picked && !marked;
    remove_.enabled = picked;
    remove_.caption = marked ? Tr("Keep") : Tr("Delete");
}

void SelectionScreen::Finish(SelectionAction action, std::string fileName) {
    answer_.action = action;
    answer_.fileName = std::move(fileName);
    answer_.deleteFirst = deleted_;
    done_ = true;
}

void SelectionScreen::Abandon() { Finish(SelectionAction::Cancel); }

void SelectionScreen::Handle(const SDL_Event& e, const ScreenFrame& frame) {
    // After an answer further events are ignored, so a late click cannot replace it.
    if (done_) return;
    Place(frame);
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) return Finish(SelectionAction::Cancel);
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && choose_.enabled)
            return Finish(SelectionAction::Choose, request_.entries[static_cast<std::size_t>(picked_)].fileName);
        return;
    }
    if (e.type == SDL_MOUSEWHEEL) {
        // The largest offset that still fills the page: 8 entries allow 3, and 5 or fewer do not
        // scroll.
        std::size_t last = request_.entries.size() > kVisibleRows ? request_.entries.size() - kVisibleRows : 0;
        if (e.wheel.y > 0 && first_ > 0) --first_;
        if (e.wheel.y < 0 && first_ < last) ++first_;
        return;
    }
    // Motion and presses update the buttons in here and return nullptr, then fall through to the
    // row test, which reacts only to a left release.
    if (ScreenButton* b = TrackButtons({&create_, &remove_, &choose_, &cancel_}, e)) {
        if (b == &create_) return Finish(SelectionAction::CreateNew);
        if (b == &cancel_) return Finish(SelectionAction::Cancel);
        if (b == &choose_) return Finish(SelectionAction::Choose, request_.entries[static_cast<std::size_t>(picked_)].fileName);
        if (b == &remove_ && picked_ >= 0) {
            const std::string& name = request_.entries[static_cast<std::size_t>(picked_)].fileName;
            auto it = std::find(deleted_.begin(), deleted_.end(), name);
            if (it == deleted_.end())
                deleted_.push_back(name);
            else
                deleted_.erase(it);
            // Placed again so that the caption and Select's enabled state follow the new mark at
            // once.
            Place(frame);
        }
        return;
    }
    if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
        for (const auto& [index, r] : LayoutFor(frame).rows) {
            if (!Inside(r, e.button.x, e.button.y)) continue;
            int i = static_cast<int>(index);
            // Two releases on row 2 at 1000 and 1350 ms are 350 ms apart and count as a double
            // click. The event's own click count is accepted below as well.
            bool twice = lastRowClicked_ == i && e.button.timestamp - lastRowClick_ <= kDoubleClickMs;
            picked_ = i;
            lastRowClicked_ = i;
            lastRowClick_ = e.button.timestamp;
            // Select's enabled state must belong to the row just picked before the double click is
            // tested against it; a marked row is picked but not chosen.
            Place(frame);
            if ((twice || e.button.clicks >= 2) && choose_.enabled)
                Finish(SelectionAction::Choose, request_.entries[index].fileName);
            return;
        }
    }
}

void SelectionScreen::Draw(Painter& p, const ScreenFrame& f) {
    Place(f);
    Layout l = LayoutFor(f);
    p.Window(l.window);
    p.Title(f, l.window, kTitleY, request_.title);
    // Gives the pixel row of a height in units, as the centre of a one-unit square.
    auto lineY = [&](float y) {
        SDL_Rect r = f.Rect(0, y, 1, 1);
        return r.y + r.h / 2;
    };
    int small = f.Px(0.27f), big = f.Px(0.34f);
    std::size_t n = request_.entries.size();
    std::string count = n == 0 ? std::string(Tr("No saved games yet"))
                               : std::to_string(n) + " " + (n == 1 ? Tr("saved game") : Tr("saved games")) +
                                     (n > kVisibleRows ? std::string("  \xC2\xB7  ") + Tr("the wheel scrolls") : "");
    if (!deleted_.empty())
        count += "  \xC2\xB7  " + std::to_string(deleted_.size()) + " " + Tr("to delete");
    p.Label(count, small, C::Muted, l.window.x + l.window.w / 2, lineY(kCountY), TextAlign::Center);
    if (n == 0) {
        std::string hint = request_.allowCreate ? Tr("Choose \"New save\" to make one.") : Tr("Nothing to load here yet.");
        p.Label(hint, big, C::Caption, l.window.x + l.window.w / 2, lineY(0.3f), TextAlign::Center);
    }
    for (const auto& [index, r] : l.rows) {
        const SavedGameMetadata& g = request_.entries[index];
        bool picked = static_cast<int>(index) == picked_;
        bool marked = Marked(index);
        p.Fill(r, picked ? Color{0.25f, 0.30f, 0.36f, 0.9f} : Color{1, 1, 1, 0.05f});
        p.Outline(r, picked ? C::Accent : Color{1, 1, 1, 0.12f});
        if (picked) p.Fill({r.x + 2, r.y + 2, std::max(3, f.Px(0.07f)), r.h - 4}, C::Accent);
        int pad = f.Px(0.3f);
        int x = r.x + pad;
        Color text = marked ? C::Muted : C::Caption;
        std::string heading = g.description.empty() ? g.fileName : g.description;
        int top = r.y + r.h * 32 / 100, bottom = r.y + r.h * 70 / 100;
        // Leaves 2.2 units free at the right for the deletion notice, so a long description cannot
        // run into it.
        int headW = p.Label(p.Fit(heading, big, r.w - 2 * pad - f.Px(2.2f)), big, text, x, top, TextAlign::Left, true);
        if (marked) {
            // Label centres the heading on top, so this bar strikes it through over the width
            // actually drawn.
            p.Fill({x, top, headW, std::max(1, f.Px(0.03f))}, C::Warning);
            p.Label(Tr("will be deleted"), small, C::Warning, r.x + r.w - pad, top, TextAlign::Right);
        }
        std::string details = std::string(Tr("saved")) + " " + SavedWhenText(g.lastModified) + "   " + Tr("played") + " " + PlayedTimeText(g.totalPlayedTime);
        // Without a description the file name is already the heading and is not repeated.
        if (!g.description.empty()) details += "   " + g.fileName;
        p.Label(p.Fit(details, small, r.w - 2 * pad), small, C::Muted, x, bottom);
    }
    DrawButton(p, create_);
    DrawButton(p, remove_);
    DrawButton(p, choose_, true);
    DrawButton(p, cancel_);
}

}  // namespace pelmora::sdl
