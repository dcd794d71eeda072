#pragma once
// Identifiers of the game's leaderboards and achievements, and the addresses the services
// controller uses. They are settings: the defaults below fit the embedded game services (any
// text of 1 to 128 bytes is a valid identifier there); an app that talks to another backend
// sets them once at start-up, before the first sign-in. docs/settings.md lists them.
#include <cstddef>
#include <string>

namespace pelmora {

struct GPGSIds {
    static inline std::string leaderboard_online_ranking = "pelmora.leaderboard.online_ranking";
    static inline std::string leaderboard_single_ranking = "pelmora.leaderboard.single_ranking";
    static inline std::string achievement_level = "pelmora.achievement.level";
    static inline std::string achievement_danlevel = "pelmora.achievement.danlevel";
};

struct ServicesSettings {
    // The game's published page that carries its current version after "softwareVersion",
    // fetched by the controller's market-version query. Empty (the default): the desktop game has
    // no such page, and the query leaves the version fields as they are without asking anyone.
    std::string storePageUrl;
    // The database of the embedded game services, below the data directory.
    std::string databaseFileName = "gameservices.sqlite";
    // Steps of the two achievements; progress is reported in percent, so 100 steps keep every
    // whole percent.
    int achievementSteps = 100;
    // Entries the leaderboard screen lists.
    int leaderboardEntries = 10;
    // The largest cover image of a saved game (the embedded services' limit); a bigger screen
    // capture is scaled down to fit.
    std::size_t coverMaxBytes = 800u * 1024;
};

ServicesSettings& GetServicesSettings();

}  // namespace pelmora
