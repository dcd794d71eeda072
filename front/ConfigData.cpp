#include "front/ConfigData.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SingleInstance.h"
#include "platform/prefs/PreferenceStore.h"

namespace pelmora {

int ConfigData::COUNT = 0;
ConfigData* ConfigData::m_Instance = nullptr;

ConfigData::~ConfigData() {
    if (m_Instance == this) m_Instance = nullptr;
}

ConfigData* ConfigData::GetI() { return LookUpInstance(m_Instance, "ConfigData"); }

void ConfigData::Awake() {
    Engine& engine = GetEngine();
    // COUNT belongs to a run of the app. A run is one engine: when no surviving settings object
    // lives in this engine (a fresh app, or a test starting over), numbering starts again.
    bool keeperAlive = false;
    for (ConfigData* other : engine.FindObjectsOfType<ConfigData>())
        if (other != this && other->keeper_) keeperAlive = true;
    if (!keeperAlive) COUNT = 0;

    index = COUNT++;
    if (index == 0) {
        keeper_ = true;
        engine.KeepAcrossScreens(gameObject());
        return;
    }
    // A copy brought back by the title screen destroys its own object at once, before it starts,
    // so the survivor's values are the ones everybody reads.
    engine.Destroy(gameObject());
}

void ConfigData::Start() { ApplyStartDefaults(); }

void ConfigData::ApplyStartDefaults() {
    if (defaultsApplied_) return;
    defaultsApplied_ = true;
    config_ID = "#Player";
    ProStart = DefaultPhrases::ProStart;
    ProSelect = DefaultPhrases::ProSelect;
    ProGo = DefaultPhrases::ProGo;
    ProStop = DefaultPhrases::ProStop;
    ProGood = DefaultPhrases::ProGood;
    ProBad = DefaultPhrases::ProBad;
    config_Ads = 0;
    config_Age = 0;
}

int ClampStoredInt(std::string_view what, std::int64_t value, int lo, int hi) {
    const int read = static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
    if (read != value)
        Log::Warning("Stored " + std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(lo) +
                     ".." + std::to_string(hi) + ", read as " + std::to_string(read));
    return read;
}

int GetIntInRange(const std::string& key, int lo, int hi) { return ClampStoredInt(key, Prefs().GetInt(key), lo, hi); }

void SetBool(const std::string& key, bool value) {
    PreferenceStore& store = Prefs();
    store.SetInt(key, value ? 1 : 0);
    store.Flush();
}

bool GetBool(const std::string& key) { return Prefs().GetInt(key) == 1; }

bool LoadSwitchesAndLanguage(ConfigData& config) {
    bool firstRun = !Prefs().HasKey(PrefKeys::Sound);
    if (firstRun) {
        config.config_Sound = true;
        SetBool(PrefKeys::Sound, true);
        config.config_Speech = true;
        SetBool(PrefKeys::Speech, true);
    }
    config.config_Sound = GetBool(PrefKeys::Sound);
    config.config_Speech = GetBool(PrefKeys::Speech);
    const int lang = Prefs().GetInt(PrefKeys::Lang);
    config.config_Lang = lang == 0 ? 0 : ClampStoredInt(PrefKeys::Lang, lang, LangRange::Min, LangRange::Max);
    if (config.config_Lang == 0) {
        config.config_Lang = 1;
        config.config_Sound = true;
        config.config_Speech = true;
        SetBool(PrefKeys::Sound, true);
        SetBool(PrefKeys::Speech, true);
    }
    return firstRun;
}

}  // namespace pelmora
