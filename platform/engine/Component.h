#pragma once
// Behaviour attached to a scene object. The engine calls the hooks:
//   Awake      when the component is created (for a screen, once the whole screen is built),
//   Start      once, before the component's first frame,
//   Update     while the object is active: every frame for components that EnableUpdate (they
//              animate something), and only in the frames after a Wake for components that
//              UpdateOnWake (they react to something: a signal they Listen to, a time they asked for),
//   OnEnable / OnDisable when the object is shown / hidden,
//   OnDestroy  when it is destroyed.
// Routines and delayed calls started on a component end with it.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Routine.h"
#include "platform/engine/Seconds.h"

namespace pelmora {

class GameObject;
class Engine;
class Signal;

// A key per component type, for the exact-type fast path of the component lookups.
template <class T>
inline const void* ComponentTypeKey() {
    static const char key = 0;
    return &key;
}

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject* gameObject() const { return gameObject_; }
    Engine& GetEngine() const;
    const void* ExactType() const { return exactType_; }
    bool IsDestroyed() const { return destroyed_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, and its object active in the tree.
    inline bool IsActiveAndEnabled() const;  // defined in GameObject.h

    // Timed sequences.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Delayed calls by method name; the name must have been registered with RegisterMethod.
    void Invoke(std::string_view method, Seconds delay);
    void CancelInvoke(std::string_view method);
    void CancelInvoke();
    bool IsInvoking(std::string_view method) const;

    // Methods callable by name (delayed calls and messages sent to the object).
    void RegisterMethod(std::string name, std::function<void()> fn);
    bool HasMethod(std::string_view name) const;
    bool CallMethod(std::string_view name);

    // Updates on demand (for components that UpdateOnWake): Update runs in the coming update pass
    // (this frame's when the pass has not reached this component yet, else the next frame's), at
    // the given time, or after each raise of a signal it listens to.
    void Wake();
    void WakeAt(double time);
    void WakeAfter(Seconds delay);
    void Listen(const Signal& signal);
    // Asked at the end of a frame of a component that has been woken: whether its Update would
    // have work to do in the next frame. A frame in which no component, routine, delayed call or
    // tween has work can be skipped by a clock that jumps (see Engine::SkipIdleFrames).
    virtual bool WantsUpdate() const { return true; }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

protected:
    // Asks for Update every frame (something that animates). Most components have no per-frame
    // work and stay off the list.
    void EnableUpdate();
    // Asks for Update only when woken (something that reacts).
    void UpdateOnWake();

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    const void* exactType_ = nullptr;
    bool enabled_ = true;
    bool destroyed_ = false;
    bool awoken_ = false;
    bool started_ = false;
    bool updating_ = false;    // on the engine's update list
    bool continuous_ = false;  // updated every frame, not only when woken
    bool woken_ = false;
    bool inWokenList_ = false;
    std::size_t updateRank_ = 0;  // place on the engine's update list
    double wakeAt_ = 1e300;
    // A component registers a handful of methods: a short list searched by name. A method keeps
    // its place (registering a name again replaces its function), so a delayed call holds the place.
    std::vector<std::pair<std::string, std::function<void()>>> methods_;
    static constexpr std::size_t kNoMethod = static_cast<std::size_t>(-1);
    std::size_t MethodIndex(std::string_view name) const;  // kNoMethod when there is none
    const std::function<void()>* FindMethod(std::string_view name) const;
    void CallMethodAt(std::size_t index);
};

}  // namespace pelmora
