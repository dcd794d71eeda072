// The leaderboard screen from the title's Ranking button, on the scores of real players in the
// embedded services: the best first, ties to who reached the score first, the player's own rank.
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "desktop/screens/AchievementsScreen.h"
#include "desktop/screens/LeaderboardScreen.h"
#include "services/GPGSIds.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

// Starts each test with three scores on the online board and Bob signed in last, so the view's own
// player is Bob unless the test signs in someone else.
class Rankings : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        SetPlayerNameForSignIn("Alice");
        OpenTitle();
        Frames(3);
        // Three players of this device post to the online ranking; Bob ties Alice later.
        SignInAs("Alice");
        // Alice has to post her 300 before Bob posts his: the tie goes to whoever reached the
        // score first, and the expected ranks of 2 for her and 3 for him rest on this order.
        PostOnline(300);
        SignInAs("박지성");
        PostOnline(500);
        SignInAs("Bob");
        PostOnline(300);
        Frames(3);  // the title takes Bob's sign-in over
    }
    // Presses the title's Ranking button: the screen comes with the services' answers.
    void PressRanking() {
        // Queue the input that ends the screen before calling this, since the screen reads the
        // event queue while it is up.
        auto* rank = engine->Find("Canvas/Rank")->GetComponent<pelmora::Button>();
        ASSERT_TRUE(rank->interactable) << "the Ranking button waits for a signed-in player";
        ASSERT_TRUE(rank->Press());
        Frames(2);
    }
};

TEST_F(Rankings, TheRankingButtonShowsTheBestPlayersInRankOrderAndThePlayersOwnRank) {
    // Escape goes in ahead of the quit. The screen takes the first and closes, so the quit is
    // still queued afterwards; if Escape did not close it, the quit would be used up and the
    // HasQuit check below would fail.
    PushKey(SDLK_ESCAPE);  // closes the screen once it is up
    PushQuitFuse();
    PressRanking();
    std::vector<SDL_Event> left = DrainEvents();
    // Escape went to the screen (it was up and closed); the quit after it was not needed.
    ASSERT_TRUE(HasQuit(left));
    for (const SDL_Event& e : left) EXPECT_NE(e.type, SDL_KEYDOWN) << "the screen never took its Escape";
    ASSERT_TRUE(Controller()->LastLeaderboardView().has_value());
    const LeaderboardView& view = *Controller()->LastLeaderboardView();
    EXPECT_EQ(view.boardId, GPGSIds::leaderboard_online_ranking);

    sdl::LeaderboardContent content = LeaderboardContentOf(view);
    EXPECT_EQ(content.title, "Online ranking");
    ASSERT_TRUE(content.loaded);
    struct Row {
        int rank;
        std::string name;
        std::int64_t score;
    };
    // Tied players do not share a rank: the two scores of 300 take 2 and 3.
    const Row expected[] = {{1, "박지성", 500}, {2, "Alice", 300}, {3, "Bob", 300}};
    ASSERT_EQ(content.top.size(), 3u);
    ASSERT_TRUE(content.player.has_value());
    EXPECT_EQ(content.player->userName, "Bob");
    EXPECT_EQ(content.player->rank, 3);

    sdl::LeaderboardScreen screen(content);
    sdl::LeaderboardScreen::Layout layout = screen.LayoutFor(rig->Frame());
    ASSERT_EQ(layout.rows.size(), 3u);
    // Starts below zero so that a first row at y 0 would still pass the check.
    int lastY = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        // A layout row pairs an index into content.top with the row's rectangle, so the entry is
        // looked up through first instead of through i.
        const LeaderboardEntry& e = content.top[layout.rows[i].first];
        EXPECT_EQ(e.rank, expected[i].rank);
        EXPECT_EQ(e.userName, expected[i].name);
        EXPECT_EQ(e.score, expected[i].score);
        EXPECT_GT(layout.rows[i].second.y, lastY) << "rows go down the screen in rank order";
        lastY = layout.rows[i].second.y;
    }
    sdl::DrawModalFrame(screens->Host(), screen);
    rig->Keep("leaderboard");
    // The player's own row is marked in the accent colour; the others are not.
    for (std::size_t i = 0; i < 3; ++i) {
        const SDL_Rect& r = layout.rows[i].second;
        // Reads back the drawn frame, so it has to come after DrawModalFrame. The point is 4
        // pixels in from the row's left edge, at half its height.
        SDL_Color c = rig->Pixel(r.x + 4, r.y + r.h / 2);
        bool mine = content.top[layout.rows[i].first].userName == "Bob";
        SCOPED_TRACE(content.top[layout.rows[i].first].userName);
        if (mine)
            EXPECT_GT(c.r, c.b + 15);
        else
            EXPECT_GE(c.b, c.r);
    }
}

TEST_F(Rankings, APlayerWithoutAScoreHasNoRankAndTheCloseButtonCloses) {
    // Newcomer signs in but posts nothing: the three earlier scores stay in the top list and the
    // player's own entry is empty.
    SignInAs("Newcomer");
    Frames(3);
    sdl::ScreenFrame frame = rig->Frame();
    // This screen is never shown. It only tells where the close button will be, because the click
    // must be queued before the real screen opens; that holds as long as the button's place does
    // not depend on the content.
    sdl::LeaderboardScreen probe(sdl::LeaderboardContent{"x", true, {}, {}});
    PushClick(probe.LayoutFor(frame).close);
    PushQuitFuse();
    PressRanking();
    EXPECT_TRUE(HasQuit(DrainEvents()));
    const LeaderboardView& view = *Controller()->LastLeaderboardView();
    EXPECT_EQ(view.top.size(), 3u);
    EXPECT_FALSE(view.player.has_value());
}

TEST(LeaderboardScreen, ALongListScrollsWithTheWheel) {
    ScreensRig rig;
    sdl::LeaderboardContent content{"Single ranking", true, {}, {}};
    // Ranks 1 to 14 with scores falling from 999 to 986, more rows than the screen shows at once.
    for (int i = 1; i <= 14; ++i)
        content.top.push_back({i, "id" + std::to_string(i), "Player " + std::to_string(i), 1000 - i});
    content.player = content.top[11];
    sdl::LeaderboardScreen screen(content);
    sdl::ScreenFrame f = rig.Frame();
    EXPECT_EQ(screen.LayoutFor(f).rows.size(), static_cast<std::size_t>(sdl::LeaderboardScreen::kVisibleRows));
    SDL_Event down{};
    down.type = SDL_MOUSEWHEEL;
    down.wheel.y = -1;
    // Ten notches are more than the list can move. With 14 entries and ten rows in view the first
    // row stops at index 4, showing 4 to 13.
    for (int i = 0; i < 10; ++i) screen.Handle(down, f);
    EXPECT_EQ(screen.FirstShown(), 4u) << "the last rows come into view, and no further";
    EXPECT_EQ(screen.LayoutFor(f).rows.back().first, 13u);
    SDL_Event up = down;
    up.wheel.y = 1;
    // One notch back moves at once from 4 to 3, so the surplus notches down were dropped and not
    // stored up.
    screen.Handle(up, f);
    EXPECT_EQ(screen.FirstShown(), 3u);
    sdl::ScreenHost host{rig.renderer, rig.text.get(), {}, {}};
    sdl::DrawModalFrame(host, screen);
    rig.Keep("leaderboard-scrolled");
    screen.Handle(KeyEvent(SDLK_RETURN), f);
    EXPECT_TRUE(screen.Done());
}

TEST(AchievementsScreen, ShowsProgressAndCloses) {
    ScreensRig rig;
    sdl::AchievementsContent content;
    // The records cover three states: partway at 40 of 100, complete at 100 of 100, and untouched
    // at 0 of 1. The name lookup below knows only the first.
    AchievementRecord level{GPGSIds::achievement_level, false, false, {}, 40, 40, 100};
    AchievementRecord dan{GPGSIds::achievement_danlevel, true, false, {}, 100, 100, 100};
    AchievementRecord secret{"pelmora.achievement.secret", false, true, {}, 0, 0, 1};
    content.records = {level, dan, secret};
    content.nameOf = [](const std::string& id) { return id == GPGSIds::achievement_level ? "Level" : ""; };
    sdl::AchievementsScreen screen(content);
    sdl::ScreenHost host{rig.renderer, rig.text.get(), {}, {}};
    sdl::DrawModalFrame(host, screen);
    rig.Keep("achievements");
    EXPECT_FALSE(screen.Done());
    screen.Handle(KeyEvent(SDLK_ESCAPE), rig.Frame());
    EXPECT_TRUE(screen.Done());
}

}  // namespace
}  // namespace pelmora::testing
