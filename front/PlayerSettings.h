#pragma once
// The settings a player sets for himself beside the switches and the language: the volume of the
// card sounds and of the speech, the speed of the animations (normal, or fast at half the
// durations) and high-contrast cards (each card's kind also as a letter). They are kept in the
// preference store under their own keys, loaded by the title screen and applied to the engine
// and, through the listener the desktop installs, to its sound and card pictures.
#include <functional>

namespace pelmora {

class Engine;
class PreferenceStore;

struct PlayerSettings {
    static constexpr const char* kSoundVolume = "SoundVolume";    // 0..100, missing: 100
    static constexpr const char* kSpeechVolume = "SpeechVolume";  // 0..100, missing: 100
    static constexpr const char* kFastAnimations = "FastAnimations";  // 1 fast, else normal
    static constexpr const char* kHighContrast = "HighContrast";      // 1 on, else off

    int soundVolume = 100;
    int speechVolume = 100;
    bool fastAnimations = false;
    bool highContrast = false;

    bool operator==(const PlayerSettings&) const = default;

    // A stored volume outside 0..100 is taken as the nearest end.
    static PlayerSettings Load(const PreferenceStore& store);
    // Writes the four keys and flushes.
    void Save(PreferenceStore& store) const;

    // The volume levels the title offers, loudest first, and the level a volume is shown as.
    static constexpr int kLevels[4] = {100, 75, 50, 25};
    static int LevelOf(int volume);
};

// What is in force: the engine's tween time scale follows `fastAnimations`, and the listener
// (the desktop's sound and pictures) hears of every change.
const PlayerSettings& CurrentPlayerSettings();
void ApplyPlayerSettings(Engine& engine, const PlayerSettings& settings);
void SetPlayerSettingsListener(std::function<void(const PlayerSettings&)> listener);

}  // namespace pelmora
