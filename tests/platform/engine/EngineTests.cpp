// The scene tree, components, screens, touch and the random source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/SingleInstance.h"

using namespace pelmora;

namespace {

// Where every Recorder writes. It is set for the length of an EventsFixture test and null
// otherwise, so a Recorder can also be used in plain tests, where it records nothing.
std::vector<std::string>* g_events = nullptr;

// Logs each lifecycle hook as "id:hook" into one shared list, which makes the order between
// several components visible as well as the order within one.
struct Recorder : Component {
    std::string id;
    explicit Recorder(std::string i, bool updates = false) : id(std::move(i)) {
        // Frame updates are something a component asks for. Without this call Update is not run,
        // though Start still is.
        if (updates) EnableUpdate();
    }
    void Note(const char* what) {
        if (g_events) g_events->push_back(id + ":" + what);
    }
    void Awake() override { Note("awake"); }
    void Start() override { Note("start"); }
    void Update() override { Note("update"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
};

// The engine is declared after the list and so destroyed before it. By then TearDown has set
// g_events to null, so hooks that run while the engine goes down write nothing.
struct EventsFixture : ::testing::Test {
    std::vector<std::string> events;
    Engine engine;
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
};

struct LogCapture {
    std::vector<std::string> lines;
    int id;
    // The listener holds this object's address, so a capture must stay where it was made, and the
    // destructor has to remove the listener before the address goes stale. The text arrives as a
    // view and is stored as a string of its own, since the view need not outlive the call.
    LogCapture() { id = Log::AddListener([this](Log::Level, std::string_view t) { lines.emplace_back(t); }); }
    ~LogCapture() { Log::RemoveListener(id); }
    // Compares whole lines, not parts of them.
    bool Has(const std::string& s) const {
        for (auto& l : lines)
            if (l == s) return true;
        return false;
    }
};

}  // namespace

TEST(SceneTree, ChildrenKeepArrivalOrderAndReparentingMovesThem) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    GameObject* c1 = e.CreateObject("c1", a);
    GameObject* c2 = e.CreateObject("c2", a);
    GameObject* c3 = e.CreateObject("c3", a);
    EXPECT_EQ(a->ChildCount(), 3);
    EXPECT_EQ(a->GetChild(0), c1);
    EXPECT_EQ(a->GetChild(2), c3);
    // One past the last child gives null rather than an error.
    EXPECT_EQ(a->GetChild(3), nullptr);
    EXPECT_EQ(c2->SiblingIndex(), 1);

    c1->SetParent(b);  // a holder keeps arrival order: the moved card becomes the last
    c1->SetParent(a);
    // The trip to b and back costs c1 its first place: a now holds c2, c3, c1.
    EXPECT_EQ(a->GetChild(2), c1);
    EXPECT_EQ(a->GetChild(0), c2);
    EXPECT_EQ(b->ChildCount(), 0);
}

TEST(SceneTree, WorldPositionFollowsParentPositionAndScale) {
    Engine e;
    GameObject* p = e.CreateObject("P");
    p->SetLocalPosition({2, 1, 0});
    p->SetLocalScale({2, 2, 1});
    GameObject* c = e.CreateObject("C", p);
    c->SetLocalPosition({1, 1, 0});
    // Parent position plus parent scale times local position: x is 2 + 2*1 = 4, y is 1 + 2*1 = 3.
    EXPECT_EQ(c->Position(), Vec3(4, 3, 0));
    EXPECT_EQ(c->WorldScale(), Vec3(2, 2, 1));
    c->SetPosition({0, 0, 0});
    // Setting a world position solves the same sum backwards: x is (0 - 2) / 2 = -1, y is (0 - 1)
    // / 2 = -0.5.
    EXPECT_EQ(c->LocalPosition(), Vec3(-1, -0.5f, 0));

    GameObject* other = e.CreateObject("O");
    other->SetLocalPosition({10, 10, 0});
    // With true the world position is kept and the local one is worked out anew, so the object
    // does not jump towards its new parent at (10, 10).
    c->SetParent(other, true);
    EXPECT_EQ(c->Position(), Vec3(0, 0, 0));
}

TEST(SceneTree, LookupByPathNameAndTagRespectsActiveFlags) {
    Engine e;
    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* dlg = e.CreateObject("DialogGo", canvas);
    e.CreateObject("OK", dlg);
    GameObject* plate = e.CreateObject("Plate");
    plate->SetTag("Player1");

    EXPECT_EQ(e.Find("Canvas/DialogGo"), dlg);
    // A bare name is found at any depth here, not just among the roots: DialogGo sits under
    // Canvas.
    EXPECT_EQ(e.Find("DialogGo"), dlg);
    EXPECT_EQ(canvas->Find("DialogGo/OK"), dlg->GetChild(0));
    EXPECT_EQ(e.FindWithTag("Player1"), plate);

    // Hiding the dialog leaves the child's own flag on; the child is inactive through its parent.
    // Showing the dialog again therefore needs no record of which children were visible.
    dlg->SetActive(false);
    EXPECT_FALSE(dlg->GetChild(0)->ActiveInHierarchy());
    EXPECT_TRUE(dlg->GetChild(0)->ActiveSelf());
    EXPECT_EQ(e.Find("Canvas/DialogGo"), nullptr);
    EXPECT_EQ(e.FindIncludingInactive("Canvas/DialogGo"), dlg);
    EXPECT_EQ(canvas->Find("DialogGo"), dlg);  // a child lookup sees hidden children
    EXPECT_EQ(e.Find("Nope"), nullptr);
}

TEST_F(EventsFixture, LifecycleHooksRunInOrder) {
    GameObject* o = engine.CreateObject("O");
    o->AddComponent<Recorder>("r", true);
    // Awake and enable run inside AddComponent. Start waits for the first Step, where it comes
    // just before the first update.
    EXPECT_EQ(events, (std::vector<std::string>{"r:awake", "r:enable"}));
    engine.Step();
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r:awake", "r:enable", "r:start", "r:update", "r:update"}));
    events.clear();
    o->SetActive(false);
    engine.Step();  // hidden: no update
    // Coming back gives enable and update but no second start: Start runs once in a component's
    // life, however often its object is hidden.
    o->SetActive(true);
    engine.Step();
    // Outside a frame the object is gone when Destroy returns. An active component gets its
    // disable first, then destroy.
    engine.Destroy(o);
    EXPECT_EQ(events, (std::vector<std::string>{"r:disable", "r:enable", "r:update", "r:disable", "r:destroy"}));
    EXPECT_EQ(engine.Find("O"), nullptr);
}

TEST_F(EventsFixture, ComponentsWithoutUpdateStayOffTheFrameList) {
    GameObject* o = engine.CreateObject("O");
    o->AddComponent<Recorder>("quiet");
    // Three frames give one start and no update, so leaving the frame list does not cost a
    // component its Start.
    engine.RunFrames(3);
    EXPECT_EQ(events, (std::vector<std::string>{"quiet:awake", "quiet:enable", "quiet:start"}));
}

TEST_F(EventsFixture, ScreenChangeDestroysAllButSurvivors) {
    engine.RegisterScreen("Login", [](Engine& e) {
        GameObject* cfg = e.CreateObject("ConfigData");
        cfg->AddComponent<Recorder>("cfg");
        // Marks the object as a survivor of later screen changes. Title is built beside it without
        // the mark and serves as the contrast.
        e.KeepAcrossScreens(cfg);
        e.CreateObject("Title")->AddComponent<Recorder>("title");
    });
    engine.RegisterScreen("Pelmora", [](Engine& e) { e.CreateObject("Table")->AddComponent<Recorder>("table"); });
    engine.LoadScreen("Login");
    // A whole screen wakes before anything is enabled.
    EXPECT_EQ(events, (std::vector<std::string>{"cfg:awake", "title:awake", "cfg:enable", "title:enable"}));
    // Lets the pending starts run before the list is cleared, so that what follows holds the
    // events of the screen change alone.
    engine.Step();
    events.clear();

    engine.LoadScreen("Pelmora");
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
    EXPECT_NE(engine.Find("ConfigData"), nullptr);
    EXPECT_EQ(engine.Find("Title"), nullptr);
    EXPECT_NE(engine.Find("Table"), nullptr);
    // The old screen is torn down fully before the new one wakes. No cfg event appears: the
    // survivor is neither disabled nor woken again.
    EXPECT_EQ(events, (std::vector<std::string>{"title:disable", "title:destroy", "table:awake", "table:enable"}));
}

TEST(Screens, LoadRequestedDuringAFrameHappensAtItsEnd) {
    Engine e;
    int built = 0;
    e.RegisterScreen("S", [&](Engine& en) {
        ++built;
        en.CreateObject("X");
    });
    struct Loader : Component {
        Loader() { EnableUpdate(); }
        void Update() override {
            // Asking for a screen from inside Update must not destroy this component on the spot,
            // since the next statement still uses it and writes to its member.
            GetEngine().LoadScreen("S");
            stillHere = gameObject()->GetEngine().Find("L") != nullptr;
        }
        bool stillHere = false;
    };
    Loader* l = e.CreateObject("L")->AddComponent<Loader>();
    // Update asks for the change and the change is made before Step returns: S is built once, L is
    // gone and X is there.
    e.Step();
    EXPECT_TRUE(l != nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(e.Find("L"), nullptr);
    EXPECT_NE(e.Find("X"), nullptr);
}

// A component reached through a static pointer. GetI hands that pointer to LookUpInstance, which
// returns the live instance or logs a line and gives null.
struct Controller : Component {
    static Controller* m_Instance;
    static Controller* GetI() { return LookUpInstance(m_Instance, "Controller"); }
    ~Controller() override {
        // Without this the static would still point at a destroyed component. The comparison keeps
        // one instance's end from wiping out a pointer to another.
        if (m_Instance == this) m_Instance = nullptr;
    }
};
Controller* Controller::m_Instance = nullptr;

TEST(SingleInstance, FindsCachesAndLogsWhenMissing) {
    LogCapture log;
    {
        // The inner block ends the engine's life before the last check, which shows that tearing
        // down the engine also clears the static pointer.
        Engine e;
        EXPECT_EQ(Controller::GetI(), nullptr);
        EXPECT_TRUE(log.Has("Controller Null Val : "));
        GameObject* o = e.CreateObject("C");
        Controller* c = o->AddComponent<Controller>();
        // The miss just before must not stick: once a Controller exists, the next call finds it.
        EXPECT_EQ(Controller::GetI(), c);
        e.DestroyImmediate(o);
        // The first miss logged the same text, so the lines are cleared to show that the second
        // miss logs too.
        log.lines.clear();
        EXPECT_EQ(Controller::GetI(), nullptr);
        EXPECT_TRUE(log.Has("Controller Null Val : "));
        Controller* again = e.CreateObject("C2")->AddComponent<Controller>();
        EXPECT_EQ(Controller::GetI(), again);
    }
    EXPECT_EQ(Controller::m_Instance, nullptr);
}

namespace {
// Base is never added as itself in these tests. It is there to be asked for while a Derived is
// present.
struct Base : Component {};
struct Derived final : Base {};
struct Sealed final : Component {};
}  // namespace

// Lookups by type, asked again and again and in turns (the object remembers its last find).
TEST(SceneTree, ComponentLookupFindsTheFirstOfItsTypeAndBaseTypesByCast) {
    Engine e;
    GameObject* o = e.CreateObject("Card");
    auto* first = o->AddComponent<Recorder>("first");
    auto* derived = o->AddComponent<Derived>();
    auto* second = o->AddComponent<Recorder>("second");
    // The second round repeats the questions after the others have been answered in between, so a
    // remembered find for one type must not be given out for another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(o->GetComponent<Recorder>(), first);
        EXPECT_EQ(o->GetComponent<Derived>(), derived);
        EXPECT_EQ(o->GetComponent<Base>(), derived);  // added as Derived: found by cast
        EXPECT_EQ(o->GetComponent<Sealed>(), nullptr);
    }
    // Sealed was asked for and not found twice above. Adding one now must override any remembered
    // miss.
    auto* sealed = o->AddComponent<Sealed>();
    EXPECT_EQ(o->GetComponent<Sealed>(), sealed);
    EXPECT_EQ(o->GetComponent<Recorder>(), first);
    EXPECT_NE(second, first);
    GameObject* other = e.CreateObject("Other");
    EXPECT_EQ(other->GetComponent<Recorder>(), nullptr);
    // Both Recorders on one object are listed, in the order they were added, whereas GetComponent
    // gives just the first.
    EXPECT_EQ(e.FindComponentsOfExactType<Recorder>(), (std::vector<Recorder*>{first, second}));
    // The live count by exact type follows objects as they come and go, children included.
    GameObject* child = e.CreateObject("Child", other);
    child->AddComponent<Recorder>("child");
    // Two on Card and one on the child of Other make 3.
    EXPECT_EQ(e.CountOfExactType<Recorder>(), 3u);
    EXPECT_EQ(e.CountOfExactType<Derived>(), 1u);
    EXPECT_EQ(e.CountOfExactType<Base>(), 0u);  // nothing was added as Base itself
    // Destroying Other takes its child along, so the count falls from 3 to 2 although Other has no
    // Recorder itself.
    e.Destroy(other);
    EXPECT_EQ(e.CountOfExactType<Recorder>(), 2u);
    e.DestroyImmediate(o);
    EXPECT_EQ(e.CountOfExactType<Recorder>(), 0u);
    EXPECT_EQ(e.CountOfExactType<Sealed>(), 0u);
}

TEST(Messages, SendMessageCallsRegisteredMethodsAndReportsMissingOnes) {
    LogCapture log;
    Engine e;
    GameObject* o = e.CreateObject("Card");
    int played = 0;
    auto* a = o->AddComponent<Component>();
    // Methods are called by name through this registration, so a plain Component can serve as the
    // receiver without a class of its own.
    a->RegisterMethod("PutPlayerCard", [&] { ++played; });
    EXPECT_TRUE(o->SendMessage("PutPlayerCard"));
    EXPECT_EQ(played, 1);
    // No component has this name registered: the call returns false, leaves the counter alone and
    // writes to the log.
    EXPECT_FALSE(o->SendMessage("PutEnemyCard"));
    EXPECT_EQ(played, 1);
    EXPECT_FALSE(log.lines.empty());
}

TEST(Touch, RaycastHitsTheTopmostEnabledAreaUnderThePoint) {
    Engine e;
    e.Screen().width = 1920;
    e.Screen().height = 1080;
    // Builds an object with a sprite and a touch area. The sprite's order decides which of several
    // areas under one point is on top.
    auto make = [&](const char* name, Vec3 pos, int order) {
        GameObject* o = e.CreateObject(name);
        o->SetPosition(pos);
        o->AddComponent<SpriteRenderer>()->order = order;
        auto* box = o->AddComponent<BoxCollider>();
        box->enabled = true;
        return box;
    };
    // The offsets of up to 0.3 are small enough that the screen's centre lies inside all four
    // boxes, so order and enabled state alone decide the hit.
    BoxCollider* low = make("low", {0, 0, 0}, 1);
    BoxCollider* high = make("high", {0.3f, 0, 0}, 5);
    // Above both, each switched off another way: the component off, the object destroyed.
    BoxCollider* off = make("off", {0.1f, 0, 0}, 9);
    off->SetEnabled(false);
    BoxCollider* gone = make("gone", {0.2f, 0, 0}, 8);
    e.Destroy(gone->gameObject());
    // Half of 1920 by 1080, the screen point over the table's origin.
    Vec2 centre{960, 540};
    EXPECT_EQ(e.Raycast(centre), high);
    // Writing the field directly has to work as well as SetEnabled does: the ray falls through to
    // the next area below.
    high->enabled = false;
    EXPECT_EQ(e.Raycast(centre), low);
    off->SetEnabled(true);
    EXPECT_EQ(e.Raycast(centre), off);
    off->enabled = false;
    // The third way to switch an area off: its component stays enabled but its object is inactive.
    // With high and off disabled too, nothing is left to hit.
    low->gameObject()->SetActive(false);
    EXPECT_EQ(e.Raycast(centre), nullptr);
    // The screen and table mappings are inverse.
    Vec3 w = e.ScreenToWorld({100, 200});
    Vec2 s = e.WorldToScreen(w);
    EXPECT_NEAR(s.x, 100, 1e-3);
    EXPECT_NEAR(s.y, 200, 1e-3);
    EXPECT_EQ(e.Raycast(e.WorldToScreen({5, 5, 0})), nullptr);
}

TEST(Widgets, PressAndChangeNotifyOnlyWhenTheyShould) {
    Engine e;
    GameObject* o = e.CreateObject("B");
    auto* b = o->AddComponent<Button>();
    int clicks = 0;
    b->onClick = [&] { ++clicks; };
    EXPECT_TRUE(b->Press());
    // Press reports whether the click went through. Both a button that is not interactable and one
    // on a hidden object refuse it, so of three presses one is counted.
    b->interactable = false;
    EXPECT_FALSE(b->Press());
    b->interactable = true;
    o->SetActive(false);
    EXPECT_FALSE(b->Press());
    EXPECT_EQ(clicks, 1);

    auto* d = e.CreateObject("D")->AddComponent<Dropdown>();
    d->options = {"a", "b", "c", "d"};
    std::vector<int> picked;
    d->onValueChanged = [&](int v) { picked.push_back(v); };
    // With four options, 3 is the last valid index. Choosing it again changes nothing and 7 is out
    // of range, so neither notifies; SetWithoutNotify moves the value to 1 silently. One
    // notification remains.
    d->Select(3);
    d->Select(3);
    d->Select(7);
    d->SetWithoutNotify(1);
    EXPECT_EQ(picked, std::vector<int>{3});
    EXPECT_EQ(d->value, 1);

    auto* t = e.CreateObject("T")->AddComponent<Toggle>();
    int changes = 0;
    t->onValueChanged = [&](bool) { ++changes; };
    // Off to on notifies, on to on does not, on to off does: 2 changes from three calls.
    t->Set(true);
    t->Set(true);
    t->Set(false);
    EXPECT_EQ(changes, 2);
}

TEST(RandomSource, SameSeedSameSequenceAndRangesStayInBounds) {
    // Two sources with the same seed must agree draw by draw, which also means that they share no
    // state. The third has another seed and must differ somewhere in 100 draws.
    Random a(42), b(42), c(43);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 100; ++i) {
        sa.push_back(a.Range(0, 50));
        sb.push_back(b.Range(0, 50));
        sc.push_back(c.Range(0, 50));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    int hist[5] = {};
    for (int i = 0; i < 50000; ++i) {
        // The upper bound is exclusive: 0 to 4 can come out, which is also what keeps the index
        // within hist.
        int v = a.Range(0, 5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        ++hist[v];
    }
    // 50000 draws over 5 values give 10000 each on average. The spread of such a count is about
    // 90, so 600 leaves wide room for chance but catches a clear bias.
    for (int h : hist) EXPECT_NEAR(h, 10000, 600);
    // An empty range returns its lower bound.
    EXPECT_EQ(a.Range(3, 3), 3);
}

TEST(Screens, UnloadingAScreenWithManyComponentsIsSafe) {
    Engine e;
    e.RegisterScreen("A", [](Engine& en) {
        GameObject* root = en.CreateObject("Root");
        // Three labels sit under one root and a fourth on a root of its own, so unloading has to
        // remove several components of one type through both children and roots.
        for (int i = 0; i < 3; ++i) en.CreateObject("L" + std::to_string(i), root)->AddComponent<TextLabel>();
        en.CreateObject("Other")->AddComponent<TextLabel>();
    });
    e.RegisterScreen("B", [](Engine& en) { en.CreateObject("B"); });
    e.LoadScreen("A");
    e.LoadScreen("B");  // outside a frame
    // Just B's object is left: both roots of A are gone, and the children with them.
    EXPECT_EQ(e.Roots().size(), 1u);
    e.LoadScreen("A");
    struct Loader : Component {
        Loader() { EnableUpdate(); }
        void Update() override { GetEngine().LoadScreen("B"); }
    };
    // The component that asks for the change sits on an object that the change destroys, so the
    // old screen must not be torn down while its Update is running.
    e.Find("Root")->AddComponent<Loader>();
    e.Step();  // at the end of a frame
    EXPECT_NE(e.Find("B"), nullptr);
    EXPECT_EQ(e.Find("Root"), nullptr);
}

TEST(Lifecycle, ComponentThatDestroysItsObjectInAwakeNeverStarts) {
    // Static because a class defined inside a function cannot use that function's ordinary local
    // variables.
    static int starts = 0;
    struct SelfRemoving : Component {
        void Awake() override { GetEngine().Destroy(gameObject()); }
        void Start() override { ++starts; }
    };
    Engine e;
    // During a screen build Awake is held back until the whole screen is built, so this object is
    // destroyed at another moment than the direct one below, whose Awake runs within AddComponent.
    e.RegisterScreen("S", [](Engine& en) { en.CreateObject("Copy")->AddComponent<SelfRemoving>(); });
    e.CreateObject("Direct")->AddComponent<SelfRemoving>();  // outside a screen build
    e.LoadScreen("S");
    // Start would come with the first frame, so the frames have to run before a count of 0 means
    // anything.
    e.RunFrames(2);
    EXPECT_EQ(starts, 0);
    // The lookup that also sees inactive objects is used because a hidden object would pass the
    // ordinary one.
    EXPECT_EQ(e.FindIncludingInactive("Copy"), nullptr);
    EXPECT_EQ(e.FindIncludingInactive("Direct"), nullptr);
}
