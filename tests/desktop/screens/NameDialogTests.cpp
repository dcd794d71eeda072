// The sign-in name dialog: the name a player types, exactly (Korean through the input method,
// commas, quotes), is the name the first sign-in uses; cancelling gives none and the sign-in fails.
#include <functional>

#include "front/ConfigData.h"
#include "desktop/screens/NameDialog.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

using Layout = sdl::NameDialog::Layout;

struct TypingCase {
    const char* what;
    std::function<void(const Layout&)> type;  // the player's events
    std::optional<std::string> name;          // what the dialog gives
};

TEST(NameDialog, GivesWhatWasTypedOrNothing) {
    ScreensRig rig;
    const std::string forty(40, 'x');
    const TypingCase cases[] = {
        {"Korean through the input method, then Enter",
         [](const Layout&) {
             PushComposing("ㄱ");
             PushComposing("기");
             PushComposing("김");
             PushText("김");
             PushText("철수");
             PushKey(SDLK_RETURN);
         },
         "김철수"},
        {"commas, quotes and blanks kept exactly, OK clicked",
         [](const Layout& l) {
             PushText(" O'Brien,");
             PushText(" \"Ace\" ");
             PushClick(l.ok);
         },
         " O'Brien, \"Ace\" "},
        {"Backspace takes a whole Korean letter",
         [](const Layout&) {
             PushText("한글");
             PushKey(SDLK_BACKSPACE);
             PushText("국");
             PushKey(SDLK_RETURN);
         },
         "한국"},
        {"Enter while the input method composes is the input method's",
         [](const Layout&) {
             PushComposing("ㅎ");
             PushKey(SDLK_RETURN);
             PushText("하");
             PushKey(SDLK_RETURN);
         },
         "하"},
        {"a long name stops at 40 characters",
         [&](const Layout&) {
             // An input method hands over at most 31 bytes at a time.
             for (int i = 0; i < 4; ++i) PushText(forty.substr(0, 10).c_str());
             PushText("yyyyy");
             PushKey(SDLK_RETURN);
         },
         forty},
        {"Cancel clicked", [](const Layout& l) {
             PushText("Tester");
             PushClick(l.cancel);
         },
         std::nullopt},
        {"Escape", [](const Layout&) {
             PushText("Tester");
             PushKey(SDLK_ESCAPE);
         },
         std::nullopt},
        {"only blanks cannot be confirmed; the window closing cancels", [](const Layout& l) {
             PushText("   ");
             PushKey(SDLK_RETURN);
             PushClick(l.ok);
         },
         std::nullopt},
        {"a click beside the buttons does nothing", [](const Layout& l) {
             PushText("Kim");
             PushClick(SDL_Point{l.window.x + 5, l.window.y + 5});
             PushClick(l.ok);
         },
         "Kim"},
    };
    sdl::ScreenHost host{rig.renderer, rig.text.get(), {}, {}};
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        sdl::NameDialog dialog;
        c.type(sdl::NameDialog::LayoutFor(rig.Frame()));
        PushQuitFuse();
        sdl::RunModal(host, dialog);
        EXPECT_TRUE(dialog.Done());
        EXPECT_EQ(dialog.Result(), c.name);
        // A dialog that answered leaves the quit for the game; one that did not was closed by it,
        // and the quit is put back for the game's loop all the same.
        EXPECT_TRUE(HasQuit(DrainEvents()));
    }
}

class SignInDialog : public ScreensFixture {};

TEST_F(SignInDialog, TheFirstSignInOfTheTitleAsksAndSignsInWithTheTypedName) {
    // The title's start-up signs in; nobody is remembered, so the dialog asks.
    PushComposing("박");
    PushText("박");
    PushText("지성, \"JS\"");
    PushKey(SDLK_RETURN);
    PushQuitFuse();
    OpenTitle();
    DrainEvents();
    GPGSManager* g = Controller();
    ASSERT_TRUE(engine->RunUntil([&] { return g->LoginState == 2; }, 5_s)) << "the dialog gave no name";
    EXPECT_TRUE(g->Authenticated());
    EXPECT_EQ(g->UserName(), "박지성, \"JS\"");
    EXPECT_EQ(ConfigData::GetI()->config_ID, "박지성, \"JS\"");
}

TEST_F(SignInDialog, CancellingLeavesThePlayerSignedOut) {
    PushText("Somebody");
    PushKey(SDLK_ESCAPE);
    OpenTitle();
    Frames(5);
    GPGSManager* g = Controller();
    EXPECT_FALSE(g->Authenticated());
    EXPECT_EQ(g->LoginState, 0);
    EXPECT_EQ(g->SignInResults(), 1);
    EXPECT_EQ(ConfigData::GetI()->config_ID, "");
}

TEST_F(SignInDialog, ShownOverTheTitle) {
    PushKey(SDLK_ESCAPE);  // the start-up's own question, declined
    OpenTitle();
    DrainEvents();
    sdl::NameDialog dialog;
    SDL_Event e = TextEvent(SDL_TEXTINPUT, "김철수");
    dialog.Handle(e, rig->Frame());
    e = TextEvent(SDL_TEXTEDITING, "ㅎ");
    dialog.Handle(e, rig->Frame());
    sdl::DrawModalFrame(screens->Host(), dialog);
    rig->Keep("name-dialog");
    sdl::NameDialog::Layout l = sdl::NameDialog::LayoutFor(rig->Frame());
    // The dialog's window over the dimmed title, the field focused with the accent edge.
    SDL_Color inside = rig->Pixel(l.window.x + 8, l.window.y + l.window.h / 2);
    EXPECT_LT(inside.r, 40);
    EXPECT_GT(inside.b, inside.r);
    SDL_Color edge = rig->Pixel(l.field.x, l.field.y + l.field.h / 2);
    EXPECT_GT(edge.r, 200);
    EXPECT_GT(edge.g, 160);
    EXPECT_LT(edge.b, 120);
}

}  // namespace
}  // namespace pelmora::testing
