// Player names on the leaderboard screen come from other players: a name that looks like rich
// text is drawn as typed, in the row's own colour, never in a colour its tags name.
#include <vector>

#include "desktop/screens/LeaderboardScreen.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSIds.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

struct PixelCount {
    int red = 0;     // clearly red: what a colour tag in a name would give
    int bright = 0;  // the light caption colour of the names
};

// Counts the pixels of a rectangle of what was drawn last.
PixelCount CountPixels(SDL_Renderer* renderer, const SDL_Rect& r) {
    std::vector<Uint32> pixels(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels.data(), r.w * 4);
    PixelCount n;
    for (Uint32 p : pixels) {
        int red = static_cast<int>((p >> 16) & 0xff), green = static_cast<int>((p >> 8) & 0xff),
            blue = static_cast<int>(p & 0xff);
        if (red > 140 && red > green + 60 && red > blue + 60) ++n.red;
        if (red > 180 && green > 180 && blue > 180) ++n.bright;
    }
    return n;
}

class RankedNames : public ScreensFixture {};

}  // namespace

TEST_F(RankedNames, NamesThatLookLikeColourTagsAreDrawnAsTypedInTheRowsColour) {
    const std::vector<std::string> names = {"<color=red>Mallory", "<color=#ff0000>Red</color>",
                                            "</color><color=red>Eve"};
    SetPlayerNameForSignIn("Bob");
    OpenTitle();
    Frames(3);
    std::int64_t score = 900;
    for (const std::string& n : names) {
        SignInAs(n);
        PostOnline(score);
        score -= 100;
    }
    SignInAs("Bob");  // the one looking: his own row is marked, the others are not
    PostOnline(100);
    Frames(3);

    PushKey(SDLK_ESCAPE);
    PushQuitFuse();
    auto* rank = engine->Find("Canvas/Rank")->GetComponent<pelmora::Button>();
    ASSERT_TRUE(rank->Press());
    Frames(2);
    EXPECT_TRUE(HasQuit(DrainEvents()));
    ASSERT_TRUE(Controller()->LastLeaderboardView().has_value());
    sdl::LeaderboardContent content = LeaderboardContentOf(*Controller()->LastLeaderboardView());
    ASSERT_EQ(content.top.size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(content.top[i].userName, names[i]) << "stored as typed";

    sdl::LeaderboardScreen screen(content);
    sdl::ScreenFrame frame = rig->Frame();
    sdl::LeaderboardScreen::Layout layout = screen.LayoutFor(frame);
    ASSERT_EQ(layout.rows.size(), names.size() + 1);
    sdl::DrawModalFrame(screens->Host(), screen);
    rig->Keep("leaderboard-typed-names");
    // The name column: from the names' left edge to the scores, clear of the rank medals.
    const int nameLeft = frame.Rect(-3.2f, 0, 0, 0).x - 2, scoreLeft = frame.Rect(4.3f, 0, 0, 0).x - frame.Px(2.2f);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const SDL_Rect& row = layout.rows[i].second;
        PixelCount n = CountPixels(rig->renderer, {nameLeft, row.y, scoreLeft - nameLeft, row.h});
        EXPECT_GT(n.bright, 0) << "the name is drawn";
        EXPECT_EQ(n.red, 0) << "no colour of the name's tags is drawn";
    }
}

}  // namespace pelmora::testing
