// The services test panel drawn with Dear ImGui: it renders over the game, and a click on one of
// its buttons runs the test panel's handler on the real services controller.
#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "desktop/screens/SelectionScreen.h"
#include "desktop/screens/ServicesPanel.h"
#include "services/GPGSIds.h"
#include "services/GPGSUILayer.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

class Panel : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        PushKey(SDLK_ESCAPE);  // the title's own first sign-in is declined: the panel signs in
        OpenTitle();
        DrainEvents();
        Frames(2);
        ASSERT_FALSE(Controller()->Authenticated());
        SetPlayerNameForSignIn("Panel Tester");
        layer = sdl::BuildServicesPanelObjects(*engine);
        panel = std::make_unique<sdl::ServicesPanel>(rig->window, rig->renderer, *layer);
        Draw();
    }
    void TearDown() override {
        panel.reset();
        ScreensFixture::TearDown();
    }

    void Draw() { sdl::DrawModalFrame(screens->Host(), *panel); }
    void Send(const SDL_Event& e) { panel->Handle(e, rig->Frame()); }
    // A click as the mouse makes it, one frame per step, on the control of that label.
    void Click(const char* label) {
        std::optional<SDL_Rect> r = panel->ControlRect(label);
        ASSERT_TRUE(r.has_value()) << label << " is not on the panel";
        SDL_Point at = sdl::CenterOf(*r);
        for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            Send(MouseEvent(type, at));
            Draw();
        }
    }

    GPGSUILayer* layer = nullptr;
    std::unique_ptr<sdl::ServicesPanel> panel;
};

TEST_F(Panel, RendersOverTheGameAndItsLoginButtonSignsIn) {
    std::optional<SDL_Rect> login = panel->ControlRect("Login");
    ASSERT_TRUE(login.has_value());
    // The panel's window in the dialogs' navy, beside its Login button.
    SDL_Color c = rig->Pixel(login->x + login->w + 3, login->y - 3);
    EXPECT_GT(c.b, c.r);
    EXPECT_LT(c.r, 60);
    EXPECT_EQ(layer->UserInfoLabel->text, "Logout");

    Click("Login");
    Frames(3);  // the services answer on the game's frames
    EXPECT_TRUE(Controller()->Authenticated());
    EXPECT_EQ(Controller()->UserName(), "Panel Tester");
    Draw();
    Draw();
    rig->Keep("services-panel");
    EXPECT_EQ(layer->UserInfoLabel->text.rfind("UserData : ", 0), 0u) << layer->UserInfoLabel->text;
    EXPECT_NE(layer->UserInfoLabel->text.find(", Panel Tester, 0, "), std::string::npos) << layer->UserInfoLabel->text;
    EXPECT_FALSE(layer->LoginBTN->interactable);
    EXPECT_TRUE(layer->LogoutBTN->interactable);
}

TEST_F(Panel, PagesShowOneAtATimeAndTheirButtonsWorkTheController) {
    Click("Login");
    Frames(3);
    Click("Achievements");
    EXPECT_TRUE(layer->AchievementTrans->ActiveSelf());
    EXPECT_FALSE(layer->LeaderBoardTrans->ActiveSelf());
    EXPECT_FALSE(layer->CloudSaveNLoadTrans->ActiveSelf());
    Draw();
    Click("+1 level step");
    Click("+1 level step");
    Click("+1 dan level step");
    EXPECT_EQ(Controller()->mPendingIncrements[GPGSIds::achievement_level], 2);
    EXPECT_EQ(Controller()->mPendingIncrements[GPGSIds::achievement_danlevel], 1);
    Click("Send pending steps");
    EXPECT_TRUE(Controller()->mPendingIncrements.empty());
    std::vector<AchievementRecord> records;
    InstalledGameServices()->LoadAchievements([&](bool, std::vector<AchievementRecord> r) { records = std::move(r); });
    Frames(3);
    ASSERT_EQ(records.size(), 2u);
    for (const AchievementRecord& r : records)
        EXPECT_EQ(r.currentSteps, r.id == GPGSIds::achievement_level ? 2 : 1) << r.id;
}

TEST_F(Panel, AScoreTypedInItsFieldIsPostedToTheOnlineRanking) {
    Click("Login");
    Frames(3);
    Click("##score1");
    Send(TextEvent(SDL_TEXTINPUT, "1234"));
    Draw();
    EXPECT_EQ(layer->Score1Input->text, "1234");
    Click("Post to online ranking");
    Frames(4);  // a fresh authentication, then the score
    std::vector<LeaderboardEntry> top;
    InstalledGameServices()->LoadTopScores(GPGSIds::leaderboard_online_ranking, 10,
                                           [&](bool, std::vector<LeaderboardEntry> e) { top = std::move(e); });
    Frames(2);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].userName, "Panel Tester");
    EXPECT_EQ(top[0].score, 1234);
}

TEST_F(Panel, SaveWithSelectionBringsUpTheSelectionScreenOverIt) {
    Click("Login");
    Frames(3);
    Click("Save / Load");
    Draw();
    // The selection screen that comes up: "New save" on it.
    SelectionRequest like{"", 4, true, true, {}};
    PushClick(sdl::SelectionScreen(like).LayoutFor(rig->Frame()).create);
    PushQuitFuse();
    Click("Save with selection");
    EXPECT_TRUE(HasQuit(DrainEvents()));
    Frames(4);
    std::vector<SavedGameMetadata> games;
    InstalledGameServices()->FetchAllSavedGames([&](SavedGameStatus, std::vector<SavedGameMetadata> g) { games = std::move(g); });
    Frames(2);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].fileName.rfind("save", 0), 0u) << games[0].fileName;
}

// Into SDL's queue as the window's own events arrive, unseen by the game's watch of the keyboard.
void Arrives(SDL_Event e) { ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1); }

SDL_Event Quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

TEST_F(Panel, WithTheDeveloperSettingItComesUpOnTheTitleAndF12TogglesIt) {
    panel.reset();
    int shown = 0;
    int listener = Log::AddListener([&](Log::Level, std::string_view t) { shown += t == "Services test panel shown"; });
    screens.reset();
    DesktopServices::Options options;
    options.servicesPanel = true;
    screens = std::make_unique<DesktopServices>(*engine, rig->window, rig->renderer, *rig->scene, *rig->text, options);

    Frames(1);
    EXPECT_EQ(shown, 0) << "the title has its first frame first";
    Arrives(KeyEvent(sdl::ServicesPanel::kToggleKey));  // closes the panel once it is up
    Frames(1);
    EXPECT_EQ(shown, 1);
    ASSERT_NE(screens->Panel(), nullptr);
    EXPECT_TRUE(screens->Panel()->Done());
    EXPECT_TRUE(DrainEvents().empty());

    // F12 in the game: the game's loop takes the key, the next frame shows the panel again.
    PushKey(sdl::ServicesPanel::kToggleKey);
    DrainEvents();
    Arrives(KeyEvent(sdl::ServicesPanel::kToggleKey));
    Arrives(Quit());
    Frames(1);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(HasQuit(DrainEvents())) << "the panel went with its F12 and left the rest to the game";
    Frames(3);
    EXPECT_EQ(shown, 2) << "nothing asked for the panel again";
    Log::RemoveListener(listener);
}

TEST_F(Panel, LogLinesOfTheGameAreShown) {
    Log::Warning("a warning for the panel");
    Click("Login");
    Frames(3);
    std::deque<std::string> lines = panel->LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "W a warning for the panel"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("SignInCallback : True") != std::string::npos; }));
    Click("Clear log");
    EXPECT_TRUE(panel->LogLines().empty());
}

}  // namespace
}  // namespace pelmora::testing
