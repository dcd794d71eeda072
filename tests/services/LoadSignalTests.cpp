// The cloud load wakes whoever waits on it: a routine asleep on LoadStateChanged (it looks at its
// condition only when the signal is raised) goes on when a saved game has been read, with the
// statistics already in place; when the request fails at once; when a table starts the cycle
// again; and at a second load that leaves the state at 1. Nothing else wakes it.
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

// Sleeps on the controller's signal until LoadState is the one it waits for, then notes what it
// saw, as the waiting room does.
class LoadWaiter : public Component {
public:
    GPGSManager* g = nullptr;
    int awaited = 1;
    int wakes = 0;                     // times it went on
    std::optional<PlayerStats> seen;   // the statistics when it went on

    void Start() override { StartRoutine(Wait()); }

private:
    Routine Wait() {
        for (;;) {
            co_await WaitFor(g->LoadStateChanged(), [this] { return g->LoadState == awaited; });
            ++wakes;
            seen = g->Stats();
            g->LoadState = 2;  // taken over, as the waiting room does (no signal: nobody waits for it)
        }
    }
};

class LoadSignal : public ControllerFixture {
protected:
    LoadWaiter* Waiter(int awaited) {
        auto* w = engine->CreateObject("Waiter")->AddComponent<LoadWaiter>();
        w->g = g;
        w->awaited = awaited;
        engine->Step();  // it starts and falls asleep
        return w;
    }
};

TEST_F(LoadSignal, ASavedGameReadWakesTheWaiterWithTheStatisticsInPlace) {
    Peer(Db(), "player1").Write("ScoreData", "player1,12,7,5,340");
    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 0;
    LoadWaiter* w = Waiter(1);
    Frames(5);
    EXPECT_EQ(w->wakes, 0) << "woken with nothing loaded";
    g->AutoLoadData();
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes > 0; }, 2_s)) << "the load did not wake the waiter";
    ASSERT_TRUE(w->seen);
    EXPECT_EQ(*w->seen, (PlayerStats{12, 7, 5, 340}));
}

TEST_F(LoadSignal, ASecondLoadWakesItAgain) {
    Peer(Db(), "player1").Write("ScoreData", "player1,1,1,0,200");
    ASSERT_TRUE(SignIn("player1"));
    LoadWaiter* w = Waiter(1);
    g->AutoLoadData();
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes == 1; }, 2_s));
    // The waiter left it at 2; a table that loads again without starting over sets 1 again.
    Peer(Db(), "player1").Write("ScoreData", "player1,2,2,0,250");
    g->LoadState = 1;  // as if the first had not been taken over yet: the state does not change
    g->AutoLoadData();
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes == 2; }, 2_s)) << "the second load was not heard";
    EXPECT_EQ(*w->seen, (PlayerStats{2, 2, 0, 250}));
}

TEST_F(LoadSignal, ARequestThatFailsAtOnceWakesTheWaiter) {
    LoadWaiter* w = Waiter(-1);
    g->AutoLoadData();  // signed out: refused at once
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes > 0; }, 2_s));
    EXPECT_EQ(g->LoadState, 2);
}

TEST_F(LoadSignal, ATableStartingTheCycleWakesTheWaiter) {
    LoadWaiter* w = Waiter(0);  // the state is 0 already: it goes on at once, and leaves 2
    const int before = w->wakes;
    Frames(5);
    EXPECT_EQ(w->wakes, before);
    // A new table's controller starts the cycle again (Start resets the state).
    g->SetLoadState(0);
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes > before; }, 2_s));
}

TEST_F(LoadSignal, AStateWrittenFromOutsideIsNoSignal) {
    LoadWaiter* w = Waiter(1);
    g->LoadState = 1;  // written without the controller: nobody is told
    Frames(10);
    EXPECT_EQ(w->wakes, 0);
    g->SetLoadState(1);  // already 1: no change, no signal
    Frames(10);
    EXPECT_EQ(w->wakes, 0);
    g->SetLoadState(-1);
    g->SetLoadState(1);
    ASSERT_TRUE(engine->RunUntil([&] { return w->wakes > 0; }, 2_s));
}

}  // namespace
}  // namespace pelmora::svctest
