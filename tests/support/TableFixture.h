#pragma once
// A table against the computer on the virtual clock, entered the way a player enters it (title
// screen, then the single-game button), with crafted deals and helpers to play and answer.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "flow/Other.h"
#include "flow/Player.h"
#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

namespace pelmora::testing {

// Where each card of a crafted deal goes. Unnamed places are filled with the remaining ids in
// ascending order (deck from the bottom up), so a test names only what matters to it.
struct Deal {
    std::vector<int> floor;   // floor slots 0..7
    std::vector<int> mine;    // local hand (the deal sorts it ascending)
    std::vector<int> theirs;  // opponent's hand slots 0..9
    std::vector<int> deck;    // the deck from the top down
    std::vector<int> Table() const;
    std::string Text() const;  // "id:id:...:" as the simulator's --deal takes it
};

// How a table of cases shows in the test list and in a failure: ids as "{0, 4, 8}", answers as
// OK or Cancel, a deal by its four named places.
inline std::string IdsText(const std::vector<int>& ids) {
    std::string s = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + std::to_string(ids[i]);
    return s + "}";
}
inline std::string AnswersText(const std::vector<bool>& answers) {
    std::string s = "{";
    for (std::size_t i = 0; i < answers.size(); ++i) s += std::string(i ? ", " : "") + (answers[i] ? "OK" : "Cancel");
    return s + "}";
}
inline void PrintTo(const Deal& d, std::ostream* os) {
    *os << "{floor " << IdsText(d.floor) << ", mine " << IdsText(d.mine) << ", theirs " << IdsText(d.theirs)
        << ", deck " << IdsText(d.deck) << "}";
}

// A case's words as a test name: "hand Cancel, deck OK" becomes HandCancelDeckOK and "the
// opponent's hand" TheOpponentsHand.
inline std::string CaseName(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (char ch : words) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '\'') continue;
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : ch;
        wordStart = false;
    }
    return name;
}

// Names the instances of a table whose cases carry a `name`.
struct ByCaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return CaseName(info.param.name);
    }
};

// Positions of `table` for each destination (the deal takes cards from the top, position 49).
int FloorPosition(int slot);
int MinePosition(int slot);
int TheirsPosition(int slot);
int DeckPosition(int fromTop);

struct LogLines {
    std::vector<std::string> lines;
    int id;
    LogLines() { id = Log::AddListener([this](Log::Level, std::string_view t) { lines.emplace_back(t); }); }
    ~LogLines() { Log::RemoveListener(id); }
    bool Has(const std::string& s) const;
    int Count(const std::string& s) const;
};

class TableFixture : public ::testing::Test {
protected:
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    GameManager* gm = nullptr;

    void SetUp() override;
    void TearDown() override;

    // Opens the title screen and enters a game against the computer; the deals given are used for
    // the first games in turn (none: shuffled). Runs until the first Start of the table.
    void EnterTable(std::vector<Deal> deals = {}, std::uint64_t seed = 1);
    bool RunUntil(const std::function<bool()>& condition, Seconds limit = Seconds(60));
    void RunToPlay();  // until play opens (FirstStart 2)
    // Taps the local hand card with this id through the screen and the ray cast.
    void Tap(int cardId);
    // Plays the local card and runs until the turn has passed to the computer or the game ended;
    // questions are answered from `answers` (true = OK) in the order they come.
    void PlayMine(int cardId, std::vector<bool> answers = {});
    // Runs until the computer has played its turn (or the game ended), answering like PlayMine.
    void LetTheirsPlay(std::vector<bool> answers = {});
    bool AnswerIfAsked(std::vector<bool>& answers);

    // Looks at the table.
    Card* CardById(int id) const;
    std::vector<int> Row(TurnType side, int row) const;
    std::vector<int> Slot(int floorSlot) const;
    std::vector<int> Hand(TurnType side) const;
    std::vector<int> FloorIds() const;  // BadakCards in arrival order
    int settles = 0;
    std::vector<SettleRecord> settled;

private:
    struct Watch : TableObserver {
        TableFixture* f;
        void OnSettle(const GameManager&, const SettleRecord& r) override {
            ++f->settles;
            f->settled.push_back(r);
        }
    } watch_;
};

}  // namespace pelmora::testing
