// Wakes and skipped frames: what the engine says is due, what skipping over idle frames may not
// change, signals and replies that wake waiters, and the update list's order. All on 1/64 s
// frames (exact in binary).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

using namespace pelmora;

namespace {

constexpr double kFrame = 1.0 / 64;
constexpr std::uint64_t kFarAhead = 1'000'000;

// Names parameterised cases after their `name`.
auto ByName = [](const auto& p) { return std::string(p.param.name); };

std::string Fmt(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

struct Event {
    std::uint64_t frame;
    std::string what;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) { *os << "{frame " << e.frame << ": " << e.what << "}"; }

struct Host : Component {};

// Reacts: runs its Update only after a wake.
struct Sleeper : Component {
    std::function<void()> onUpdate;
    bool wants = true;
    int updates = 0;
    Sleeper() { UpdateOnWake(); }
    void Update() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    bool WantsUpdate() const override { return wants; }
};

// Animates: runs its Update every frame.
struct Animator : Component {
    int updates = 0;
    Animator() { EnableUpdate(); }
    void Update() override { ++updates; }
};

// A piece that owns a signal and the state its waiters look at.
struct Owner : Component {
    Signal changed;
    int state = 0;
};

// ================================================================ skipping matches stepping

struct World {
    std::vector<Event> log;  // outlives the engine, whose callbacks write to it
    std::vector<GameObject*> watched;
    int drawOrder = 1;  // handed out by movers as they start
    Engine engine{std::make_unique<FixedStepClock>(kFrame)};
    void Note(std::string what) { log.push_back({engine.FrameCount(), std::move(what)}); }
    GameObject* Object(std::string name, GameObject* parent = nullptr) {
        GameObject* o = engine.CreateObject(std::move(name), parent);
        watched.push_back(o);
        return o;
    }
    template <class T>
    T* Add(std::string name) {
        return Object(std::move(name))->AddComponent<T>();
    }
};

Routine WaitsSeconds(World& w, std::string name, std::vector<double> spans) {
    for (double s : spans) {
        co_await WaitSeconds(Seconds(s));
        w.Note(name + " waited " + std::to_string(s));
    }
}

Routine FramesAndSeconds(World& w) {
    co_await NextFrame();
    w.Note("next frame");
    co_await WaitSeconds(0.7_s);
    w.Note("0.7 s later");
    co_await NextFrame();
    w.Note("next frame again");
    co_await WaitSeconds(0.3_s);
    w.Note("0.3 s later");
}

Routine WaitsForState(World& w, std::string name, Owner* owner, int state) {
    co_await WaitFor(owner->changed, [owner, state] { return owner->state >= state; });
    w.Note(name + " goes on");
    co_await WaitSeconds(0.2_s);
    w.Note(name + " done");
}

Routine AwaitsAnswer(World& w, Reply<int> answer) {
    int value = co_await answer;
    w.Note("answer " + std::to_string(value));
    co_await WaitSeconds(0.2_s);
    w.Note("after the answer");
}

Routine WaitsForRest(World& w, GameObject* card) {
    const Signal& ended = w.engine.TweensEnded();
    co_await WaitFor(ended, [card] { return card->TweenCount() == 0; });
    w.Note("card at rest at " + Fmt(card->Position()));
    Tween::Move(card, {0, 0, 0}).Time(0.3_s).Delay(0.05_s).Start();
    co_await WaitFor(ended, [card] { return card->TweenCount() == 0; });
    w.Note("card back at " + Fmt(card->Position()));
}

void DelayedCalls(World& w) {
    auto* host = w.Add<Host>("Caller");
    for (double d : {0.0, kFrame, 0.1, 0.25, 0.5, 0.7, 1.3}) {
        std::string name = "call after " + std::to_string(d);
        host->RegisterMethod(name, [&w, name] { w.Note(name); });
        host->Invoke(name, Seconds(d));
    }
    auto again = std::make_shared<int>(0);
    host->RegisterMethod("Again", [&w, host, again] {
        w.Note("again " + std::to_string(++*again));
        if (*again < 5) host->Invoke("Again", 0.15_s);
    });
    host->Invoke("Again", 0.15_s);
}

void RoutineWaits(World& w) {
    auto* host = w.Add<Host>("Waiter");
    host->StartRoutine(WaitsSeconds(w, "tenths", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}));
    host->StartRoutine(WaitsSeconds(w, "mixed", {0.25, kFrame, 0.0, 0.33, 0.5}));
    host->StartRoutine(FramesAndSeconds(w));
}

void Tweens(World& w) {
    GameObject* a = w.Object("A");
    w.Object("ChildOfA", a)->SetLocalPosition({0, 1, 0});
    Tween::Move(a, {4, 0, 0})
        .Time(0.5_s)
        .Delay(0.2_s)
        .Ease(Ease::Linear)
        .OnStart([&w] { w.Note("A starts"); })
        .OnComplete([&w, a] {
            w.Note("A arrives at " + Fmt(a->Position()));
            Tween::Move(a, {1, 2, 0}).Time(0.25_s).Ease(Ease::OutQuad).OnComplete([&w, a] {
                w.Note("A back at " + Fmt(a->Position()));
            }).Start();
        })
        .Start();
    GameObject* b = w.Object("B");
    Tween::Scale(b, {2, 2, 2}).Time(0.3_s).Delay(0.1_s).PingPongOnce().OnComplete([&w, b] {
        w.Note("B pulsed back to " + Fmt(b->LocalScale()));
    }).Start();
    GameObject* c = w.Object("C");
    Tween::MoveAndScale(c, {-3, 1, 0}, {0.5f, 0.5f, 1})
        .Time(0.4_s)
        .Delay(0.33_s)
        .OnStart([&w] { w.Note("C starts"); })
        .OnComplete([&w, c] { w.Note("C lands at " + Fmt(c->Position()) + " " + Fmt(c->LocalScale())); })
        .Start();
    GameObject* d = w.Object("D");
    Tween::Move(d, {0, 0, 5}).Time(0_s).Delay(0.6_s).OnComplete([&w] { w.Note("D jumped"); }).Start();
    GameObject* e = w.Object("E");
    Tween::Move(e, {10, 0, 0}).Time(1_s).Ease(Ease::InOutQuad).OnComplete([&w, e] {
        w.Note("E's first move ends at " + Fmt(e->Position()));
    }).Start();
    Tween::Move(e, {0, 10, 0}).Time(0.45_s).Delay(0.5_s).OnComplete([&w, e] {
        w.Note("E's second move ends at " + Fmt(e->Position()));
    }).Start();
    // Still under way when the run ends: its place then depends on the last frame's time alone.
    Tween::MoveAndScale(w.Object("Slow"), {9, 9, 0}, {3, 1, 1}).Time(3_s).Delay(0.1_s).Start();
}

void ComponentWakes(World& w) {
    auto* ticker = w.Add<Sleeper>("Ticker");
    ticker->onUpdate = [&w, ticker] {
        w.Note("ticker " + std::to_string(ticker->updates));
        if (ticker->updates < 5) ticker->WakeAfter(0.35_s);
    };
    ticker->WakeAt(0.3);
    auto* late = w.Add<Sleeper>("Late");
    late->onUpdate = [&w] { w.Note("late"); };
    late->WakeAt(1.0);
    late->WakeAt(1.5);  // later than asked already: changes nothing
}

void SignalFromDelayedCall(World& w) {
    auto* owner = w.Add<Owner>("Owner");
    owner->RegisterMethod("Half", [&w, owner] {
        owner->state = 1;
        w.Note("raise at 1");
        owner->changed.Raise();
    });
    owner->RegisterMethod("Full", [&w, owner] {
        owner->state = 2;
        w.Note("raise at 2");
        owner->changed.Raise();
    });
    owner->Invoke("Half", 0.3_s);
    owner->Invoke("Full", 0.8_s);
    auto* waiter = w.Add<Host>("SignalWaiter");
    waiter->StartRoutine(WaitsForState(w, "needs 2", owner, 2));
    waiter->StartRoutine(WaitsForState(w, "needs 1", owner, 1));
    auto* listener = w.Add<Sleeper>("Listener");
    listener->Listen(owner->changed);
    listener->onUpdate = [&w, owner] { w.Note("listener sees " + std::to_string(owner->state)); };
}

void ReplyFromDelayedCall(World& w) {
    auto* host = w.Add<Host>("Asker");
    Reply<int> answer;
    host->RegisterMethod("Answer", [&w, answer] {
        w.Note("answering");
        answer.Deliver(42);
    });
    host->Invoke("Answer", 0.45_s);
    host->StartRoutine(AwaitsAnswer(w, answer));
}

void RestWaiters(World& w) {
    GameObject* card = w.Object("Card");
    Tween::Move(card, {2, 2, 0}).Time(0.4_s).Delay(0.1_s).Start();
    w.Add<Host>("Table")->StartRoutine(WaitsForRest(w, card));
    auto* listener = w.Add<Sleeper>("RestListener");
    listener->Listen(w.engine.TweensEnded());
    listener->onUpdate = [&w, card] { w.Note("rest listener, card tweens " + std::to_string(card->TweenCount())); };
}

// A mover like a card: told when its tweens start and end; its start only takes the next number
// of a draw order (kept on the object, read at the end), so a skipping clock may start it late.
struct Mover : Component, TweenListener {
    World* world = nullptr;
    int startedAs = 0;
    void TweenStarted() override { startedAs = world->drawOrder++; }
    void TweenCompleted() override {
        world->Note(gameObject()->Name() + " rests at " + Fmt(gameObject()->Position()) + ", started " +
                    std::to_string(startedAs));
    }
    bool StartCanWait() const override { return true; }
};

void QuietStarts(World& w) {
    auto mover = [&w](std::string name, GameObject* parent = nullptr) {
        GameObject* o = w.Object(std::move(name), parent);
        auto* m = o->AddComponent<Mover>();
        m->world = &w;
        return std::pair{o, m};
    };
    auto move = [](std::pair<GameObject*, Mover*> m, Vec3 to, double time, double delay) {
        Tween::MoveAndScale(m.first, to, {1, 1, 0}).Time(Seconds(time)).Delay(Seconds(delay)).Tell(m.second).Start();
    };
    // Started by frame, and within a frame in the order they were made: made first, starts later.
    move(mover("Late"), {1, 0, 0}, 0.2, 0.3);
    move(mover("Early"), {2, 0, 0}, 0.2, 0.2);
    // Both in frame 17 (16.64 and 16.32 frames in): the one made first starts first.
    move(mover("SameFrameFirst"), {3, 0, 0}, 0.2, 0.26);
    move(mover("SameFrameSecond"), {4, 0, 0}, 0.2, 0.255);
    // Two quiet moves of one object, due in frames 7 and 8: the second takes the first over in
    // frame 8, and the first one's end is told then.
    auto twice = mover("Twice");
    move(twice, {5, 0, 0}, 0.5, 0.1);
    move(twice, {6, 0, 0}, 0.3, 0.12);
    // A quiet move that takes over one already running.
    auto busy = mover("Busy");
    move(busy, {7, 0, 0}, 0.6, 0.0);
    move(busy, {8, 0, 0}, 0.2, 0.25);
    // Under a moving parent: it starts from where the parent has taken it by then, and is still
    // under way at the end (its place then tells where it started from).
    GameObject* carrier = w.Object("Carrier");
    Tween::Move(carrier, {0, 5, 0}).Time(1_s).Ease(Ease::Linear).Start();
    auto rider = mover("Rider", carrier);
    Tween::Move(rider.first, {-4, 0, 0}).Time(3_s).Delay(0.43_s).Ease(Ease::Linear).Tell(rider.second).Start();
    // Made in frame 20 by a callback of the tween step, so it starts in frame 21 although due in
    // 20; there it comes after the one made before it that is due in 21.
    auto relayed = mover("Relayed");
    auto next = mover("Next");
    Tween::Move(w.Object("Relay"), {0, -1, 0}).Time(0.3_s).OnComplete([relayed, move] {
        move(relayed, {9, 0, 0}, 0.2, 0.0);
    }).Start();
    move(next, {10, 0, 0}, 0.2, 0.32);
    // A quiet ping-pong of the scale: due only at its end, which lies past its turn.
    auto pulse = mover("Pulse");
    Tween::Scale(pulse.first, {2, 2, 0}).Time(0.25_s).Delay(0.15_s).PingPongOnce().Tell(pulse.second).Start();
}

void EverythingAtOnce(World& w) {
    for (auto setup : {DelayedCalls, RoutineWaits, Tweens, ComponentWakes, SignalFromDelayedCall,
                       ReplyFromDelayedCall, RestWaiters, QuietStarts})
        setup(w);
}

struct SkipCase {
    const char* name;
    void (*setup)(World&);
    std::uint64_t frames;  // both runs end on this frame
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << "{scenario " << c.name << ", " << c.frames << " frames}"; }

struct Outcome {
    std::vector<Event> log;
    std::vector<std::string> state;  // where each object is at the end, and how big
    std::uint64_t steps = 0;
};

Outcome Play(const SkipCase& c, bool skip) {
    World w;
    c.setup(w);
    Outcome out;
    while (w.engine.FrameCount() < c.frames) {
        // As far as the engine lets, but not past the last frame, so both runs end on the same one.
        if (skip) w.engine.SkipIdleFrames(std::min(kFarAhead, c.frames - 1 - w.engine.FrameCount()));
        w.engine.Step();
        ++out.steps;
    }
    out.log = w.log;
    for (GameObject* o : w.watched)
        out.state.push_back(o->Name() + " at " + Fmt(o->Position()) + " scale " + Fmt(o->LocalScale()));
    return out;
}

class EngineSkipping : public ::testing::TestWithParam<SkipCase> {};

TEST_P(EngineSkipping, GivesTheSameEventsInTheSameFramesAndTheSameEndAsStepping) {
    Outcome stepped = Play(GetParam(), false);
    Outcome skipped = Play(GetParam(), true);
    ASSERT_GE(stepped.log.size(), 3u) << "the scenario must do something";
    EXPECT_EQ(skipped.log, stepped.log);
    EXPECT_EQ(skipped.state, stepped.state);
    EXPECT_EQ(stepped.steps, GetParam().frames);
    EXPECT_LT(skipped.steps, stepped.steps);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EngineSkipping,
                         ::testing::Values(SkipCase{"DelayedCalls", DelayedCalls, 128},
                                           SkipCase{"RoutineWaits", RoutineWaits, 128},
                                           SkipCase{"TweensWithDelaysAndPingPong", Tweens, 128},
                                           SkipCase{"ComponentWakeAt", ComponentWakes, 160},
                                           SkipCase{"SignalFromADelayedCall", SignalFromDelayedCall, 96},
                                           SkipCase{"ReplyFromADelayedCall", ReplyFromDelayedCall, 96},
                                           SkipCase{"WaitersForCardsAtRest", RestWaiters, 96},
                                           SkipCase{"QuietTweenStarts", QuietStarts, 96},
                                           SkipCase{"EverythingAtOnce", EverythingAtOnce, 160}),
                         ByName);

// ================================================================ what is due

Routine MarkAfter(Engine& e, Seconds span, std::uint64_t& seen) {
    co_await WaitSeconds(span);
    seen = e.FrameCount();
}

TEST(EngineDueTime, NothingDueIsNeverAndSkippingStopsAtTheLimit) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Idle")->AddComponent<Host>();
    EXPECT_EQ(e.NextDueTime(), e.Time()) << "its start is due";
    e.Step();
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
    EXPECT_EQ(e.SkipIdleFrames(100), 100u);
    EXPECT_EQ(e.FrameCount(), 101u);
    EXPECT_EQ(e.Time(), 101 * kFrame);

    int calls = 0;
    host->RegisterMethod("Later", [&] { ++calls; });
    host->Invoke("Later", 2_s);  // due in frame 101 + 128
    EXPECT_EQ(e.NextDueTime(), e.Time() + 2.0);
    EXPECT_EQ(e.SkipIdleFrames(10), 10u) << "the limit holds with something due further on";
    EXPECT_EQ(e.SkipIdleFrames(kFarAhead), 228u - 111u) << "on to the last idle frame";
    EXPECT_EQ(e.SkipIdleFrames(kFarAhead), 0u) << "the next frame has work";
    e.Step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.FrameCount(), 229u);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever) << "done with, nothing is due again";
}

TEST(EngineDueTime, SkippedFramesAreCountedAsFramesButNotAsSteps) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Idle")->AddComponent<Host>();
    int calls = 0;
    host->RegisterMethod("Later", [&] { ++calls; });
    host->Invoke("Later", 1_s);  // due in frame 64
    e.RunFrames(3);
    EXPECT_EQ(e.StepCount(), 3u);
    EXPECT_EQ(e.FrameCount(), 3u);
    EXPECT_EQ(e.SkipIdleFrames(kFarAhead), 60u);
    EXPECT_EQ(e.StepCount(), 3u) << "nothing was stepped over the idle frames";
    EXPECT_EQ(e.FrameCount(), 63u);
    e.Step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.StepCount(), 4u);
    EXPECT_EQ(e.FrameCount(), 64u);
}

TEST(EngineDueTime, AQuietTweenStartIsNoFrameOfItsOwnButOneWithACallbackIs) {
    World w;
    GameObject* quiet = w.Object("Quiet");
    auto* mover = quiet->AddComponent<Mover>();
    mover->world = &w;
    Tween::Move(quiet, {1, 0, 0}).Time(0.25_s).Delay(0.5_s).Tell(mover).Start();  // frames 32 to 48
    GameObject* loud = w.Object("Loud");
    int loudStarted = 0;
    w.engine.Step();
    EXPECT_EQ(w.engine.SkipIdleFrames(kFarAhead), 46u) << "over its start, on to the frame before its end";
    EXPECT_EQ(mover->startedAs, 1) << "started on the way";
    EXPECT_EQ(w.engine.TweenCount(), 1u);
    w.engine.Step();
    EXPECT_EQ(Fmt(quiet->Position()), Fmt({1, 0, 0}));
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].frame, 48u);

    Tween::Move(loud, {1, 0, 0}).Time(0.25_s).Delay(0.5_s).OnStart([&] { ++loudStarted; }).Start();
    EXPECT_EQ(w.engine.SkipIdleFrames(kFarAhead), 31u) << "its start runs a callback: a frame with work";
    EXPECT_EQ(loudStarted, 0);
    w.engine.Step();
    EXPECT_EQ(loudStarted, 1);
}

TEST(EngineDueTime, AnAnimatingComponentMakesEveryFrameDue) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* animator = e.CreateObject("Animated")->AddComponent<Animator>();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.NextDueTime(), e.Time());
        EXPECT_EQ(e.SkipIdleFrames(50), 0u);
        e.Step();
    }
    EXPECT_EQ(animator->updates, 5);
    EXPECT_EQ(e.FrameCount(), 5u);
}

TEST(EngineDueTime, APollingRoutineMakesEveryFrameDueUntilItsConditionHolds) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Poller")->AddComponent<Host>();
    e.Step();
    int looks = 0;
    bool done = false, after = false;
    auto poll = [&]() -> Routine {
        co_await PollUntil([&] {
            ++looks;
            return done;
        });
        after = true;
    };
    host->StartRoutine(poll());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.NextDueTime(), e.Time());
        EXPECT_EQ(e.SkipIdleFrames(50), 0u);
        e.Step();
    }
    EXPECT_EQ(e.FrameCount(), 5u);
    EXPECT_GE(looks, 5) << "at the await and once in every frame";
    EXPECT_FALSE(after);
    done = true;
    e.Step();
    EXPECT_TRUE(after);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
    EXPECT_EQ(e.SkipIdleFrames(50), 50u);
}

// ================================================================ frame hooks that sleep

// A hook's work queue as its owner sees it: `asks` counts the engine's questions.
struct HookQueue {
    int work = 0;
    int asks = 0, runs = 0;
    bool mayGoToSleep = true;
    Engine::HookWork Ask() {
        ++asks;
        if (work > 0) return Engine::HookWork::Now;
        return mayGoToSleep ? Engine::HookWork::Sleep : Engine::HookWork::None;
    }
};

TEST(EngineSleepingHook, WithWorkItRunsAndKeepsFramesDueThenSleepsUnaskedUntilWoken) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    e.CreateObject("Idle")->AddComponent<Host>();
    HookQueue q;
    q.work = 2;
    int id = e.AddSleepingFrameHook([&] { ++q.runs, --q.work; }, [&] { return q.Ask(); });
    e.Step();
    EXPECT_EQ(q.runs, 1);
    EXPECT_EQ(e.SkipIdleFrames(50), 0u) << "work is left";
    e.Step();
    EXPECT_EQ(q.runs, 2);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever) << "asked, it has none and goes to sleep";
    int asked = q.asks;
    EXPECT_EQ(e.SkipIdleFrames(50), 50u);
    e.RunFrames(5);
    EXPECT_EQ(q.asks, asked) << "asleep: neither the frames nor the skip ask it";
    EXPECT_EQ(q.runs, 2);

    q.work = 1;  // work handed over without a wake stays where it is: the owner must wake
    EXPECT_EQ(e.SkipIdleFrames(50), 50u);
    EXPECT_EQ(q.runs, 2);
    e.WakeFrameHook(id);
    EXPECT_EQ(e.NextDueTime(), e.Time()) << "woken with work: the next frame is due";
    EXPECT_EQ(e.SkipIdleFrames(50), 0u);
    std::uint64_t frame = e.FrameCount() + 1;
    e.Step();
    EXPECT_EQ(q.runs, 3);
    EXPECT_EQ(e.FrameCount(), frame) << "it ran in the very next frame";
    EXPECT_EQ(e.SkipIdleFrames(50), 50u) << "and sleeps again";
}

TEST(EngineSleepingHook, AWakeWithoutWorkCostsOneQuestionAndNoFrame) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    e.CreateObject("Idle")->AddComponent<Host>();
    HookQueue q;
    int id = e.AddSleepingFrameHook([&] { ++q.runs; }, [&] { return q.Ask(); });
    e.Step();
    EXPECT_EQ(q.asks, 1);
    e.WakeFrameHook(id);
    e.WakeFrameHook(id);  // twice is once
    EXPECT_EQ(e.SkipIdleFrames(50), 50u) << "asked at the skip, it has nothing";
    EXPECT_EQ(q.asks, 2);
    e.Step();
    EXPECT_EQ(q.asks, 2) << "back asleep";
    EXPECT_EQ(q.runs, 0);
}

TEST(EngineSleepingHook, AHookThatCannotSleepIsAskedInEveryFrameAndItsWorkIsSeenWithoutAWake) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    e.CreateObject("Idle")->AddComponent<Host>();
    HookQueue q;
    q.mayGoToSleep = false;
    e.AddSleepingFrameHook([&] { ++q.runs, --q.work; }, [&] { return q.Ask(); });
    e.RunFrames(3);
    EXPECT_EQ(q.asks, 3);
    EXPECT_EQ(e.SkipIdleFrames(10), 10u);
    EXPECT_EQ(q.asks, 4) << "the skip asks it too";
    q.work = 1;
    EXPECT_EQ(e.SkipIdleFrames(10), 0u);
    e.Step();
    EXPECT_EQ(q.runs, 1);
}

TEST(EngineSleepingHook, RemovingHooksAsleepOrAwakeLeavesNothingToAsk) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    e.CreateObject("Idle")->AddComponent<Host>();
    HookQueue sleeping, busy;
    busy.work = 1000;
    int a = e.AddSleepingFrameHook([&] { ++sleeping.runs; }, [&] { return sleeping.Ask(); });
    int b = e.AddSleepingFrameHook([&] { ++busy.runs; }, [&] { return busy.Ask(); });
    int plain = e.AddFrameHook([] {}, [] { return false; });
    e.Step();
    EXPECT_EQ(busy.runs, 1);
    EXPECT_EQ(e.SkipIdleFrames(10), 0u) << "the busy one has work";
    e.RemoveFrameHook(b);
    e.RemoveFrameHook(a);
    e.WakeFrameHook(a);  // gone: nothing to wake
    EXPECT_EQ(e.SkipIdleFrames(10), 10u);
    e.RemoveFrameHook(plain);
    e.Step();
    EXPECT_EQ(busy.runs, 1);
    EXPECT_EQ(sleeping.runs, 0);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
}

TEST(EngineSleepingHook, AHookRemovingItselfWhileRunningLeavesTheOthersRunning) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    HookQueue first, second;
    first.work = second.work = 5;
    int id = 0;
    id = e.AddSleepingFrameHook([&] { ++first.runs, e.RemoveFrameHook(id); }, [&] { return first.Ask(); });
    e.AddSleepingFrameHook([&] { ++second.runs, --second.work; }, [&] { return second.Ask(); });
    e.RunFrames(3);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 3);
}

TEST(EngineDueTime, ARealClockNeverSkips) {
    Engine e{std::make_unique<RealClock>()};
    auto* host = e.CreateObject("Idle")->AddComponent<Host>();
    e.Step();
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
    EXPECT_EQ(e.SkipIdleFrames(1000), 0u);
    host->RegisterMethod("Later", [] {});
    host->Invoke("Later", 5_s);
    EXPECT_GT(e.NextDueTime(), e.Time());
    EXPECT_EQ(e.SkipIdleFrames(1000), 0u);
    EXPECT_EQ(e.FrameCount(), 1u);
}

enum class DueKind { Invoke, WaitSeconds, WakeAt, TweenStart, TweenEnd };

struct BoundaryCase {
    const char* name;
    double step;
    int framesBefore;  // stepped before the thing is arranged
    DueKind kind;
    double span;          // from the time it is arranged
    std::uint64_t frame;  // the frame it happens in
};
void PrintTo(const BoundaryCase& c, std::ostream* os) {
    static const char* kinds[] = {"delayed call", "wait", "wake at", "tween start", "tween end"};
    *os << "{" << kinds[static_cast<int>(c.kind)] << " " << c.span << " s after frame " << c.framesBefore << ", step "
        << c.step << ", expect frame " << c.frame << "}";
}

class EngineDueOnBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(EngineDueOnBoundary, HappensInTheFrameItIsDueInWhetherSteppedOrSkipped) {
    const BoundaryCase& c = GetParam();
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipping" : "stepping");
        Engine e{std::make_unique<FixedStepClock>(c.step)};
        GameObject* obj = e.CreateObject("Due");
        auto* sleeper = obj->AddComponent<Sleeper>();
        e.RunFrames(c.framesBefore);
        std::uint64_t seen = 0;
        auto mark = [&] { seen = e.FrameCount(); };
        switch (c.kind) {
            case DueKind::Invoke:
                sleeper->RegisterMethod("Due", mark);
                sleeper->Invoke("Due", Seconds(c.span));
                break;
            case DueKind::WaitSeconds: sleeper->StartRoutine(MarkAfter(e, Seconds(c.span), seen)); break;
            case DueKind::WakeAt:
                sleeper->onUpdate = mark;
                sleeper->WakeAt(e.Time() + c.span);
                break;
            case DueKind::TweenStart:
                Tween::Move(obj, {1, 0, 0}).Time(1_s).Delay(Seconds(c.span)).OnStart(mark).Start();
                break;
            case DueKind::TweenEnd: Tween::Move(obj, {1, 0, 0}).Time(Seconds(c.span)).OnComplete(mark).Start(); break;
        }
        int steps = 0;
        while (seen == 0 && e.FrameCount() < c.frame + 8) {
            if (skip) e.SkipIdleFrames(kFarAhead);
            e.Step();
            ++steps;
        }
        EXPECT_EQ(seen, c.frame);
        if (skip) {
            EXPECT_LE(steps, 3) << "its start, a tween's start and the frame it is due in";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EngineDueOnBoundary,
    ::testing::Values(BoundaryCase{"CallNow", kFrame, 0, DueKind::Invoke, 0.0, 1},
                      BoundaryCase{"CallOneFrameAhead", kFrame, 0, DueKind::Invoke, kFrame, 1},
                      BoundaryCase{"CallOnAQuarterSecond", kFrame, 0, DueKind::Invoke, 0.25, 16},
                      BoundaryCase{"CallJustAfterAQuarterSecond", kFrame, 0, DueKind::Invoke, 0.25 + 1e-4, 17},
                      // Within the clock's tolerance of a frame's time, and just past it.
                      BoundaryCase{"CallAHairAfterAQuarterSecond", kFrame, 0, DueKind::Invoke, 0.25 + 0.5e-7, 16},
                      BoundaryCase{"CallJustPastTheToleranceOfAQuarterSecond", kFrame, 0, DueKind::Invoke, 0.25 + 1.01e-7, 17},
                      BoundaryCase{"WaitHalfASecondFromFrame3", kFrame, 3, DueKind::WaitSeconds, 0.5, 35},
                      BoundaryCase{"WakeAtOneSecond", kFrame, 0, DueKind::WakeAt, 1.0, 64},
                      BoundaryCase{"TweenDelayEndsOnFrame20", kFrame, 0, DueKind::TweenStart, 20 * kFrame, 20},
                      BoundaryCase{"TweenOf0_375sFromFrame5", kFrame, 5, DueKind::TweenEnd, 0.375, 29},
                      BoundaryCase{"SixtiethsCallAfterATenth", 1.0 / 60, 0, DueKind::Invoke, 0.1, 6},
                      BoundaryCase{"SixtiethsWaitHalfASecondFromFrame7", 1.0 / 60, 7, DueKind::WaitSeconds, 0.5, 37},
                      BoundaryCase{"SixtiethsWakeAtAFifthFromFrame2", 1.0 / 60, 2, DueKind::WakeAt, 0.2, 14},
                      BoundaryCase{"SixtiethsTweenEndsAfter0_3", 1.0 / 60, 0, DueKind::TweenEnd, 0.3, 18}),
    ByName);

// ================================================================ signals and wakes

TEST(EngineWakes, ARaiseNobodyWaitsOnChangesNothing) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* owner = e.CreateObject("Owner")->AddComponent<Owner>();
    auto* other = e.CreateObject("Other")->AddComponent<Owner>();
    auto* bystander = e.CreateObject("Bystander")->AddComponent<Sleeper>();
    bystander->Listen(other->changed);
    bool resumed = false;
    auto waits = [&]() -> Routine {
        co_await WaitFor(other->changed, [&] { return other->state == 1; });
        resumed = true;
    };
    owner->StartRoutine(waits());
    owner->RegisterMethod("Later", [] {});
    owner->Invoke("Later", 2_s);
    owner->RegisterMethod("RaiseMine", [owner] { owner->changed.Raise(); });
    owner->Invoke("RaiseMine", 0.5_s);
    e.Step();
    other->state = 1;  // would let the waiter go on, if anything woke it
    double before = e.NextDueTime();
    owner->changed.Raise();
    EXPECT_EQ(e.NextDueTime(), before);
    e.RunFor(1_s);  // and once raised inside a frame
    EXPECT_EQ(e.NextDueTime(), 2.0);
    std::uint64_t lastIdle = 127;  // the delayed call at 2 s is due in frame 128
    lastIdle -= e.FrameCount();
    EXPECT_EQ(e.SkipIdleFrames(kFarAhead), lastIdle);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(bystander->updates, 0);
}

TEST(EngineWakes, ARaiseWakesOnlyWhatWaitsOnThatSignal) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* first = e.CreateObject("First")->AddComponent<Owner>();
    auto* second = e.CreateObject("Second")->AddComponent<Owner>();
    std::vector<std::string> woken;
    for (Owner* o : {first, second}) {
        auto* listener = o->gameObject()->AddComponent<Sleeper>();
        listener->Listen(o->changed);
        listener->onUpdate = [&woken, o] { woken.push_back(o->gameObject()->Name() + "'s listener"); };
    }
    auto waits = [&](Owner* o) -> Routine {
        co_await WaitFor(o->changed, [o] { return o->state == 1; });
        woken.push_back(o->gameObject()->Name() + "'s waiter");
    };
    first->StartRoutine(waits(first));
    second->StartRoutine(waits(second));
    e.Step();
    first->state = second->state = 1;
    first->changed.Raise();
    e.RunFrames(3);
    EXPECT_EQ(woken, (std::vector<std::string>{"First's listener", "First's waiter"}));
}

enum class Drive { Stepping, Skipping };
void PrintTo(Drive d, std::ostream* os) {
    *os << (d == Drive::Stepping ? "{every frame stepped}" : "{idle frames skipped}");
}
std::string DriveName(const ::testing::TestParamInfo<Drive>& p) {
    return p.param == Drive::Stepping ? "Stepping" : "Skipping";
}

void Advance(Engine& e, Drive d, std::uint64_t toFrame) {
    while (e.FrameCount() < toFrame) {
        if (d == Drive::Skipping) e.SkipIdleFrames(toFrame - 1 - e.FrameCount());
        e.Step();
    }
}

class EngineWaitFor : public ::testing::TestWithParam<Drive> {};

// The waiter looks at its condition in the first routine pass after a raise; a condition that only
// holds later, with nobody raising, leaves it asleep until the next raise.
TEST_P(EngineWaitFor, ConditionFalseAfterARaiseKeepsWaitingUntilTheNextRaise) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* owner = e.CreateObject("Owner")->AddComponent<Owner>();
    std::uint64_t resumedIn = 0;
    auto waits = [&]() -> Routine {
        co_await WaitFor(owner->changed, [&] { return owner->state == 1; });
        resumedIn = e.FrameCount();
    };
    owner->StartRoutine(waits());
    owner->RegisterMethod("Raise", [owner] { owner->changed.Raise(); });
    owner->Invoke("Raise", 0.25_s);  // frame 16, condition still false
    owner->Invoke("Raise", 1_s);     // frame 64, after it has come to hold
    auto* quiet = e.CreateObject("Quiet")->AddComponent<Sleeper>();
    quiet->onUpdate = [owner] { owner->state = 1; };  // no raise
    quiet->WakeAt(0.5);                               // frame 32

    Advance(e, GetParam(), 64);
    EXPECT_EQ(owner->state, 1);
    EXPECT_EQ(resumedIn, 0u) << "went on without a raise after its condition came to hold";
    Advance(e, GetParam(), 70);
    EXPECT_EQ(resumedIn, 65u) << "the first routine pass after the second raise";
}

INSTANTIATE_TEST_SUITE_P(Drives, EngineWaitFor, ::testing::Values(Drive::Stepping, Drive::Skipping), DriveName);

// The update list in the order components asked for updates, and what came before them on it.
struct ListHistory {
    const char* name;
    int destroyedBefore;  // updaters made before A and B and destroyed before C is made
    bool animatorFirst;   // a component that updates every frame heads the list
};
void PrintTo(const ListHistory& h, std::ostream* os) {
    *os << "{" << h.destroyedBefore << " earlier updaters destroyed" << (h.animatorFirst ? ", an animator first" : "")
        << "}";
}

class EngineUpdateList : public ::testing::TestWithParam<ListHistory> {
protected:
    std::vector<Event> log;
    Engine engine{std::make_unique<FixedStepClock>(kFrame)};
    Sleeper *a = nullptr, *b = nullptr, *c = nullptr;

    Sleeper* Make(const char* name) {
        auto* s = engine.CreateObject(name)->AddComponent<Sleeper>();
        s->onUpdate = [this, name] { log.push_back({engine.FrameCount(), name}); };
        return s;
    }
    void SetUp() override {
        if (GetParam().animatorFirst) engine.CreateObject("Animator")->AddComponent<Animator>();
        std::vector<GameObject*> gone;
        for (int i = 0; i < GetParam().destroyedBefore; ++i) {
            gone.push_back(engine.CreateObject("Gone"));
            gone.back()->AddComponent<Sleeper>();
        }
        a = Make("A");
        b = Make("B");
        for (GameObject* g : gone) engine.Destroy(g);
        c = Make("C");  // last on the list
        engine.Step();  // their starts
    }
};

TEST_P(EngineUpdateList, ComponentsWokenBeforeThePassRunInItInListOrder) {
    c->Wake();
    a->Wake();
    b->Wake();
    engine.RunFrames(3);
    EXPECT_EQ(log, (std::vector<Event>{{2, "A"}, {2, "B"}, {2, "C"}}));
}

TEST_P(EngineUpdateList, WokenDuringThePassBeforeItsTurnRunsNowAfterItsTurnNextFrame) {
    b->onUpdate = [this] {
        log.push_back({engine.FrameCount(), "B"});
        a->Wake();  // its turn has passed
        c->Wake();  // its turn is still to come
    };
    b->Wake();
    engine.RunFrames(3);
    EXPECT_EQ(log, (std::vector<Event>{{2, "B"}, {2, "C"}, {3, "A"}}));
}

INSTANTIATE_TEST_SUITE_P(Histories, EngineUpdateList,
                         ::testing::Values(ListHistory{"AsMade", 0, false},
                                           ListHistory{"AfterAnEarlierUpdaterWasDestroyed", 1, false},
                                           ListHistory{"AfterTwoEarlierUpdatersWereDestroyed", 2, false},
                                           ListHistory{"BehindAnAnimatingComponent", 0, true}),
                         ByName);

TEST(EngineWakes, AComponentWokenByARoutineRunsInTheNextFrame) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* s = e.CreateObject("S")->AddComponent<Sleeper>();
    std::vector<std::uint64_t> frames;
    s->onUpdate = [&] { frames.push_back(e.FrameCount()); };
    auto waker = [&]() -> Routine {
        co_await WaitSeconds(0.25_s);
        s->Wake();  // the update pass of this frame is over
    };
    s->StartRoutine(waker());
    e.RunFrames(20);
    EXPECT_EQ(frames, std::vector<std::uint64_t>{17});
}

TEST(EngineWakes, AWokenComponentThatWantsNoUpdateLeavesTheNextFrameSkippable) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* s = e.CreateObject("S")->AddComponent<Sleeper>();
    e.Step();
    s->wants = false;
    s->Wake();
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
    EXPECT_EQ(e.SkipIdleFrames(40), 40u);
    // The first skipped frame's update pass would have found nothing to do: the wake is spent
    // there, so work that turns up later without a wake is not picked up (as when stepping).
    s->wants = true;
    e.Step();
    EXPECT_EQ(s->updates, 0) << "the wake was spent by the skipped frame";
    s->Wake();
    EXPECT_EQ(e.NextDueTime(), e.Time());
    EXPECT_EQ(e.SkipIdleFrames(40), 0u);
    e.Step();
    EXPECT_EQ(s->updates, 1);
    s->wants = false;
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
}

Routine DestroysThenRaises(Engine& e, GameObject* victim, Owner* owner) {
    e.Destroy(victim);
    owner->changed.Raise();  // the listener is marked, not yet freed
    co_await NextFrame();
    owner->changed.Raise();  // freed by now
}

TEST(EngineWakes, ADestroyedListenerIsNotWokenByLaterRaises) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* owner = e.CreateObject("Owner")->AddComponent<Owner>();
    GameObject* listenerObject = e.CreateObject("Listener");
    auto* listener = listenerObject->AddComponent<Sleeper>();
    int updates = 0;
    listener->onUpdate = [&] { ++updates; };
    listener->Listen(owner->changed);
    e.Step();
    owner->StartRoutine(DestroysThenRaises(e, listenerObject, owner));
    e.RunFrames(3);
    owner->changed.Raise();
    e.RunFrames(2);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(e.Find("Listener"), nullptr);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
}

// A piece waits on a signal of another piece that goes away.
struct EngineSignalGone : ::testing::Test {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    GameObject* ownerObject = e.CreateObject("Owner");
    Owner* owner = ownerObject->AddComponent<Owner>();
    Host* waiter = e.CreateObject("Waiter")->AddComponent<Host>();
    Sleeper* listener = e.CreateObject("Listener")->AddComponent<Sleeper>();
    bool holds = false, resumed = false;
    int looks = 0;
    Routine Waits() {
        co_await WaitFor(owner->changed, [this] {
            ++looks;
            return holds;
        });
        resumed = true;
    }
    void SetUp() override {
        waiter->StartRoutine(Waits());
        listener->Listen(owner->changed);
        e.Step();
    }
};

TEST_F(EngineSignalGone, LeavesItsWaitersAsleepAfterTheOwnerIsDestroyed) {
    waiter->RegisterMethod("Remove", [this] { e.Destroy(ownerObject); });
    waiter->Invoke("Remove", 0.25_s);
    e.RunFrames(20);
    ASSERT_EQ(e.Find("Owner"), nullptr);
    holds = true;
    e.RunFrames(30);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(listener->updates, 0);
    EXPECT_EQ(e.NextDueTime(), Engine::kNever);
    e.Destroy(waiter->gameObject());  // its wait on the gone signal ends safely
    e.Destroy(listener->gameObject());
    e.RunFrames(2);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

// A waiter's condition reads what the signal's owner holds: once the owner is gone it must not be
// looked at, even when the owner raised the signal just before it went.
TEST_F(EngineSignalGone, DoesNotLookAtAWaiterWhoseSignalWentAwayAfterARaise) {
    holds = true;
    owner->changed.Raise();
    e.DestroyImmediate(ownerObject);
    int looksWhenGone = looks;
    e.RunFrames(5);
    EXPECT_EQ(looks, looksWhenGone);
    EXPECT_FALSE(resumed);
}

// ================================================================ replies

TEST(EngineReply, DeliveredBeforeTheAwaitIsTakenAtOnce) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Host")->AddComponent<Host>();
    Reply<std::string> answer;
    answer.Deliver("yes");
    std::string got;
    auto asks = [&]() -> Routine { got = co_await answer; };
    host->StartRoutine(asks());
    EXPECT_EQ(got, "yes");
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST(EngineReply, DeliveredLaterResumesTheWaiterInTheNextRoutinePass) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Host")->AddComponent<Host>();
    Reply<std::string> outside, fromCall;
    std::vector<Event> got;
    auto asks = [&]() -> Routine {
        std::string first = co_await outside;
        got.push_back({e.FrameCount(), first});
        std::string second = co_await fromCall;
        got.push_back({e.FrameCount(), second});
    };
    host->StartRoutine(asks());
    e.Step();
    EXPECT_EQ(e.NextDueTime(), Engine::kNever) << "a reply is awaited, not polled";
    EXPECT_EQ(e.SkipIdleFrames(10), 10u);
    outside.Deliver("first");
    EXPECT_EQ(e.NextDueTime(), e.Time());
    e.Step();
    host->RegisterMethod("Answer", [fromCall] { fromCall.Deliver("second"); });
    host->Invoke("Answer", 0.25_s);  // frame 28, after that frame's routine pass
    e.RunFrames(20);
    EXPECT_EQ(got, (std::vector<Event>{{12, "first"}, {29, "second"}}));
}

TEST(EngineReply, ASecondDeliveryIsIgnored) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Host")->AddComponent<Host>();
    Reply<int> answer;
    std::vector<int> got;
    auto asks = [&]() -> Routine {
        got.push_back(co_await answer);
        got.push_back(co_await answer);  // already delivered: at once, the same value
    };
    host->StartRoutine(asks());
    answer.Deliver(1);
    answer.Deliver(2);
    e.RunFrames(3);
    EXPECT_EQ(got, (std::vector<int>{1, 1}));
    EXPECT_EQ(answer.Value(), 1);
}

TEST(EngineReply, OwnerDestroyedBeforeTheDeliveryIsSafe) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    GameObject* asker = e.CreateObject("Asker");
    auto* host = asker->AddComponent<Host>();
    auto* other = e.CreateObject("Other")->AddComponent<Host>();
    Reply<std::string> early, sameFrame;
    int resumed = 0;
    auto asks = [&](Reply<std::string> r) -> Routine {
        std::string kept = "a value the frame holds";
        std::string got = co_await r;
        resumed += static_cast<int>(kept.size() + got.size());
    };
    host->StartRoutine(asks(early));
    e.Step();
    e.Destroy(asker);
    early.Deliver("too late");
    e.RunFrames(3);

    // Destroyed in a frame and delivered to in the same frame, before the garbage is collected.
    GameObject* asker2 = e.CreateObject("Asker2");
    asker2->AddComponent<Host>()->StartRoutine(asks(sameFrame));
    auto kills = [&]() -> Routine {
        co_await NextFrame();
        e.Destroy(asker2);
        sameFrame.Deliver("too late as well");
    };
    other->StartRoutine(kills());
    e.RunFrames(3);
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

}  // namespace
