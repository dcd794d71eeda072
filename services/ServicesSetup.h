#pragma once
// What an app (or a test, or the simulator) sets up once so that the services controller has
// game services to talk to, and the hooks through which the front end shows the services'
// own screens.
//
//   InstallSqliteGameServices(dataDir);      // the embedded default: dataDir/gameservices.sqlite
//   SetSignInNameProvider(...);              // the front end's "choose your player name" dialog
//   SetSavedGameSelectionScreen(...);        // the front end's saved-game selection screen
//   SetLeaderboardScreen(...);               // draws the leaderboard screen
//   SetAchievementsScreen(...);              // draws the achievements screen
//   SetScreenCapture(...);                   // the cover image of saved games
//
// Nothing installed: the controller behaves signed out (every sign-in fails, nothing is posted
// or saved). The controller delivers the services' results once per frame through its frame hook.
//
// Headless runs sign in with SignInHeadless before the games start.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Seconds.h"
#include <vector>

#include "platform/gameservices/GameServices.h"
#include "platform/gameservices/SqliteGameServices.h"
#include "services/ScreenImage.h"

namespace pelmora {

class Engine;

// ---- the game services object

// Replaces the installed services (the old object is destroyed, dropping its queued callbacks);
// nullptr uninstalls. Not from inside a callback of the installed object (it is being polled). The name for sign-in, the name provider and the selection screen set below
// are handed to every object installed.
void InstallGameServices(std::unique_ptr<GameServices> services);
GameServices* InstalledGameServices();

// Where the embedded services keep their database: dataDir / "gameservices.sqlite".
std::filesystem::path GameServicesFile(const std::filesystem::path& dataDir);
// Installs a SqliteGameServices on GameServicesFile(dataDir). A damaged database is kept aside
// and a fresh one started; one that another program holds locked is installed all the same (its
// requests fail until the lock is gone). False, nothing installed and `why` (if given) set when the
// services had to be turned off: the database cannot be opened at all (the player is told through
// Report). A request waits up to busyTimeout for another program's lock.
bool InstallSqliteGameServices(const std::filesystem::path& dataDir, std::string* why = nullptr,
                               std::chrono::milliseconds busyTimeout = SqliteGameServices::kBusyTimeout);

// The name the next sign-ins use (headless callers; also picks that player when another one is
// remembered); nullopt goes back to asking the name provider on a first sign-in.
void SetPlayerNameForSignIn(std::optional<std::string> name);
void SetSignInNameProvider(NameProvider provider);
void SetSavedGameSelectionScreen(SelectionResponder responder);

// ---- the services' own screens, drawn by the front end

struct LeaderboardView {
    std::string boardId;
    bool success = false;                      // false: the lists could not be loaded
    std::vector<LeaderboardEntry> top;         // best first, at most ServicesSettings::leaderboardEntries
    std::optional<LeaderboardEntry> player;    // the signed-in player's own entry, none without a score
};

struct AchievementsView {
    bool success = false;
    std::vector<AchievementRecord> records;
};

using LeaderboardScreen = std::function<void(const LeaderboardView&)>;
using AchievementsScreen = std::function<void(const AchievementsView&)>;
// Copies what is on the screen into an image of that size; nullopt when there is no screen.
using ScreenCapture = std::function<std::optional<ScreenImage>(int width, int height)>;

void SetLeaderboardScreen(LeaderboardScreen screen);
void SetAchievementsScreen(AchievementsScreen screen);
void SetScreenCapture(ScreenCapture capture);
const LeaderboardScreen& GetLeaderboardScreen();
const AchievementsScreen& GetAchievementsScreen();
const ScreenCapture& GetScreenCapture();

// Uninstalls the services and clears every setting above (tests, the end of a program).
void ResetServicesSetup();

// ---- headless sign-in

// Installs the embedded services under dataDir, sets `name` as the name for sign-in and signs in
// through the services controller's LogIn (creating the controller when there is none), stepping
// `engine` until the sign-in result has arrived on its frame loop (at most maxSeconds of frame
// time). Returns whether the player is signed in; when not, `why` (if given) gets the reason in
// one line: the services' own answer for a refused name or a locked database, or why the
// database (named) could not be used. Call it after the first screen is loaded and before the
// games start.
bool SignInHeadless(Engine& engine, const std::filesystem::path& dataDir, const std::string& name,
                    Seconds limit = Seconds(10), std::string* why = nullptr);

}  // namespace pelmora
