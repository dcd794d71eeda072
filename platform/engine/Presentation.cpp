#include "platform/engine/Presentation.h"

#include "platform/engine/GameObject.h"

namespace pelmora {
namespace {
AudioOutput* g_audio = nullptr;
}

bool Widget::AcceptsTouch(Vec2 screenPoint) const {
    if (!IsActiveAndEnabled()) return false;
    return !raycastFilter || raycastFilter(screenPoint);
}

bool Button::Press() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    if (onClick) {
        auto fn = onClick;  // the handler may replace itself
        fn();
    }
    return true;
}

void Toggle::Set(bool on) {
    if (isOn == on) return;
    isOn = on;
    if (onValueChanged) onValueChanged(on);
}

void Dropdown::Select(int index) {
    if (index < 0 || index >= static_cast<int>(options.size()) || index == value) return;
    value = index;
    if (onValueChanged) onValueChanged(index);
}

void InputField::Submit(const std::string& typed) {
    text = typed;
    if (onEndEdit) onEndEdit(text);
}

bool BoxCollider::Contains(Vec3 p) const {
    Vec3 c = gameObject()->Position();
    Vec3 s = gameObject()->WorldScale();
    float hw = size.x * s.x / 2, hh = size.y * s.y / 2;
    return p.x >= c.x - hw && p.x <= c.x + hw && p.y >= c.y - hh && p.y <= c.y + hh;
}

void SetAudioOutput(AudioOutput* out) { g_audio = out; }

void AudioSource::Play(int clipId) {
    clip = clipId;
    ++playCount;
    if (g_audio) g_audio->Play(this, clipId);
}

}  // namespace pelmora
