#pragma once
// Behaviour attached to a scene object. The engine calls the hooks:
//   Awake      when the component is created (for a screen, once the whole screen is built),
//   Start      once, before the component's first frame,
//   Update     once per frame while the object is active (only for components that EnableUpdate),
//   OnEnable / OnDisable when the object is shown / hidden,
//   OnDestroy  when it is destroyed.
// Routines and delayed calls started on a component end with it.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/Routine.h"

namespace pelmora {

class GameObject;
class Engine;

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
    void Invoke(std::string_view method, double delaySeconds);
    void CancelInvoke(std::string_view method);
    void CancelInvoke();
    bool IsInvoking(std::string_view method) const;

    // Methods callable by name (delayed calls and messages sent to the object).
    void RegisterMethod(std::string name, std::function<void()> fn);
    bool HasMethod(std::string_view name) const;
    bool CallMethod(std::string_view name);

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

protected:
    // Asks for Update every frame. Most components have no per-frame work and stay off the list.
    void EnableUpdate();

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    const void* exactType_ = nullptr;
    bool enabled_ = true;
    bool destroyed_ = false;
    bool awoken_ = false;
    bool started_ = false;
    bool updating_ = false;
    std::unordered_map<std::string, std::function<void()>> methods_;
};

}  // namespace pelmora
