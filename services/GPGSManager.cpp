#include "services/GPGSManager.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <mutex>

#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSIds.h"
#include "services/GPGSUILayer.h"
#include "services/PageSource.h"

namespace pelmora {

GPGSManager* GPGSManager::m_Instance = nullptr;
Vec2 GPGSManager::scrollPosition{0, 0};
std::vector<std::string> GPGSManager::messages;

namespace {

constexpr const char* kSaveSelectTitle = "Save game progress";
constexpr const char* kLoadSelectTitle = "Select saved game to load";
constexpr int kSelectEntries = 4;
constexpr int kMarketSkip = 18;  // from the start of "softwareVersion" to the version on the page

std::string FriendsText(const std::vector<std::string>& friends) {
    std::string out = "[";
    for (std::size_t i = 0; i < friends.size(); ++i) out += (i ? ";" : "") + friends[i];
    return out + "]";
}

std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Names of saved games made on the selection screen: "save" + the local time in milliseconds
// since 1970, rising by at least one between two names of a run.
std::int64_t NewSaveStamp() {
    static std::int64_t last = 0;
    auto now = std::chrono::system_clock::now();
    std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    ms += static_cast<std::int64_t>(LocalTm(std::chrono::system_clock::to_time_t(now)).tm_gmtoff) * 1000;
    last = std::max(ms, last + 1);
    return last;
}

// The first `maxChars` characters (UTF-8 sequences) of the text.
std::string FirstChars(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        if (chars == maxChars) return text.substr(0, i);
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return text;
}

// Log lines waiting for the log output; service worker threads may log too.
struct LogMirror {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool open = true;
};

}  // namespace

namespace {
std::mutex g_mirrorsMutex;
std::map<int, std::shared_ptr<LogMirror>>& Mirrors() {
    static std::map<int, std::shared_ptr<LogMirror>> mirrors;
    return mirrors;
}

std::vector<std::string> TakeMirroredLines(int listener) {
    std::shared_ptr<LogMirror> mirror;
    {
        std::lock_guard lock(g_mirrorsMutex);
        auto it = Mirrors().find(listener);
        if (it == Mirrors().end()) return {};
        mirror = it->second;
    }
    std::lock_guard lock(mirror->mutex);
    std::vector<std::string> out;
    out.swap(mirror->lines);
    return out;
}

}  // namespace


// ---------------------------------------------------------------- helpers shared with tests

std::string DecimalText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string DecimalText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

const char* FlagText(bool value) { return value ? "True" : "False"; }

std::string LocalDateTimeText(std::chrono::system_clock::time_point t) {
    std::tm tm = LocalTm(std::chrono::system_clock::to_time_t(t));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string DurationText(std::chrono::milliseconds d) {
    long long ms = std::max<long long>(0, d.count());
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return buf;
}

std::string MetadataText(const SavedGameMetadata& m) {
    return m.fileName + " (\"" + m.description + "\", played " + DurationText(m.totalPlayedTime) + ", modified " +
           LocalDateTimeText(m.lastModified) + ", version " + std::to_string(m.version) + ")";
}

std::optional<std::string> CutMarketVersion(const std::string& page, int length) {
    std::size_t found = page.find("softwareVersion");
    // Without the mark the search gives -1, so the cut starts 17 characters into the page.
    long long start = (found == std::string::npos ? -1LL : static_cast<long long>(found)) + kMarketSkip;
    if (length < 0 || start + length > static_cast<long long>(page.size())) return std::nullopt;
    return page.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

std::optional<float> ParseDecimal(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    std::size_t e = text.find_last_not_of(" \t\r\n");
    std::string t = text.substr(b, e - b + 1);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0, dots = 0;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (t[k] >= '0' && t[k] <= '9')
            ++digits;
        else if (t[k] == '.')
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    if (t[0] == '+') t.erase(0, 1);
    float v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- instance

template <class... A, class F>
std::function<void(A...)> GPGSManager::Guard(F fn) {
    std::weak_ptr<GPGSManager*> weak = self_;
    return [weak, fn = std::move(fn)](A... a) {
        if (auto p = weak.lock(); p && *p) fn(**p, std::move(a)...);
    };
}

GPGSManager::GPGSManager() : self_(std::make_shared<GPGSManager*>(this)) {}

GPGSManager::~GPGSManager() {
    *self_ = nullptr;
    StopLogMirror();
    if (hook_ && hookEngine_) hookEngine_->RemoveFrameHook(hook_);
    if (m_Instance == this) m_Instance = nullptr;
}

GPGSManager* GPGSManager::GetI() {
    if (m_Instance && !m_Instance->IsDestroyed()) return m_Instance;
    m_Instance = nullptr;
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    for (GPGSManager* g : e->FindObjectsOfType<GPGSManager>())
        if (!g->spare_) return m_Instance = g;
    GameObject* o = e->CreateObject("ConfigData");
    e->KeepAcrossScreens(o);
    GPGSManager* made = o->AddComponent<GPGSManager>();
    m_Instance = made;
    return made;
}

void GPGSManager::Awake() {
    // The settings object comes back with every title screen and its copies remove themselves; a
    // controller on such a copy stands aside, so there is always one controller for the run.
    for (GPGSManager* other : GetEngine().FindObjectsOfType<GPGSManager>())
        if (other != this && !other->spare_) {
            spare_ = true;
            return;
        }
    m_Instance = this;
    m_GoogleUrl = GetServicesSettings().storePageUrl;
    InitializeGPGS();
}

void GPGSManager::Start() {
    if (spare_) return;
    SetLoadState(0);
    hookEngine_ = &GetEngine();
    // With no services installed, work comes only from Later, the log mirror and an install of
    // services, which wake the hook: without work it sleeps. Installed services are asked.
    hook_ = hookEngine_->AddSleepingFrameHook([this] { FrameHook(); }, [this] {
        if (HookHasWork()) return Engine::HookWork::Now;
        return Services() ? Engine::HookWork::None : Engine::HookWork::Sleep;
    });
}

void GPGSManager::WakeHook() {
    if (hook_ && hookEngine_) hookEngine_->WakeFrameHook(hook_);
}

void GPGSManager::ServicesInstalled() {
    if (m_Instance && !m_Instance->IsDestroyed()) m_Instance->WakeHook();
}

void GPGSManager::OnDestroy() {
    if (hook_ && hookEngine_) hookEngine_->RemoveFrameHook(hook_);
    hook_ = 0;
    later_.clear();
    StopLogMirror();
}

GameServices* GPGSManager::Services() const { return InstalledGameServices(); }

void GPGSManager::Later(std::function<void()> fn) {
    later_.push_back(std::move(fn));
    WakeHook();
}

bool GPGSManager::HookHasWork() const {
    GameServices* s = Services();
    return (s && s->HasQueuedResults()) || !later_.empty() || logListener_ != 0;
}

void GPGSManager::FrameHook() {
    if (GameServices* s = Services()) s->Poll();
    if (!later_.empty()) {
        std::vector<std::function<void()>> run;
        run.swap(later_);
        for (auto& fn : run) fn();
    }
    if (logListener_) {
        // The mirrored lines, moved out before AddLog so that nothing logged meanwhile is lost.
        for (const std::string& line : TakeMirroredLines(logListener_)) AddLog(line);
    }
}

// ---------------------------------------------------------------- sign-in

void GPGSManager::InitializeGPGS() {
    if (m_ISInit) return;
    // The services object itself is installed by the app; this binds the controller to it with
    // saved games on and the services' own log lines going to the game's log.
    Log::Info("InitializeGPGS : saved games on, debug log on");
    m_ISInit = true;
}

void GPGSManager::LogIn() {
    InitializeGPGS();
    GameServices* s = Services();
    if (!s) {
        Later(Guard<>([](GPGSManager& g) { g.SignInCallback(false, "no game services installed"); }));
        return;
    }
    s->SetDefaultLeaderboard(GPGSIds::leaderboard_online_ranking);
    s->Authenticate(Guard<bool, std::string>(
        [](GPGSManager& g, bool success, std::string message) { g.SignInCallback(success, message); }));
}

void GPGSManager::Login2() {
    auto report = [](bool success, std::string) { Log::Info(success ? "success" : "failed"); };
    if (GameServices* s = Services())
        s->Authenticate(report);
    else
        Later([report] { report(false, {}); });
}

void GPGSManager::SignInCallback(bool success, const std::string& message) {
    ++signInResults_;
    lastSignInMessage_ = message;
    std::optional<UserProfile> user = GetUserInfoData();
    Log::Info(std::string("SignInCallback : ") + FlagText(success) + ", " + message + ", " +
              (user ? user->userName : std::string("null")) + " ");
    if (!success) {
        Log::Info("Login Fail ");
        SetLoginState(0);
        return;
    }
    if (Authenticated() && user) {
        std::string data = "UserData : " + user->id + ", " + user->userName + ", " + user->imageName + ", " +
                           FriendsText(user->friends);
        Log::Info("SignInCallback Data : " + data + " ");
        SetLoginState(1);
        return;
    }
    Log::Error("!! SignInCallback Error Null : ");
}

void GPGSManager::SetLoginState(int state) {
    if (state == LoginState) return;
    LoginState = state;
    loginStateChanged_.Raise();
}

void GPGSManager::SetLoadState(int state) {
    if (state == LoadState) return;
    LoadState = state;
    loadStateChanged_.Raise();
}

void GPGSManager::LogOut() {
    if (GameServices* s = Services()) s->SignOut();
}

bool GPGSManager::Authenticated() const {
    GameServices* s = Services();
    return s && s->IsAuthenticated();
}

bool GPGSManager::ISLogin() const { return Authenticated(); }

std::optional<UserProfile> GPGSManager::GetUserInfoData() const {
    if (!Authenticated()) return std::nullopt;
    return Services()->LocalUser();
}

std::string GPGSManager::UserName() const {
    std::optional<UserProfile> user = GetUserInfoData();
    return user ? user->userName : std::string();
}

Routine GPGSManager::coGetMarketVersion() {
    // A game without a published page has no version to compare with; that is no error.
    if (m_GoogleUrl.empty()) {
        Log::Info("GetMarketVersion : no store page set");
        co_return;
    }
    std::unique_ptr<PageFetch> fetch = FetchPage(m_GoogleUrl);
    PageFetch* f = fetch.get();
    co_await PollUntil([f] { return f->IsDone(); });
    if (!f->Succeeded()) Log::Warning("GetMarketVersion : " + f->Error());
    std::string page = f->Succeeded() ? f->Text() : std::string();
    std::optional<std::string> cut = CutMarketVersion(page, VersionCutLength);
    std::optional<float> market = cut ? ParseDecimal(*cut) : std::nullopt;
    if (!market) {
        Log::Error("VerstionCheck Error");
        co_return;
    }
    m_MarketVersion = *market;
    if (std::optional<float> app = ParseDecimal(LoginRoom::GetVersionName()))
        m_AppVersion = *app;
    else
        Log::Warning("AppVersion is not a number : " + LoginRoom::GetVersionName());
    Log::Info("<color=red>MarketVer : </color> " + DecimalText(m_MarketVersion) + " -- <color=red>AppVer : </color> " +
              DecimalText(m_AppVersion));
}

void GPGSManager::UpdateLoginBTN() {
    if (LinkGPGSUILayer) LinkGPGSUILayer->UpdateLoginBTN();
}

void GPGSManager::SetDirectLoginBTN(bool signedIn) {
    if (!LinkGPGSUILayer) return;
    if (LinkGPGSUILayer->LoginBTN) LinkGPGSUILayer->LoginBTN->interactable = !signedIn;
    if (LinkGPGSUILayer->LogoutBTN) LinkGPGSUILayer->LogoutBTN->interactable = signedIn;
}

// ---------------------------------------------------------------- leaderboards

void GPGSManager::ShowLeaderboardUI() {
    if (!Authenticated()) return;
    ShowLeaderboardScreen(Services()->DefaultLeaderboard());
}

void GPGSManager::ShowLeaderboardUI(const std::string& leaderboardId) {
    if (!Authenticated()) return;
    ShowLeaderboardScreen(leaderboardId);
}

void GPGSManager::ShowLeaderboardScreen(const std::string& boardId) {
    Log::Info("ShowLeaderboardUI : " + boardId);
    // The screen gets the top entries and the player's own rank; it opens when both have arrived.
    auto view = std::make_shared<LeaderboardView>();
    view->boardId = boardId;
    view->success = true;
    auto waiting = std::make_shared<int>(2);
    auto arrived = [view, waiting](GPGSManager& g, bool ok) {
        view->success = view->success && ok;
        if (--*waiting > 0) return;
        g.lastLeaderboard_ = *view;
        if (const LeaderboardScreen& screen = GetLeaderboardScreen())
            screen(*view);
        else
            Log::Info("ShowLeaderboardUI : no leaderboard screen installed");
    };
    GameServices* s = Services();
    s->LoadTopScores(boardId, GetServicesSettings().leaderboardEntries,
                     Guard<bool, std::vector<LeaderboardEntry>>(
                         [view, arrived](GPGSManager& g, bool ok, std::vector<LeaderboardEntry> entries) {
                             view->top = std::move(entries);
                             arrived(g, ok);
                         }));
    s->LoadPlayerRank(boardId, Guard<bool, std::optional<LeaderboardEntry>>(
                                   [view, arrived](GPGSManager& g, bool ok, std::optional<LeaderboardEntry> entry) {
                                       view->player = std::move(entry);
                                       arrived(g, ok);
                                   }));
}

void GPGSManager::SetLeaderboardUI(int mode) {
    if (!Authenticated()) return;
    Services()->SetDefaultLeaderboard(mode == 0 ? GPGSIds::leaderboard_online_ranking
                                                : GPGSIds::leaderboard_single_ranking);
}

void GPGSManager::SetReportScore(std::int64_t score) {
    // A fresh authentication first, without a sign-in check of its own.
    auto post = [score](GPGSManager& g, bool success, std::string) {
        if (!success) {
            Log::Info("Authenticate No");
            return;
        }
        Log::Info("Authenticate Ok");
        GameServices* s = g.Services();
        if (!s) {
            Log::Info("ReportScore No");
            return;
        }
        s->ReportScore(GPGSIds::leaderboard_online_ranking, score,
                       [](bool ok) { Log::Info(ok ? "ReportScore Ok" : "ReportScore No"); });
    };
    GameServices* s = Services();
    if (!s) {
        Later(Guard<>([post](GPGSManager& g) { post(g, false, {}); }));
        return;
    }
    s->Authenticate(Guard<bool, std::string>(post));
}

void GPGSManager::SetReportScore_Single(std::int64_t score) {
    if (!Authenticated()) return;
    Services()->Authenticate(Guard<bool, std::string>([score](GPGSManager& g, bool success, std::string) {
        if (!success) {
            Log::Info("Authenticate No");
            return;
        }
        Log::Info("Authenticate Ok");
        GameServices* s = g.Services();
        std::string number = std::to_string(score);
        if (!s) {
            Log::Info("ReportScore No " + number);
            return;
        }
        s->ReportScore(GPGSIds::leaderboard_single_ranking, score,
                       [number](bool ok) { Log::Info((ok ? "ReportScore Ok " : "ReportScore No ") + number); });
    }));
}

void GPGSManager::PostToLeaderBoard(std::int64_t score, const std::string& leaderboardId,
                                    std::function<void(bool)> callback) {
    if (!Authenticated()) {
        Log::Error(std::string("Leader Set Not Login : ") + FlagText(false) + ", " + leaderboardId + " ");
        return;
    }
    Services()->ReportScore(leaderboardId, score, std::move(callback));
}

void GPGSManager::SetReportLeaderBoard(const std::string& leaderboardId, std::int64_t score) {
    PostToLeaderBoard(score, leaderboardId,
                      Guard<bool>([](GPGSManager& g, bool success) { g.SetLeaderBoardCallFN(success); }));
}

void GPGSManager::SetLeaderBoardCallFN(bool success) {
    if (success)
        Log::Info("SetLeaderBoard Save Succecd : ");
    else
        Log::Error("SetLeaderBoard Save Fail : ");
}

// ---------------------------------------------------------------- achievements

void GPGSManager::ShowAchievementsUI() {
    if (!Authenticated()) return;
    Services()->LoadAchievements(Guard<bool, std::vector<AchievementRecord>>(
        [](GPGSManager& g, bool ok, std::vector<AchievementRecord> records) {
            g.lastAchievements_ = AchievementsView{ok, std::move(records)};
            if (const AchievementsScreen& screen = GetAchievementsScreen())
                screen(*g.lastAchievements_);
            else
                Log::Info("ShowAchievementsUI : no achievements screen installed");
        }));
}

void GPGSManager::UnlockAchievement(const std::string& id) {
    Log::Info("UnlockAchievement : " + id);
    if (!Authenticated() || mUnlockedAchievements.count(id)) return;
    Services()->ReportProgress(id, 100.0, [id](bool ok) {
        Log::Info("UnlockAchievement Result : " + id + ", " + FlagText(ok));
    });
    mUnlockedAchievements[id] = true;
}

void GPGSManager::LoadAchievement() {
    UnlockAchievement(GPGSIds::achievement_level);
    bool signedIn = Authenticated();
    Log::Info(std::string("LoadAchievement : ") + FlagText(signedIn));
    if (!signedIn) return;
    Services()->LoadAchievements(Guard<bool, std::vector<AchievementRecord>>(
        [](GPGSManager& g, bool ok, std::vector<AchievementRecord> records) {
            if (!ok) Log::Warning("LoadAchievement : the achievements could not be loaded");
            g.LoadAchievementDatas(records);
        }));
}

void GPGSManager::LoadAchievementDatas(const std::vector<AchievementRecord>& records) {
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const AchievementRecord& r = records[i];
        text += "Data " + std::to_string(i) + " : " + r.id + ", " + FlagText(r.completed) + ", " + FlagText(r.hidden) +
                ", " + LocalDateTimeText(r.lastReported) + ", " + DecimalText(r.percent) + "\n";
    }
    Log::Info(text);
}

void GPGSManager::DirectAchievementData(const std::string& id, float value) {
    bool signedIn = Authenticated();
    std::string values = id + ", " + DecimalText(value) + ", " + std::to_string(mUnlockedAchievements.size()) + ", " +
                         FlagText(signedIn);
    Log::Info("DirectAchievementData : " + values);
    if (!signedIn) {
        Log::Info("DirectAchievementData Fail : " + values);
        return;
    }
    Services()->ReportProgress(id, value, [id, value](bool ok) {
        Log::Info("DirectAchievementData Result : " + id + ", " + DecimalText(value) + ", " + FlagText(ok));
    });
    mUnlockedAchievements[id] = true;
}

void GPGSManager::DirectSetUnLockAchievement(const std::string& id) {
    Log::Info("DirectSetUnLockAchievement : " + id);
    auto done = [id](bool ok) { Log::Info(std::string("DirectSetUnLockAchievement : ") + FlagText(ok) + ", " + id); };
    if (GameServices* s = Services())
        s->Unlock(id, done);
    else
        Later([done] { done(false); });
}

void GPGSManager::IncrementAchievement(const std::string& id, int steps) {
    long long sum = static_cast<long long>(steps) + mPendingIncrements[id];
    // A count beyond what an int holds is no count any achievement has; it stops at the limit.
    int count = static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    mPendingIncrements[id] = count;
    Log::Info("IncrementAchievement : " + id + ", " + std::to_string(count) + ", " + std::to_string(mPendingIncrements[id]));
}

void GPGSManager::FlushAchievements() {
    bool signedIn = Authenticated();
    if (!signedIn) {
        Log::Error(std::string(" FlushAchievements Fail : ") + FlagText(signedIn));
        return;
    }
    Log::Info(" FlushAchievements : " + std::to_string(mPendingIncrements.size()));
    GameServices* s = Services();
    for (const auto& [id, count] : mPendingIncrements) {
        std::string name = id;
        s->Increment(id, count, std::nullopt,
                     Guard<bool>([name](GPGSManager& g, bool ok) { g.SetAchievementCallFN(name, ok); }));
    }
    mPendingIncrements.clear();
}

void GPGSManager::SetAchievementCallFN(const std::string& id, bool success) {
    if (success)
        Log::Info("SetAchievementCallFN Succeced : " + id + " ");
    else
        Log::Error("SetAchievementCallFN Fail : " + id + " ");
}

// ---------------------------------------------------------------- cloud save

std::string GPGSManager::PlayerId() const {
    ConfigData* config = ConfigData::GetI();
    return config ? config->config_ID : UserName();
}

void GPGSManager::AutoSaveData() {
    // Nothing was loaded for this table: saving now would overwrite the cloud with stale numbers.
    if (LoadState == 0) return;
    SetReportScore(GamePoint);
    m_TempPlayerData = BuildPayload(PlayerId(), Stats());
    SaveToCloud(mAutoSaveName);
}

void GPGSManager::AutoLoadData() {
    std::string error;
    if (!LoadFromCloud(mAutoSaveName, &error)) {
        SetLoadState(-1);
        Log::Error(error);
    }
}

void GPGSManager::SaveToCloud(const std::string& name) {
    if (!Authenticated()) return;
    Log::Info("Saving progress to the cloud...");
    mSaving = true;
    if (name.empty()) {
        Services()->ShowSelectSavedGameUI(kSaveSelectTitle, kSelectEntries, true, true,
                                          Guard<SelectUIStatus, SavedGameMetadata>(
                                              [](GPGSManager& g, SelectUIStatus st, SavedGameMetadata m) {
                                                  g.SavedGameSelected(st, m);
                                              }));
        return;
    }
    OpenSaved(name);
}

bool GPGSManager::LoadFromCloud(const std::string& name, std::string* error) {
    mSaving = false;
    GameServices* s = Services();
    const char* why = !s ? "LoadFromCloud : no game services installed"
                      : !s->IsAuthenticated() ? "LoadFromCloud : the saved games need a signed-in player"
                                              : nullptr;
    if (why) {
        if (error) *error = why;
        return false;
    }
    OpenSaved(name);
    return true;
}

void GPGSManager::LoadSelectFromCloud() {
    Log::Info("Loading game progress from the cloud.");
    mSaving = false;
    auto selected = Guard<SelectUIStatus, SavedGameMetadata>(
        [](GPGSManager& g, SelectUIStatus st, SavedGameMetadata m) { g.SavedGameSelected(st, m); });
    if (GameServices* s = Services())
        s->ShowSelectSavedGameUI(kLoadSelectTitle, kSelectEntries, false, false, selected);
    else
        Later([selected] { selected(SelectUIStatus::InternalError, {}); });
}

void GPGSManager::OpenSaved(const std::string& name) {
    auto opened = Guard<SavedGameStatus, SavedGameMetadata>(
        [](GPGSManager& g, SavedGameStatus st, SavedGameMetadata m) { g.SavedGameOpened(st, m); });
    if (GameServices* s = Services())
        s->OpenSavedGame(name, ConflictPolicy::LongestPlaytime, opened);
    else
        Later([opened] { opened(SavedGameStatus::InternalError, {}); });
}

void GPGSManager::SavedGameSelected(SelectUIStatus status, const SavedGameMetadata& game) {
    Log::Info("SavedGameSelected : " + std::string(ToString(status)) + "\n" + game.fileName + ", " + game.description +
              ", " + game.coverImageUrl + ", " + FlagText(game.isOpen) + ", " + DurationText(game.totalPlayedTime) +
              ", " + LocalDateTimeText(game.lastModified));
    if (status != SelectUIStatus::Selected) {
        Log::Warning("Error selecting save game: " + std::string(ToString(status)));
        return;
    }
    std::string name = game.fileName;
    Log::Info("opening saved game:  " + MetadataText(game));
    // "Create new" on the save screen comes back without a name.
    if (mSaving && name.empty()) name = "save" + std::to_string(NewSaveStamp());
    OpenSaved(name);
}

void GPGSManager::SavedGameOpened(SavedGameStatus status, const SavedGameMetadata& game) {
    Log::Info("SavedGameOpened : " + std::string(FlagText(mSaving)) + "\n" + std::string(ToString(status)) + ", " +
              game.fileName + ", " + game.description + ", " + game.coverImageUrl + ", " + FlagText(game.isOpen) +
              ", " + DurationText(game.totalPlayedTime) + ", " + LocalDateTimeText(game.lastModified));
    if (status != SavedGameStatus::Success) {
        Log::Warning("Error opening game: " + std::string(ToString(status)));
        return;
    }
    GameServices* s = Services();
    if (mSaving) {
        if (!mScreenImage) CaptureScreenshot();
        std::vector<std::uint8_t> png;
        if (mScreenImage) png = EncodePng(*mScreenImage, GetServicesSettings().coverMaxBytes);
        Log::Info("Saving to " + MetadataText(game));
        std::vector<std::uint8_t> data(m_TempPlayerData.begin(), m_TempPlayerData.end());
        SavedGameUpdate update;
        update.playedTime = TotalPlayingTime();
        update.description = "Saved Game at " + LocalDateTimeText(std::chrono::system_clock::now());
        if (!png.empty()) {
            Log::Info("Save image of len " + std::to_string(png.size()));
            update.coverPng = std::move(png);
        } else {
            Log::Info("No image avail");
        }
        auto written = Guard<SavedGameStatus, SavedGameMetadata>(
            [](GPGSManager& g, SavedGameStatus st, SavedGameMetadata m) { g.SavedGameWritten(st, m); });
        if (s)
            s->CommitSavedGame(game, update, std::move(data), written);
        else
            Later([written] { written(SavedGameStatus::InternalError, {}); });
        return;
    }
    mAutoSaveName = game.fileName;
    auto loaded = Guard<SavedGameStatus, std::vector<std::uint8_t>>(
        [](GPGSManager& g, SavedGameStatus st, std::vector<std::uint8_t> bytes) { g.SavedGameLoaded(st, bytes); });
    if (s)
        s->ReadSavedGame(game, loaded);
    else
        Later([loaded] { loaded(SavedGameStatus::InternalError, {}); });
}

void GPGSManager::SavedGameLoaded(SavedGameStatus status, const std::vector<std::uint8_t>& data) {
    if (status != SavedGameStatus::Success) {
        Log::Warning("Error reading game: " + std::string(ToString(status)));
        return;
    }
    PayloadReading reading = ReadPayload(std::span<const std::uint8_t>(data), PlayerId());
    if (reading.outcome == PayloadOutcome::Foreign) {
        SetLoadState(1);
        return;
    }
    if (reading.outcome != PayloadOutcome::Empty)
        Log::Info("* SavedGameLoaded " + PayloadForLog(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
    ConfigData* config = reading.outcome == PayloadOutcome::Complete ? ConfigData::GetI() : nullptr;
    PlayerStats stats = Stats();
    bool rewardUsed = ApplyReading(reading, stats, config && config->config_Ads == 1,
                                   [](std::string_view line) { Log::Warning(line); });
    GameTotal = stats.GameTotal;
    GameWin = stats.GameWin;
    GameLose = stats.GameLose;
    GamePoint = stats.GamePoint;
    if (reading.outcome == PayloadOutcome::Malformed) Log::Info("SavedGameLoaded Exception");
    if (rewardUsed && config) config->config_Ads = 0;
    // The statistics are in place before anyone hears of the load (a second load raises again:
    // its numbers are new even if the state stays 1).
    LoadState = 1;
    loadStateChanged_.Raise();
}

void GPGSManager::SavedGameWritten(SavedGameStatus status, const SavedGameMetadata& game) {
    if (status == SavedGameStatus::Success)
        Log::Info("Game " + game.description + " written");
    else
        Log::Warning("Error saving game: " + std::string(ToString(status)));
}

void GPGSManager::CaptureScreenshot() {
    const ScreenCapture& capture = GetScreenCapture();
    const ScreenInfo& screen = GetEngine().Screen();
    std::optional<ScreenImage> image = capture ? capture(screen.width, screen.height) : std::nullopt;
    if (!image || !image->Valid()) {
        Log::Info("CaptureScreenshot : no screen to capture");
        return;
    }
    mScreenImage = std::move(image);
    Log::Info("Captured screen: " + mScreenImage->Describe());
}

std::chrono::milliseconds GPGSManager::TotalPlayingTime() {
    auto now = std::chrono::system_clock::now();
    std::tm tm = LocalTm(std::chrono::system_clock::to_time_t(now));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return std::chrono::milliseconds((tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec) * 1000LL + ms);
}

// ---------------------------------------------------------------- log output and message window

void GPGSManager::InitLog() {
    if (logListener_) return;
    auto mirror = std::make_shared<LogMirror>();
    logListener_ = Log::AddListener([mirror](Log::Level, std::string_view text) {
        std::lock_guard lock(mirror->mutex);
        if (mirror->open && mirror->lines.size() < 1000) mirror->lines.emplace_back(text);
    });
    std::lock_guard lock(g_mirrorsMutex);
    Mirrors()[logListener_] = mirror;
    WakeHook();
}

void GPGSManager::StopLogMirror() {
    if (!logListener_) return;
    Log::RemoveListener(logListener_);
    std::lock_guard lock(g_mirrorsMutex);
    if (auto it = Mirrors().find(logListener_); it != Mirrors().end()) {
        std::lock_guard mirrorLock(it->second->mutex);
        it->second->open = false;
        Mirrors().erase(it);
    }
    logListener_ = 0;
}

void GPGSManager::AddLog(const std::string& text) {
    logbuild += text;
    logbuild += '\n';
    if (logbuild.size() > kLogKeepBytes) {
        std::size_t cut = logbuild.find('\n', logbuild.size() - kLogKeepBytes);
        logbuild.erase(0, cut == std::string::npos ? logbuild.size() - kLogKeepBytes : cut + 1);
    }
    if (LogLabel) LogLabel->text = logbuild;
}

void GPGSManager::ClearLog() {
    logbuild.clear();
    if (LogLabel) LogLabel->text = "";
}

GPGSManager::ChatWindowFrame GPGSManager::ChatSettingWindow(int windowId) {
    return ChatSettingWindow(windowId, ChatWindowInput{});
}

GPGSManager::ChatWindowFrame GPGSManager::ChatSettingWindow(int windowId, const ChatWindowInput& input) {
    if (input.scrolledTo) scrollPosition = *input.scrolledTo;
    if (input.typed) chat = FirstChars(*input.typed, kChatFieldChars);
    if (input.clearPressed) messages.clear();
    ChatWindowFrame frame;
    frame.windowId = windowId;
    frame.scroll = scrollPosition;
    frame.lines = messages;
    frame.field = chat;
    frame.fieldMaxChars = kChatFieldChars;
    frame.status = "Status: " + chat;
    return frame;
}

void GPGSManager::AddMessage(const std::string& text) {
    messages.push_back(text);
    scrollPosition.y = 10000;
    if (messages.size() > kMaxMessages) messages.erase(messages.begin());
}

}  // namespace pelmora
