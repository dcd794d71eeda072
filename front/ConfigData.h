#pragma once
// The one settings object of a run: what the title screen hands to the table (name, switches,
// language, mode, one-shot flags, the six spoken prompt phrases), plus the preference keys the
// game keeps between runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace pelmora {

class ConfigData : public Component {
public:
    std::string config_ID = "guest";
    std::string config_PW;
    bool config_Sound = false;
    bool config_Speech = false;
    int config_Lang = 0;   // 1 English, 2 Korean, 3 the user's own phrases
    int config_Mode = 0;   // 0 online (waiting room), 2 against the computer
    int config_Ads = 0;    // 1 while a rewarded ad's reward waits for the cloud-loaded points
    int config_Age = 0;    // 1 once a table has been opened in this run

    // Components created so far in this run; the one numbered 0 is the one that lives on.
    static int COUNT;
    int index = 0;

    std::string ProStart;
    std::string ProSelect;
    std::string ProGo;
    std::string ProStop;
    std::string ProGood;
    std::string ProBad;

    static ConfigData* m_Instance;

    ~ConfigData() override;

    // The live settings object, looked up by type on first use and cached; never creates one.
    static ConfigData* GetI();

    // Whether this is the settings object that survives screen changes (false for the copies
    // that come back with every title screen and remove themselves).
    bool IsKeeper() const { return keeper_; }

    // The start-up defaults; they are applied once, whichever of this object's start and the title
    // screen's start-up comes first, so they never overwrite what the title screen loaded.
    void ApplyStartDefaults();

    void Awake() override;
    void Start() override;

private:
    bool keeper_ = false;
    bool defaultsApplied_ = false;
};

// ---- the preference keys the game's own code keeps

namespace PrefKeys {
inline constexpr const char* Sound = "Sound";
inline constexpr const char* Speech = "Speech";
inline constexpr const char* Lang = "Lang";
inline constexpr const char* ProStart = "ProStart";
inline constexpr const char* ProSelect = "ProSelect";
inline constexpr const char* ProGo = "ProGo";
inline constexpr const char* ProStop = "ProStop";
inline constexpr const char* ProGood = "ProGood";
inline constexpr const char* ProBad = "ProBad";
inline constexpr const char* GamePoint1 = "GamePoint1";
inline constexpr const char* GamePoint2 = "GamePoint2";
}  // namespace PrefKeys

// The English prompt phrases, which are also what an empty stored phrase falls back to.
namespace DefaultPhrases {
inline constexpr const char* ProStart = "Game Start";
inline constexpr const char* ProSelect = "Select Card";
inline constexpr const char* ProGo = "Select Gostop";
inline constexpr const char* ProStop = " Score Stop";
inline constexpr const char* ProGood = "good";
inline constexpr const char* ProBad = "bad";
}  // namespace DefaultPhrases

// The stored languages: 1 English, 2 Korean, 3 the user's own phrases (0: none chosen yet).
namespace LangRange {
inline constexpr int Min = 1;
inline constexpr int Max = 3;
}  // namespace LangRange

// Clamps an integer read from the preference store to lo..hi. A value outside is read as the
// nearest bound and logged as a warning naming `what`; nothing is written back (the store keeps
// it until its key is written again).
int ClampStoredInt(std::string_view what, std::int64_t value, int lo, int hi);
// The integer stored under `key` (0 when missing), clamped to lo..hi as above.
int GetIntInRange(const std::string& key, int lo, int hi);

// Booleans live in the store as 1 / 0. SetBool writes and flushes; GetBool is true exactly when
// the stored value is 1 (a missing key reads 0).
void SetBool(const std::string& key, bool value);
bool GetBool(const std::string& key);

// The title screen's loading of the switches and the language into `config`:
//  1. no "Sound" key yet (first run): both switches on, "Sound" = 1 and "Speech" = 1, each flushed;
//  2. the switches and the language from the store (a language outside 1..3 read as the nearest);
//  3. no language chosen yet ("Lang" reads 0): language 1 and both switches on again, stored and
//     flushed; "Lang" itself stays unwritten until the user chooses.
// Returns true when step 1 ran (the title screen then switches its toggles on).
bool LoadSwitchesAndLanguage(ConfigData& config);

}  // namespace pelmora
