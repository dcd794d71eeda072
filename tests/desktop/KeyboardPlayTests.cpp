// Playing by keyboard: the title's buttons are reached with the arrows and pressed with Enter,
// the number keys play the hand's cards in the order the hand shows them, Enter and Escape answer
// every question, Escape on the table opens its menu, and on the title it asks before quitting.
// The keys go through the window's input router as SDL key events.
#include <gtest/gtest.h>

#include "desktop/KeyboardPlay.h"
#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/sdl/render/SceneQuery.h"
#include "tests/support/TableFixture.h"

namespace pelmora::testing {
namespace {

SDL_Event KeyDown(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

class KeyboardFixture : public TableFixture {
protected:
    std::unique_ptr<sdl::InputRouter> router;
    std::unique_ptr<KeyboardPlay> keys;
    struct Plays : TableObserver {
        std::vector<int> mine;  // cards the local side played from its hand
        int settled = 0;
        void OnPlay(int side, int card, bool fromDeck) override {
            if (side == 0 && !fromDeck) mine.push_back(card);
        }
        void OnSettle(const GameManager&, const SettleRecord&) override { ++settled; }
    } plays;

    void OpenTitle(std::vector<Deal> deals = {}) {
        for (auto& d : deals) GameManager::QueuedDeals.push_back(d.Table());
        engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60), 5);
        engine->Screen().width = 1280;
        engine->Screen().height = 720;
        RegisterTableScreen(*engine);
        router = std::make_unique<sdl::InputRouter>(*engine);
        router->SetViewport({0, 0, 1280, 720});
        keys = std::make_unique<KeyboardPlay>(*engine, *router);
        engine->LoadScreen("Login");
        engine->Step();
    }
    void TearDown() override {
        keys.reset();
        router.reset();
        TableFixture::TearDown();
    }
    void Press(SDL_Keycode k) {
        router->Handle(KeyDown(k));
        keys->BeginFrame();
        engine->Step();
    }
    GameObject* Dialog() const { return sdl::ShownDialogWindow(*engine); }
    std::string DialogTitle() const {
        GameObject* t = Dialog() ? Dialog()->Find("Title") : nullptr;
        return t ? t->GetComponent<TextLabel>()->text : "";
    }
    // With the arrows only, to the title's button of this name; then Enter.
    void ChooseOnTitle(const char* name) {
        GameObject* target = engine->Find(std::string("Canvas/") + name);
        ASSERT_NE(target, nullptr);
        for (int i = 0; i < 30 && keys->FocusedWidget() != target->GetComponent<Button>(); ++i) Press(SDLK_DOWN);
        ASSERT_EQ(keys->FocusedWidget(), target->GetComponent<Button>()) << "the arrows never reach " << name;
        Press(SDLK_RETURN);
    }
    void EnterTableByKeys() {
        ChooseOnTitle("SingleGame");
        ASSERT_EQ(engine->ActiveScreen(), "Pelmora");
        gm = GameManager::m_Instance;
        ASSERT_NE(gm, nullptr);
        gm->SetObserver(&plays);
        RunToPlay();
    }
    bool MayPlay() const {
        return gm->CurTurn == PLAYERTURN && !gm->TouchedCard && gm->FirstStart == 2 && !Dialog();
    }
};

TEST_F(KeyboardFixture, AWholeGameIsPlayedWithTheKeyboardOnly) {
    OpenTitle();
    EnterTableByKeys();
    int turn = 0, answers = 0;
    for (int guard = 0; guard < 400 && plays.settled == 0; ++guard) {
        // Until the player has something to do (or the game has ended).
        ASSERT_TRUE(RunUntil([&] { return plays.settled > 0 || Dialog() || MayPlay(); }, 120_s))
            << "turn " << gm->CurTurn << " touched " << (gm->TouchedCard != nullptr) << " start " << gm->FirstStart
            << " dialog " << gm->Dialog() << " screen " << engine->ActiveScreen() << " played " << plays.mine.size()
            << " current " << (DialogManager::Instance().CurrentDialog() != nullptr) << " back " << engine->BackKeyHeld() << " cardmove " << gm->CardMove << " answers " << answers;
        if (plays.settled) break;
        if (GameObject* d = Dialog()) {
            if (!d->Find("OK")) {
                engine->Step();
                continue;
            }
            // Questions are answered by Enter and Escape in turn.
            Press(answers++ % 2 == 0 ? SDLK_RETURN : SDLK_ESCAPE);
            continue;
        }
        // Number keys on odd turns, arrow and Enter on even ones.
        std::size_t before = plays.mine.size();
        if (++turn % 2) {
            Press(SDLK_1);
        } else {
            Press(SDLK_RIGHT);
            Press(SDLK_RIGHT);
            Press(SDLK_RETURN);
        }
        engine->Step();
        if (plays.mine.size() == before) RunUntil([&] { return plays.mine.size() > before || Dialog(); }, 5_s);
    }
    EXPECT_EQ(plays.settled, 1);
    EXPECT_GE(plays.mine.size(), 4u) << "the keys played too few cards";
}

struct NumberCase {
    const char* name;
    SDL_Keycode key;
    int nth;  // which card of the sorted hand
};
// Shown by its name in the test list and in failures.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }


class NumberKeys : public KeyboardFixture, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberKeys, PlayTheCardAtThatPlaceInTheHand) {
    // Months that match nothing on the floor, so every card can be played.
    Deal deal;
    deal.floor = {0, 4, 8, 12, 16, 20, 24, 28};
    deal.mine = {33, 37, 41, 45, 34, 38, 42, 46, 35, 39};
    OpenTitle({deal});
    EnterTableByKeys();
    ASSERT_TRUE(RunUntil([&] { return MayPlay(); }, 30_s));
    std::vector<int> hand = deal.mine;
    std::sort(hand.begin(), hand.end());
    Press(GetParam().key);
    ASSERT_FALSE(plays.mine.empty());
    EXPECT_EQ(plays.mine.front(), hand[static_cast<std::size_t>(GetParam().nth)]);
}

INSTANTIATE_TEST_SUITE_P(Keys, NumberKeys,
                         ::testing::Values(NumberCase{"One", SDLK_1, 0}, NumberCase{"Four", SDLK_4, 3},
                                           NumberCase{"Nine", SDLK_9, 8}, NumberCase{"Zero", SDLK_0, 9},
                                           NumberCase{"KeypadTwo", SDLK_KP_2, 1}),
                         [](const ::testing::TestParamInfo<NumberCase>& p) { return std::string(p.param.name); });

TEST_F(KeyboardFixture, EscapeOnTheTableAsksForTheMenuAndEscapeAgainStays) {
    OpenTitle();
    EnterTableByKeys();
    Press(SDLK_ESCAPE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(DialogTitle(), "-  Goto Menu  -");
    EXPECT_FALSE(engine->BackKeyHeld()) << "Escape that opened the menu also held the back key";
    Press(SDLK_ESCAPE);
    engine->Step();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(gm->Dialog(), 0);
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    // Asked again and answered with Enter: back to the title.
    Press(SDLK_ESCAPE);
    Press(SDLK_RETURN);
    engine->Step();
    EXPECT_EQ(engine->ActiveScreen(), "Login");
}

TEST_F(KeyboardFixture, QuittingFromTheTitleAsksFirst) {
    OpenTitle();
    Press(SDLK_ESCAPE);
    engine->Step();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(host.quitCalls, 0);
    Press(SDLK_ESCAPE);  // no
    engine->Step();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(host.quitCalls, 0);
    // The quit button asks too; yes ends the app.
    ChooseOnTitle("Quit");
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(host.quitCalls, 0);
    Press(SDLK_RETURN);
    EXPECT_EQ(host.quitCalls, 1);
    EXPECT_EQ(host.quitMode, "safe");
}

}  // namespace
}  // namespace pelmora::testing
