/*
 * Keeps a scene object's place in the tree, its active state, its world transform and its
 * components in step with one another. Moving an object clears the cached world transform of it
 * and its descendants, and the next read works it out again from the parents down. Changes of
 * parent or of the active flag both end in the same walk, which tells components, the engine and
 * then the active children. Components attached here are handed on to the engine.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace pelmora {

GameObject::GameObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetParent(GameObject* parent, bool keepWorldPosition) {
    if (parent == this) return;
    // World values are read while the old parent is still linked; afterwards they would be worked
    // out from the new one.
    Vec3 world = Position();
    Vec3 worldScale = WorldScale();
    bool wasActive = activeInTree_;
    if (parent_) parent_->RemoveChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    Moved();
    if (keepWorldPosition) {
        // Like picking a card up and putting it in another holder: it stays where and how big it was.
        auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
        if (!parent_) {
            localPosition_ = world;
            localScale_ = worldScale;
        } else {
            Vec3 ps = parent_->WorldScale();
            Vec3 d = world - parent_->Position();
            if (ps == Vec3::One()) {
                localPosition_ = d;
                localScale_ = worldScale;
            } else {
                // Undoes the parent's transform: for world x 4 under a parent at x 2 with scale 2,
                // local x is (4 - 2) / 2 = 1. An axis the parent scales to 0 gets 0.
                localPosition_ = {div(d.x, ps.x), div(d.y, ps.y), div(d.z, ps.z)};
                localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
            }
        }
        Moved();
    }
    bool nowActive = ComputeActiveInTree();
    if (wasActive != nowActive) ActiveChanged(nowActive);
}

void GameObject::RemoveChild(GameObject* child) {
    // Cards leave a holder mostly from its end (the top of the deck): look from there.
    for (std::size_t i = children_.size(); i-- > 0;)
        if (children_[i] == child) {
            children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

int GameObject::SiblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

// Takes the first live child matching each part and never goes back to try a later sibling of the
// same name. An empty path gives null.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* child : cur->children_)
            if (!child->destroyed_ && child->name_ == part) {
                next = child;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

// A parent's own flag for its place in the tree is kept up to date (by SetActive and SetParent).
bool GameObject::ComputeActiveInTree() const { return active_ && (!parent_ || parent_->activeInTree_); }

// Under an inactive parent only the own flag changes; no component hears of it until the parent
// becomes active.
void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    bool was = activeInTree_;
    active_ = active;
    bool now = ComputeActiveInTree();
    if (was != now) ActiveChanged(now);
}

void GameObject::ActiveChanged(bool nowActive) {
    activeInTree_ = nowActive;
    // Children whose own flag is off were inactive before and stay so.
    for (auto& c : components_)
        if (!c->destroyed_ && c->awoken_ && c->enabled_) {
            if (nowActive) {
                c->OnEnable();
                // A component that has not started yet still needs its start, so the engine is
                // told to look for it.
                if (!c->started_) engine_.StartsMayRun();
            } else {
                c->OnDisable();
            }
        }
    engine_.ObjectActiveChanged(this, nowActive);
    for (GameObject* child : children_)
        if (child->active_) child->ActiveChanged(nowActive);
}

// May stop at a child whose transform is already unknown, since nothing below such a child is
// known either. WorkOutWorld keeps that rule by filling in the parents first.
void GameObject::Forget() {
    worldKnown_ = false;
    for (GameObject* child : children_)
        if (child->worldKnown_) child->Forget();
}

void GameObject::WorkOutWorld() const {
    if (!parent_) {
        worldPosition_ = localPosition_;
        worldScale_ = localScale_;
    } else {
        if (!parent_->worldKnown_) parent_->WorkOutWorld();
        worldPosition_ = parent_->worldPosition_ + localPosition_.Scaled(parent_->worldScale_);
        worldScale_ = localScale_.Scaled(parent_->worldScale_);
    }
    worldKnown_ = true;
}

void GameObject::SetPosition(Vec3 world) {
    if (!parent_) {
        SetLocalPosition(world);
        return;
    }
    Vec3 ps = parent_->WorldScale();
    Vec3 d = world - parent_->Position();
    if (ps == Vec3::One()) {
        SetLocalPosition(d);
        return;
    }
    auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    SetLocalPosition({div(d.x, ps.x), div(d.y, ps.y), div(d.z, ps.z)});
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->gameObject_ = this;
    Component* raw = c.get();
    // Pushed together with the component, because lookups use one index for both lists.
    componentTypes_.push_back(c->exactType_);
    components_.push_back(std::move(c));
    engine_.ComponentAttached(raw);
}

bool GameObject::SendMessage(std::string_view method) {
    bool any = false;
    // Index loop: a method may add components.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // The component itself stays put if the list grows during the call; one added meanwhile is
        // reached too, as the size is read anew each turn.
        Component* c = components_[i].get();
        if (!c->destroyed_ && c->HasMethod(method)) {
            c->CallMethod(method);
            any = true;
        }
    }
    if (!any) Log::Error("SendMessage " + std::string(method) + " has no receiver on " + name_);
    return any;
}

}  // namespace pelmora
