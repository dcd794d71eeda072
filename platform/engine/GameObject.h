#pragma once
// The scene tree: named objects with ordered children, an active flag, a tag, a local position
// and scale, and components. World position = parent's world position + parent's world scale
// times the local position (there is no rotation on the table).
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace pelmora {

class Engine;

class GameObject {
public:
    GameObject(Engine& engine, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    Engine& GetEngine() const { return engine_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    // Hierarchy. SetParent appends the object as the parent's last child; nullptr makes it a root.
    GameObject* Parent() const { return parent_; }
    void SetParent(GameObject* parent, bool keepWorldPosition = false);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const {
        return index < 0 || index >= ChildCount() ? nullptr : children_[static_cast<std::size_t>(index)];
    }
    const std::vector<GameObject*>& Children() const { return children_; }
    int SiblingIndex() const;
    // Direct child by name, or a path "a/b/c" below this object; inactive ones included.
    GameObject* Find(std::string_view path) const;

    // Active flag of the object itself and whether it and all its parents are active.
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const { return activeInTree_ && !destroyed_; }
    void SetActive(bool active);

    // Transform.
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        Moved();
    }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        Moved();
    }
    Vec3 Position() const {  // world
        if (!worldKnown_) WorkOutWorld();
        return worldPosition_;
    }
    void SetPosition(Vec3 world);
    Vec3 WorldScale() const {
        if (!worldKnown_) WorkOutWorld();
        return worldScale_;
    }

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        SetExactType(raw, ComponentTypeKey<T>());
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        // Most lookups ask for the exact type a component was added as: no cast needed, and the
        // types lie side by side (no component is visited until one matches).
        const void* key = ComponentTypeKey<T>();
        if (lastType_ == key && !lastFound_->IsDestroyed()) return static_cast<T*>(lastFound_);
        for (std::size_t i = 0; i < componentTypes_.size(); ++i)
            if (componentTypes_[i] == key && !components_[i]->IsDestroyed()) {
                lastType_ = key;
                lastFound_ = components_[i].get();
                return static_cast<T*>(lastFound_);
            }
        // A final type can only have been added as itself.
        if constexpr (std::is_final_v<T>) return nullptr;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const;  // this object first, then descendants depth-first
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Calls the method registered under this name on every component of the object.
    // False (and an error line) when no component has such a method.
    bool SendMessage(std::string_view method);

    bool IsDestroyed() const { return destroyed_; }
    bool SurvivesScreenChange() const { return survives_; }

    // Number of tweens (running or waiting for their delay) on this object.
    int TweenCount() const { return tweenCount_; }

private:
    friend class Engine;
    friend class TweenSystem;
    void Attach(std::unique_ptr<Component> c);
    static void SetExactType(Component* c, const void* key) { c->exactType_ = key; }
    void RemoveChild(GameObject* child);
    // The world transform is worked out when asked and kept until this object or a parent moves.
    void Moved() {
        if (worldKnown_) Forget();
    }
    void Forget();
    void WorkOutWorld() const;
    void ActiveChanged(bool nowActive);
    bool ComputeActiveInTree() const;

    Engine& engine_;
    std::string name_;
    std::string tag_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<const void*> componentTypes_;  // the exact type of each component, in the same order
    // The component found by the last lookup of an exact type (the same one is asked for again
    // and again: a card object's Card). A lookup checks that it still stands.
    mutable const void* lastType_ = nullptr;
    mutable Component* lastFound_ = nullptr;
    Vec3 localPosition_;
    Vec3 localScale_ = Vec3::One();
    mutable Vec3 worldPosition_, worldScale_;
    mutable bool worldKnown_ = false;  // when false, no child's is known either
    bool active_ = true;
    bool activeInTree_ = true;  // kept up to date by SetActive and SetParent (read every frame)
    bool destroyed_ = false;
    bool survives_ = false;
    int tweenCount_ = 0;
    int quietWaiting_ = 0;  // of those, waiting ones whose start runs no callback (see Engine::StartCanWait)
    void* runningTween_[2] = {nullptr, nullptr};  // the tween driving its position, its scale
};

template <class T>
T* GameObject::GetComponentInChildren() const {
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* child : children_)
        if (T* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
}

inline bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && gameObject_ && gameObject_->ActiveInHierarchy();
}

}  // namespace pelmora
