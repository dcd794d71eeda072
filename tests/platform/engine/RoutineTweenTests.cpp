// Routines, delayed calls and tweens on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"

using namespace pelmora;

namespace {

struct Host : Component {};

struct Fixture : ::testing::Test {
    // 1/64 s frames are exact in binary, so frame counts below are exact too.
    Engine engine{std::make_unique<FixedStepClock>(1.0 / 64)};
    GameObject* obj = engine.CreateObject("Obj");
    Host* host = obj->AddComponent<Host>();
};

Routine Steps(std::vector<std::string>& log, Engine& e, int& flag, const Signal& changed) {
    log.push_back("begin");
    co_await NextFrame();
    log.push_back("frame " + std::to_string(e.FrameCount()));
    co_await WaitSeconds(0.5_s);
    log.push_back("seconds " + std::to_string(e.Time()));
    co_await WaitFor(changed, [&] { return flag == 1; });
    log.push_back("signalled");
    co_await PollUntil([&] { return flag == 2; });
    log.push_back("polled");
}

}  // namespace

TEST_F(Fixture, RoutineRunsToFirstWaitAtOnceThenFollowsItsWaits) {
    std::vector<std::string> log;
    int flag = 0;
    Signal changed;
    host->StartRoutine(Steps(log, engine, flag, changed));
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    engine.Step();
    EXPECT_EQ(log.back(), "frame 1");
    engine.RunFrames(31);  // 1/64 + 31/64 = 0.5 s: the wait ends at frame 33
    EXPECT_EQ(log.size(), 2u);
    engine.Step();
    EXPECT_EQ(log.back(), "seconds 0.515625");
    engine.RunFrames(5);
    EXPECT_EQ(log.size(), 3u);
    flag = 1;
    engine.RunFrames(3);
    EXPECT_EQ(log.size(), 3u) << "a change nobody signals wakes nobody";
    changed.Raise();
    engine.Step();
    EXPECT_EQ(log.back(), "signalled");
    engine.Step();
    EXPECT_EQ(log.size(), 4u);
    flag = 2;
    engine.Step();
    EXPECT_EQ(log.back(), "polled");
    EXPECT_EQ(engine.RoutineCount(), 0u);
}

TEST_F(Fixture, WaitWhoseConditionAlreadyHoldsDoesNotSuspend) {
    int passes = 0;
    Signal never;
    Reply<int> given;
    given.Deliver(7);
    auto r = [&]() -> Routine {
        co_await WaitFor(never, [] { return true; });
        co_await PollUntil([] { return true; });
        passes += co_await given;
        co_return;
    };
    host->StartRoutine(r());
    EXPECT_EQ(passes, 7);
}

TEST_F(Fixture, RoutinesStopOneByOneAllAtOnceAndWithTheirComponent) {
    int a = 0, b = 0;
    auto counter = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await NextFrame();
        }
    };
    RoutineId ra = host->StartRoutine(counter(a));
    host->StartRoutine(counter(b));
    engine.RunFrames(2);
    EXPECT_EQ(a, 3);
    host->StopRoutine(ra);
    engine.RunFrames(2);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);
    host->StopAllRoutines();
    engine.Step();
    EXPECT_EQ(b, 5);

    int c = 0;
    host->StartRoutine(counter(c));
    engine.Destroy(obj);
    engine.RunFrames(3);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(engine.RoutineCount(), 0u);
}

TEST_F(Fixture, RoutineMayStopItselfAndStartOthers) {
    int after = 0, child = 0;
    auto kid = [&]() -> Routine {
        ++child;
        co_await NextFrame();
        ++child;
    };
    auto self = [&]() -> Routine {
        host->StartRoutine(kid());
        host->StopAllRoutines();  // stops the child and this one
        co_await NextFrame();
        ++after;
    };
    host->StartRoutine(self());
    engine.RunFrames(3);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(child, 1);
}

TEST_F(Fixture, DelayedCallsByNameRunInDueOrderAndCanBeCancelled) {
    std::vector<std::string> calls;
    host->RegisterMethod("Restart", [&] { calls.push_back("Restart@" + std::to_string(engine.FrameCount())); });
    host->RegisterMethod("RestartInit", [&] { calls.push_back("RestartInit"); });
    host->RegisterMethod("Never", [&] { calls.push_back("Never"); });
    host->Invoke("RestartInit", 0.5_s);
    host->Invoke("Restart", 0.25_s);
    host->Invoke("Never", 0.1_s);
    host->Invoke("Missing", 0.1_s);  // not registered: logged, nothing scheduled
    EXPECT_TRUE(host->IsInvoking("Never"));
    host->CancelInvoke("Never");
    EXPECT_FALSE(host->IsInvoking("Never"));
    EXPECT_TRUE(host->IsInvoking("RestartInit"));
    // A method registered again under its name is what a call already scheduled runs.
    host->RegisterMethod("RestartInit", [&] { calls.push_back("RestartInit again"); });
    engine.RunFor(1.0_s);
    EXPECT_EQ(calls, (std::vector<std::string>{"Restart@16", "RestartInit again"}));
    EXPECT_FALSE(host->IsInvoking("RestartInit"));
}

TEST_F(Fixture, MoveTweenWaitsItsDelayEasesAndCallsBack) {
    std::vector<std::string> cb;
    Tween::Move(obj, {4, 0, 0})
        .Time(0.5_s)
        .Delay(0.25_s)
        .Ease(Ease::Linear)
        .OnStart([&] { cb.push_back("start@" + std::to_string(engine.FrameCount())); })
        .OnComplete([&] { cb.push_back("done@" + std::to_string(engine.FrameCount())); })
        .Start();
    EXPECT_TRUE(engine.IsTweening(obj));  // counts while still waiting for its delay
    engine.RunFrames(15);
    EXPECT_TRUE(cb.empty());
    EXPECT_EQ(obj->Position(), Vec3(0, 0, 0));
    engine.Step();  // 0.25 s
    EXPECT_EQ(cb, std::vector<std::string>{"start@16"});
    engine.RunFrames(16);  // half way
    EXPECT_NEAR(obj->Position().x, 2.0f, 1e-4);
    engine.RunFrames(16);
    EXPECT_EQ(obj->Position(), Vec3(4, 0, 0));
    EXPECT_EQ(cb.back(), "done@48");
    EXPECT_FALSE(engine.IsTweening(obj));
}

TEST(Easing, EndsFixedAndOutQuadFrontLoaded) {
    for (auto fn : {Ease::Linear, Ease::OutQuad, Ease::InOutQuad, Ease::OutCubic}) {
        EXPECT_FLOAT_EQ(fn(0), 0);
        EXPECT_FLOAT_EQ(fn(1), 1);
    }
    EXPECT_FLOAT_EQ(Ease::OutQuad(0.5f), 0.75f);
}

TEST_F(Fixture, ScalePingPongGoesOutAndBackOnce) {
    int starts = 0, done = 0;
    Tween::Scale(obj, {2, 2, 2}).Time(0.25_s).Ease(Ease::Linear).PingPongOnce()
        .OnStart([&] { ++starts; }).OnComplete([&] { ++done; }).Start();
    engine.RunFrames(16);
    EXPECT_EQ(obj->LocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(done, 0);
    engine.RunFrames(8);
    EXPECT_NEAR(obj->LocalScale().x, 1.5f, 1e-4);
    engine.RunFrames(8);
    EXPECT_EQ(obj->LocalScale(), Vec3(1, 1, 1));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(done, 1);
    engine.RunFrames(20);
    EXPECT_EQ(obj->LocalScale(), Vec3(1, 1, 1));
}

TEST_F(Fixture, NewerTweenOfTheSameKindTakesOverAndTheOlderStillCompletes) {
    int moving = 0;
    auto move = [&](Vec3 to, Seconds delay) {
        ++moving;
        Tween::Move(obj, to).Time(0.5_s).Delay(delay).OnComplete([&] { --moving; }).Start();
    };
    move({10, 0, 0}, 0_s);
    move({0, 5, 0}, 0.25_s);
    Tween::Scale(obj, {3, 3, 3}).Time(0.1_s).Start();  // another kind runs alongside
    engine.RunFor(0.25_s);
    EXPECT_EQ(moving, 1);  // the first ended when the second began
    engine.RunFor(0.5_s);
    EXPECT_EQ(moving, 0);
    EXPECT_EQ(obj->Position(), Vec3(0, 5, 0));
    EXPECT_EQ(obj->LocalScale(), Vec3(3, 3, 3));
}

TEST_F(Fixture, DestroyingAnObjectDropsItsTweensWithoutCallbacks) {
    int done = 0;
    Tween::Move(obj, {1, 1, 0}).Time(0.5_s).OnComplete([&] { ++done; }).Start();
    engine.Step();
    engine.Destroy(obj);
    engine.RunFor(1_s);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(engine.TweenCount(), 0u);
}

// Callbacks run while the frame walks its tween lists: they destroy objects whose tweens lie
// further along (running and still waiting), and start tweens that take the places just given
// back. Every live tween still runs to its end once, and no dropped one calls back.
TEST_F(Fixture, TweenCallbacksThatDestroyAndStartTweensMidStepLeaveEveryTweenWhole) {
    GameObject* doomed = engine.CreateObject("Doomed");
    GameObject* other = engine.CreateObject("Other");
    GameObject* late = engine.CreateObject("Late");
    int dropped = 0, started = 0, completed = 0;
    auto counted = [&](GameObject* o, Vec3 to, Seconds time, Seconds delay) {
        ++started;
        Tween::Move(o, to).Time(time).Delay(delay).OnComplete([&] { ++completed; }).Start();
    };
    // Ends at frame 16, before the doomed object's tweens in the running list.
    Tween::Move(obj, {1, 0, 0})
        .Time(0.25_s)
        .OnComplete([&] {
            engine.Destroy(doomed);
            for (int i = 0; i < 4; ++i) counted(other, {0, static_cast<float>(i), 0}, 0.125_s, 0_s);
        })
        .Start();
    Tween::Move(doomed, {2, 0, 0}).Time(1_s).OnComplete([&] { ++dropped; }).Start();
    Tween::Scale(doomed, {2, 2, 2}).Time(1_s).Delay(0.5_s).OnStart([&] { ++dropped; }).Start();
    // Waiting until frame 32; its start destroys an object whose tween waits behind it.
    Tween::Move(obj, {0, 1, 0})
        .Time(0.125_s)
        .Delay(0.5_s)
        .OnStart([&] {
            engine.Destroy(late);
            counted(other, {5, 5, 0}, 0.25_s, 0.125_s);
        })
        .Start();
    Tween::Move(late, {3, 0, 0}).Time(0.25_s).Delay(0.5_s).OnStart([&] { ++dropped; }).OnComplete([&] { ++dropped; }).Start();
    engine.RunFor(2_s);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(started, 5);
    EXPECT_EQ(completed, 5);
    EXPECT_EQ(other->Position(), Vec3(5, 5, 0));
    EXPECT_EQ(obj->Position(), Vec3(0, 1, 0));
    EXPECT_EQ(engine.TweenCount(), 0u);
    // The places given back are used again, round after round.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i) counted(other, {static_cast<float>(round), static_cast<float>(i), 0}, 0.125_s, 0_s);
        engine.RunFor(0.5_s);
    }
    EXPECT_EQ(completed, started);
    EXPECT_EQ(other->Position(), Vec3(2, 5, 0));
    EXPECT_EQ(engine.TweenCount(), 0u);
}

// DestroyImmediate collects at once; from a callback of the tween step, the tween lists are half
// walked (finished places already given back, some entries twice) and must not be swept then.
TEST_F(Fixture, ATweenCallbackThatDestroysImmediatelyLeavesThePlacesOfTheTweensWhole) {
    GameObject* doomed = engine.CreateObject("Doomed");
    GameObject* other = engine.CreateObject("Other");
    GameObject* second = engine.CreateObject("Second");
    int started = 0, completed = 0, dropped = 0;
    auto counted = [&](GameObject* o, Vec3 to) {
        ++started;
        Tween::Move(o, to).Time(0.125_s).OnComplete([&] { ++completed; }).Start();
    };
    // Both end in frame 16: the first gives its place back before the second's callback runs.
    Tween::Move(obj, {1, 0, 0}).Time(0.25_s).Start();
    Tween::Move(second, {0, 1, 0})
        .Time(0.25_s)
        .OnComplete([&] {
            engine.DestroyImmediate(doomed);
            for (int i = 0; i < 4; ++i) counted(other, {static_cast<float>(i), 0, 0});
        })
        .Start();
    Tween::Move(doomed, {2, 0, 0}).Time(1_s).OnComplete([&] { ++dropped; }).Start();
    engine.RunFor(1_s);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(started, 4);
    EXPECT_EQ(completed, 4);
    EXPECT_EQ(other->Position(), Vec3(3, 0, 0));
    EXPECT_EQ(engine.TweenCount(), 0u);
    // No place is handed out twice: a round of tweens on objects of their own all arrive.
    std::vector<GameObject*> movers;
    for (int i = 0; i < 6; ++i) movers.push_back(engine.CreateObject("M" + std::to_string(i)));
    for (int i = 0; i < 6; ++i) counted(movers[static_cast<std::size_t>(i)], {0, 0, static_cast<float>(i + 1)});
    engine.RunFor(0.5_s);
    EXPECT_EQ(completed, started);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(movers[static_cast<std::size_t>(i)]->Position(), Vec3(0, 0, static_cast<float>(i + 1)));
    EXPECT_EQ(engine.TweenCount(), 0u);
}

TEST_F(Fixture, ZeroTimeTweenJumpsAndCompletesWhenItsDelayEnds) {
    int done = 0;
    Tween::Move(obj, {1, 2, 3}).Time(0_s).Delay(0.5_s).OnComplete([&] { ++done; }).Start();
    engine.RunFor(0.5_s);
    EXPECT_EQ(obj->Position(), Vec3(1, 2, 3));
    EXPECT_EQ(done, 1);
}

// ---------------------------------------------------------------- a move and scale taken over

namespace {

// A newer tween started on the same object after `delay`, running 0.25 s.
struct Taker {
    TweenKind kind;
    double delay;
};

struct TakeoverCase {
    const char* name;
    std::vector<Taker> takers;
    std::vector<std::string> callbacks;  // "who@frame"
    std::vector<int> counts;             // the object's tween count at frames 0, 16, 32, 48, 64
    Vec3 position, scale;                // at rest
};
void PrintTo(const TakeoverCase& c, std::ostream* os) {
    *os << "{" << c.name << ", " << c.takers.size() << " newer tweens}";
}

class EngineMoveAndScale : public ::testing::TestWithParam<TakeoverCase> {};

// The older tween moves to (8,0,0) and scales to (3,3,3) over one second; newer moves go to
// (0,4,0), newer scales to (2,2,2), a newer move and scale to (-4,0,0) at (0.5,0.5,0.5).
TEST_P(EngineMoveAndScale, NewerTweensTakeOverItsChannelsAndItCompletesOnce) {
    Engine engine{std::make_unique<FixedStepClock>(1.0 / 64)};
    GameObject* obj = engine.CreateObject("Card");
    GameObject* bystander = engine.CreateObject("Other");
    Tween::MoveAndScale(bystander, {1, 1, 0}, {2, 2, 2}).Time(2_s).Start();  // two all along
    std::vector<std::string> calls;
    auto note = [&](std::string who) {
        return [&calls, &engine, who] { calls.push_back(who + "@" + std::to_string(engine.FrameCount())); };
    };
    Tween::MoveAndScale(obj, {8, 0, 0}, {3, 3, 3}).Time(1_s).Ease(Ease::Linear).OnComplete(note("older")).Start();
    for (const Taker& t : GetParam().takers) {
        Tween tween = t.kind == TweenKind::Move    ? Tween::Move(obj, {0, 4, 0})
                      : t.kind == TweenKind::Scale ? Tween::Scale(obj, {2, 2, 2})
                                                   : Tween::MoveAndScale(obj, {-4, 0, 0}, {0.5f, 0.5f, 0.5f});
        const char* who = t.kind == TweenKind::Move ? "move" : t.kind == TweenKind::Scale ? "scale" : "both";
        tween.Time(0.25_s).Delay(Seconds(t.delay)).Ease(Ease::Linear).OnComplete(note(who)).Start();
    }
    std::vector<int> counts;
    for (int frame = 0; frame <= 64; ++frame) {
        if (frame % 16 == 0) {
            counts.push_back(obj->TweenCount());
            EXPECT_EQ(engine.TweenCount(), static_cast<std::size_t>(obj->TweenCount() + 2)) << "frame " << frame;
        }
        engine.Step();
    }
    EXPECT_EQ(calls, GetParam().callbacks);
    EXPECT_EQ(counts, GetParam().counts);
    EXPECT_EQ(obj->Position(), GetParam().position);
    EXPECT_EQ(obj->LocalScale(), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(
    Takeovers, EngineMoveAndScale,
    ::testing::Values(
        // The move finishes as a move when it loses its position; its scale goes on to the end.
        TakeoverCase{"NewerMoveTakesThePositionAndTheScaleGoesOn", {{TweenKind::Move, 0.5}},
                     {"older@32", "move@48"}, {3, 3, 2, 1, 0}, {0, 4, 0}, {3, 3, 3}},
        TakeoverCase{"NewerScaleTakesTheScaleAndTheMoveGoesOn", {{TweenKind::Scale, 0.5}},
                     {"scale@48", "older@64"}, {3, 3, 2, 1, 0}, {8, 0, 0}, {2, 2, 2}},
        TakeoverCase{"MoveAfterAScaleTakesTheLastChannel", {{TweenKind::Scale, 0.25}, {TweenKind::Move, 0.5}},
                     {"scale@32", "older@32", "move@48"}, {4, 3, 1, 0, 0}, {0, 4, 0}, {2, 2, 2}},
        TakeoverCase{"ScaleAfterAMoveTakesTheLastChannelWithNoSecondCallback",
                     {{TweenKind::Move, 0.25}, {TweenKind::Scale, 0.5}},
                     {"older@16", "move@32", "scale@48"}, {4, 3, 1, 0, 0}, {0, 4, 0}, {2, 2, 2}},
        TakeoverCase{"NewerMoveAndScaleTakesBoth", {{TweenKind::MoveAndScale, 0.5}},
                     {"older@32", "both@48"}, {4, 4, 2, 0, 0}, {-4, 0, 0}, {0.5f, 0.5f, 0.5f}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
