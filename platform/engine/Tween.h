#pragma once
// Move and scale tweens on scene objects, stepped by the frame loop.
//
//     Tween::Move(card, slotPos).Time(0.2_s).Delay(0.1_s).Ease(Ease::OutQuad)
//         .OnStart([&] { ... }).OnComplete([&] { ... }).Start();
//
// A move is in world space, a scale in the object's local scale; MoveAndScale does both with one
// timing and counts as a move tween and a scale tween. The tween takes its start value when its
// delay has passed (so it starts from wherever the object is then). A newer tween of the same kind
// on the same object takes over when it starts; the older one is finished at once with its
// completion callback, so counters kept by callbacks stay balanced (a move and scale that loses
// only its scale goes on moving; one that loses its move has finished as a move).
#include <functional>

#include "platform/engine/Math.h"
#include "platform/engine/Seconds.h"

namespace pelmora {

class GameObject;

// Easings map progress 0..1 to 0..1.
struct Ease {
    using Fn = float (*)(float);
    static constexpr float LinearFn(float t) { return t; }
    static constexpr float OutQuadFn(float t) { return t * (2 - t); }
    static constexpr float InOutQuadFn(float t) { return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t; }
    static constexpr float OutCubicFn(float t) {
        float u = t - 1;
        return u * u * u + 1;
    }
    static constexpr Fn Linear = LinearFn;
    static constexpr Fn OutQuad = OutQuadFn;
    static constexpr Fn InOutQuad = InOutQuadFn;
    static constexpr Fn OutCubic = OutCubicFn;
    // The library's default, for tweens that name no easing.
    static constexpr Fn Default = OutCubicFn;
};

enum class TweenKind { Move, Scale, MoveAndScale };

// Something told when its tweens start and complete, in place of callbacks (for objects that move
// all the time, like cards: no callback objects to make for each move).
class TweenListener {
public:
    virtual void TweenStarted() = 0;
    virtual void TweenCompleted() = 0;
    // True when TweenStarted touches only the object and counters that nothing reads between two
    // frames with work: then a skipping clock need not stop at the frame in which such a tween
    // starts, and starts it when it moves on past that frame.
    virtual bool StartCanWait() const { return false; }

protected:
    ~TweenListener() = default;
};

// (Engine::AddTween copies these fields one by one, and checks the size: a new field goes there too.)
struct TweenSpec {
    GameObject* target = nullptr;
    TweenKind kind = TweenKind::Move;
    Vec3 to;
    Vec3 toScale;  // MoveAndScale: the scale it ends at (`to` is the position)
    Seconds time;
    Seconds delay;
    Ease::Fn ease = Ease::Default;
    bool pingPongOnce = false;  // forward, then once back to the start value
    std::function<void()> onStart;
    std::function<void()> onComplete;
    TweenListener* listener = nullptr;  // told after onStart / onComplete
};

class [[nodiscard]] Tween {
public:
    static Tween Move(GameObject* target, Vec3 worldPosition) { return Tween(target, TweenKind::Move, worldPosition); }
    static Tween Scale(GameObject* target, Vec3 localScale) { return Tween(target, TweenKind::Scale, localScale); }
    static Tween MoveAndScale(GameObject* target, const Vec3& worldPosition, const Vec3& localScale) {
        Tween t(target, TweenKind::MoveAndScale, worldPosition);
        t.spec_.toScale = localScale;
        return t;
    }
    Tween& Time(Seconds span) { spec_.time = span; return *this; }
    Tween& Delay(Seconds span) { spec_.delay = span; return *this; }
    Tween& Ease(Ease::Fn fn) { spec_.ease = fn; return *this; }
    Tween& PingPongOnce() { spec_.pingPongOnce = true; return *this; }
    Tween& OnStart(std::function<void()> fn) { spec_.onStart.swap(fn); return *this; }
    Tween& OnComplete(std::function<void()> fn) { spec_.onComplete.swap(fn); return *this; }
    Tween& Tell(TweenListener* listener) { spec_.listener = listener; return *this; }
    void Start();  // hands the tween to the frame loop of the target's engine

private:
    Tween(GameObject* target, TweenKind kind, const Vec3& to) {
        spec_.target = target;
        spec_.kind = kind;
        spec_.to = to;
    }
    TweenSpec spec_;
};

}  // namespace pelmora
