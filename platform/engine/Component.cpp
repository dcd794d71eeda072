/*
 * Turns a component's requests into entries on the engine's lists of routines, delayed calls,
 * updates and signal listeners. The component itself holds flags, a wake time and its named
 * methods, which the engine reads as it steps a frame. Update and wake requests made before the
 * component has an object stay in those fields, and Engine::RegisterUpdater picks them up on
 * attachment.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace pelmora {

Component::~Component() = default;

Engine& Component::GetEngine() const { return gameObject_->GetEngine(); }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // RunStarts puts a disabled component back on the pending list and stops looking, so the
    // engine must be told to look again.
    if (on && gameObject_ && !started_) GetEngine().StartsMayRun();
    // Before Awake only the flag changes; the engine reads it once Awake has run.
    if (awoken_ && gameObject_ && gameObject_->ActiveInHierarchy()) {
        if (on)
            OnEnable();
        else
            OnDisable();
    }
}


// The body runs up to its first wait before this returns; 0 means no routine was started.
RoutineId Component::StartRoutine(Routine routine) {
    if (destroyed_) return 0;
    return GetEngine().StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) {
    if (id) GetEngine().StopRoutine(id);
}
void Component::StopAllRoutines() { GetEngine().StopRoutinesOf(this); }

void Component::Invoke(std::string_view method, Seconds delay) {
    if (destroyed_) return;
    std::size_t index = MethodIndex(method);
    if (index == kNoMethod) {
        Log::Error("Trying to Invoke method: " + std::string(method) + " couldn't be called.");
        return;
    }
    GetEngine().ScheduleInvoke(this, index, delay);
}
void Component::CancelInvoke(std::string_view method) { GetEngine().CancelInvokes(this, method); }
// The empty name matches all of this component's delayed calls.
void Component::CancelInvoke() { GetEngine().CancelInvokes(this, {}); }
bool Component::IsInvoking(std::string_view method) const { return GetEngine().IsInvoking(this, method); }

std::size_t Component::MethodIndex(std::string_view name) const {
    for (std::size_t i = 0; i < methods_.size(); ++i)
        if (methods_[i].first == name) return i;
    return kNoMethod;
}

const std::function<void()>* Component::FindMethod(std::string_view name) const {
    std::size_t i = MethodIndex(name);
    return i == kNoMethod ? nullptr : &methods_[i].second;
}

void Component::CallMethodAt(std::size_t index) {
    auto fn = methods_[index].second;  // the call may re-register methods
    fn();
}

void Component::RegisterMethod(std::string name, std::function<void()> fn) {
    if (std::size_t i = MethodIndex(name); i != kNoMethod)
        methods_[i].second = std::move(fn);
    else
        methods_.emplace_back(std::move(name), std::move(fn));
}

bool Component::HasMethod(std::string_view name) const { return FindMethod(name) != nullptr; }
bool Component::CallMethod(std::string_view name) {
    std::size_t i = MethodIndex(name);
    if (i == kNoMethod) return false;
    CallMethodAt(i);
    return true;
}

void Component::EnableUpdate() {
    // Set before joining the list, because RegisterUpdater counts continuous components as they
    // join.
    continuous_ = true;
    UpdateOnWake();
}

void Component::UpdateOnWake() {
    if (updating_) return;
    updating_ = true;
    if (gameObject_) GetEngine().RegisterUpdater(this);
}

void Component::Wake() {
    // Several wakes before the next Update merge into one.
    if (destroyed_ || woken_) return;
    woken_ = true;
    if (gameObject_) GetEngine().UpdaterWoken(this);
}

void Component::WakeAt(double time) {
    // Only the earliest time is kept: with 5.0 pending, 7.0 is dropped and 3.0 replaces it.
    if (destroyed_ || time >= wakeAt_) return;
    wakeAt_ = time;
    if (gameObject_) GetEngine().UpdaterWakesAt(this);
}

void Component::WakeAfter(Seconds delay) {
    if (gameObject_) WakeAt(delay.After(GetEngine().Time()));
}

void Component::Listen(const Signal& signal) {
    // Without an object nothing is recorded, unlike Wake.
    if (gameObject_) GetEngine().Listen(this, &signal);
}

}  // namespace pelmora
