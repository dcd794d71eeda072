// The ranking screen offers both boards: it opens on the one asked for (the title's Ranking is the
// online board), and its tab opens the other, loaded by the services like the first.
#include "desktop/screens/LeaderboardScreen.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSIds.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

class RankingBoards : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        SetPlayerNameForSignIn("Alice");
        OpenTitle();
        Frames(3);
        SignInAs("Alice");
        PostOnline(300);
        Frames(3);
    }
};

TEST_F(RankingBoards, TheTabOpensTheOtherBoard) {
    // The Ranking button opens the online board; Tab there asks for the single-player board, which
    // the services load and show as a screen of its own; Escape closes that one. Each key is taken
    // by a screen, so two screens were shown.
    PushKey(SDLK_TAB);
    PushKey(SDLK_ESCAPE);
    PushQuitFuse();
    auto* rank = engine->Find("Canvas/Rank")->GetComponent<pelmora::Button>();
    ASSERT_TRUE(rank->Press());
    Frames(6);
    ASSERT_TRUE(Controller()->LastLeaderboardView().has_value());
    EXPECT_EQ(Controller()->LastLeaderboardView()->boardId, GPGSIds::leaderboard_single_ranking)
        << "the tab did not open the single-player board";
    std::vector<SDL_Event> left = DrainEvents();
    EXPECT_TRUE(HasQuit(left)) << "a screen took the quit meant for a screen that did not close";
    for (const SDL_Event& e : left) EXPECT_NE(e.type, SDL_KEYDOWN) << "a key was left: one of the boards was not shown";
}

TEST_F(RankingBoards, EachBoardNamesTheOtherOnItsTab) {
    LeaderboardView online;
    online.boardId = GPGSIds::leaderboard_online_ranking;
    online.success = true;
    EXPECT_EQ(OtherLeaderboardTitle(online.boardId), "Single ranking");
    LeaderboardView single;
    single.boardId = GPGSIds::leaderboard_single_ranking;
    EXPECT_EQ(OtherLeaderboardTitle(single.boardId), "Online ranking");
    LeaderboardView unknown;
    unknown.boardId = "some other board";
    EXPECT_EQ(OtherLeaderboardTitle(unknown.boardId), "");
    sdl::LeaderboardScreen screen(LeaderboardContentOf(online), OtherLeaderboardTitle(online.boardId));
    sdl::DrawModalFrame(screens->Host(), screen);
    rig->Keep("leaderboard-tabs");
    EXPECT_FALSE(screen.Switched());
    screen.Handle(KeyEvent(SDLK_RIGHT), rig->Frame());
    EXPECT_TRUE(screen.Switched());
    EXPECT_TRUE(screen.Done());
}

}  // namespace
}  // namespace pelmora::testing
