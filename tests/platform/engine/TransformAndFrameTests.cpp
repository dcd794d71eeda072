// World transforms that are kept until something moves, and routine frames that are reused
// after a routine ends. On 1/64 s frames (exact in binary).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

using namespace pelmora;

namespace {

constexpr double kFrame = 1.0 / 64;

// Routines are started on a component, so the tests need one, even if it does nothing itself.
struct Host : Component {};

// Nine significant digits are enough to tell any two different floats apart, so a failing case
// never prints two unequal values alike.
std::string Fmt(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

// ================================================================ world transforms, kept until something moves

// G (10,0,0) holds P at (2,1,0) scaled (2,2,1), which holds C at (1,1,0); Q (-3,0,0) scaled (1,3,1).
struct Tree {
    // Declared first because the initializers below create their objects through it, in order,
    // each parent before its child.
    Engine engine{std::make_unique<FixedStepClock>(kFrame)};
    GameObject* g = engine.CreateObject("G");
    GameObject* p = engine.CreateObject("P", g);
    GameObject* c = engine.CreateObject("C", p);
    GameObject* q = engine.CreateObject("Q");
    // Puts P at (12,1,0) in the world and C at (12 + 1*2, 1 + 1*2, 0) = (14,3,0), scaled (2,2,1).
    // The expected values of the cases start from these.
    Tree() {
        g->SetLocalPosition({10, 0, 0});
        p->SetLocalPosition({2, 1, 0});
        p->SetLocalScale({2, 2, 1});
        c->SetLocalPosition({1, 1, 0});
        q->SetLocalPosition({-3, 0, 0});
        q->SetLocalScale({1, 3, 1});
    }
};

// The world transform from the local ones, without anything kept.
void WorldFromLocals(const GameObject* o, Vec3& position, Vec3& scale) {
    position = o->LocalPosition();
    scale = o->LocalScale();
    // Walks from the object up to its root, bringing the result into the space of one ancestor at
    // a time. For C: (1,1,0) becomes (2,1,0) + (2,2,0) = (4,3,0) under P, then (14,3,0) under G.
    for (const GameObject* up = o->Parent(); up; up = up->Parent()) {
        position = up->LocalPosition() + position.Scaled(up->LocalScale());
        scale = scale.Scaled(up->LocalScale());
    }
}

struct TransformCase {
    const char* name;
    // A plain function pointer, so a case's lambda can capture nothing and reaches the objects
    // through the Tree it is given.
    void (*change)(Tree&);
    Vec3 position, scale;  // C's world transform afterwards
};
void PrintTo(const TransformCase& t, std::ostream* os) {
    *os << "{" << t.name << ": C at " << Fmt(t.position) << " scaled " << Fmt(t.scale) << "}";
}

class EngineWorldTransform : public ::testing::TestWithParam<TransformCase> {};

// Allows a small error because keeping a world transform under a scaled parent means dividing by
// that scale, and a value such as 2/3 has no exact float.
void ExpectNear(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

// The reads before the change matter: they give the engine world values to keep, so one left stale
// by the change would show up afterwards. The result is checked twice, against numbers worked out
// by hand and against the walk over the locals.
TEST_P(EngineWorldTransform, FollowsTheChangeAfterItWasReadOnce) {
    Tree t;
    ExpectNear(t.c->Position(), {14, 3, 0}, "before");
    ExpectNear(t.c->WorldScale(), {2, 2, 1}, "before");
    ExpectNear(t.p->Position(), {12, 1, 0}, "before");
    GetParam().change(t);
    ExpectNear(t.c->Position(), GetParam().position, "position");
    ExpectNear(t.c->WorldScale(), GetParam().scale, "scale");
    Vec3 position, scale;
    WorldFromLocals(t.c, position, scale);
    ExpectNear(t.c->Position(), position, "position as worked out from the locals");
    ExpectNear(t.c->WorldScale(), scale, "scale as worked out from the locals");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EngineWorldTransform,
    ::testing::Values(
        TransformCase{"ParentMoves", [](Tree& s) { s.p->SetLocalPosition({4, 0, 0}); }, {16, 2, 0}, {2, 2, 1}},
        TransformCase{"ParentScales", [](Tree& s) { s.p->SetLocalScale({3, 1, 1}); }, {15, 2, 0}, {3, 1, 1}},
        TransformCase{"GrandparentMoves", [](Tree& s) { s.g->SetLocalPosition({20, 0, 0}); }, {24, 3, 0}, {2, 2, 1}},
        TransformCase{"GrandparentScales", [](Tree& s) { s.g->SetLocalScale({0.5f, 0.5f, 1}); }, {12, 1.5f, 0},
                      {1, 1, 1}},
        TransformCase{"GrandparentMovesTwiceWithTheParentReadBetween",
                      [](Tree& s) {
                          s.g->SetLocalPosition({20, 0, 0});
                          (void)s.p->Position();
                          // P was read after the first move and C was not, so this move has to
                          // reach C through a parent that is up to date again: 30 + 2 + 1*2 = 34.
                          s.g->SetLocalPosition({30, 0, 0});
                      },
                      {34, 3, 0},
                      {2, 2, 1}},
        TransformCase{"ParentMovedByATween",
                      [](Tree& s) {
                          // The tween's target is a world position: P goes from (12,1,0) to
                          // (12,5,0) in 32 frames.
                          Tween::Move(s.p, {12, 5, 0}).Time(0.5_s).Ease(Ease::Linear).Start();
                          s.engine.RunFrames(8);
                          (void)s.c->Position();
                          // C was read in mid-tween, so the value kept then must give way as later
                          // frames move P on.
                          s.engine.RunFrames(8);  // half way: P at (12, 3, 0)
                      },
                      {14, 5, 0},
                      {2, 2, 1}},
        TransformCase{"ChildReparentedKeepingLocal", [](Tree& s) { s.c->SetParent(s.q); }, {-2, 3, 0}, {1, 3, 1}},
        TransformCase{"ChildReparentedKeepingWorld", [](Tree& s) { s.c->SetParent(s.q, true); }, {14, 3, 0},
                      {2, 2, 1}},
        TransformCase{"ChildReparentedKeepingWorldThenTheHolderMoves",
                      [](Tree& s) {
                          s.c->SetParent(s.q, true);
                          (void)s.c->Position();
                          // Under Q, C's local position became (17,1,0), since -3 + 17 = 14 and
                          // 1*3 = 3. With Q at the origin, C lands at (17,3,0).
                          s.q->SetLocalPosition({0, 0, 0});
                      },
                      {17, 3, 0},
                      {2, 2, 1}},
        TransformCase{"ParentReparentedKeepingLocal", [](Tree& s) { s.p->SetParent(s.q); }, {1, 9, 0}, {2, 6, 1}},
        TransformCase{"ParentReparentedKeepingWorldThenTheHolderScales",
                      [](Tree& s) {
                          s.p->SetParent(s.q, true);
                          (void)s.c->WorldScale();
                          // Under Q, P became local (15,1/3,0) scaled (2,2/3,1). Doubling Q's x
                          // scale and taking y from 3 to 2 puts P at (27,2/3,0) scaled (4,4/3,1),
                          // and C at (27 + 4, 2/3 + 4/3, 0) = (31,2,0).
                          s.q->SetLocalScale({2, 2, 1});
                      },
                      {31, 2, 0},
                      {4, 4.0f / 3, 1}},
        TransformCase{"ChildMadeARootKeepingWorldThenTheOldParentMoves",
                      [](Tree& s) {
                          s.c->SetParent(nullptr, true);
                          // C is a root by now, so its old parent's move must leave it where it
                          // was.
                          s.p->SetLocalPosition({0, 0, 0});
                      },
                      {14, 3, 0},
                      {2, 2, 1}},
        TransformCase{"ChildMadeARootKeepingLocal", [](Tree& s) { s.c->SetParent(nullptr); }, {1, 1, 0}, {1, 1, 1}},
        TransformCase{"ChildPlacedInTheWorldThenTheGrandparentMoves",
                      [](Tree& s) {
                          s.c->SetPosition({0, 0, 0});
                          (void)s.c->Position();
                          // Placing C in the world does not detach it: G moves by 10 in x and
                          // carries C from the origin to (10,0,0).
                          s.g->SetLocalPosition({20, 0, 0});
                      },
                      {10, 0, 0},
                      {2, 2, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

// ================================================================ routine frames

struct Tally {
    // Held by reference because the destructor writes to it when the frame goes, whether the
    // routine ran to its end or was dropped in its wait. The counter must therefore outlive the
    // routines.
    int& ended;
    ~Tally() { ++ended; }
};

Routine Parks(std::set<const void*>& frames, int& ended) {
    Tally tally{ended};
    frames.insert(&tally);  // lives in the routine's frame: it is used after the wait
    co_await NextFrame();
}

// Has no wait, so it is over before StartRoutine returns.
Routine RunsThrough(std::set<const void*>& frames, int& ended) {
    Tally tally{ended};
    frames.insert(&tally);
    co_return;
}

// Uses the address of a local as the mark of a routine's frame. While all routines of a round are
// parked their addresses must differ; across rounds the same addresses must come back.
TEST(EngineRoutineFrames, ThousandsOfRoutinesReuseTheFramesOfEndedOnes) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Host")->AddComponent<Host>();
    constexpr int kAtOnce = 1000, kRounds = 5;
    std::set<const void*> first, all;
    int ended = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::set<const void*> frames;
        for (int i = 0; i < kAtOnce; ++i) host->StartRoutine(Parks(frames, ended));
        ASSERT_EQ(e.RoutineCount(), static_cast<std::size_t>(kAtOnce));
        // Rounds 0, 2 and 4 let the routines finish, rounds 1 and 3 stop them while suspended, so
        // frames given back in either way have to be reused.
        if (round % 2 == 0)
            e.Step();  // they end
        else
            host->StopAllRoutines();  // they are dropped in their wait
        EXPECT_EQ(e.RoutineCount(), 0u);
        EXPECT_EQ(ended, (round + 1) * kAtOnce) << "every frame was destroyed";
        if (round == 0) first = frames;
        all.insert(frames.begin(), frames.end());
    }
    EXPECT_EQ(first.size(), static_cast<std::size_t>(kAtOnce));
    // 5000 starts over five rounds, yet just the 1000 addresses of round 0.
    EXPECT_EQ(all, first) << "later rounds live in the frames of the first";

    std::set<const void*> through;
    for (int i = 0; i < 5000; ++i) host->StartRoutine(RunsThrough(through, ended));
    // No frame is stepped in between: 5 * 1000 + 5000 = 10000 is reached by the starts alone.
    EXPECT_EQ(ended, kRounds * kAtOnce + 5000);
    EXPECT_LE(through.size(), 2u) << "one routine at a time needs one frame";
}

Routine Inner(std::vector<std::string>& log, Engine& e, int i) {
    log.push_back("inner " + std::to_string(i) + " begins");
    co_await NextFrame();
    log.push_back("inner " + std::to_string(i) + " in frame " + std::to_string(e.FrameCount()));
}

Routine Outer(Host* host, std::vector<std::string>& log, Engine& e, int n, bool& ownIdKept) {
    // Taken before any inner routine starts, to compare with the id seen after each nested start.
    RoutineId self = RunningRoutine();
    log.push_back("outer begins");
    for (int i = 0; i < n; ++i) {
        host->StartRoutine(Inner(log, e, i));
        // Once false it stays false, so a single wrong id among the 80 starts fails the test.
        ownIdKept = ownIdKept && RunningRoutine() == self;
        log.push_back("outer goes on");
    }
    co_await NextFrame();
    for (int i = n; i < 2 * n; ++i) {  // now from inside the frame's routine pass
        host->StartRoutine(Inner(log, e, i));
        ownIdKept = ownIdKept && RunningRoutine() == self;
        log.push_back("outer goes on");
    }
}

TEST(EngineRoutineFrames, ARoutineStartedInsideAnotherRunsToItsFirstWaitAtOnce) {
    Engine e{std::make_unique<FixedStepClock>(kFrame)};
    auto* host = e.CreateObject("Host")->AddComponent<Host>();
    std::vector<std::string> log;
    bool ownIdKept = true;
    constexpr int n = 40;  // enough for the routine list to grow while the outer one runs
    host->StartRoutine(Outer(host, log, e, n, ownIdKept));
    // Frame 1 resumes the outer routine and the first 40 inner ones; frame 2 resumes the 40 that
    // were started during frame 1.
    e.RunFrames(2);
    std::vector<std::string> want{"outer begins"};
    // In frame 1 the outer routine goes on first (it is first on the list), then the first inner ones.
    for (int i = 0; i < 2 * n; ++i)
        want.insert(want.end(), {"inner " + std::to_string(i) + " begins", "outer goes on"});
    for (int i = 0; i < n; ++i) want.push_back("inner " + std::to_string(i) + " in frame 1");
    // These joined the list while frame 1 was walking it and must not be resumed in that same
    // pass, or their lines would say frame 1.
    for (int i = n; i < 2 * n; ++i) want.push_back("inner " + std::to_string(i) + " in frame 2");
    EXPECT_EQ(log, want);
    EXPECT_TRUE(ownIdKept) << "the outer routine is the running one again after each start";
    EXPECT_EQ(e.RoutineCount(), 0u);
}

}  // namespace
