/*
 * Shows a board that was loaded beforehand; nothing is fetched here. Handle moves first_, the
 * index of the top visible entry, and LayoutFor turns it into row boxes that Draw fills from
 * content_. Closing and switching both set done_, and switched_ tells the caller which of the two
 * it was.
 */
#include "desktop/screens/LeaderboardScreen.h"

#include <algorithm>

namespace pelmora::sdl {
namespace {

namespace C = ScreenColors;

constexpr float kWindowW = 10.4f, kWindowH = 9.0f;
// kFirstRowY is the top edge of the first row, the others are centres. Ten rows of 0.48 end at
// -2.38, just above the footer, whose top is at -2.5; more or taller rows would run into it.
constexpr float kTitleY = 3.95f, kSubtitleY = 3.35f, kHeaderY = 2.8f, kFirstRowY = 2.42f, kRowH = 0.48f;
constexpr float kFooterY = -2.8f, kCloseY = -3.8f;
constexpr float kInnerW = 9.2f;
// Ranks are centred on kRankX, names start at kNameX and scores end at kScoreRight.
constexpr float kRankX = -3.85f, kNameX = -3.2f, kScoreRight = 4.3f;

// Gold, silver and bronze for the first three.
constexpr Color kMedals[3] = {{0.95f, 0.76f, 0.20f, 1}, {0.78f, 0.80f, 0.84f, 1}, {0.80f, 0.52f, 0.30f, 1}};

// 11 to 13 take "th" in every hundred, so they are tested before the last digit: 22 gives "22nd"
// but 112 gives "112th".
std::string Ordinal(int n) {
    int mod100 = n % 100, mod10 = n % 10;
    const char* suffix = (mod100 >= 11 && mod100 <= 13) ? "th" : mod10 == 1 ? "st" : mod10 == 2 ? "nd" : mod10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

LeaderboardScreen::LeaderboardScreen(LeaderboardContent content, std::string otherBoard)
    : content_(std::move(content)), close_(Tr("Close")), tab_(std::move(otherBoard)) {
    // Asks the button's caption, since otherBoard has been moved from by now.
    tab_.shown = !tab_.caption.empty();
}

// Spans 1.5 to 4.7 units across, clear of the close button, which ends at 1.2.
SDL_Rect LeaderboardScreen::TabRect(const ScreenFrame& f) const { return f.Rect(3.1f, kCloseY, 3.2f, 0.75f); }

// The one source of the row boxes. Each row carries its index into content_.top, so Draw needs no
// scroll arithmetic of its own.
LeaderboardScreen::Layout LeaderboardScreen::LayoutFor(const ScreenFrame& f) const {
    Layout l;
    l.window = f.Rect(0, 0, kWindowW, kWindowH);
    l.close = f.Rect(0, kCloseY, 2.4f, 0.75f);
    for (int i = 0; i < kVisibleRows; ++i) {
        // With first_ at 3 the top row is entry 3. A list that ends early leaves fewer rows, and
        // an empty one none.
        std::size_t index = first_ + static_cast<std::size_t>(i);
        if (index >= content_.top.size()) break;
        // Half a row is taken off because Rect wants the centre: the first row lies at 2.18, the
        // second at 1.70.
        float cy = kFirstRowY - kRowH * static_cast<float>(i) - kRowH / 2;
        l.rows.emplace_back(index, f.Rect(0, cy, kInnerW, kRowH));
    }
    return l;
}

void LeaderboardScreen::Handle(const SDL_Event& e, const ScreenFrame& frame) {
    if (done_) return;
    close_.rect = LayoutFor(frame).close;
    tab_.rect = TabRect(frame);
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        // There are just two boards, so Left and Right mean the same. Without a tab these keys do
        // not end the screen.
        if (tab_.shown && (k == SDLK_TAB || k == SDLK_LEFT || k == SDLK_RIGHT)) {
            switched_ = done_ = true;
            return;
        }
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK || k == SDLK_RETURN || k == SDLK_KP_ENTER) {
            done_ = true;
            return;
        }
    }
    if (e.type == SDL_MOUSEWHEEL) {
        // The highest first_ that still fills the window: 25 entries give 15, which shows the 16th
        // to the 25th. The size test comes first because the unsigned subtraction would wrap on a
        // short list.
        std::size_t last = content_.top.size() > kVisibleRows ? content_.top.size() - kVisibleRows : 0;
        // One row per wheel event, however large its step.
        if (e.wheel.y > 0 && first_ > 0) --first_;
        if (e.wheel.y < 0 && first_ < last) ++first_;
        return;
    }
    ScreenButton* hit = TrackButtons({&close_, &tab_}, e);
    if (hit == &tab_) switched_ = true;
    if (hit) done_ = true;
}

void LeaderboardScreen::Draw(Painter& p, const ScreenFrame& f) {
    Layout l = LayoutFor(f);
    close_.rect = l.close;
    tab_.rect = TabRect(f);
    if (tab_.shown) DrawButton(p, tab_);
    p.Window(l.window);
    p.Title(f, l.window, kTitleY, content_.title);
    // Turns a height in table units into the pixel row a label is centred on; x below does the
    // same for a column.
    auto lineY = [&](float y) {
        SDL_Rect r = f.Rect(0, y, 1, 1);
        return r.y + r.h / 2;
    };
    auto x = [&](float ux) { return f.Rect(ux, 0, 0, 0).x; };

    int small = f.Px(0.28f), rowPx = f.Px(0.30f);
    // After a failed load only the messages and the close button follow; the header, rows and
    // footer are skipped.
    if (!content_.loaded) {
        p.Label(Tr("The rankings could not be loaded."), f.Px(0.34f), C::Warning, l.window.x + l.window.w / 2, lineY(0.4f),
                TextAlign::Center);
        p.Label(Tr("Try again later."), small, C::Muted, l.window.x + l.window.w / 2, lineY(-0.2f), TextAlign::Center);
        DrawButton(p, close_, true);
        return;
    }
    std::string sub = content_.top.empty() ? std::string(Tr("No scores yet"))
                                           : Tr(std::string_view("Top")) + " " + std::to_string(content_.top.size()) + " \xC2\xB7 " + Tr("each player's best");
    // A list that scrolls also names the range in view, counted from 1: first_ 3 with ten rows
    // reads 4 to 13.
    if (content_.top.size() > kVisibleRows)
        sub += " \xC2\xB7 " + std::to_string(first_ + 1) + "\xE2\x80\x93" + std::to_string(first_ + l.rows.size()) +
               std::string(" ") + Tr("shown, the wheel scrolls");
    p.Label(sub, small, C::Muted, l.window.x + l.window.w / 2, lineY(kSubtitleY), TextAlign::Center);

    int headerY = lineY(kHeaderY);
    p.Label(Tr("Rank"), small, C::Muted, x(kRankX), headerY, TextAlign::Center);
    p.Label(Tr("Player"), small, C::Muted, x(kNameX), headerY);
    p.Label(Tr("Score"), small, C::Muted, x(kScoreRight), headerY, TextAlign::Right);
    SDL_Rect rule = f.Rect(0, kHeaderY - 0.25f, kInnerW, 0.02f);
    p.Fill(rule, {1, 1, 1, 0.18f});

    // Empty without a player entry. The test for empty below then keeps an entry with an empty id
    // from being marked as the player's.
    const std::string mine = content_.player ? content_.player->userId : std::string();
    // Keeps 2.2 units free for the score, which leaves 5.3 for the name; Fit is given that width.
    int nameW = x(kScoreRight) - x(kNameX) - f.Px(2.2f);
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const auto& [index, r] = l.rows[i];
        const LeaderboardEntry& e = content_.top[index];
        bool isMine = !mine.empty() && e.userId == mine;
        if (isMine) {
            p.Fill(r, C::RowMine);
            p.Outline(r, {C::Accent.r, C::Accent.g, C::Accent.b, 0.55f});
        } else if (index % 2 == 0) {
            p.Fill(r, C::RowEven);
        }
        int cy = r.y + r.h / 2;
        int rx = x(kRankX);
        // The medal follows the entry's own rank, not its row, so entries sharing a rank get the
        // same one. The range test also guards the index into kMedals.
        if (e.rank >= 1 && e.rank <= 3) {
            p.Disc(rx, cy, r.h * 2 / 5, kMedals[e.rank - 1]);
            p.Label(std::to_string(e.rank), rowPx, {0.10f, 0.10f, 0.12f, 1}, rx, cy, TextAlign::Center, true);
        } else {
            p.Label(std::to_string(e.rank), rowPx, C::Caption, rx, cy, TextAlign::Center);
        }
        Color nameColor = isMine ? C::Accent : C::Caption;
        // The drawn width is kept because the "you" mark goes right behind the name.
        int w = p.Label(p.Fit(e.userName, rowPx, nameW), rowPx, nameColor, x(kNameX), cy);
        if (isMine) p.Label(Tr("you"), small, C::Accent, x(kNameX) + w + f.Px(0.2f), cy);
        p.Label(GroupedNumber(e.score), rowPx, C::Caption, x(kScoreRight), cy, TextAlign::Right, true);
    }
    // The player's own standing.
    SDL_Rect footer = f.Rect(0, kFooterY, kInnerW, 0.6f);
    p.Fill(footer, {1, 1, 1, 0.06f});
    int fy = footer.y + footer.h / 2;
    // Taken from the player's own entry, so it shows even when the player is not among the best or
    // is scrolled out of view.
    if (content_.player) {
        const LeaderboardEntry& me = *content_.player;
        p.Label(Tr("Your rank"), small, C::Muted, x(kNameX - 0.6f), fy);
        p.Label(Ordinal(me.rank), f.Px(0.36f), C::Accent, x(kNameX + 1.2f), fy, TextAlign::Left, true);
        p.Label(GroupedNumber(me.score), f.Px(0.36f), C::Caption, x(kScoreRight), fy, TextAlign::Right, true);
    } else {
        p.Label(Tr("You have no score on this board yet."), small, C::Muted, footer.x + footer.w / 2, fy, TextAlign::Center);
    }
    DrawButton(p, close_, true);
}

}  // namespace pelmora::sdl
