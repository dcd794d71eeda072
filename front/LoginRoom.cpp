#include "front/LoginRoom.h"

#include <algorithm>
#include <exception>

#include "dialogs/DialogData.h"
#include "dialogs/DialogManager.h"
#include "front/AdMobController.h"
#include "front/ConfigData.h"
#include "front/TextToSpeech.h"
#include "front/TitleServices.h"
#include "front/TitleSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/SingleInstance.h"
#include "platform/engine/System.h"
#include "platform/prefs/PreferenceStore.h"
#include "services/GPGSManager.h"
#include "services/PageSource.h"
#include "services/SavedPayload.h"

#ifndef PELMORA_VERSION_NAME
#define PELMORA_VERSION_NAME "1.0"
#endif
#ifndef PELMORA_VERSION_CODE
#define PELMORA_VERSION_CODE 1
#endif

namespace pelmora {

LoginRoom* LoginRoom::m_Instance = nullptr;

namespace {
constexpr const char* kAgeHide = "AgeHide";
constexpr const char* kPelmoraScreen = "Pelmora";
constexpr Seconds kAgeNotice{5.0};

template <class T>
T* WidgetAt(GameObject* root, const char* name) {
    GameObject* o = root ? root->Find(name) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

void SetClickable(Button* button, bool on) {
    if (button) button->interactable = on;
}
}  // namespace

LoginRoom::LoginRoom() : self_(std::make_shared<LoginRoom*>(this)) {
    // Nothing here animates: the screen looks again when a key or a sign-in result comes.
    UpdateOnWake();
    RegisterMethod(kAgeHide, [this] { AgeHide(); });
}

LoginRoom::~LoginRoom() {
    *self_ = nullptr;
    if (m_Instance == this) m_Instance = nullptr;
}

LoginRoom* LoginRoom::GetI() { return LookUpInstance(m_Instance, "LoginRoom"); }

std::string LoginRoom::GetVersionName() { return PELMORA_VERSION_NAME; }
int LoginRoom::GetVersionCode() { return PELMORA_VERSION_CODE; }

std::string LoginRoom::VersionLabel(const std::string& versionName, int versionCode) {
    return "Pelmora " + versionName + "." + std::to_string(versionCode);
}

LoginRoom::Resolution LoginRoom::TitleResolution(int screenWidth, int screenHeight) {
    if (screenHeight >= 1080 && screenWidth >= 1920) return {1920, 1080};
    return {16 * screenHeight / 9, screenHeight};
}

// ---------------------------------------------------------------- creation and start-up

void LoginRoom::BindWidgets() {
    namespace N = LoginObjects;
    GameObject* root = gameObject();
    m_Drop = WidgetAt<Dropdown>(root, N::Language);
    m_ID = WidgetAt<InputField>(root, N::ID);
    m_Sound = WidgetAt<Toggle>(root, N::Sound);
    m_Speech = WidgetAt<Toggle>(root, N::Speech);
    Login = WidgetAt<Button>(root, N::Login);
    LoginID = WidgetAt<TextLabel>(root, N::LoginID);
    Rank = WidgetAt<Button>(root, N::Rank);
    Age18 = root->Find(N::Age18);
    uAds = root->Find(N::Ads);
    AgeText = root->Find(N::AgeText);
    Version = WidgetAt<TextLabel>(root, N::Version);
    SpeechEditor = root->Find(N::SpeechEditor);
    InputStart = WidgetAt<InputField>(SpeechEditor, N::InputStart);
    InputSelect = WidgetAt<InputField>(SpeechEditor, N::InputSelect);
    InputGo = WidgetAt<InputField>(SpeechEditor, N::InputGo);
    InputStop = WidgetAt<InputField>(SpeechEditor, N::InputStop);
    InputGood = WidgetAt<InputField>(SpeechEditor, N::InputGood);
    InputBad = WidgetAt<InputField>(SpeechEditor, N::InputBad);

    auto onClick = [root](const char* name, std::function<void()> fn) {
        if (auto* b = WidgetAt<Button>(root, name)) b->onClick = std::move(fn);
    };
    onClick(N::SingleGame, [this] { OnSingleGame(); });
    onClick(N::OnlineGame, [this] { OnGooleGame(); });
    onClick(N::Rank, [this] { OnRank(0); });
    onClick(N::Login, [this] { Logout(); });
    onClick(N::SignIn, [this] { Logout(); });
    onClick(N::Ads, [this] { HostAds(); });
    onClick(N::Quit, [this] { OnQuit(); });
    if (m_Drop) m_Drop->onValueChanged = [this](int) { OnLanguage(); };
    if (m_Sound) m_Sound->onValueChanged = [this](bool) { OnSound(); };
    if (m_Speech) m_Speech->onValueChanged = [this](bool) { OnSpeech(); };
}

void LoginRoom::Awake() {
    BindWidgets();
    m_GoogleUrl = "http://" + GetTitleSettings().versionPageHost + "/version/pelmora.html";

    // The age notice belongs to Korean systems, and only to the first title screen of a run.
    if (System::SystemLanguage() != System::Language::Korean) {
        if (Age18) Age18->SetActive(false);
        if (AgeText) AgeText->SetActive(false);
    } else {
        ConfigData* config = ConfigData::GetI();
        if (config && config->config_Age == 0 && AgeText && AgeText->ActiveInHierarchy()) Invoke(kAgeHide, kAgeNotice);
    }

    // The debug log's own output, on for the test devices only. What the player must know does not
    // go through it: reports (Report) are said on stderr and in the window whatever it is, and the
    // desktop's --debug-log listens to the log directly.
    const std::string device = System::DeviceUniqueIdentifier();
    const auto& testDevices = GetTitleSettings().testDeviceIds;
    Log::SetEnabled(std::find(testDevices.begin(), testDevices.end(), device) != testDevices.end());
}

void LoginRoom::Start() {
    Engine& engine = GetEngine();
    Resolution r = TitleResolution(engine.Screen().width, engine.Screen().height);
    engine.SetResolution(r.width, r.height, true);

    TitleServices& services = GetTitleServices();
    // Before the sign-in below starts, so that its result, however soon it comes, wakes the screen.
    // The services are the ones in place now; they stay for as long as the screen is up.
    Listen(engine.InputArrived());
    Listen(services.LoginStateChanged());
    // The first frame looks too: Escape may already be held when the screen comes up.
    Wake();
    services.SetLoadState(0);
    Dialog = 0;

    if (Version) Version->text = VersionLabel(GetVersionName(), GetVersionCode());

    ConfigData* config = ConfigData::GetI();
    if (!config) return;  // logged by the lookup; nothing to load into
    // The settings object's own defaults must not land on top of what is loaded here.
    config->ApplyStartDefaults();
    config->config_Mode = 0;
    config->config_ID = "";
    config->config_PW = "";

    if (LoadSwitchesAndLanguage(*config)) {
        if (m_Sound) m_Sound->SetWithoutNotify(true);
        if (m_Speech) m_Speech->SetWithoutNotify(true);
    }
    OnLoadLang(config->config_Lang);

    if (services.Authenticated())
        ShowSignedIn();
    else
        ShowSignedOut(true);

    if (m_ID) m_ID->text = config->config_ID;
    // A damaged store could hold a language outside 1..3; the drop-down still shows a real entry.
    if (m_Drop) m_Drop->SetWithoutNotify(std::clamp(config->config_Lang - 1, 0, 2));
    if (m_Speech) m_Speech->SetWithoutNotify(config->config_Speech);
    if (m_Sound) m_Sound->SetWithoutNotify(config->config_Sound);
}

bool LoginRoom::WantsUpdate() const {
    return (GetEngine().BackKeyHeld() && !quitting_) || GetTitleServices().LoginState() == 1;
}

void LoginRoom::Update() {
    if (GetEngine().BackKeyHeld()) OnQuit();
    TitleServices& services = GetTitleServices();
    if (services.LoginState() == 1) {
        if (services.Authenticated())
            ShowSignedIn();
        else
            ShowSignedOut(false);
    }
}

// ---------------------------------------------------------------- sign-in

void LoginRoom::ShowSignedIn() {
    TitleServices& services = GetTitleServices();
    SetClickable(Login, true);
    SetClickable(Rank, true);
    std::string name = services.UserName();
    if (LoginID) LoginID->text = PlainText(name);
    if (ConfigData* config = ConfigData::GetI()) config->config_ID = name;
    services.SetLoginState(2);
}

void LoginRoom::ShowSignedOut(bool startSignIn) {
    SetClickable(Login, false);
    SetClickable(Rank, false);
    if (LoginID) LoginID->text = "";
    if (ConfigData* config = ConfigData::GetI()) config->config_ID = "";
    GetTitleServices().SetLoginState(0);
    if (startSignIn) StartSignIn();
}

void LoginRoom::StartSignIn() {
    // A sign-in that fails leaves the screen usable for a game against the computer.
    try {
        GetTitleServices().LogIn();
    } catch (const std::exception& e) {
        Log::Error(std::string("LogIn Exception ") + e.what());
    }
}

void LoginRoom::Logout() {
    TitleServices& services = GetTitleServices();
    if (!services.Authenticated()) {
        StartSignIn();
        return;
    }
    services.LogOut();
    SetClickable(Login, false);
    SetClickable(Rank, false);
    if (LoginID) LoginID->text = "";
    if (ConfigData* config = ConfigData::GetI()) config->config_ID = "";
    services.SetLoginState(0);
}

// ---------------------------------------------------------------- the ways on

void LoginRoom::OnSingleGame() {
    if (ConfigData* config = ConfigData::GetI()) config->config_Mode = 2;
    StopAllRoutines();
    GetEngine().LoadScreen(kPelmoraScreen);
}

void LoginRoom::OnGooleGame() {
    if (update != 0) return;
    if (!GetTitleServices().Authenticated()) {
        Log::Info("Authenticated Off");
        return;
    }
    Log::Info("Authenticated On");
    if (ConfigData* config = ConfigData::GetI()) config->config_Mode = 0;
    GetEngine().LoadScreen(kPelmoraScreen);
}

void LoginRoom::OnRank(int board) {
    TitleServices& services = GetTitleServices();
    if (Dialog == 1 || !services.Authenticated()) return;
    Dialog = 1;
    services.ShowLeaderboard(board == 0 ? 0 : 1);
    Dialog = 0;
}

namespace {
std::function<void()>& RewardedAdHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void LoginRoom::SetRewardedAdHandler(std::function<void()> handler) { RewardedAdHandler() = std::move(handler); }

void LoginRoom::HostAds() {
    if (auto& show = RewardedAdHandler()) {
        show();
        return;
    }
    // The ad controller lives with the settings object; a title built without it only logs.
    if (AdMobController* ads = GetEngine().FindObjectOfType<AdMobController>()) {
        ads->ShowRewardedInterstitialAd();
        return;
    }
    Log::Info("HostAds: no rewarded ad to show");
}

// ---------------------------------------------------------------- update check and deferred sign-in

std::string LoginRoom::StorePageAddress() { return "market://details?id=" + GetTitleSettings().storePackageId; }

Routine LoginRoom::coGetMarketVersion() {
    std::unique_ptr<PageFetch> fetch = FetchPage(m_GoogleUrl);
    PageFetch* f = fetch.get();
    co_await PollUntil([f] { return f->IsDone(); });
    if (!f->Succeeded()) Log::Warning("GetMarketVersion : " + f->Error());
    std::string page = f->Succeeded() ? f->Text() : std::string();
    // The page comes from the network: the log gets a short, printable cut of it.
    Log::Info("GetMarketVersion " + DecimalText(m_MarketVersion) + " sData " + PayloadForLog(page));
    std::optional<float> market = ParseDecimal(page);
    if (!market) {
        Log::Error("VerstionCheck Error");
        SetUpdate(0);
        co_return;
    }
    m_MarketVersion = *market;
    std::optional<float> app = ParseDecimal(GetVersionName());
    if (app) m_AppVersion = *app;
    Log::Info("<color=red>MarketVer : </color> " + DecimalText(m_MarketVersion) + " -- <color=red>AppVer : </color> " +
              DecimalText(m_AppVersion));
    // Only a newer version in the store is an update: an app ahead of the store (a test build, a
    // staged release) is not sent to an older one, and an app version that is no number offers nothing.
    if (!app || !(m_MarketVersion > m_AppVersion)) {
        if (!app) Log::Warning("AppVersion is not a number : " + GetVersionName());
        SetUpdate(0);
        co_return;
    }
    SetUpdate(1);
    std::weak_ptr<LoginRoom*> self = self_;
    DialogManager::Instance().Push(std::make_shared<DialogDataConfirm>(
        " Version " + DecimalText(m_AppVersion) + " -> " + DecimalText(m_MarketVersion), "Do you want to update game?",
        [self](bool ok) {
            if (auto room = self.lock(); room && *room) (*room)->AnswerUpdate(ok);
        }));
}

void LoginRoom::AnswerUpdate(bool ok) {
    if (!ok) {
        Log::Info("Cancel Pressed");
        OnQuit();
        return;
    }
    Log::Info("OK Pressed");
    SetUpdate(2);
    OpenStorePage(StorePageAddress());
    OnQuit();
}

void LoginRoom::SetUpdate(int state) {
    update = state;
    updateChanged_.Raise();
}

Routine LoginRoom::coLogin() {
    co_await WaitFor(updateChanged_, [this] { return update == 0; });
    StartSignIn();
}

void LoginRoom::OnQuit() {
    // Escape stays held for several frames; the app is asked to end once.
    if (quitting_) return;
    quitting_ = true;
    Prefs().Flush();
    TextToSpeech::QuitHost("safe");
}

// ---------------------------------------------------------------- switches and language

void LoginRoom::OnSound() {
    ConfigData* config = ConfigData::GetI();
    if (!config || !m_Sound) return;
    config->config_Sound = m_Sound->isOn;
    SetBool(PrefKeys::Sound, config->config_Sound);
}

void LoginRoom::OnSpeech() {
    ConfigData* config = ConfigData::GetI();
    if (!config || !m_Speech) return;
    config->config_Speech = m_Speech->isOn;
    SetBool(PrefKeys::Speech, config->config_Speech);
}

void LoginRoom::AgeHide() {
    if (AgeText) AgeText->SetActive(false);
}

void LoginRoom::OnLoadLang(int lang) {
    ConfigData* config = ConfigData::GetI();
    if (!config) return;
    ConfigData& c = *config;
    if (lang == 1) {
        c.ProStart = "Game Start";
        c.ProSelect = "Select Card";
        c.ProGo = "Select GoStop";
        c.ProStop = " Score Stop";
        c.ProGood = "good";
        c.ProBad = "bad";
        return;
    }
    if (lang == 2) {
        c.ProStart = "시작합니다";
        c.ProSelect = "선택하세요";
        c.ProGo = "고할까요?";
        c.ProStop = " 점  스톱";
        c.ProGood = "앗싸";
        c.ProBad = "이런";
        return;
    }
    auto stored = [](const char* key, const char* fallback) {
        std::string value = Prefs().GetString(key);
        return value.empty() ? std::string(fallback) : value;
    };
    c.ProStart = stored(PrefKeys::ProStart, DefaultPhrases::ProStart);
    c.ProSelect = stored(PrefKeys::ProSelect, DefaultPhrases::ProSelect);
    c.ProGo = stored(PrefKeys::ProGo, DefaultPhrases::ProGo);
    c.ProStop = stored(PrefKeys::ProStop, DefaultPhrases::ProStop);
    c.ProGood = stored(PrefKeys::ProGood, DefaultPhrases::ProGood);
    c.ProBad = stored(PrefKeys::ProBad, DefaultPhrases::ProBad);
}

void LoginRoom::OnLanguage() {
    ConfigData* config = ConfigData::GetI();
    if (!config || !m_Drop) return;
    int entry = m_Drop->value;
    if (entry == 3) {
        if (Dialog == 0) OpenPhraseEditor();
        // The editor entry stands for the user's phrases, also when the editor is already open:
        // "Lang" only ever holds 1..3.
        entry = 2;
        m_Drop->SetWithoutNotify(entry);
    }
    config->config_Lang = entry + 1;
    Prefs().SetInt(PrefKeys::Lang, config->config_Lang);
    Prefs().Flush();
    OnLoadLang(config->config_Lang);
}

void LoginRoom::OpenPhraseEditor() {
    ConfigData* config = ConfigData::GetI();
    if (!config) return;
    Dialog = 1;
    OnLoadLang(3);
    auto fill = [](InputField* field, const std::string& text) {
        if (field) field->text = text;
    };
    fill(InputStart, config->ProStart);
    fill(InputSelect, config->ProSelect);
    fill(InputGo, config->ProGo);
    fill(InputStop, config->ProStop);
    fill(InputGood, config->ProGood);
    fill(InputBad, config->ProBad);
    if (SpeechEditor) SpeechEditor->SetActive(true);

    std::weak_ptr<LoginRoom*> self = self_;
    DialogManager::Instance().Push(std::make_shared<DialogDataLang>("-  User Speech Setting -", "", [self](bool ok) {
        if (auto room = self.lock(); room && *room) (*room)->AnswerPhraseEditor(ok);
    }));
}

void LoginRoom::AnswerPhraseEditor(bool ok) {
    Dialog = 0;
    if (SpeechEditor) SpeechEditor->SetActive(false);
    if (!ok) {
        Log::Info("Cancel Pressed");
        return;
    }
    Log::Info("OK Pressed");
    ConfigData* config = ConfigData::GetI();
    if (!config) return;
    auto take = [](InputField* field, std::string& phrase, const char* key) {
        if (field) phrase = field->text;
        // Written without a flush: the next flushed write or the quit makes them durable.
        Prefs().SetString(key, phrase);
    };
    take(InputStart, config->ProStart, PrefKeys::ProStart);
    take(InputSelect, config->ProSelect, PrefKeys::ProSelect);
    take(InputGo, config->ProGo, PrefKeys::ProGo);
    take(InputStop, config->ProStop, PrefKeys::ProStop);
    take(InputGood, config->ProGood, PrefKeys::ProGood);
    take(InputBad, config->ProBad, PrefKeys::ProBad);
}

}  // namespace pelmora
