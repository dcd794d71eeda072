#pragma once
// The replay of a logged game (the game log of docs/game-log.md): the table is dealt the logged
// deal with the logged game points and first side, the computer plays by its own rule as it did,
// and the local player's moves and answers are taken from the log, one at a time, through the
// player's own input path (a pointer release over the hand card, a press of the dialog's button).
// Every event of the table is checked against the log as it happens; the first that differs
// stops the replay with a line that says where.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "table/TableEvents.h"

namespace pelmora {

class Engine;
class GameObject;
class Card;
class PreferenceStore;

struct LoggedGame {
    int game = 0;                 // its number in the log (1 for the first)
    std::vector<int> table;       // the deal as laid out
    int first = 0;                // the side that moved first
    int gp1 = 0, gp2 = 0;         // game points before the game
    std::vector<nlohmann::json> events;  // every event after the deal, the settlement last
    nlohmann::json settle;        // the settlement
};

// Reads game `game` of a game log (0: the first game that was settled). False with the reason,
// quoted and cut where it comes from the file, for a missing or unreadable file, a bad line, a
// game that is not in the log or not complete.
bool ReadLoggedGame(const std::filesystem::path& file, int game, LoggedGame& out, std::string& error);

class ReplayPlayer : public TableObserver {
public:
    ReplayPlayer(Engine& engine, LoggedGame game);

    // Before the table is entered: the deal is queued and the logged game points put into `prefs`
    // (a store of the replay's own: the player's stored points are not touched).
    void Prepare(PreferenceStore& prefs);

    // What the logged player does next, as the table stands now.
    struct Intent {
        enum class Kind { None, TapCard, PressButton } kind = Kind::None;
        Card* card = nullptr;
        GameObject* button = nullptr;
    };
    Intent Plan();
    // Acts on Plan() through the engine's input (headless runs); true when it acted.
    bool BeforeFrame();

    bool Settled() const { return settled_; }
    // Empty while the table follows the log.
    const std::string& Divergence() const { return divergence_; }
    const SettleRecord& Settlement() const { return settlement_; }
    // The live settlement against the logged one: empty when they agree, else what differs.
    std::string CompareSettlement(int gp1After, int gp2After) const;
    std::size_t EventsSeen() const { return cursor_; }
    std::size_t EventCount() const { return game_.events.size(); }
    const LoggedGame& Game() const { return game_; }

    // ---- the table's events
    void OnDeal(const GameManager& gm) override;
    void OnPlay(int side, int card, bool fromDeck) override;
    void OnCapture(int side, const std::vector<std::pair<int, int>>& cardRows) override;
    void OnSkin(int card, int fromSide, int toSide, const std::string& event) override;
    void OnKukjin(int side, bool asAnimal) override;
    void OnBonus(int side, int card, const std::string& where) override;
    void OnBuck(int side, int count, int payment) override;
    void OnGo(int side, int count) override;
    void OnScore(int side, int base) override;
    void OnSettle(const GameManager& gm, const SettleRecord& rec) override;

private:
    void Expect(const nlohmann::json& live);
    // The next logged event of the local side from the cursor on that is one of `kinds`.
    const nlohmann::json* NextOfMine(std::initializer_list<const char*> kinds) const;
    bool Answer(GameObject* window, int kind);

    Engine& engine_;
    LoggedGame game_;
    std::size_t cursor_ = 0;
    bool dealt_ = false;
    bool settled_ = false;
    std::string divergence_;
    SettleRecord settlement_;
    std::uint64_t restUntil_ = 0;
};

}  // namespace pelmora
