#pragma once
// The services controller: the game's one gateway to sign-in, leaderboards, achievements and
// saved games. It lives for the whole run beside the settings object and holds the signed-in
// player's online statistics and the hand-over counters LoginState and LoadState.
//
// It talks to the installed GameServices (services/ServicesSetup.h) and, while it runs, delivers
// their results once per frame through an engine frame hook. With nothing installed it behaves
// signed out: sign-ins fail on the next frame, nothing is posted, loaded or saved.
//
// LoginState: 0 signed out (or the failure was handled), 1 a sign-in has just succeeded, 2 the
// title screen has taken it over; SetLoginState changes it and raises LoginStateChanged.
// LoadState: 0 no load since the screen started, -1 the load request failed at once, 1 a saved
// game was read into the statistics, 2 the table has copied them. SetLoadState changes it and
// raises LoadStateChanged (with the statistics of a load already in place), so that the waiting
// room wakes on a load instead of looking at it every frame.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Signal.h"
#include "platform/gameservices/GameServices.h"
#include "services/SavedPayload.h"
#include "services/ScreenImage.h"
#include "services/ServicesSetup.h"

namespace pelmora {

class GPGSUILayer;
class TextLabel;

class GPGSManager : public Component {
public:
    // ---- configuration and the market version
    std::string m_GoogleUrl;  // the game's published page (ServicesSettings::storePageUrl); "" for none
    std::string m_IosUrl;     // not used
    int VersionCutLength = 3;
    float m_MarketVersion = 0;
    float m_AppVersion = 0;

    // ---- hand-over counters and the online statistics
    int LoginState = 0;
    int LoadState = 0;
    int GameTotal = 0;  // online games left before their end after the opponent had scored
    int GameWin = 0;
    int GameLose = 0;
    int GamePoint = 0;

    static GPGSManager* m_Instance;

    bool mAuthenticating = false;  // reported by Authenticating; nothing sets it
    bool m_ISInit = false;

    // ---- leaderboards and achievements
    std::map<std::string, bool> mUnlockedAchievements;  // reported unlocked (or given progress) in this run
    std::map<std::string, int> mPendingIncrements;      // collected by IncrementAchievement, not yet sent

    // ---- cloud save
    bool mSaving = false;  // the latest request was a save (true) or a load (false)
    std::string mAutoSaveName = "ScoreData";
    std::optional<ScreenImage> mScreenImage;  // captured at the first write of the run
    std::string m_TempPlayerData;             // the payload the next write stores

    // ---- the test panel, the log output and the message window
    GPGSUILayer* LinkGPGSUILayer = nullptr;
    TextLabel* LogLabel = nullptr;
    std::string logbuild;
    static Vec2 scrollPosition;
    std::string chat;
    static std::vector<std::string> messages;

    GPGSManager();
    ~GPGSManager() override;

    // The live controller; when there is none, a new object "ConfigData" carrying one (kept
    // across screens). Null only without a current engine.
    static GPGSManager* GetI();
    // Game services were installed: the controller's frame hook, asleep without any, looks again.
    static void ServicesInstalled();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // ---- sign-in
    void InitializeGPGS();
    void LogIn();
    void Login2();
    void SignInCallback(bool success, const std::string& message);
    void LogOut();
    bool Authenticated() const;
    bool ISLogin() const;
    bool Authenticating() const { return mAuthenticating; }
    std::optional<UserProfile> GetUserInfoData() const;
    std::string UserName() const;  // the signed-in player's name, "" when signed out
    // Sign-in results delivered to SignInCallback so far (for callers that wait for one).
    int SignInResults() const { return signInResults_; }
    // What the services said with the last sign-in result (why it failed, when it did).
    const std::string& LastSignInMessage() const { return lastSignInMessage_; }
    // Sets LoginState; a change raises LoginStateChanged, which the title screen listens to.
    void SetLoginState(int state);
    const Signal& LoginStateChanged() const { return loginStateChanged_; }
    // Sets LoadState; a change raises LoadStateChanged. Every change the controller makes goes
    // through it (the start of a table, a failed request, a saved game read).
    void SetLoadState(int state);
    const Signal& LoadStateChanged() const { return loadStateChanged_; }

    float MarketVersion() const { return m_MarketVersion; }
    float AppVersion() const { return m_AppVersion; }
    // The market-version query: fetch m_GoogleUrl, cut the version after "softwareVersion".
    // With no page set it only logs that and ends. Start it with StartRoutine(coGetMarketVersion()).
    Routine coGetMarketVersion();
    // The panel's login button state (see GPGSUILayer::UpdateLoginBTN).
    void UpdateLoginBTN();
    void SetDirectLoginBTN(bool signedIn);

    // ---- leaderboards
    void ShowLeaderboardUI();
    void ShowLeaderboardUI(const std::string& leaderboardId);
    void SetLeaderboardUI(int mode);
    void SetReportScore(std::int64_t score);
    void SetReportScore_Single(std::int64_t score);
    void PostToLeaderBoard(std::int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback);
    void SetReportLeaderBoard(const std::string& leaderboardId, std::int64_t score);
    void SetLeaderBoardCallFN(bool success);
    // What the leaderboard screen was last given (also kept when no screen is installed).
    const std::optional<LeaderboardView>& LastLeaderboardView() const { return lastLeaderboard_; }

    // ---- achievements
    void ShowAchievementsUI();
    void UnlockAchievement(const std::string& id);
    void LoadAchievement();
    void LoadAchievementDatas(const std::vector<AchievementRecord>& records);
    void DirectAchievementData(const std::string& id, float value);
    void DirectSetUnLockAchievement(const std::string& id);
    void IncrementAchievement(const std::string& id, int steps);
    void FlushAchievements();
    void SetAchievementCallFN(const std::string& id, bool success);
    const std::optional<AchievementsView>& LastAchievementsView() const { return lastAchievements_; }

    // ---- cloud save
    void AutoSaveData();
    void AutoLoadData();
    void SaveToCloud(const std::string& name);
    // Opens the saved game for reading. False, with the reason in `error`, when the request
    // cannot be made at all (no game services, nobody signed in).
    bool LoadFromCloud(const std::string& name, std::string* error = nullptr);
    void LoadSelectFromCloud();
    void SavedGameSelected(SelectUIStatus status, const SavedGameMetadata& game);
    void SavedGameOpened(SavedGameStatus status, const SavedGameMetadata& game);
    void SavedGameLoaded(SavedGameStatus status, const std::vector<std::uint8_t>& data);
    void SavedGameWritten(SavedGameStatus status, const SavedGameMetadata& game);
    void CaptureScreenshot();
    // The local time of day.
    static std::chrono::milliseconds TotalPlayingTime();
    PlayerStats Stats() const { return {GameTotal, GameWin, GameLose, GamePoint}; }

    // ---- log output and message window
    // InitLog mirrors the game's log lines into the log output (logbuild, shown by LogLabel);
    // AddLog appends one line. The output keeps the newest kLogKeepBytes.
    static constexpr std::size_t kLogKeepBytes = 8 * 1024;
    void InitLog();
    void AddLog(const std::string& text);
    void ClearLog();
    void _On_ClearLogClick() { ClearLog(); }

    // One frame of the message window, as the front end draws it: a scroll view holding the
    // messages, a text field for `chat`, a "Clear" button and a status label. The front end
    // passes in what the user did in the frame before and draws what comes back.
    struct ChatWindowInput {
        std::optional<Vec2> scrolledTo;      // the user moved the scroll view
        std::optional<std::string> typed;    // the text field's new text
        bool clearPressed = false;
    };
    struct ChatWindowFrame {
        int windowId = 0;
        Vec2 scrollViewSize{800, 100};
        Vec2 scroll;
        std::vector<std::string> lines;
        std::string field;
        int fieldMaxChars = 18;
        std::string clearCaption = "Clear";
        std::string status;
    };
    static constexpr int kChatFieldChars = 18;
    static constexpr std::size_t kMaxMessages = 15;
    ChatWindowFrame ChatSettingWindow(int windowId, const ChatWindowInput& input);
    ChatWindowFrame ChatSettingWindow(int windowId);
    static void AddMessage(const std::string& text);

private:
    GameServices* Services() const;
    // Runs `fn` on the next frame (the results of requests made while no services are installed).
    void Later(std::function<void()> fn);
    // Wraps a callback so that it does nothing once this controller is gone.
    template <class... A, class F>
    std::function<void(A...)> Guard(F fn);
    void FrameHook();
    bool HookHasWork() const;  // results to deliver, work put off to the next frame, mirrored log lines
    void WakeHook();
    void ShowLeaderboardScreen(const std::string& boardId);
    void OpenSaved(const std::string& name);
    void StopLogMirror();
    std::string PlayerId() const;

    bool spare_ = false;  // a second controller (a copy of the settings object); it does nothing
    int hook_ = 0;
    Engine* hookEngine_ = nullptr;
    int logListener_ = 0;
    int signInResults_ = 0;
    std::string lastSignInMessage_;
    Signal loginStateChanged_;
    Signal loadStateChanged_;
    std::vector<std::function<void()>> later_;
    std::optional<LeaderboardView> lastLeaderboard_;
    std::optional<AchievementsView> lastAchievements_;
    std::shared_ptr<GPGSManager*> self_;
};

// The shortest decimal text of a number ("1.2", "40", "40.5").
std::string DecimalText(double value);
std::string DecimalText(float value);
// "True" / "False", as the log lines write flags.
const char* FlagText(bool value);
// Local date and time "YYYY-MM-DD HH:MM:SS".
std::string LocalDateTimeText(std::chrono::system_clock::time_point t);
// A duration as "HH:MM:SS.mmm".
std::string DurationText(std::chrono::milliseconds d);
// A saved game's metadata for a log line.
std::string MetadataText(const SavedGameMetadata& m);
// The cut of the market-version query: `length` characters starting 18 after the first
// "softwareVersion" (17 from the start of a page without it); nullopt when the page is too short.
std::optional<std::string> CutMarketVersion(const std::string& page, int length);
// A decimal number: optional blanks around an optional sign, digits and an optional fraction.
std::optional<float> ParseDecimal(const std::string& text);

}  // namespace pelmora
