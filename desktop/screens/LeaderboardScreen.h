#pragma once
// The leaderboard screen: a board's best players (rank, name, score), the signed-in player's own
// rank under them, and a close button. The player's row is marked where it is among the best.
// More entries than fit scroll with the mouse wheel. A tab names the other board (single-player or
// online) and opens it; Tab or Left / Right do the same.
#include <optional>
#include <string>
#include <vector>

#include "platform/gameservices/GameServices.h"
#include "desktop/screens/ModalScreen.h"
#include "platform/engine/Translate.h"

namespace pelmora::sdl {

struct LeaderboardContent {
    std::string title;                     // the board's name as the player reads it
    bool loaded = true;                    // false: the lists could not be loaded
    std::vector<LeaderboardEntry> top;     // best first
    std::optional<LeaderboardEntry> player;  // the signed-in player's entry; none without a score
};

class LeaderboardScreen : public ModalScreen {
public:
    // `otherBoard`: the name of the other board (single-player or online), on a tab that ends this
    // screen asking for that board instead; empty: no tab.
    explicit LeaderboardScreen(LeaderboardContent content, std::string otherBoard = {});

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override { done_ = true; }

    static constexpr int kVisibleRows = 10;
    // The window, the close button and the row of each visible entry (index into top), top down.
    struct Layout {
        SDL_Rect window{}, close{};
        std::vector<std::pair<std::size_t, SDL_Rect>> rows;
    };
    Layout LayoutFor(const ScreenFrame& frame) const;
    // The first entry shown (the list scrolls when it is longer than kVisibleRows).
    std::size_t FirstShown() const { return first_; }
    // The player asked for the other board (the tab); the screen is done.
    bool Switched() const { return switched_; }
    SDL_Rect TabRect(const ScreenFrame& frame) const;

private:
    LeaderboardContent content_;
    ScreenButton close_;
    ScreenButton tab_;
    bool switched_ = false;
    std::size_t first_ = 0;
    bool done_ = false;
};

}  // namespace pelmora::sdl
