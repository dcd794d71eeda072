/*
 * Holds the one installed game services object, the sign-in settings it needs and the hooks for
 * the front end's screens. Sign-in settings are both kept and passed on to the installed object,
 * so they may be set before or after an install and survive a replacement. The leaderboard,
 * achievements and capture hooks are only kept here for others to fetch. SignInHeadless chains the
 * pieces: install, set the name, log in, then step the engine until a result is counted.
 */
#include "services/ServicesSetup.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gameservices/SqliteGameServices.h"
#include "services/GPGSIds.h"
#include "services/GPGSManager.h"

namespace pelmora {

namespace {

struct Setup {
    std::unique_ptr<GameServices> services;
    std::optional<std::string> signInName;
    NameProvider nameProvider;
    SelectionResponder selection;
    LeaderboardScreen leaderboard;
    AchievementsScreen achievements;
    ScreenCapture capture;
};

Setup& State() {
    static Setup setup;
    return setup;
}

// The two achievements exist for every player; progress is reported in percent.
void DefineGameAchievements(GameServices& services) {
    // Read at each install, so a changed step count reaches the services only when an object is
    // installed after the change.
    int steps = GetServicesSettings().achievementSteps;
    for (const std::string* id : {&GPGSIds::achievement_level, &GPGSIds::achievement_danlevel})
        if (!services.DefineAchievement(*id, steps, false)) Log::Warning("DefineAchievement failed : " + *id);
}

}  // namespace

ServicesSettings& GetServicesSettings() {
    static ServicesSettings settings;
    return settings;
}

void InstallGameServices(std::unique_ptr<GameServices> services) {
    Setup& s = State();
    // The old object goes first: its queued callbacks are dropped, none reaches the new one.
    s.services.reset();
    s.services = std::move(services);
    // With nullptr the uninstall is complete at this point; the kept settings wait for the next
    // object.
    if (!s.services) return;
    GPGSManager::ServicesInstalled();  // its frame hook has services to ask from now on
    // Settings that were never set are handed over too, as nullopt or an empty function.
    s.services->SetPlayerNameForSignIn(s.signInName);
    s.services->SetNameProvider(s.nameProvider);
    s.services->SetSelectionResponder(s.selection);
    DefineGameAchievements(*s.services);
}

GameServices* InstalledGameServices() { return State().services.get(); }

std::filesystem::path GameServicesFile(const std::filesystem::path& dataDir) {
    return dataDir / GetServicesSettings().databaseFileName;
}

bool InstallSqliteGameServices(const std::filesystem::path& dataDir, std::string* why,
                               std::chrono::milliseconds busyTimeout) {
    auto services = std::make_unique<SqliteGameServices>(GameServicesFile(dataDir).string(), busyTimeout);
    // A lock goes away by itself: the services stay, and their requests try again.
    if (!services->Ready() && !services->Locked()) {
        Log::Error("Game services not available : " + GameServicesFile(dataDir).string());
        if (why) *why = services->WhyNotReady();
        // The new object is dropped here, and services installed earlier stay in place.
        return false;
    }
    InstallGameServices(std::move(services));
    return true;
}

void SetPlayerNameForSignIn(std::optional<std::string> name) {
    // The copy is kept first because the next line moves the name away; in the other order an
    // emptied value could be stored for later installs.
    State().signInName = name;
    if (GameServices* s = InstalledGameServices()) s->SetPlayerNameForSignIn(std::move(name));
}

void SetSignInNameProvider(NameProvider provider) {
    State().nameProvider = provider;
    if (GameServices* s = InstalledGameServices()) s->SetNameProvider(std::move(provider));
}

void SetSavedGameSelectionScreen(SelectionResponder responder) {
    State().selection = responder;
    if (GameServices* s = InstalledGameServices()) s->SetSelectionResponder(std::move(responder));
}

void SetLeaderboardScreen(LeaderboardScreen screen) { State().leaderboard = std::move(screen); }
void SetAchievementsScreen(AchievementsScreen screen) { State().achievements = std::move(screen); }
void SetScreenCapture(ScreenCapture capture) { State().capture = std::move(capture); }
// These getters return references to the kept hooks, so a later Set call changes what a held
// reference runs. A hook that was never set is empty and must be tested before it is called.
const LeaderboardScreen& GetLeaderboardScreen() { return State().leaderboard; }
const AchievementsScreen& GetAchievementsScreen() { return State().achievements; }
const ScreenCapture& GetScreenCapture() { return State().capture; }

void ResetServicesSetup() {
    // Afterwards the state is as at program start, except that the ServicesSettings object is
    // separate and keeps its values.
    Setup& s = State();
    s.services.reset();
    s = Setup{};
}

bool SignInHeadless(Engine& engine, const std::filesystem::path& dataDir, const std::string& name,
                    Seconds limit, std::string* why) {
    // Stores the reason if the caller wants one and returns false, so each failing exit is a
    // single return.
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::string off;
    if (!InstallSqliteGameServices(dataDir, &off)) return fail("the game services are off: " + off);
    SetPlayerNameForSignIn(name);
    GPGSManager* controller = GPGSManager::GetI();
    if (!controller) {
        Log::Error("SignInHeadless : no services controller");
        return fail("there is no services controller");
    }
    // Taken before LogIn, so a result that arrives during the call itself still counts, while
    // results of earlier sign-ins do not: with 2 before, the wait ends at 3.
    const int before = controller->SignInResults();
    controller->LogIn();
    // The result arrives on the frame loop; the controller lives for the run, but look it up
    // again each frame all the same.
    engine.RunUntil(
        [before] {
            // A controller that has gone away ends the wait as well, instead of using up the whole
            // limit.
            GPGSManager* g = GPGSManager::m_Instance;
            return !g || g->SignInResults() > before;
        },
        limit);
    GPGSManager* g = GPGSManager::m_Instance;
    // Being signed in decides first; only then are the reasons sorted out, with the count telling
    // a timeout from a refusal.
    if (g && g->Authenticated()) return true;
    if (!g) return fail("the services controller went away");
    if (g->SignInResults() <= before) return fail("the sign-in did not finish in time");
    const std::string& answer = g->LastSignInMessage();
    return fail(answer.empty() ? "the game services refused the sign-in" : answer);
}

}  // namespace pelmora
