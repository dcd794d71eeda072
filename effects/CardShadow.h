#pragma once
// A soft drop shadow that follows a picture.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Presentation.h"

namespace pelmora {

class CardShadow : public Component {
public:
    bool shadowEnabled = true;
    bool updateEnabled = true;
    Vec3 offsetPosition{-0.2f, -0.2f, 0.1f};
    std::string sortingLayerName = "Char";
    int sortingOrder = 0;
    Color shadowColor{0, 0, 0, 0.5f};
    SpriteRenderer* spriteSrc = nullptr;
    SpriteRenderer* spriteCopy = nullptr;

    CardShadow() { EnableUpdate(); }
    void Awake() override;
    void Update() override;
    void UpdateShadow();
};

// Makes a picture blink: it fades in over `duration` seconds, out again, and so on while shown.
class CSpriteFadeEffect : public Component {
public:
    float duration = 0.6f;
    SpriteRenderer* sprite_renderer = nullptr;

    CSpriteFadeEffect() {
        if (steady_)
            UpdateOnWake();  // nothing to do frame by frame
        else
            EnableUpdate();
    }
    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // Steady pictures instead of blinking ones, for the whole run: the desktop table frames the
    // playable cards itself, and a picture that never stops changing would have the window drawn
    // again in every frame while the player thinks. Set before the table screen is built.
    static void SetSteady(bool steady) { steady_ = steady; }
    static bool Steady() { return steady_; }

private:
    Color base_;
    double t0_ = 0;
    float from_ = 0, to_ = 1;
    static inline bool steady_ = false;
};

// A widget that takes touches only while it is shown.
class IgnoreUiRaycastWhenInactive : public Component {
public:
    void Awake() override;
    bool IsRaycastLocationValid() const;
};

}  // namespace pelmora
