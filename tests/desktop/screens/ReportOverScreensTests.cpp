// What the player must know stays in sight while a services' screen is up: a report comes on
// screen over the sign-in's name dialog, which has the window to itself until it is answered.
#include "desktop/ReportToasts.h"
#include "platform/engine/Report.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

// Ends the dialog if the report never came on screen over it (the test then fails, not hangs).
Uint32 QuitLater(Uint32, void*) {
    PushQuitFuse();
    return 0;
}

TEST_F(ScreensFixture, AReportComesOnScreenOverTheNameDialog) {
    Report::Reset();
    Report::SetStderr(false);
    ReportToasts reports;
    Report::Problem("the services database was damaged; it is kept aside and a fresh one is used");

    sdl::Painter painter(rig->renderer, *rig->text);
    int frames = 0;
    SDL_Color before{}, after{};
    screens->SetDrawnOver([&] {
        sdl::Viewport v = rig->Frame().viewport;
        std::vector<sdl::ToastView> views = reports.Views(0);
        ASSERT_EQ(views.size(), 1u);
        // Left of the text, inside the box: the dialog's frame as it was, and with the report.
        SDL_Rect box = ReportBoxes(*rig->text, v, views).front();
        before = rig->Pixel(box.x + 3, box.y + box.h / 2);
        DrawReports(painter, v, views);
        after = rig->Pixel(box.x + 3, box.y + box.h / 2);
        // The player has seen it; the dialog is closed.
        if (++frames == 2) PushKey(SDLK_ESCAPE);
    });
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
    SDL_TimerID fuse = SDL_AddTimer(30000, QuitLater, nullptr);
    OpenTitle();  // the first sign-in asks for a name
    SDL_RemoveTimer(fuse);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    DrainEvents();

    EXPECT_GE(frames, 2);
    // The toast's dark box, 86 % over what the dialog drew there.
    for (auto [b, a] : {std::pair{before.r, after.r}, std::pair{before.g, after.g}, std::pair{before.b, after.b}})
        EXPECT_NEAR(a, 0.86 * 0.12 * 255 + 0.14 * b, 3.0);
    EXPECT_NE(before.b, after.b);
    Report::SetStderr(true);
    Report::Reset();
}

}  // namespace
}  // namespace pelmora::testing
