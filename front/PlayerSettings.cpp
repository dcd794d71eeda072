/*
 * Translates the player's settings to and from the preference store and keeps the one copy in
 * force. Load and Save leave that copy alone; it changes only in ApplyPlayerSettings, so a loaded
 * value has no effect until it is applied. The listener hears of the settings there and once when
 * it is installed.
 */
#include "front/PlayerSettings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/engine/Engine.h"
#include "platform/prefs/PreferenceStore.h"

namespace pelmora {
namespace {
PlayerSettings g_current;
std::function<void(const PlayerSettings&)> g_listener;

int Volume(const PreferenceStore& store, const char* key) {
    return store.HasKey(key) ? std::clamp(store.GetInt(key), 0, 100) : 100;
}
}  // namespace

PlayerSettings PlayerSettings::Load(const PreferenceStore& store) {
    PlayerSettings s;
    s.soundVolume = Volume(store, kSoundVolume);
    s.speechVolume = Volume(store, kSpeechVolume);
    s.fastAnimations = store.GetInt(kFastAnimations) == 1;
    s.highContrast = store.GetInt(kHighContrast) == 1;
    return s;
}

void PlayerSettings::Save(PreferenceStore& store) const {
    store.SetInt(kSoundVolume, soundVolume);
    store.SetInt(kSpeechVolume, speechVolume);
    store.SetInt(kFastAnimations, fastAnimations ? 1 : 0);
    store.SetInt(kHighContrast, highContrast ? 1 : 0);
    store.Flush();
}

// Gives an index into kLevels, not a volume: 60 is 40, 15, 10 and 35 away from the levels, so the
// result is 2.
int PlayerSettings::LevelOf(int volume) {
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (std::abs(kLevels[i] - volume) < std::abs(kLevels[best] - volume)) best = i;
    return best;
}

const PlayerSettings& CurrentPlayerSettings() { return g_current; }

void ApplyPlayerSettings(Engine& engine, const PlayerSettings& settings) {
    engine.SetTweenTimeScale(settings.fastAnimations ? 0.5 : 1.0);
    // Stored before the listener runs, so a listener that asks CurrentPlayerSettings sees the new
    // values.
    g_current = settings;
    if (g_listener) g_listener(settings);
}

void SetPlayerSettingsListener(std::function<void(const PlayerSettings&)> listener) {
    g_listener = std::move(listener);
    if (g_listener) g_listener(g_current);
}

}  // namespace pelmora
