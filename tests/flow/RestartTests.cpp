// After a settlement: the gathering of the cards, the reset and the next deal, and the game
// points kept in the preference store across runs of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/prefs/FilePreferenceStore.h"
#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;
namespace fs = std::filesystem;

namespace {

// These tests play a game to its settlement and follow what comes after it: the points written to
// a real preference file and read back by a later run, and the timing of the gathering, the reset
// and the next deal. A run of the program is played by OpenStore, then the table, then EndProgram,
// in that order. The next OpenStore reads the same file in the test's own temporary folder. The
// last test needs no file and watches the restart frame by frame through a hook.
struct RestartTest : FlowFixture {
    fs::path dir;
    // The table reaches the store through the plain pointer given to SetPrefs, so the store has to
    // outlive the table that uses it.
    std::unique_ptr<FilePreferenceStore> store;

    void SetUp() override {
        FlowFixture::SetUp();
        // mkdtemp replaces the six X characters inside the string itself, so a writable copy is
        // needed, and the real folder name is known only after the call.
        std::string t = (fs::temp_directory_path() / "pelmora-flow-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir = t;
    }
    // The table goes before its store, and the folder after the store that has its file there. A
    // test may end without EndProgram, so the store can still be open here.
    void TearDown() override {
        FlowFixture::TearDown();
        store.reset();
        fs::remove_all(dir);
    }
    // A new run of the program: a new store on the same file.
    void OpenStore() {
        store = std::make_unique<FilePreferenceStore>(dir / "prefs.bin");
        SetPrefs(store.get());
    }
    // The program ends: the table and its engine go, then the store.
    void EndProgram() {
        // A run that filled the store without opening a table has no gm. Otherwise the observer is
        // detached first, so that taking down the engine reports nothing to the fixture.
        if (gm) gm->SetObserver(nullptr);
        engine.reset();
        gm = nullptr;
        // The dialog manager is a singleton and outlives the engine, so it is reset by hand before
        // the next run.
        DialogManager::Instance().Reset();
        // The fixture's own preferences are installed before the store is destroyed, so the global
        // pointer does not dangle between two runs.
        SetPrefs(&prefs);
        store.reset();
    }
};

// Two Lights with the rain Light and the three birds: 7 points.
const Ids kSevenLights = {0, 8, 44}, kSevenAnimals = {4, 12, 29};

struct RestartCase {
    const char* name;
    TurnType winner;
    int stored1, stored2;  // what the settlement left
    int loaded1, loaded2;  // what the next run starts with
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << "{" << TurnName(c.winner) << " wins, stored " << c.stored1 << " " << c.stored2 << ", loaded " << c.loaded1
        << " " << c.loaded2 << "}";
}

// The winner gains 7 and the loser pays 7: 100 and 200 become 107 and 193, or 93 and 207. The load
// then applies a floor for each side, 100 for the player and 200 for the computer, which lifts 193
// to 200 or 93 to 100.
const RestartCase kRestartCases[] = {
    {"the player wins 7: the computer is raised back to 200", PLAYERTURN, 107, 193, 107, 200},
    {"the computer wins 7: the player is raised back to 100", OTHERTURN, 93, 207, 100, 207},
};

struct RestartPoints : RestartTest, ::testing::WithParamInterface<RestartCase> {};

}  // namespace

TEST_P(RestartPoints, SinglePlayerPointsSurviveARestartOfTheProgram) {
    const RestartCase& c = GetParam();
    OpenStore();
    // The pile cards are named in the deck to keep them out of the hands and off the floor; Place
    // then moves them to the winner.
    Ids deck = kSevenLights;
    deck.insert(deck.end(), kSevenAnimals.begin(), kSevenAnimals.end());
    Open({{}, {}, {}, deck});
    ASSERT_EQ(gm->GamePoint1, 100) << "an empty store starts at 100 and 200";
    ASSERT_EQ(gm->GamePoint2, 200);
    // The unnamed hand cards could hold three of a month, and a Shake would multiply the 7 points.
    gm->Shake1 = gm->Shake2 = 0;
    Place(c.winner, 0, kSevenLights);
    Place(c.winner, 1, kSevenAnimals);
    if (c.winner == PLAYERTURN) {
        EndTurn(PLAYERTURN);
        ASSERT_NO_FATAL_FAILURE(RunTurnChange());
        // The local player is asked Go or Stop, and false is Stop. The computer's win settles
        // without a question.
        ASSERT_TRUE(Press(false));
    } else {
        gm->Score1 = 1;
        EndTurn(OTHERTURN);
    }
    ASSERT_TRUE(RunUntilSettled());
    ASSERT_EQ(settled.back().paid, 7);
    EndProgram();

    OpenStore();
    // The file is read before the table is entered, which separates what the settlement saved from
    // what the load makes of it.
    EXPECT_EQ(store->GetInt("GamePoint1"), c.stored1);
    EXPECT_EQ(store->GetInt("GamePoint2"), c.stored2);
    EnterTable();
    EXPECT_EQ(gm->GamePoint1, c.loaded1);
    EXPECT_EQ(gm->GamePoint2, c.loaded2);
    EndProgram();
}

INSTANTIATE_TEST_SUITE_P(Flow, RestartPoints, ::testing::ValuesIn(kRestartCases), ByCaseName());

TEST_F(RestartTest, PointsAboveTheFloorsAreLoadedAsStored) {
    OpenStore();
    store->SetInt("GamePoint1", 250);
    store->SetInt("GamePoint2", 400);
    // The values are written out here, so a failure to save shows at once and not as a wrong load
    // later.
    ASSERT_TRUE(store->Flush());
    EndProgram();
    OpenStore();
    EnterTable();
    EXPECT_EQ(gm->GamePoint1, 250);
    EXPECT_EQ(gm->GamePoint2, 400);
}

namespace {

// A preference file holding any integer under the two point keys, as a damaged or hand-edited
// file may: the table reads the points within 0..10^9 (then the floors of 100 and 200 apply),
// logs each value it had to clamp, writes nothing at the load, and saves only points within the
// range after the local player wins a game worth 7.
constexpr int kTop = 1'000'000'000;
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct StoredCase {
    const char* name;
    std::optional<int> stored1, stored2;  // nullopt: the key is missing
    int loaded1, loaded2;
    // What the file holds after the local player's win of 7.
    int saved1, saved2;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    auto shown = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("missing"); };
    *os << "{stored " << shown(c.stored1) << " " << shown(c.stored2) << ", loaded " << c.loaded1 << " " << c.loaded2
        << ", saved " << c.saved1 << " " << c.saved2 << "}";
}

// The payment of 7 is limited by the winner's room below the top. From one below it, 1 point
// moves: the player reaches the top and the computer drops to two below. At the top nothing moves.
// With the player at 100 and the computer at the top all 7 move, giving 107 and the top less 7.
const StoredCase kStoredCases[] = {
    {"missing", std::nullopt, std::nullopt, 100, 200, 107, 193},
    {"zero", 0, 0, 100, 200, 107, 193},
    {"just below the floors", 99, 199, 100, 200, 107, 193},
    {"at the floors", 100, 200, 100, 200, 107, 193},
    {"one below the top", kTop - 1, kTop - 1, kTop - 1, kTop - 1, kTop, kTop - 2},
    {"at the top", kTop, kTop, kTop, kTop, kTop, kTop},
    {"one above the top", kTop + 1, kTop + 1, kTop, kTop, kTop, kTop},
    {"INT_MAX", kIntMax, kIntMax, kTop, kTop, kTop, kTop},
    {"negative", -1, -150, 100, 200, 107, 193},
    {"INT_MIN", kIntMin, kIntMin, 100, 200, 107, 193},
    {"player at INT_MAX, computer at INT_MIN", kIntMax, kIntMin, kTop, 200, kTop, 200},
    {"player at INT_MIN, computer at INT_MAX", kIntMin, kIntMax, 100, kTop, 107, kTop - 7},
};

struct RestartStored : RestartTest, ::testing::WithParamInterface<StoredCase> {};

// Builds the exact log line expected for a value out of range. The number after "read as" is the
// clamped one, before the floors are applied.
std::string Clamped(const char* key, int value, int read) {
    return "Stored " + std::string(key) + " " + std::to_string(value) + " is outside 0..1000000000, read as " +
           std::to_string(read);
}

}  // namespace

TEST_P(RestartStored, StoredPointsAreReadAndSavedWithinTheirRange) {
    const StoredCase& c = GetParam();
    OpenStore();
    if (c.stored1) store->SetInt("GamePoint1", *c.stored1);
    if (c.stored2) store->SetInt("GamePoint2", *c.stored2);
    ASSERT_TRUE(store->Flush());
    EndProgram();

    OpenStore();
    // The load happens inside Open, so the log must be listening before it.
    LogLines log;
    Ids deck = kSevenLights;
    deck.insert(deck.end(), kSevenAnimals.begin(), kSevenAnimals.end());
    Open({{}, {}, {}, deck});
    EXPECT_EQ(gm->GamePoint1, c.loaded1);
    EXPECT_EQ(gm->GamePoint2, c.loaded2);
    for (auto [key, stored] : {std::pair{"GamePoint1", c.stored1}, std::pair{"GamePoint2", c.stored2}}) {
        // A missing key reads as 0, which is within the range and is not logged.
        const int value = stored.value_or(0);
        const int read = std::clamp(value, 0, kTop);
        // Only the range counts for the log, not the floors: 99 is raised to 100 silently, while
        // -150 is logged as read as 0 although the table starts the computer at 200.
        EXPECT_EQ(log.Count(Clamped(key, value, read)), read != value ? 1 : 0) << key;
        // HasKey tells a missing key from a stored 0, which GetInt alone cannot.
        EXPECT_EQ(store->HasKey(key), stored.has_value()) << "the load writes nothing";
        EXPECT_EQ(store->GetInt(key), value) << "the load writes nothing";
    }

    gm->Shake1 = gm->Shake2 = 0;
    Place(PLAYERTURN, 0, kSevenLights);
    Place(PLAYERTURN, 1, kSevenAnimals);
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    ASSERT_TRUE(Press(false));
    ASSERT_TRUE(RunUntilSettled());
    // The amount is the worth of the game and stays 7 even where the range lets fewer points move,
    // so the paid value is not compared here.
    EXPECT_EQ(settled.back().amount, 7);
    EndProgram();

    OpenStore();
    EXPECT_EQ(store->GetInt("GamePoint1"), c.saved1);
    EXPECT_EQ(store->GetInt("GamePoint2"), c.saved2);
}

INSTANTIATE_TEST_SUITE_P(Flow, RestartStored, ::testing::ValuesIn(kStoredCases), ByCaseName());

TEST_F(RestartTest, CardsGoBackInFiveWavesThreeSecondsAfterTheSettlementAndTheNextDealFollows) {
    Ids deck = kSevenLights;
    deck.insert(deck.end(), kSevenAnimals.begin(), kSevenAnimals.end());
    deck.insert(deck.end(), {2, 3});
    Open({{}, {}, {}, deck});
    Place(PLAYERTURN, 0, kSevenLights);
    Place(PLAYERTURN, 1, kSevenAnimals);
    Place(OTHERTURN, 3, {2, 3});
    gm->Shake1 = gm->Shake2 = 0;
    // Counters that are not zero before the end, so the checks after the reset prove that they
    // were cleared.
    gm->Go1 = 1;
    gm->Buck2 = 1;

    // Where each card was when the game ended, by the wave that gathers it.
    enum Wave { Floor, MyPile, TheirPile, MyHand, TheirHand, Deck };
    // The places are noted before the game ends, because gathering changes every holder. A card's
    // side or floor is found from the parent of its holder, and whatever matches none of the five
    // owners counts as Deck.
    std::map<Card*, Wave> wave;
    for (Card* c : engine->FindObjectsOfType<Card>()) {
        GameObject* h = c->Holder();
        GameObject* owner = h ? h->Parent() : nullptr;
        wave[c] = owner == gm->Badak           ? Floor
                  : owner == gm->MyArea        ? MyPile
                  : owner == gm->YouArea       ? TheirPile
                  : owner == gm->MyCard        ? MyHand
                  : owner == gm->YouCard       ? TheirHand
                                               : Deck;
    }
    // -1 means not seen yet. The hook fills these in order, looking for an event only once the one
    // before it has been seen.
    double settledAt = -1, restartAt = -1, resetAt = -1, dealAt = -1;
    std::map<Card*, double> flightStart;
    int hook = engine->AddFrameHook([&] {
        // The hook runs at the start of a frame and sees what the previous frame left.
        double t = engine->Time() - kFrame;
        if (settledAt < 0 && settles > 0) settledAt = t;
        if (settledAt < 0) return;
        // The list of floor cards becoming empty marks the start of the gathering.
        if (restartAt < 0 && gm->BadakCards().empty()) restartAt = t;
        if (restartAt < 0) return;
        // A card counts as flying once it hangs on the deck while its sprite order is not yet 1.
        // The first such frame is kept.
        for (auto& [c, w] : wave)
            if (w != Deck && !flightStart.count(c) && c->Holder() == gm->Deck() && c->cardSprite->order != 1)
                flightStart[c] = t;
        // FirstStart falls to 0 at the reset and returns to 1 with the next deal. Waiting for the
        // 0 keeps the finished game's 1 from being taken for the new deal.
        if (resetAt < 0 && gm->FirstStart == 0) resetAt = t;
        if (resetAt >= 0 && dealAt < 0 && gm->FirstStart == 1) dealAt = t;
    });
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    ASSERT_TRUE(Press(false));
    ASSERT_TRUE(RunUntilSettled());
    EXPECT_TRUE(engine->IsInvoking(gm, "Restart"));
    ASSERT_TRUE(RunUntil([&] { return dealAt >= 0; }, 10_s));
    engine->RemoveFrameHook(hook);

    // Events are seen once a frame, so a measured gap may be off by one frame; the small addition
    // covers rounding.
    const double tick = kFrame + 1e-6;
    EXPECT_NEAR(restartAt - settledAt, 3.0, tick);
    // Indexed by Wave, so the enum's order has to match: the floor at once, then a further wave
    // every 0.2 seconds up to the computer's hand at 0.8.
    const double delays[] = {0, 0.2, 0.4, 0.6, 0.8};
    int moved = 0;
    for (auto& [c, w] : wave) {
        if (w == Deck) continue;
        ++moved;
        ASSERT_TRUE(flightStart.count(c)) << "card " << c->Index << " was not gathered";
        EXPECT_NEAR(flightStart[c] - restartAt, delays[w], tick) << "card " << c->Index << " of wave " << w;
    }
    // 8 on the floor, 6 and 2 in the piles and 10 in each hand make 36 cards that moved; the other
    // 14 were in the deck already.
    EXPECT_EQ(moved, 8 + 6 + 2 + 10 + 10);
    EXPECT_NEAR(resetAt - restartAt, 2.0, tick);
    EXPECT_NEAR(dealAt - resetAt, kFrame, 1e-6) << "the next deal starts on the frame after the reset";
    // The reset cleared the game's counters.
    EXPECT_EQ(gm->Go1, 0);
    EXPECT_EQ(gm->Buck2, 0);
    EXPECT_EQ(gm->Score1, 0);
    EXPECT_EQ(gm->AllScore1, 0);
    EXPECT_EQ(gm->TouchedCard, nullptr);
    EXPECT_EQ(Player::GetI()->CardCount, 10);
    EXPECT_EQ(Other::GetI()->CardCount, 10);
    // The run stops on the frame where the next deal begins, so all 50 cards are still in the
    // deck.
    EXPECT_EQ(gm->Deck()->ChildCount(), 50);
}
