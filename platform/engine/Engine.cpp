#include "platform/engine/Engine.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <exception>

#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"

namespace pelmora {
namespace {
Engine* g_current = nullptr;
// Times are sums of float frame steps; a due time that differs from now only by rounding is due.
constexpr double kTimeEpsilon = 1e-7;
// A tween drives at most two channels (the position and the scale): counted without a library call.
int ChannelCount(unsigned channels) { return static_cast<int>((channels & 1u) + ((channels >> 1) & 1u)); }
// Drops the end of a list of pointers (resize would be a call that can also grow it).
template <class T>
void ShortenTo(std::vector<T*>& list, std::size_t n) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
}
}  // namespace

double RoutineNow() { return g_current ? g_current->Time() : 0.0; }
RoutineId RunningRoutine() { return g_current ? g_current->RunningRoutine() : 0; }
void WakeRoutine(RoutineId id) {
    if (g_current) g_current->WakeRoutine(id);
}

Signal::~Signal() {
    if (g_current) g_current->ForgetSignal(this);
}

void Signal::Raise() const {
    if (g_current) g_current->Raise(this);
}

namespace {
// Free routine frames by size class (64-byte steps), per thread.
constexpr std::size_t kFrameStep = 64, kFrameClasses = 32;
struct FreeFrame {
    FreeFrame* next;
};
struct FreeFrames {
    FreeFrame* heads[kFrameClasses] = {};
    ~FreeFrames() {
        for (FreeFrame*& head : heads)
            while (head) {
                FreeFrame* next = head->next;
                ::operator delete(head);
                head = next;
            }
    }
};
thread_local FreeFrames g_frames;
std::size_t FrameClass(std::size_t size) { return (size + kFrameStep - 1) / kFrameStep; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    std::size_t k = FrameClass(size);
    if (k < kFrameClasses && g_frames.heads[k]) {
        FreeFrame* f = g_frames.heads[k];
        g_frames.heads[k] = f->next;
        return f;
    }
    return ::operator new(k < kFrameClasses ? k * kFrameStep : size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    std::size_t k = FrameClass(size);
    if (k >= kFrameClasses) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = g_frames.heads[k];
    g_frames.heads[k] = f;
}

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Error("Routine failed");
    }
}

Engine::Engine(std::unique_ptr<Clock> clock, std::uint64_t seed) : clock_(std::move(clock)), rng_(seed) {
    fixedClock_ = dynamic_cast<FixedStepClock*>(clock_.get());
    previous_ = g_current;
    g_current = this;
}

Engine::~Engine() {
    for (auto& r : routines_)
        if (r.handle) {
            LeaveWait(r);
            r.handle.destroy();
        }
    routines_.clear();
    tweens_.clear();
    waiting_.clear();
    tweenPool_.clear();
    invokes_.clear();
    // Components see OnDestroy while the tree is still whole.
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (!c->destroyed_) {
                c->destroyed_ = true;
                c->OnDestroy();
            }
    objects_.clear();
    if (g_current == this) g_current = previous_;
}

Engine* Engine::Current() { return g_current; }

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject* o = objects_.back().get();
    if (parent) o->SetParent(parent);
    return o;
}

void Engine::MarkDestroyed(GameObject* object) {
    if (object->destroyed_) return;
    // Nothing is freed while objects are being marked: callers walk the object list. The same
    // counter holds collection off while a routine or an Awake runs.
    ++marking_;
    bool wasActive = object->ActiveInHierarchy();
    for (GameObject* child : object->children_) MarkDestroyed(child);
    for (auto& c : object->components_) {
        if (c->destroyed_) continue;
        if (wasActive && c->awoken_ && c->enabled_) c->OnDisable();
        c->destroyed_ = true;
        if (c->exactType_) --liveOfType_[c->exactType_];
        c->OnDestroy();
        StopRoutinesOf(c.get());
        CancelInvokes(c.get(), {});
    }
    object->destroyed_ = true;
    objectsDead_ = true;
    if (object->tweenCount_ > 0)
        for (auto* list : {&tweens_, &waiting_})
            for (TweenSlot* t : *list)
                if (t->setup.target == object && !t->finished) {
                    t->finished = true;
                    tweensDropped_ = true;
                    int n = ChannelCount(t->channels);
                    object->tweenCount_ -= n;
                    liveTweens_ -= static_cast<std::size_t>(n);
                }
    object->runningTween_[0] = object->runningTween_[1] = nullptr;
    object->quietWaiting_ = 0;
    garbage_ = true;
    --marking_;
}

void Engine::Destroy(GameObject* object) {
    if (!object) return;
    MarkDestroyed(object);
    if (object->parent_) {
        object->parent_->RemoveChild(object);
        object->parent_ = nullptr;
    }
    if (!inFrame_) CollectGarbage();
}

void Engine::DestroyImmediate(GameObject* object) {
    if (!object) return;
    Destroy(object);
    CollectGarbage();
}

void Engine::CollectGarbage() {
    if (!garbage_ || marking_ > 0) return;
    garbage_ = false;
    // Routines and tweens of destroyed objects were stopped; drop their slots first.
    if (routinesStopped_) {
        routinesStopped_ = false;
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [this](RoutineSlot& r) {
                                           if (r.stopped && !r.running) {
                                               if (r.handle) {
                                                   LeaveWait(r);
                                                   r.handle.destroy();
                                               }
                                               return true;
                                           }
                                           return false;
                                       }),
                        routines_.end());
    }
    // Not while the tween step walks its lists (DestroyImmediate from a tween's callback): they
    // are half closed up then, and the step gives finished places back itself.
    if (tweensDropped_ && !steppingTweens_) SweepTweens();
    if (invokesDone_) {
        invokesDone_ = false;
        invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeSlot& s) { return s.cancelled; }),
                       invokes_.end());
    }
    // Most frames only finish tweens and delayed calls; the object lists change only on a destroy.
    if (!objectsDead_) return;
    objectsDead_ = false;
    auto dead = [](Component* c) { return c->destroyed_; };
    for (Component* c : updaters_)
        if (c->destroyed_ && c->continuous_) --continuousUpdaters_;
    updaters_.erase(std::remove_if(updaters_.begin(), updaters_.end(), dead), updaters_.end());
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](auto& l) {
                                        if (!l.second->destroyed_) return false;
                                        --l.first->listeners_;
                                        return true;
                                    }),
                     listeners_.end());
    woken_.erase(std::remove_if(woken_.begin(), woken_.end(), dead), woken_.end());
    colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(), dead), colliders_.end());
    pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), dead), pendingStart_.end());
    pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(), dead), pendingAwake_.end());
    // Children of a destroyed parent are destroyed too, so no live object points at a dead one.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; }),
                   objects_.end());
}

void Engine::KeepAcrossScreens(GameObject* object) {
    if (!object) return;
    if (object->parent_) object->SetParent(nullptr, true);
    object->survives_ = true;
}

static GameObject* FindPath(const std::vector<std::unique_ptr<GameObject>>& objects, std::string_view path,
                            bool activeOnly) {
    auto slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    for (auto& o : objects) {
        if (o->IsDestroyed() || o->Parent()) continue;
        if (o->Name() != root) continue;
        GameObject* hit = slash == std::string_view::npos ? o.get() : o->Find(path.substr(slash + 1));
        if (hit && (!activeOnly || hit->ActiveInHierarchy())) return hit;
    }
    if (slash != std::string_view::npos) return nullptr;
    // A bare name matches an object anywhere in the tree.
    for (auto& o : objects)
        if (!o->IsDestroyed() && o->Name() == path && (!activeOnly || o->ActiveInHierarchy())) return o.get();
    return nullptr;
}

GameObject* Engine::Find(std::string_view path) const { return FindPath(objects_, path, true); }
GameObject* Engine::FindIncludingInactive(std::string_view path) const { return FindPath(objects_, path, false); }

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->IsDestroyed() && o->CompareTag(tag) && o->ActiveInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::Roots() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->IsDestroyed() && !o->Parent()) out.push_back(o.get());
    return out;
}

void Engine::ComponentAttached(Component* c) {
    if (c->exactType_) ++liveOfType_[c->exactType_];
    if (c->updating_) RegisterUpdater(c);
    if (auto* box = dynamic_cast<BoxCollider*>(c)) colliders_.push_back(box);
    if (building_) {
        pendingAwake_.push_back(c);
        return;
    }
    // A component may destroy its own object in Awake; it is freed only after this call.
    ++marking_;
    c->awoken_ = true;
    c->Awake();
    if (!c->destroyed_) {
        if (c->IsActiveAndEnabled()) c->OnEnable();
        pendingStart_.push_back(c);
        startsDirty_ = true;
    }
    --marking_;
    if (!inFrame_) CollectGarbage();
}

void Engine::FlushAwake() {
    // Awake in creation order, then OnEnable, as a screen comes up all at once.
    std::vector<Component*> list;
    list.swap(pendingAwake_);
    ++marking_;
    for (Component* c : list) {
        if (c->destroyed_) continue;
        c->awoken_ = true;
        c->Awake();
    }
    for (Component* c : list) {
        if (c->destroyed_) continue;
        if (c->IsActiveAndEnabled()) c->OnEnable();
        pendingStart_.push_back(c);
    }
    startsDirty_ = true;
    --marking_;
    if (!inFrame_) CollectGarbage();
}

void Engine::RegisterUpdater(Component* c) {
    if (std::find(updaters_.begin(), updaters_.end(), c) != updaters_.end()) return;
    c->updateRank_ = nextUpdateRank_++;  // never reused: the list's order is the order of joining
    updaters_.push_back(c);
    if (c->continuous_) ++continuousUpdaters_;
    if (c->woken_ || c->wakeAt_ < kNever) UpdaterWoken(c);
}

// Woken components wait in the order of the update list, which is the order updates run in.
void Engine::UpdaterWoken(Component* c) {
    if (c->woken_) updatersWoken_ = true;
    nextWakeAt_ = std::min(nextWakeAt_, c->wakeAt_);
    if (!c->updating_ || c->inWokenList_) return;
    c->inWokenList_ = true;
    auto at = std::upper_bound(woken_.begin(), woken_.end(), c,
                               [](const Component* a, const Component* b) { return a->updateRank_ < b->updateRank_; });
    woken_.insert(at, c);
}

void Engine::ObjectActiveChanged(GameObject*, bool nowActive) {
    // A component shown for the first time has said so (StartsMayRun); paused routines of a shown
    // object may go on; its woken updates are looked at with everything else that is due.
    if (nowActive && !routines_.empty()) routinesLook_ = true;
}

// ---------------------------------------------------------------- screens

void Engine::RegisterScreen(std::string name, ScreenBuilder builder) { screens_[std::move(name)] = std::move(builder); }

bool Engine::HasScreen(std::string_view name) const { return screens_.find(name) != screens_.end(); }

void Engine::LoadScreen(std::string_view name) {
    if (inFrame_) {
        pendingScreen_ = std::string(name);
        return;
    }
    DoLoadScreen(std::string(name));
}

void Engine::DoLoadScreen(const std::string& name) {
    auto it = screens_.find(name);
    if (it == screens_.end()) {
        Log::Error("Screen " + name + " is not registered");
        return;
    }
    for (auto& o : objects_)
        if (!o->Parent() && !o->survives_ && !o->destroyed_) MarkDestroyed(o.get());
    CollectGarbage();
    activeScreen_ = name;
    building_ = true;
    auto builder = it->second;  // a builder may register screens
    builder(*this);
    building_ = false;
    FlushAwake();
}

// ---------------------------------------------------------------- frame loop

int Engine::AddFrameHook(std::function<void()> hook, std::function<bool()> pending) {
    std::function<HookWork()> work;
    if (pending) work = [p = std::move(pending)] { return p() ? HookWork::Now : HookWork::None; };
    return AddSleepingFrameHook(std::move(hook), std::move(work));
}

int Engine::AddSleepingFrameHook(std::function<void()> hook, std::function<HookWork()> pending) {
    hooks_.push_back({nextHook_, std::move(hook), std::move(pending)});
    ++awakeHooks_;
    return nextHook_++;
}

void Engine::WakeFrameHook(int id) {
    for (Hook& h : hooks_)
        if (h.id == id && h.asleep) {
            h.asleep = false;
            ++awakeHooks_;  // the next look at what is due asks it
        }
}

void Engine::RemoveFrameHook(int id) {
    for (const Hook& h : hooks_)
        if (h.id == id && !h.asleep) --awakeHooks_;
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](auto& h) { return h.id == id; }), hooks_.end());
}

// Whether the hook has work now; a hook that can sleep and says so goes to sleep (only the
// engine's own bookkeeping changes: a look at what is due stays a look).
bool Engine::HookHasWork(const Hook& h) const {
    if (h.asleep) return false;
    if (!h.work) return true;  // a hook that cannot tell has work in every frame
    HookWork w = h.work();
    if (w == HookWork::Sleep) {
        h.asleep = true;
        --awakeHooks_;
    }
    return w == HookWork::Now;
}

void Engine::InjectPointerRelease(Vec2 screenPoint) {
    releaseQueued_ = true;
    queuedPointer_ = screenPoint;
    Raise(&inputArrived_);
}

void Engine::SetBackKeyHeld(bool held) {
    if (backKey_ == held) return;
    backKey_ = held;
    Raise(&inputArrived_);
}

double Engine::FrameTime(std::uint64_t frame) const {
    return originTime_ + static_cast<double>(static_cast<std::int64_t>(frame - originFrame_)) * step_;
}

void Engine::Step() {
    Engine* saved = g_current;
    g_current = this;
    inFrame_ = true;
    delta_ = fixedClock_ ? fixedClock_->Step() : clock_->NextFrameDelta();
    prevTime_ = time_;
    ++frames_;
    ++steps_;
    double step = ClockStep();
    if (step > 0) {
        // An even clock counts time from the frame number: a skipped frame and a stepped one
        // give the same times, and no rounding piles up over a long run.
        if (step != step_) {
            step_ = step;
            perStep_ = 1 / step;
            originTime_ = time_;
            originFrame_ = frames_ - 1;
        }
        time_ = FrameTime(frames_);
    } else {
        step_ = 0;
        time_ += delta_;
    }
    releasedThisFrame_ = releaseQueued_;
    if (releaseQueued_) pointer_ = queuedPointer_;
    releaseQueued_ = false;
    lookAgain_ = false;

    if (awakeHooks_ > 0)
        for (std::size_t i = 0; i < hooks_.size();) {
            int id = hooks_[i].id;
            if (HookHasWork(hooks_[i])) {
                auto hook = hooks_[i].run;  // a hook may remove itself, or others
                hook();
            }
            // On to the hook after it: ids grow along the list, so a removal does not make the
            // next one miss this frame.
            if (i < hooks_.size() && hooks_[i].id == id) {
                ++i;
                continue;
            }
            i = 0;
            while (i < hooks_.size() && hooks_[i].id <= id) ++i;
        }
    // Each pass only when it has something to look at (most frames have work for one or two).
    if (startsDirty_ && !pendingStart_.empty()) RunStarts();
    if (continuousUpdaters_ > 0 || updatersWoken_ || time_ + kTimeEpsilon >= nextWakeAt_) RunUpdates();
    if (routinesLook_ || time_ + kTimeEpsilon >= nextRoutineDue_) ResumeRoutines();
    if (!invokes_.empty() && time_ + kTimeEpsilon >= nextInvokeDue_) RunInvokes();
    if (!tweens_.empty() || time_ + kTimeEpsilon >= nextTweenStart_) StepTweens();
    if (tweenEndedThisFrame_) {
        tweenEndedThisFrame_ = false;
        Raise(&tweensEnded_);
    }

    releasedThisFrame_ = false;
    inFrame_ = false;
    CollectGarbage();
    if (!pendingScreen_.empty()) {
        std::string name;
        name.swap(pendingScreen_);
        DoLoadScreen(name);
    }
    g_current = saved ? saved : this;
}

void Engine::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) Step();
}

bool Engine::RunUntil(const std::function<bool()>& condition, Seconds limit) {
    double end = limit.After(time_);
    while (!condition()) {
        if (time_ >= end) return false;
        Step();
    }
    return true;
}

void Engine::RunFor(Seconds span) {
    double end = span.After(time_) - kTimeEpsilon;
    while (time_ < end) Step();
}

void Engine::RunStarts() {
    startsDirty_ = false;
    std::vector<Component*>& list = startsNow_;  // kept between frames: no allocation per pass
    list.clear();
    list.swap(pendingStart_);
    for (Component* c : list) {
        if (c->destroyed_ || c->started_) continue;
        if (!c->IsActiveAndEnabled()) {
            pendingStart_.push_back(c);  // starts when first shown (see ObjectActiveChanged)
            continue;
        }
        c->started_ = true;
        c->Start();
    }
}

bool Engine::UpdaterDue(const Component* c) const {
    return c->continuous_ || c->woken_ || time_ + kTimeEpsilon >= c->wakeAt_;
}

void Engine::RunUpdates() {
    if (continuousUpdaters_ > 0) {
        // Something animates: the whole list, in its order.
        updatersWoken_ = false;
        nextWakeAt_ = kNever;
        std::size_t n = updaters_.size();
        for (std::size_t i = 0; i < n && i < updaters_.size(); ++i) RunUpdate(updaters_[i]);
        for (Component* c : woken_) c->inWokenList_ = false;
        woken_.clear();
        for (Component* c : updaters_)
            if (!c->destroyed_ && (c->woken_ || c->wakeAt_ < kNever)) UpdaterWoken(c);
    } else {
        // The woken ones in the list's order. One woken during the pass runs in it when the pass
        // has not reached it yet; one the pass has passed waits for the next frame.
        updatersWoken_ = false;
        std::size_t done = 0;  // ranks below this have had their turn
        for (;;) {
            auto next = std::lower_bound(woken_.begin(), woken_.end(), done,
                                         [](const Component* c, std::size_t rank) { return c->updateRank_ < rank; });
            if (next == woken_.end()) break;
            Component* c = *next;
            woken_.erase(next);
            c->inWokenList_ = false;
            done = c->updateRank_ + 1;
            RunUpdate(c);
        }
    }
    nextWakeAt_ = kNever;
    for (Component* c : woken_) nextWakeAt_ = std::min(nextWakeAt_, c->wakeAt_);
}

// One component's turn in an update pass; it stays on the woken list while a wake or a time it
// asked for is still ahead of it.
void Engine::RunUpdate(Component* c) {
    if (c->destroyed_) return;
    if (UpdaterDue(c) && c->started_ && c->enabled_ && c->gameObject_->ActiveInHierarchy()) {
        c->woken_ = false;
        if (time_ + kTimeEpsilon >= c->wakeAt_) c->wakeAt_ = kNever;
        c->Update();
    }
    if (!c->destroyed_ && (c->woken_ || c->wakeAt_ < kNever)) UpdaterWoken(c);
}

// ---------------------------------------------------------------- routines

bool Engine::Resume(RoutineSlot& slot) {
    // The body may start routines, which grows the vector: keep the index, not the reference.
    // Slots are only ever removed between frames (CollectGarbage), so the index stays valid.
    std::size_t index = static_cast<std::size_t>(&slot - routines_.data());
    Routine::Handle h = slot.handle;
    slot.running = true;
    RoutineId outer = running_;
    running_ = slot.id;
    ++marking_;  // nothing is collected while a routine runs
    h.resume();
    --marking_;
    running_ = outer;
    RoutineSlot& after = routines_[index];
    after.running = false;
    if (h.done()) after.stopped = true;
    if (after.stopped) garbage_ = routinesStopped_ = true;
    return !after.stopped;
}

RoutineId Engine::StartRoutine(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    RoutineId id = nextRoutine_++;
    routines_.push_back({id, owner, h});
    Engine* saved = g_current;
    g_current = this;
    std::size_t index = routines_.size() - 1;
    Resume(routines_[index]);  // runs at once up to its first wait
    NoteWait(routines_[index]);
    g_current = saved;
    if (!inFrame_) CollectGarbage();
    return id;
}

void Engine::StopRoutine(RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id && !r.stopped) {
            r.stopped = true;
            garbage_ = routinesStopped_ = true;
        }
    if (!inFrame_) CollectGarbage();
}

void Engine::StopRoutinesOf(const Component* owner) {
    for (auto& r : routines_)
        if (r.owner == owner && !r.stopped) {
            r.stopped = true;
            garbage_ = routinesStopped_ = true;
        }
    if (!inFrame_) CollectGarbage();
}

std::size_t Engine::RoutineCount() const {
    std::size_t n = 0;
    for (auto& r : routines_) n += r.stopped ? 0 : 1;
    return n;
}

void Engine::WakeRoutine(RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id && !r.stopped && r.handle.promise().wait.kind == RoutineWait::Kind::Reply) {
            r.handle.promise().wait.woken = true;
            routinesLook_ = true;
        }
}

void Engine::Raise(const Signal* signal) {
    if (signal->waiters_ > 0) {
        for (auto& r : routines_) {
            RoutineWait& w = r.handle.promise().wait;
            if (!r.stopped && w.kind == RoutineWait::Kind::Signal && w.signal == signal) {
                w.woken = true;
                routinesLook_ = true;
            }
        }
    }
    if (signal->listeners_ > 0)
        for (auto& [s, c] : listeners_)
            if (s == signal) c->Wake();
}

void Engine::Listen(Component* c, const Signal* signal) {
    for (auto& l : listeners_)
        if (l.first == signal && l.second == c) return;
    listeners_.emplace_back(signal, c);
    ++signal->listeners_;
}

// A routine's wait ends (it goes on, or it is dropped).
void Engine::LeaveWait(RoutineSlot& r) {
    RoutineWait& w = r.handle.promise().wait;
    if (w.kind == RoutineWait::Kind::Signal && w.signal) --w.signal->waiters_;
    w.signal = nullptr;
}

// What the wait a routine has just begun means for the next frames.
void Engine::NoteWait(const RoutineSlot& r) {
    if (r.stopped) return;
    const RoutineWait& w = r.handle.promise().wait;
    if (w.kind == RoutineWait::Kind::Seconds)
        nextRoutineDue_ = std::min(nextRoutineDue_, w.due);
    else if (w.kind != RoutineWait::Kind::Signal && w.kind != RoutineWait::Kind::Reply)
        routinesLook_ = true;  // the next frame (or a poll every frame)
}

void Engine::ForgetSignal(const Signal* signal) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [signal](auto& l) { return l.first == signal; }),
                     listeners_.end());
    for (auto& r : routines_) {
        RoutineWait& w = r.handle.promise().wait;
        if (w.signal == signal) {
            w.signal = nullptr;  // its waiter can only be stopped now
            w.woken = false;
        }
    }
}

// Whether a routine goes on now. At the end of a frame the question is whether it would go on in
// the next frame; a woken wait's condition is looked at then without taking the wake away.
bool Engine::RoutineDue(const RoutineSlot& r, bool atFrameEnd) const {
    const RoutineWait& w = r.handle.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::Frame: return true;
        case RoutineWait::Kind::Seconds:
            return (atFrameEnd ? (step_ > 0 ? FrameTime(frames_ + 1) : time_ + delta_) : time_) + kTimeEpsilon >= w.due;
        case RoutineWait::Kind::Signal: return w.woken && w.signal && w.condition();
        // A poll looks every frame: outside work can make its condition hold at any time.
        case RoutineWait::Kind::Poll: return atFrameEnd || w.condition();
        case RoutineWait::Kind::Reply: return w.woken;
    }
    return true;
}

void Engine::ResumeRoutines() {
    routinesLook_ = false;
    std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineSlot& r = routines_[i];
        if (r.stopped || r.running) continue;
        if (!r.owner->IsActiveAndEnabled()) continue;  // routines of a hidden object are paused
        RoutineWait& w = r.handle.promise().wait;
        bool go = RoutineDue(r, false);
        // A signal's waiter has looked: it sleeps again until the next raise.
        if (w.kind == RoutineWait::Kind::Signal) w.woken = false;
        if (go) {
            LeaveWait(r);
            w.kind = RoutineWait::Kind::None;
            w.woken = false;
            Resume(routines_[i]);
        }
    }
    // What is left waiting: the earliest time, and whether some routine must be looked at again.
    nextRoutineDue_ = kNever;
    for (const RoutineSlot& r : routines_) {
        if (r.stopped) continue;
        const RoutineWait& w = r.handle.promise().wait;
        switch (w.kind) {
            case RoutineWait::Kind::Seconds: nextRoutineDue_ = std::min(nextRoutineDue_, w.due); break;
            case RoutineWait::Kind::Signal:
            case RoutineWait::Kind::Reply:
                if (w.woken) routinesLook_ = true;
                break;
            default: routinesLook_ = true; break;
        }
    }
}

// ---------------------------------------------------------------- delayed calls

void Engine::ScheduleInvoke(Component* owner, std::size_t method, Seconds delay) {
    double due = delay.After(time_);
    invokes_.push_back({owner, method, due, invokeSeq_++});
    if (due < nextInvokeDue_) nextInvokeDue_ = due;
}

void Engine::CancelInvokes(const Component* owner, std::string_view method) {
    for (auto& s : invokes_)
        if (s.owner == owner && !s.cancelled && (method.empty() || owner->methods_[s.method].first == method)) {
            s.cancelled = true;
            garbage_ = invokesDone_ = true;
        }
    if (!inFrame_) CollectGarbage();
}

bool Engine::IsInvoking(const Component* owner, std::string_view method) const {
    for (auto& s : invokes_)
        if (!s.cancelled && s.owner == owner && (method.empty() || owner->methods_[s.method].first == method)) return true;
    return false;
}

void Engine::RunInvokes() {
    // Due calls run in the order of their due time, then of their scheduling.
    for (;;) {
        InvokeSlot* best = nullptr;
        for (auto& s : invokes_)
            if (!s.cancelled && time_ + kTimeEpsilon >= s.due &&
                (!best || s.due < best->due || (s.due == best->due && s.seq < best->seq)))
                best = &s;
        if (!best) {
            nextInvokeDue_ = 1e300;
            for (auto& s : invokes_)
                if (!s.cancelled && s.due < nextInvokeDue_) nextInvokeDue_ = s.due;
            break;
        }
        best->cancelled = true;
        garbage_ = invokesDone_ = true;
        Component* owner = best->owner;
        std::size_t method = best->method;  // the slot is done with (and may move)
        if (!owner->destroyed_) owner->CallMethodAt(method);
    }
}

// ---------------------------------------------------------------- tweens

Engine::TweenSlot* Engine::NewTween() {
    if (freeTweens_.empty()) return &tweenPool_.emplace_back();
    TweenSlot* t = freeTweens_.back();
    freeTweens_.pop_back();
    // Its setup is given next; the rest starts afresh.
    t->started = t->reversed = t->finished = false;
    t->channels = 0;
    return t;
}

// Finished tweens leave the lists and give their places back to the pool. The frame's tween step
// does that as it goes; this sweep is for tweens of destroyed objects, finished outside it.
void Engine::SweepTweens() {
    tweensDropped_ = false;
    auto sweep = [this](std::vector<TweenSlot*>& list) {
        std::size_t out = 0;
        for (TweenSlot* t : list) {
            if (t->finished) {
                freeTweens_.push_back(t);  // what its callbacks hold goes when the place is reused
                continue;
            }
            list[out++] = t;
        }
        ShortenTo(list, out);
    };
    sweep(tweens_);
    sweep(waiting_);
}

namespace {
constexpr unsigned kMoveChannel = 1, kScaleChannel = 2;
unsigned ChannelsOf(TweenKind kind) {
    return kind == TweenKind::Move ? kMoveChannel : kind == TweenKind::Scale ? kScaleChannel : kMoveChannel | kScaleChannel;
}
}  // namespace

void Engine::AddTween(TweenSpec&& setup) {
    if (!setup.target || setup.target->destroyed_) return;
    TweenSlot* slot = NewTween();
    // Field by field: most tweens (every card's) have no callbacks, and an empty callback needs
    // no move over an empty one. (A field added to TweenSpec must be copied here.)
    static_assert(sizeof(TweenSpec) == 144, "copy the new field of TweenSpec below");
    TweenSpec& to = slot->setup;
    to.target = setup.target;
    to.kind = setup.kind;
    to.to = setup.to;
    to.toScale = setup.toScale;
    to.time = setup.time;
    to.delay = setup.delay;
    to.ease = setup.ease;
    to.pingPongOnce = setup.pingPongOnce;
    // Swapped in: what a reused place still held goes with the setup it came in (no temporary,
    // no call to its manager here).
    if (setup.onStart || to.onStart) to.onStart.swap(setup.onStart);
    if (setup.onComplete || to.onComplete) to.onComplete.swap(setup.onComplete);
    to.listener = setup.listener;
    slot->quietStart = !to.onStart && (!to.listener || to.listener->StartCanWait());
    if (slot->quietStart) ++to.target->quietWaiting_;
    if (tweenTimeScale_ != 1.0) {
        slot->setup.time = slot->setup.time * tweenTimeScale_;
        slot->setup.delay = slot->setup.delay * tweenTimeScale_;
    }
    slot->channels = ChannelsOf(slot->setup.kind);
    int n = ChannelCount(slot->channels);
    slot->setup.target->tweenCount_ += n;
    liveTweens_ += static_cast<std::size_t>(n);
    // A tween counts its time from the start of the frame it was made in, unless the frame's
    // tweens have been stepped already (then from the next frame on).
    slot->origin = inFrame_ && !steppingTweens_ ? prevTime_ : time_;
    slot->startAt = slot->setup.delay.After(slot->origin);
    if (slot->startAt < nextTweenStart_) nextTweenStart_ = slot->startAt;
    waiting_.push_back(slot);
}

void Tween::Start() {
    if (!spec_.target) return;
    spec_.target->GetEngine().AddTween(std::move(spec_));
}

void Engine::FinishTween(TweenSlot& t, bool runCallback) {
    if (t.finished) return;
    t.finished = true;
    tweenEndedThisFrame_ = true;
    GameObject* target = t.setup.target;
    int n = ChannelCount(t.channels);
    liveTweens_ -= static_cast<std::size_t>(n);
    target->tweenCount_ -= n;
    for (void*& running : target->runningTween_)
        if (running == &t) running = nullptr;
    if (!runCallback) return;
    if (t.setup.onComplete) {
        auto fn = std::move(t.setup.onComplete);
        fn();
    }
    if (TweenListener* l = t.setup.listener) {
        t.setup.listener = nullptr;
        l->TweenCompleted();
    }
}

// A newer tween takes a channel (the position or the scale) over from an older one.
void Engine::LoseChannel(TweenSlot& t, unsigned channel) {
    if (t.finished || !(t.channels & channel)) return;
    if (t.channels == channel) {
        FinishTween(t, true);
        return;
    }
    // A move and scale goes on with what it has left; losing its move, it has finished as a move.
    t.channels &= ~channel;
    --liveTweens_;
    --t.setup.target->tweenCount_;
    tweenEndedThisFrame_ = true;
    if (channel == kMoveChannel) {
        if (t.setup.onComplete) {
            auto fn = std::move(t.setup.onComplete);
            t.setup.onComplete = nullptr;
            fn();
        }
        if (TweenListener* l = t.setup.listener) {
            t.setup.listener = nullptr;
            l->TweenCompleted();
        }
    }
}

void Engine::StartTween(TweenSlot& t) {
    t.started = true;
    GameObject* target = t.setup.target;
    if (t.quietStart) --target->quietWaiting_;
    if (t.channels & kMoveChannel) t.from = target->Position();
    if (t.channels & kScaleChannel) t.fromScale = target->LocalScale();
    if (t.setup.kind == TweenKind::Scale) t.from = t.fromScale;
    // The newest tween of a kind drives the object; an older one of that kind ends here.
    for (unsigned channel : {kMoveChannel, kScaleChannel}) {
        if (!(t.channels & channel)) continue;
        void*& running = target->runningTween_[channel == kMoveChannel ? 0 : 1];
        if (running && running != &t) LoseChannel(*static_cast<TweenSlot*>(running), channel);
        running = &t;
    }
    t.endsAt = EndOf(t);
    if (t.setup.onStart) {
        // Taken out: a tween starts once, and the place it leaves behind is reused without a
        // callback to clear.
        auto fn = std::move(t.setup.onStart);
        t.setup.onStart = nullptr;
        fn();
    }
    if (t.setup.listener) t.setup.listener->TweenStarted();
}

// When a tween that starts on time is done: a ping-pong turns around in the first frame that
// reaches the end of its way out (no event of its own), and is done its time after that.
double Engine::EndOf(const TweenSlot& t) const {
    if (t.setup.pingPongOnce) return t.setup.time.After(TurnAround(t));
    return (t.setup.delay + t.setup.time).After(t.origin);
}

// Whether a skipping clock may pass over the frame in which this waiting tween starts and start
// it afterwards. Its start tells no one but a quiet listener. It takes nothing over: no tween
// drives what it will drive, and it is the only quiet one waiting on its object (a tween that
// cannot wait stops the clock at its own start, so it takes this one over, if at all, in a frame
// that is stepped). And the object's parents stand still, so it starts from where the object
// stands now.
bool Engine::StartCanWait(const TweenSlot& t) const {
    if (!t.quietStart) return false;
    const GameObject* target = t.setup.target;
    if (target->quietWaiting_ != 1 || ((t.channels & kMoveChannel) && target->runningTween_[0]) ||
        ((t.channels & kScaleChannel) && target->runningTween_[1]))
        return false;
    for (const GameObject* p = target->Parent(); p; p = p->Parent())
        if (p->tweenCount_ != 0) return false;
    return true;
}

// The next due time when the waiting tweens that start before `otherDue` (the next time anything
// else is due) are looked at one by one: one whose start can wait is due only at its end.
double Engine::DueAfterQuietStarts(double otherDue) const {
    double due = otherDue;
    for (const TweenSlot* t : waiting_) {
        if (t->finished || t->startAt >= due) continue;
        due = StartCanWait(*t) ? std::min(due, EndOf(*t)) : t->startAt;
    }
    return due;
}

// The clock has passed over frames up to `lastSkipped`: the tweens that would have started in
// them (each one whose start can wait, or the clock would have stopped) start now, in the order
// the frames would have started them: by frame, and in a frame in the order they were made.
void Engine::StartQuietTweensUpTo(std::uint64_t firstSkipped, std::uint64_t lastSkipped) {
    const double reached = FrameTime(lastSkipped) + kTimeEpsilon;
    lateStarts_.clear();
    bool inOrder = true;  // start times that do not go down: the order they were made in is the one
    double last = -kNever;
    for (std::size_t k = 0; k < waiting_.size(); ++k) {
        const TweenSlot* t = waiting_[k];
        if (t->finished || reached < t->startAt) continue;
        inOrder = inOrder && t->startAt >= last;
        last = t->startAt;
        lateStarts_.emplace_back(0, k);
    }
    if (lateStarts_.empty()) return;
    if (!inOrder) {
        for (auto& [frame, k] : lateStarts_) frame = std::max(FirstFrameAtOrAfter(waiting_[k]->startAt), firstSkipped);
        std::sort(lateStarts_.begin(), lateStarts_.end());
    }
    for (auto [frame, k] : lateStarts_) {
        TweenSlot* t = waiting_[k];
        tweens_.push_back(t);
        StartTween(*t);
        nextTweenEnd_ = std::min(nextTweenEnd_, t->endsAt);
    }
    std::size_t waits = 0;
    for (TweenSlot* t : waiting_)
        if (!t->started) waiting_[waits++] = t;
    ShortenTo(waiting_, waits);
    nextTweenStart_ = EarliestStart();
}

// When the first waiting tween starts. A pass of its own, after the walks that start tweens: their
// callbacks would keep the running minimum in memory, one store and load per tween.
double Engine::EarliestStart() const {
    double next = kNever;
    for (const TweenSlot* t : waiting_)
        if (!t->finished) next = std::min(next, t->startAt);
    return next;
}

// Puts a tween where it is at this frame's time; false when it is done with. Where a tween is
// depends only on the time, so frames skipped in between change nothing.
bool Engine::AdvanceTween(TweenSlot& t) {
    double run = time_ - t.origin - t.setup.delay.Count();
    double length = t.setup.time.Count();
    float p = length <= 0 ? 1.f : static_cast<float>(std::clamp(run / length, 0.0, 1.0));
    if (run + kTimeEpsilon >= length) p = 1.f;
    float e = t.setup.ease(p);
    GameObject* target = t.setup.target;
    switch (t.setup.kind) {
        case TweenKind::Move: target->SetPosition(Lerp(t.from, t.setup.to, e)); break;
        case TweenKind::Scale: target->SetLocalScale(Lerp(t.from, t.setup.to, e)); break;
        case TweenKind::MoveAndScale:
            if (t.channels & kMoveChannel) target->SetPosition(Lerp(t.from, t.setup.to, e));
            if (t.channels & kScaleChannel) target->SetLocalScale(Lerp(t.fromScale, t.setup.toScale, e));
            break;
    }
    if (p < 1.f) return true;
    if (t.setup.pingPongOnce && !t.reversed) {
        // Back again, counted from the frame in which it came to its end (this one, unless the
        // clock has skipped past it).
        t.reversed = true;
        std::swap(t.from, t.setup.to);
        std::swap(t.fromScale, t.setup.toScale);
        t.origin = TurnAround(t) - t.setup.delay.Count();
        return AdvanceTween(t);
    }
    FinishTween(t, true);
    return false;
}

// The time of the frame in which a ping-pong tween's way out ends.
double Engine::TurnAround(const TweenSlot& t) const {
    double end = (t.setup.delay + t.setup.time).After(t.origin);
    return step_ > 0 ? FrameTime(FirstFrameAtOrAfter(end)) : time_;
}

// With a fixed-step clock: the first frame whose time reaches `due` (as every due test reads it).
std::uint64_t Engine::FirstFrameAtOrAfter(double due) const {
    double x = (due - kTimeEpsilon - originTime_) * perStep_;
    // Further than any frame count can reach (a due time far ahead on a tiny step): never.
    constexpr double kFramesOutOfReach = 9.0e18;
    if (!(x < kFramesOutOfReach)) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t f = originFrame_;
    if (x > 0) {
        auto k = static_cast<std::int64_t>(x);  // below the limit above, so a signed count; rounded up below
        double part = x - static_cast<double>(k);
        // Well inside a frame's span, and among counts small enough that the roundings of the
        // frame times stay far below that margin (the due time's own count bounds x, since the
        // clock's origin is never before 0): the count rounded up is the frame, unchecked.
        constexpr double kSureMargin = 1e-6, kSureCount = 1e8;
        if (part > kSureMargin && part < 1 - kSureMargin && due * perStep_ < kSureCount)
            return f + static_cast<std::uint64_t>(k) + 1;
        f += static_cast<std::uint64_t>(k) + (part > 0 ? 1 : 0);
    }
    // Near a frame's time: both of the rounded frame's neighbours are compared at once (no chain
    // of dependent steps), and only a near miss walks.
    if (f > originFrame_ && FrameTime(f - 1) + kTimeEpsilon < due && FrameTime(f) + kTimeEpsilon >= due) return f;
    while (f > originFrame_ && FrameTime(f - 1) + kTimeEpsilon >= due) --f;
    while (FrameTime(f) + kTimeEpsilon < due) ++f;
    return f;
}

void Engine::StepTweens() {
    steppingTweens_ = true;
    // Tweens already running, then those whose delay ends in this frame, in the order they were
    // made (callbacks may add tweens, so everything refers by index). Tweens made during this step
    // wait for a later frame. Each list is closed up as it is walked: a finished tween gives its
    // place back to the pool (nothing refers to a finished tween; what its callbacks hold goes
    // when the place is reused). A callback that walks a list meanwhile finds every live tween in
    // it, some twice, and finished ones, which it passes over.
    std::size_t n = tweens_.size();
    std::size_t w = waiting_.size();
    double nextEnd = kNever;  // a ping-pong's way out ends where its way back starts: no event
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        TweenSlot* t = tweens_[i];
        if (!t->finished && AdvanceTween(*t)) nextEnd = std::min(nextEnd, t->endsAt);
        if (t->finished)
            freeTweens_.push_back(t);
        else
            tweens_[kept++] = t;
    }
    ShortenTo(tweens_, kept);
    // The frame's time stands still through the callbacks.
    const double reached = time_ + kTimeEpsilon;
    if (reached >= nextTweenStart_) {
        nextTweenStart_ = kNever;
        std::size_t waits = 0;
        for (std::size_t k = 0; k < w; ++k) {
            TweenSlot* t = waiting_[k];
            if (t->finished) {
                freeTweens_.push_back(t);
                continue;
            }
            if (reached < t->startAt) {
                waiting_[waits++] = t;
                continue;
            }
            tweens_.push_back(t);
            StartTween(*t);
            if (!t->finished && AdvanceTween(*t)) nextEnd = std::min(nextEnd, t->endsAt);
        }
        // Those made by the callbacks of this step follow on.
        for (std::size_t k = w; k < waiting_.size(); ++k) waiting_[waits++] = waiting_[k];
        ShortenTo(waiting_, waits);
        nextTweenStart_ = EarliestStart();
    }
    // Tweens started by callbacks in this step have not started yet: they are waiting.
    nextTweenEnd_ = nextEnd;
    steppingTweens_ = false;
}

// ---------------------------------------------------------------- what is due

double Engine::NextDueTime() const { return WorkNow() ? time_ : NextTimedDue(); }

// The earliest time something asked for: a delayed call, a tween's start or end, a component's
// wake time, a routine's wait for seconds.
double Engine::NextTimedDue() const { return std::min(NextTimedDueButStarts(), nextTweenStart_); }

// The same without the tweens' starts, which a skip looks at one by one (see StartCanWait).
double Engine::NextTimedDueButStarts() const {
    return std::min({nextInvokeDue_, nextTweenEnd_, nextWakeAt_, nextRoutineDue_});
}

// Whether the very next frame has work whatever the time: input, a screen to load, something
// that animates or starts, a hook with work, a woken routine or component that would go on.
bool Engine::WorkNow() const {
    if (lookAgain_ || releaseQueued_ || !pendingScreen_.empty() || continuousUpdaters_ > 0 ||
        (startsDirty_ && !pendingStart_.empty()))
        return true;
    if (awakeHooks_ > 0)
        for (const Hook& h : hooks_)
            if (HookHasWork(h)) return true;
    if (routinesLook_)
        for (const RoutineSlot& r : routines_) {
            if (r.stopped || !r.owner->IsActiveAndEnabled()) continue;
            if (r.handle.promise().wait.kind != RoutineWait::Kind::Seconds && RoutineDue(r, true)) return true;
        }
    if (updatersWoken_)
        for (const Component* c : woken_)
            if (c->woken_ && !c->destroyed_ && c->started_ && c->IsActiveAndEnabled() && c->WantsUpdate()) return true;
    return false;
}

std::uint64_t Engine::SkipIdleFrames(std::uint64_t maxFrames) {
    double step = ClockStep();
    if (step <= 0 || inFrame_ || maxFrames == 0) return 0;
    if (step != step_) {
        step_ = step;
        perStep_ = 1 / step;
        originTime_ = time_;
        originFrame_ = frames_;
    }
    // The timers first: when they make the next frame one with work, the rest need not be asked.
    // A tween's start is work only when it cannot wait (see StartCanWait).
    const double nextFrame = FrameTime(frames_ + 1) + kTimeEpsilon;
    double due = NextTimedDueButStarts();
    if (due <= nextFrame) return 0;
    if (nextTweenStart_ < due) due = DueAfterQuietStarts(due);
    if (due <= nextFrame || WorkNow()) return 0;  // the next frame has work
    std::uint64_t last = frames_ + maxFrames;  // the last frame that may be skipped
    std::uint64_t first = last + 1;           // the first frame with work
    if (due < kNever) first = std::min(first, std::max(FirstFrameAtOrAfter(due), frames_ + 1));
    std::uint64_t skipped = first - 1 - frames_;
    if (skipped == 0) return 0;
    if (updatersWoken_ || routinesLook_) PassOverIdleFrame();
    std::uint64_t firstSkipped = frames_ + 1;
    frames_ += skipped;
    time_ = FrameTime(frames_);
    prevTime_ = FrameTime(frames_ - 1);
    delta_ = step_;
    if (time_ + kTimeEpsilon >= nextTweenStart_) StartQuietTweensUpTo(firstSkipped, frames_);
    return skipped;
}

// The first skipped frame would have looked at what was woken and found nothing to do (that is
// why it is skipped): its update pass would have let the woken components run without work, and
// its routine pass would have found the woken waits' conditions false. Those looks are taken now,
// so that a condition that comes to hold later without a raise is seen as late as when stepping.
void Engine::PassOverIdleFrame() {
    if (updatersWoken_) {
        updatersWoken_ = false;
        std::size_t out = 0;
        for (Component* c : woken_) {
            if (c->woken_ && !c->destroyed_ && c->started_ && c->IsActiveAndEnabled() && !c->continuous_)
                c->woken_ = false;
            if (c->destroyed_ || (!c->woken_ && c->wakeAt_ >= kNever)) {
                c->inWokenList_ = false;
                continue;
            }
            if (c->woken_) updatersWoken_ = true;
            woken_[out++] = c;
        }
        ShortenTo(woken_, out);
    }
    if (routinesLook_) {
        routinesLook_ = false;
        for (RoutineSlot& r : routines_) {
            if (r.stopped) continue;
            RoutineWait& w = r.handle.promise().wait;
            if (!r.owner->IsActiveAndEnabled()) {
                if (w.woken || w.kind == RoutineWait::Kind::Frame || w.kind == RoutineWait::Kind::Poll) routinesLook_ = true;
                continue;
            }
            if (w.kind == RoutineWait::Kind::Signal) w.woken = false;
        }
    }
}

// ---------------------------------------------------------------- screen, camera, touch

void Engine::SetResolution(int width, int height, bool fullScreen) {
    screen_.requestedWidth = width;
    screen_.requestedHeight = height;
    screen_.requestedFullScreen = fullScreen;
}

Vec3 Engine::ScreenToWorld(Vec2 p) const {
    float unitsPerPixel = 2 * camera_.halfHeight / static_cast<float>(screen_.height);
    return {camera_.position.x + (p.x - static_cast<float>(screen_.width) / 2) * unitsPerPixel,
            camera_.position.y - (p.y - static_cast<float>(screen_.height) / 2) * unitsPerPixel, camera_.position.z};
}

Vec2 Engine::WorldToScreen(Vec3 w) const {
    float pixelsPerUnit = static_cast<float>(screen_.height) / (2 * camera_.halfHeight);
    return {static_cast<float>(screen_.width) / 2 + (w.x - camera_.position.x) * pixelsPerUnit,
            static_cast<float>(screen_.height) / 2 - (w.y - camera_.position.y) * pixelsPerUnit};
}

BoxCollider* Engine::Raycast(Vec2 screenPoint) const {
    Vec3 world = ScreenToWorld(screenPoint);
    BoxCollider* best = nullptr;
    int bestOrder = 0;
    float bestZ = 0;
    // The switched-on areas first, gathered without a branch per area: which ones are on changes
    // from tap to tap (the cards in the hand), and a branch on it would mostly be guessed wrong.
    rayScratch_.resize(colliders_.size());
    std::size_t on = 0;
    for (BoxCollider* box : colliders_) {
        rayScratch_[on] = box;
        on += static_cast<std::size_t>(box->enabled & !box->IsDestroyed() & box->Enabled());
    }
    for (std::size_t i = 0; i < on; ++i) {
        BoxCollider* box = rayScratch_[i];
        GameObject* o = box->gameObject();
        if (o->IsDestroyed() || !o->ActiveInHierarchy() || !box->Contains(world)) continue;
        auto* sprite = o->GetComponent<SpriteRenderer>();
        int order = sprite ? sprite->order : 0;
        float z = o->Position().z;
        if (!best || order > bestOrder || (order == bestOrder && z < bestZ)) {
            best = box;
            bestOrder = order;
            bestZ = z;
        }
    }
    return best;
}

}  // namespace pelmora
