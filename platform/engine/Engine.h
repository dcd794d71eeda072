#pragma once
// Our engine: owns the scene objects, the screens, the frame loop and everything it steps
// (routines, delayed calls, tweens), input, the screen, the camera and the random source.
// One engine is current at a time; the game's single-instance lookups go through it.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Seconds.h"
#include "platform/engine/Signal.h"
#include "platform/engine/Tween.h"

namespace pelmora {

class BoxCollider;

struct ScreenInfo {
    int width = 1920;        // current window / screen size in pixels
    int height = 1080;
    bool fullScreen = false;
    float dpi = 160;
    // The last resolution request of the game (the desktop window honours it).
    int requestedWidth = 0, requestedHeight = 0;
    bool requestedFullScreen = false;
};

// Orthographic camera looking along +z at the table: the screen's height shows 2 * halfHeight units.
struct CameraInfo {
    Vec3 position{0, 0, -10};
    float halfHeight = 5.4f;
};

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<FixedStepClock>(), std::uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    // ---- objects
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    void Destroy(GameObject* object);  // at the end of the frame; it stops taking part at once
    void DestroyImmediate(GameObject* object);
    void KeepAcrossScreens(GameObject* object);  // a root object that survives a change of screen
    // Active object by name or "root/child" path (like the scene lookup of a phone engine).
    GameObject* Find(std::string_view path) const;
    GameObject* FindIncludingInactive(std::string_view path) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> Roots() const;
    template <class T>
    T* FindObjectOfType() const {
        for (auto& o : objects_)
            if (!o->IsDestroyed())
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    // How many live components were added as exactly T (kept as they come and go).
    template <class T>
    std::size_t CountOfExactType() const {
        auto it = liveOfType_.find(ComponentTypeKey<T>());
        return it == liveOfType_.end() ? 0 : it->second;
    }
    // Components added as exactly T (no cast: quick enough to run after every game).
    template <class T>
    std::vector<T*> FindComponentsOfExactType() const {
        std::vector<T*> out;
        const void* key = ComponentTypeKey<T>();
        for (auto& o : objects_)
            if (!o->IsDestroyed())
                for (std::size_t i = 0; i < o->componentTypes_.size(); ++i)
                    if (o->componentTypes_[i] == key && !o->components_[i]->IsDestroyed())
                        out.push_back(static_cast<T*>(o->components_[i].get()));
        return out;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (!o->IsDestroyed())
                for (auto& c : o->Components())
                    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }

    // ---- screens
    using ScreenBuilder = std::function<void(Engine&)>;
    void RegisterScreen(std::string name, ScreenBuilder builder);
    // Loads at the end of the current frame (at once when called outside a frame): destroys every
    // object but the survivors, then builds the named screen.
    void LoadScreen(std::string_view name);
    const std::string& ActiveScreen() const { return activeScreen_; }
    bool HasScreen(std::string_view name) const;

    // ---- frame loop
    void Step();  // one frame
    void RunFrames(int frames);
    // Steps until the condition holds or `limit` of frame time has passed; true when it held.
    bool RunUntil(const std::function<bool()>& condition, Seconds limit);
    void RunFor(Seconds span);
    double Time() const { return time_; }
    double DeltaTime() const { return delta_; }
    std::uint64_t FrameCount() const { return frames_; }
    // Frames actually stepped (a skipped frame is counted by FrameCount only): nothing in the
    // scene changes while this stays the same.
    std::uint64_t StepCount() const { return steps_; }
    Clock& GetClock() { return *clock_; }
    bool InFrame() const { return inFrame_; }
    // Extra work once per frame (service callbacks, the network); removed by id. `pending` tells
    // whether the hook has work now; a hook without it is taken to have work in every frame.
    int AddFrameHook(std::function<void()> hook, std::function<bool()> pending = {});
    // A hook that can sleep: `pending` answers HookWork::Sleep when it has no work and nothing can
    // bring it any without its owner knowing. A sleeping hook is neither asked nor run until its
    // owner wakes it (WakeFrameHook, on the frame loop's thread), which it does whenever it hands
    // the hook's sources new work; woken, it is asked again in the next frame.
    enum class HookWork { Now, None, Sleep };
    int AddSleepingFrameHook(std::function<void()> hook, std::function<HookWork()> pending);
    void WakeFrameHook(int id);
    void RemoveFrameHook(int id);

    // ---- what is due
    // The engine time by which the next frame with work must come: a frame at or after it has
    // something to do (a delayed call, a wait's end, a tween's start or end, a woken component,
    // input, a hook with work, a component that animates). Time() or earlier: the very next frame.
    // kNever: nothing at all is due, so nothing will ever happen without outside input.
    static constexpr double kNever = 1e300;
    double NextDueTime() const;
    // With a fixed-step clock: moves the clock on over the frames in which nothing is due, in
    // whole frames, so that the next Step() is the first frame with work (at most `maxFrames`
    // frames are skipped). Those frames would have changed nothing but where tweens have got to,
    // which is worked out from the time, and which tweens have started: a tween whose start runs
    // no callback and tells only a listener whose start can wait (TweenListener::StartCanWait) is
    // no work of its own, and is started here, once the clock has passed its frame, as those
    // frames would have started it. Returns the frames skipped (0 with a clock that is not
    // fixed-step, or when the next frame has work).
    std::uint64_t SkipIdleFrames(std::uint64_t maxFrames);
    // Raised in every frame in which a tween has ended (pieces that wait for things to come to
    // rest listen to it), and when input arrives.
    const Signal& TweensEnded() const { return tweensEnded_; }
    const Signal& InputArrived() const { return inputArrived_; }

    // ---- input: the front end (or a test) injects, the game reads during the frame
    void InjectPointerRelease(Vec2 screenPoint);
    void SetBackKeyHeld(bool held);
    bool BackKeyHeld() const { return backKey_; }
    bool PointerReleasedThisFrame() const { return releasedThisFrame_; }
    Vec2 PointerPosition() const { return pointer_; }

    // ---- screen, camera, touch
    ScreenInfo& Screen() { return screen_; }
    const ScreenInfo& Screen() const { return screen_; }
    void SetResolution(int width, int height, bool fullScreen);
    CameraInfo& Camera() { return camera_; }
    Vec3 ScreenToWorld(Vec2 screenPoint) const;
    Vec2 WorldToScreen(Vec3 world) const;
    // The touch area hit by a ray from the screen point along the camera's forward axis: the one
    // drawn on top (highest draw order of its picture, then nearest) among enabled, active areas.
    BoxCollider* Raycast(Vec2 screenPoint) const;

    Random& Rng() { return rng_; }

    // ---- quitting
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // ---- used by components and tweens
    RoutineId StartRoutine(Component* owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutinesOf(const Component* owner);
    RoutineId RunningRoutine() const { return running_; }
    void WakeRoutine(RoutineId id);
    void Raise(const Signal* signal);
    void Listen(Component* c, const Signal* signal);
    void ForgetSignal(const Signal* signal);
    void UpdaterWoken(Component* c);
    void UpdaterWakesAt(Component* c) { UpdaterWoken(c); }
    void ScheduleInvoke(Component* owner, std::size_t method, Seconds delay);  // the owner's method place
    void CancelInvokes(const Component* owner, std::string_view method);  // empty: all of the owner
    bool IsInvoking(const Component* owner, std::string_view method) const;
    void AddTween(TweenSpec&& setup);
    // Every tween made from now on takes this share of its time and delay (0.5: the player's fast
    // animations); 1 by default.
    void SetTweenTimeScale(double scale) { tweenTimeScale_ = scale > 0 ? scale : 1.0; }
    double TweenTimeScale() const { return tweenTimeScale_; }
    bool IsTweening(const GameObject* object) const { return object && object->TweenCount() > 0; }
    void RegisterUpdater(Component* c);
    void ComponentAttached(Component* c);
    void ObjectActiveChanged(GameObject* object, bool nowActive);
    void StartsMayRun() { startsDirty_ = true; }  // a component that has not started is shown
    std::size_t RoutineCount() const;
    std::size_t TweenCount() const { return liveTweens_; }

private:
    struct RoutineSlot {
        RoutineId id;
        Component* owner;
        Routine::Handle handle;
        bool stopped = false;
        bool running = false;
    };
    struct InvokeSlot {
        Component* owner;
        std::size_t method;  // its place among the owner's methods
        double due;
        std::uint64_t seq;
        bool cancelled = false;
    };
    struct TweenSlot {
        TweenSpec setup;
        double origin = 0;   // the time from which its delay and its run are counted
        double startAt = 0;  // while waiting: the frame time at which its delay has passed
        bool started = false;
        bool reversed = false;
        bool finished = false;
        bool quietStart = false;  // its start runs no callback and tells only a quiet listener
        unsigned channels = 0;  // 1 the position, 2 the scale: what it drives (or will)
        double endsAt = 0;      // once started: when it is done
        Vec3 from, fromScale;
    };
    TweenSlot* NewTween();
    void SweepTweens();

    double FrameTime(std::uint64_t frame) const;  // fixed-step clock: the time of that frame
    std::uint64_t FirstFrameAtOrAfter(double due) const;
    // The clock's even step (0 for a clock that is not even); a fixed-step clock is asked directly.
    double ClockStep() const { return fixedClock_ ? fixedClock_->Step() : clock_->FixedStep(); }
    double TurnAround(const TweenSlot& t) const;
    bool RoutineDue(const RoutineSlot& r, bool atFrameEnd) const;
    void PassOverIdleFrame();
    bool WorkNow() const;
    double NextTimedDue() const;
    double NextTimedDueButStarts() const;
    bool UpdaterDue(const Component* c) const;
    void RunUpdate(Component* c);
    void ResumeRoutines();
    void RunInvokes();
    void StepTweens();
    void FinishTween(TweenSlot& t, bool runCallback);
    void LoseChannel(TweenSlot& t, unsigned channel);
    void StartTween(TweenSlot& t);
    double EndOf(const TweenSlot& t) const;
    bool StartCanWait(const TweenSlot& t) const;
    double DueAfterQuietStarts(double otherDue) const;
    void StartQuietTweensUpTo(std::uint64_t firstSkipped, std::uint64_t lastSkipped);
    double EarliestStart() const;
    bool AdvanceTween(TweenSlot& t);
    void RunStarts();
    void RunUpdates();
    void CollectGarbage();
    void DoLoadScreen(const std::string& name);
    void DestroyNow(GameObject* object);
    void MarkDestroyed(GameObject* object);
    void FlushAwake();
    bool Resume(RoutineSlot& slot);
    void LeaveWait(RoutineSlot& r);
    void NoteWait(const RoutineSlot& r);

    std::unique_ptr<Clock> clock_;
    FixedStepClock* fixedClock_ = nullptr;  // the clock, when it is a fixed-step one
    Random rng_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::map<std::string, ScreenBuilder, std::less<>> screens_;
    std::string activeScreen_;
    std::string pendingScreen_;
    bool building_ = false;
    std::vector<Component*> pendingAwake_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> startsNow_;  // the pass of RunStarts under way
    std::vector<Component*> updaters_;
    std::vector<Component*> woken_;       // updaters woken or timed since the last update pass
    std::vector<BoxCollider*> colliders_;  // every touch area, for the ray cast
    mutable std::vector<BoxCollider*> rayScratch_;  // the ray cast's switched-on areas
    std::unordered_map<const void*, std::size_t> liveOfType_;  // live components by exact type
    std::vector<RoutineSlot> routines_;
    std::vector<InvokeSlot> invokes_;
    // Tweens live in a pool (their places are reused, never moved); the lists point into it.
    std::deque<TweenSlot> tweenPool_;
    std::vector<TweenSlot*> freeTweens_;
    std::vector<TweenSlot*> tweens_;   // started, in the order they started
    std::vector<TweenSlot*> waiting_;  // still in their delay, in the order they were made
    std::vector<std::pair<std::uint64_t, std::size_t>> lateStarts_;  // (frame, place in waiting_)
    std::size_t liveTweens_ = 0;
    bool tweensDropped_ = false;  // tweens of destroyed objects lie finished in the lists
    bool routinesStopped_ = false, invokesDone_ = false;  // slots to drop at the next collection
    double nextTweenStart_ = 1e300;   // no waiting tween starts before this time
    bool steppingTweens_ = false;
    struct Hook {
        int id;
        std::function<void()> run;
        std::function<HookWork()> work;  // empty: work in every frame
        mutable bool asleep = false;
    };
    bool HookHasWork(const Hook& h) const;
    std::vector<Hook> hooks_;
    mutable int awakeHooks_ = 0;  // hooks that are not asleep (the frame asks only those)
    std::vector<std::pair<const Signal*, Component*>> listeners_;
    Signal tweensEnded_, inputArrived_;
    bool tweenEndedThisFrame_ = false;
    double nextTweenEnd_ = 1e300;     // no running tween ends (or turns back) before this time
    bool updatersWoken_ = false;      // some component has been woken since the last update pass
    double nextWakeAt_ = 1e300;       // no component asked to be woken before this time
    int continuousUpdaters_ = 0;
    std::size_t nextUpdateRank_ = 0;
    bool lookAgain_ = false;          // something changed that the next frame must look at
    RoutineId running_ = 0;
    bool routinesLook_ = false;       // some routine waits for the next frame, polls, or has been woken
    double nextRoutineDue_ = 1e300;   // no routine's wait for seconds ends before this time
    // Fixed-step clock: time = origin + (frame - originFrame) * step, so that skipped frames and
    // stepped ones give the same times.
    double step_ = 0, perStep_ = 0, originTime_ = 0;
    std::uint64_t originFrame_ = 0;
    double prevTime_ = 0;
    RoutineId nextRoutine_ = 1;
    // Not beside frames_: counted up together, the two would be read as one wide load just after
    // a jumping clock has written frames_ alone, and that load waits for the write to land.
    std::uint64_t steps_ = 0;
    std::uint64_t invokeSeq_ = 0;
    int nextHook_ = 1;
    bool garbage_ = false;
    bool objectsDead_ = false;
    double nextInvokeDue_ = 1e300;  // no delayed call is due before this time
    int marking_ = 0;
    bool startsDirty_ = false;
    double time_ = 0;
    double tweenTimeScale_ = 1.0;
    double delta_ = 0;
    std::uint64_t frames_ = 0;
    bool inFrame_ = false;
    bool backKey_ = false;
    bool releasedThisFrame_ = false;
    bool releaseQueued_ = false;
    Vec2 pointer_, queuedPointer_;
    ScreenInfo screen_;
    CameraInfo camera_;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

}  // namespace pelmora
