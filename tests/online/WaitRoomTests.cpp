// The waiting room: slots opened by the online points once the cloud load has come, the own
// panel, the slot chosen, the waiting text, the cancel.
#include "tests/online/OnlineFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct WaitingRoomTest : OnlineFixture {};

struct ThresholdCase {
    const char* name;
    int points;
    // Whether each slot can be pressed, in slot order from 0.
    std::vector<bool> open;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.points << " points"; }

// Each limit is tried one point below and exactly on it: 999 leaves only slot 0 open and 1000 adds
// slot 1. Slot 0 needs no points at all.
const ThresholdCase kThresholds[] = {
    {"999 points", 999, {true, false, false, false}},
    {"1000 points", 1000, {true, true, false, false}},
    {"4999 points", 4999, {true, true, false, false}},
    {"5000 points", 5000, {true, true, true, false}},
    {"9999 points", 9999, {true, true, true, false}},
    {"10000 points", 10000, {true, true, true, true}},
    {"no points", 0, {true, false, false, false}},
};

struct ThresholdTest : OnlineFixture, ::testing::WithParamInterface<ThresholdCase> {};

}  // namespace

TEST_P(ThresholdTest, TheSlotsOpenByTheOnlinePoints) {
    EnterOnline();
    // Returns once LoadState has gone from 1 to 2; the slots must be set by then, as nothing waits
    // for them below.
    CloudLoaded(GetParam().points);
    EXPECT_EQ(Clickable(), GetParam().open);
    EXPECT_TRUE(log.Has("SlotEnable " + std::to_string(GetParam().points)));
}

INSTANTIATE_TEST_SUITE_P(Points, ThresholdTest, ::testing::ValuesIn(kThresholds), ByCaseName());

namespace {

struct LoadCase {
    const char* name;
    // Any value but the 2 that marks a finished load; the cases use 0 and -1.
    int loadState;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << "LoadState " << c.loadState; }
struct NotLoadedTest : OnlineFixture, ::testing::WithParamInterface<LoadCase> {};

}  // namespace

TEST_P(NotLoadedTest, NoSlotCanBeChosenWhileTheCloudStatisticsAreNotLoaded) {
    EnterOnline();
    GPGSManager* g = GPGSManager::GetI();
    EXPECT_EQ(Clickable(), (std::vector<bool>{false, false, false, false})) << "before any load";
    // Enough points for all four slots, so when they close below, only the load state can be the
    // cause.
    CloudLoaded(20000);
    ASSERT_EQ(Clickable(), (std::vector<bool>{true, true, true, true}));
    g->LoadState = GetParam().loadState;
    ASSERT_TRUE(RunUntil([&] { return Clickable() == std::vector<bool>{false, false, false, false}; }, 2_s));
    EXPECT_TRUE(ShownOnScreen(Room().go_BaseUI));
    EXPECT_TRUE(Room().isActivated);
    // Pressing a closed slot must do nothing: after a whole second no connection has been tried.
    Room().waitslot[0].button->Press();
    engine->RunFor(1_s);
    EXPECT_EQ(room.connects, 0);
}

INSTANTIATE_TEST_SUITE_P(LoadState, NotLoadedTest,
                         ::testing::Values(LoadCase{"not loaded", 0}, LoadCase{"load failed", -1}), ByCaseName());

TEST_F(WaitingRoomTest, TheCloudLoadFillsTheTablesStatisticsAndTheOwnPanel) {
    EnterOnline();
    CloudLoaded(1234, 7, 4, 3);
    EXPECT_EQ(gm->GamePoint1, 1234);
    EXPECT_EQ(gm->GameTotal1, 7);
    EXPECT_EQ(gm->GameWin1, 4);
    EXPECT_EQ(gm->GameLose1, 3);
    // The panel is waited for separately, as its text may follow the table's statistics by some
    // frames.
    ASSERT_TRUE(RunUntil([&] { return Room().myinfo.Gold->text == "1234"; }, 1_s));
    EXPECT_EQ(UndoPlainText(Room().myinfo.User->text), "alice");
    // Wins, losses, total, in that order.
    EXPECT_EQ(Room().myinfo.Rank->text, "4 - 3 - 7");
    EXPECT_EQ(Room().myinfo.Icon->sprite, gm->cEmpty[3]);
}

TEST_F(WaitingRoomTest, AChosenSlotShowsThePlayerAndClosesEverySlotUntilTheCancel) {
    EnterOnline();
    CloudLoaded(12000, 7, 4, 3);
    ChooseSlot(3);
    // No frame has run since the press, so the slot's display and the closing of all four come
    // from the press itself, before any connection.
    EXPECT_EQ(Room().myCheck, 3);
    EXPECT_EQ(Room().waitslot[3].check, 1);
    EXPECT_EQ(UndoPlainText(Room().waitslot[3].User->text), "alice");
    EXPECT_EQ(Room().waitslot[3].Rank->text, "4 - 3 - 7");
    EXPECT_EQ(Room().waitslot[3].Gold->text, "12000");
    EXPECT_EQ(Clickable(), (std::vector<bool>{false, false, false, false}));
    ASSERT_TRUE(RunUntil([&] { return room.InRoom(); }, 5_s));
    // Long enough for a per-frame update to reopen the slots by mistake, since 12000 points would
    // open all of them.
    engine->RunFor(3_s);
    EXPECT_EQ(Clickable(), (std::vector<bool>{false, false, false, false})) << "closed while waiting";

    Ui().OnConnectCancel();
    // From here to the wait below no frame runs, so the cancel itself has to reset the texts, the
    // slots and the screens without waiting for OnDisconnected.
    EXPECT_FALSE(room.IsConnected());
    EXPECT_EQ(Ui().StatButton->text, "0 / 0 Games");
    EXPECT_EQ(Clickable(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(Room().waitslot[3].check, 0);
    EXPECT_EQ(Room().waitslot[3].User->text, "");
    EXPECT_EQ(Room().waitslot[3].Icon->sprite, gm->cEmpty[5]);
    EXPECT_EQ(Room().myCheck, -1);
    EXPECT_TRUE(ShownOnScreen(Ui().ConnectScreen));
    EXPECT_FALSE(ShownOnScreen(Ui().TeamSelectionScreen));
    // The wait notices the lost connection and leaves the room as the cancel did.
    ASSERT_TRUE(RunUntil([&] { return !Ui().Waiting(); }, 2_s));
    // Checked again because the wait does its own leaving after the cancel, and that second pass
    // must not close the slots.
    EXPECT_EQ(Clickable(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(WaitingRoomTest, TheWaitingTextCyclesEveryTwoSecondsFromTheFirstHalfSecond) {
    EnterOnline();
    CloudLoaded(0);
    // No peer ever joins, so the wait goes on for as long as the text is watched.
    JoinAsMaster();
    ASSERT_TRUE(RunUntil([&] { return Ui().Waiting(); }, 2_s));
    EXPECT_EQ(Ui().StatButton->text, "3 / 5 Games");
    const double start = engine->Time();
    std::vector<std::pair<double, std::string>> seen;
    // Starts from the text already shown, so only real changes are recorded.
    std::string last = Ui().TeamButton->text;
    engine->RunUntil(
        [&] {
            if (Ui().TeamButton->text != last) {
                last = Ui().TeamButton->text;
                seen.push_back({engine->Time() - start, last});
            }
            // Five changes cover the four texts and the return to the first, which proves the
            // cycle closes.
            return seen.size() >= 5;
        },
        10_s);
    const std::vector<std::string> texts = {". Player Waiting .", ".. Player Waiting ..", "... Player Waiting ...",
                                            "Player Waiting", ". Player Waiting ."};
    ASSERT_EQ(seen.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(seen[i].second, texts[i]);
        // On the virtual clock: each step half a second after the last, within a frame.
        EXPECT_NEAR(seen[i].first, 0.5 * static_cast<double>(i + 1), 1.5 / 60) << texts[i];
    }
    // The side-button area stands at the chosen slot.
    EXPECT_EQ(Ui().TeamButton->gameObject()->Parent()->Position().x, Room().waitPosition[0].x);
}

// The first argument is the step and gives the number of marks on each side; step 4 wraps round to
// none, like step 0. No table screen is opened for this.
TEST_F(WaitingRoomTest, TheBoardsWaitUsesItsOwnMarks) {
    EXPECT_EQ(WaitingText(0, '-'), "Player Waiting");
    EXPECT_EQ(WaitingText(1, '-'), "- Player Waiting -");
    EXPECT_EQ(WaitingText(2, '-'), "-- Player Waiting --");
    EXPECT_EQ(WaitingText(3, '-'), "--- Player Waiting ---");
    EXPECT_EQ(WaitingText(4, '.'), "Player Waiting");
}

TEST_F(WaitingRoomTest, TheLevelDropDownListsTheLevelsAndConnectsAtTheChosenOne) {
    EnterOnline();
    CloudLoaded(0);
    EXPECT_EQ(Ui().gameLevelSelection->options, (std::vector<std::string>{"Beginner", "Regular", "Pro", "Sharper"}));
    // Index 1 is "Regular", and the same number must arrive as the room's "level".
    Ui().gameLevelSelection->Select(1);
    Ui().ConnectButton->Press();
    EXPECT_FALSE(Ui().ConnectButton->interactable);
    ASSERT_TRUE(RunUntil([&] { return room.InRoom(); }, 5_s));
    // No open room waits by default, so the random join fails and the table creates its own room
    // with the chosen level.
    EXPECT_EQ(room.created.at(0).props, (Properties{{"level", 1}}));
}

// The operations run one after another on the same screens, so each expected row also holds what
// earlier ones left on. The game screen stays up from OnGameStarted() to the end, and the
// connection status survives the change to single player.
TEST_F(WaitingRoomTest, TheScreensSwitchAsEachOperationSays) {
    EnterOnline();
    UIManager& ui = Ui();
    auto state = [&] {
        return std::vector<bool>{ShownOnScreen(ui.connectionStatus->gameObject()), ShownOnScreen(ui.GameOverScreen),
                                 ShownOnScreen(ui.TeamSelectionScreen),           ShownOnScreen(ui.ConnectScreen),
                                 ShownOnScreen(ui.GameModeSelectionScreen),       ShownOnScreen(ui.GameScreen)};
    };
    ui.OnGameStarted();
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, false, true}));
    // A name that looks like markup has to come back letter for letter, tags included, in the
    // winner's text.
    ui.OnGameFinished("<b>bob</b>");
    EXPECT_EQ(state(), (std::vector<bool>{false, true, false, false, false, true}));
    EXPECT_EQ(UndoPlainText(ui.finishText->text), "<b>bob</b> won");
    ui.OnGameLaunched();
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, true, true}));
    ui.OnMultiPlayerModeSelected();
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, true, false, true}));
    ui.OnSinglePlayerModeSelected();
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, false, false, true}));
}
