#pragma once
// The title screen "Login": the version, the signed-in player, the persisted switches, language
// and prompt phrases (with the editor of the user's own six phrases), and the ways on: a game
// against the computer, an online game, the rankings, sign-in and sign-out, a rewarded ad, quitting.
//
// The component sits on the screen's "Canvas" and finds its widgets among the canvas's children
// by the names in LoginObjects when it wakes. Signing in, the rankings and the counters of the
// services controller go through TitleServices, which works signed out when no services are installed.
#include <memory>
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Signal.h"

namespace pelmora {

class Button;
class Dropdown;
class GameObject;
class InputField;
class TextLabel;
class Toggle;

// Names of the title screen's objects below "Canvas".
namespace LoginObjects {
inline constexpr const char* Canvas = "Canvas";
inline constexpr const char* SingleGame = "SingleGame";
inline constexpr const char* OnlineGame = "OnlineGame";
inline constexpr const char* Rank = "Rank";
inline constexpr const char* Login = "Login";    // sign-out, usable only while signed in
inline constexpr const char* SignIn = "SignIn";  // sign-in (and sign-out while signed in)
inline constexpr const char* Ads = "Ads";
inline constexpr const char* Quit = "Quit";
inline constexpr const char* Sound = "Sound";
inline constexpr const char* Speech = "Speech";
inline constexpr const char* Language = "Language";
inline constexpr const char* Version = "Version";
inline constexpr const char* ID = "ID";
inline constexpr const char* LoginID = "LoginID";
inline constexpr const char* Age18 = "Age18";
inline constexpr const char* AgeText = "AgeText";
inline constexpr const char* SpeechEditor = "SpeechEditor";  // holds the six phrase fields
inline constexpr const char* InputStart = "InputStart";
inline constexpr const char* InputSelect = "InputSelect";
inline constexpr const char* InputGo = "InputGo";
inline constexpr const char* InputStop = "InputStop";
inline constexpr const char* InputGood = "InputGood";
inline constexpr const char* InputBad = "InputBad";
}  // namespace LoginObjects

class LoginRoom : public Component {
public:
    Dropdown* m_Drop = nullptr;  // 0 English, 1 Korean, 2 the user's phrases, 3 edit the phrases
    InputField* m_ID = nullptr;
    Toggle* m_Sound = nullptr;
    Toggle* m_Speech = nullptr;
    Button* Login = nullptr;  // clickable only while signed in
    TextLabel* LoginID = nullptr;
    Button* Rank = nullptr;   // clickable only while signed in
    GameObject* Age18 = nullptr;
    GameObject* uAds = nullptr;
    GameObject* AgeText = nullptr;
    TextLabel* Version = nullptr;
    // 1 while the phrase editor is open and while the leaderboard screen is being opened.
    int Dialog = 0;
    InputField* InputStart = nullptr;
    InputField* InputSelect = nullptr;
    InputField* InputGo = nullptr;
    InputField* InputStop = nullptr;
    InputField* InputGood = nullptr;
    InputField* InputBad = nullptr;
    GameObject* SpeechEditor = nullptr;

    static LoginRoom* m_Instance;

    std::string m_GoogleUrl;  // the version page, http://<host>/version/pelmora.html
    std::string m_IosUrl;
    int VersionCutLength = 3;
    float m_MarketVersion = 0;
    float m_AppVersion = 0;
    int update = 0;  // 0 none, 1 an update is offered, 2 the user accepted it
    // Changes `update` and wakes what waits on it (the deferred sign-in).
    void SetUpdate(int state);

    LoginRoom();
    ~LoginRoom() override;

    static LoginRoom* GetI();

    // ---- bound to the controls
    void OnSingleGame();
    void OnGooleGame();
    void OnRank(int board);
    void Logout();
    void OnLanguage();
    void OnSound();
    void OnSpeech();
    void HostAds();
    // The rewarded-ad button: the ad controller's rewarded interstitial (AdMobController::
    // ShowRewardedInterstitialAd), or what a handler installed here shows instead; with neither the
    // button only logs.
    static void SetRewardedAdHandler(std::function<void()> handler);
    void OnQuit();

    void AgeHide();
    // Loads the six prompt phrases for a language into the settings object.
    void OnLoadLang(int lang);

    float MarketVersion() const { return m_MarketVersion; }
    float AppVersion() const { return m_AppVersion; }

    // The update check, a timed sequence no flow of the game starts (StartRoutine(coGetMarketVersion())):
    // fetches the version page m_GoogleUrl, whose whole text is the latest published version; when
    // it is newer than the app, offers the update with a confirm dialog; either answer ends the app,
    // yes after opening the game's store page.
    Routine coGetMarketVersion();
    // The deferred sign-in: waits until no update is on offer, then signs in.
    Routine coLogin();
    Signal updateChanged_;
    // The game's store page as the update offer names it: "market://details?id=" + the package id
    // setting; the installed store-page opener decides what to open for it.
    static std::string StorePageAddress();

    // The app's version name and code, from the build (PELMORA_VERSION_NAME as a string literal,
    // PELMORA_VERSION_CODE as an integer); "1.0" and 1 when the build gives none.
    static std::string GetVersionName();
    static int GetVersionCode();
    // "Pelmora " + name + "." + code.
    static std::string VersionLabel(const std::string& versionName, int versionCode);

    struct Resolution {
        int width;
        int height;
        bool operator==(const Resolution&) const = default;
    };
    // 1920 x 1080 on a screen at least that big, otherwise the screen's height at 16:9.
    static Resolution TitleResolution(int screenWidth, int screenHeight);

    void Awake() override;
    void Start() override;
    // Woken by input (the back key quits) and by a change of the services' LoginState (a sign-in
    // result is shown); there is work only while either waits to be handled.
    void Update() override;
    bool WantsUpdate() const override;

private:
    void BindWidgets();
    void ShowSignedIn();
    void ShowSignedOut(bool startSignIn);
    void StartSignIn();
    void OpenPhraseEditor();
    void AnswerPhraseEditor(bool ok);
    void AnswerUpdate(bool ok);

    bool quitting_ = false;
    // Lets a dialog answer that arrives after the screen has gone find nothing to change.
    std::shared_ptr<LoginRoom*> self_;
};

}  // namespace pelmora
