/*
 * Three small picture helpers that share no state: a shadow copy of a sprite, a blinking sprite
 * and a touch filter for widgets. The shadow is a child object whose renderer takes sprite, size
 * and visibility from its source on each pass, while its colour and sorting are set once at
 * creation. The blink runs on engine time and changes just the alpha.
 */
#include "effects/CardShadow.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace pelmora {

void CardShadow::Awake() {
    spriteSrc = gameObject()->GetComponent<SpriteRenderer>();
    GameObject* shadow = GetEngine().CreateObject("Shadow", gameObject());
    shadow->SetLocalScale(Vec3::One());
    shadow->SetTag("Shadow");
    spriteCopy = shadow->AddComponent<SpriteRenderer>();
    spriteCopy->layer = sortingLayerName;
    spriteCopy->order = sortingOrder;
    spriteCopy->color = shadowColor;
    UpdateShadow();
}

void CardShadow::Update() {
    if (updateEnabled) UpdateShadow();
}

void CardShadow::UpdateShadow() {
    if (!spriteSrc || !spriteCopy) return;
    GameObject* shadow = spriteCopy->gameObject();
    // The shadow's offset is along its own axes, so it scales with the card.
    Vec3 s = shadow->WorldScale();
    // At a world scale of 0.5 the shadow lies 0.1 to the left; the depth step of 0.1 does not
    // scale.
    shadow->SetPosition(gameObject()->Position() + Vec3(-0.2f * s.x, 0, 0.1f));
    spriteCopy->sprite = spriteSrc->sprite;
    spriteCopy->size = spriteSrc->size;
    spriteCopy->visible = spriteSrc->visible;
}

void CSpriteFadeEffect::Awake() {
    sprite_renderer = gameObject()->GetComponent<SpriteRenderer>();
    if (sprite_renderer) base_ = sprite_renderer->color;
}

// Being enabled starts a new cycle from fully transparent, wherever the last one stopped.
void CSpriteFadeEffect::OnEnable() {
    if (!sprite_renderer) return;
    t0_ = GetEngine().Time();
    from_ = 0;
    to_ = 1;
}

void CSpriteFadeEffect::Update() {
    if (!sprite_renderer || duration <= 0 || steady_) return;
    double now = GetEngine().Time();
    float p = std::clamp(static_cast<float>((now - t0_) / duration), 0.f, 1.f);
    // With the default 0.6 seconds, alpha is 0.5 after 0.3 seconds of a fade-in. The clamp makes a
    // late frame land exactly on 0 or 1 before the ends are swapped.
    float alpha = from_ + (to_ - from_) * p;
    sprite_renderer->color = Color(base_.r, base_.g, base_.b, alpha);
    if (p >= 1.f) {
        std::swap(from_, to_);
        t0_ = now;
    }
}

void IgnoreUiRaycastWhenInactive::Awake() {
    if (Widget* w = gameObject()->GetComponent<Widget>())
        w->raycastFilter = [this](Vec2) { return IsRaycastLocationValid(); };
}

bool IgnoreUiRaycastWhenInactive::IsRaycastLocationValid() const { return gameObject()->ActiveInHierarchy(); }

}  // namespace pelmora
