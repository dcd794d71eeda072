/*
 * Loads one settled game from a log of JSON lines and plays it again on the live table, checking
 * each reported event against the logged one. ReadLoggedGame fills a LoggedGame; Prepare must then
 * queue its deal and points before the table deals. From there two paths run side by side:
 * BeforeFrame asks Plan for the local side's next move and feeds it in as input, while the
 * observer methods pass what the table did to Expect. Both share cursor_, the first logged event
 * not yet seen, which Expect alone advances. The first entry in divergence_ ends both the planning
 * and the checking.
 */
#include "desktop/Replay.h"

#include <fstream>

#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "flow/Player.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Report.h"
#include "platform/prefs/PreferenceStore.h"
#include "sim/AutoPlayer.h"
#include "table/Card.h"
#include "table/GameManager.h"

namespace pelmora {
namespace {

using json = nlohmann::json;

// Limits of 1 MiB a line and 512 MiB a file. The error texts below spell these numbers out, so
// change them together.
constexpr std::size_t kMaxLineBytes = 1u << 20;
constexpr std::uintmax_t kMaxLogBytes = 512u << 20;

// The fallback also stands in for a value of another type, such as a string or 3.0, so a badly
// typed field reads like a missing one.
int IntOr(const json& j, const char* key, int fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

std::string StrOr(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

GameManager* LiveTable() {
    GameManager* gm = GameManager::m_Instance;
    return gm && !gm->IsDestroyed() ? gm : nullptr;
}

}  // namespace

// Reads in one pass and stops at the wanted game's settlement. A bad line before that point fails
// the read even when it belongs to another game; lines after it are not looked at. `out` is
// written only on success.
bool ReadLoggedGame(const std::filesystem::path& file, int game, LoggedGame& out, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "no game log " + Report::Quote(file.string());
        return false;
    }
    // If the size cannot be read, file_size returns the largest value, so the file is refused here
    // too.
    if (std::filesystem::file_size(file, ec) > kMaxLogBytes) {
        error = "the game log " + Report::Quote(file.string()) + " is larger than 512 MiB";
        return false;
    }
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the game log " + Report::Quote(file.string());
        return false;
    }
    std::string line;
    int lineNo = 0;
    bool inGame = false;
    LoggedGame g;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        auto where = [&] { return "line " + std::to_string(lineNo) + " of " + Report::Quote(file.string()); };
        if (line.size() > kMaxLineBytes) {
            error = where() + " is longer than 1 MiB";
            return false;
        }
        // The last argument turns exceptions off: broken JSON comes back as a discarded value,
        // which the next test catches.
        json ev = json::parse(line, nullptr, false);
        if (ev.is_discarded() || !ev.is_object() || !ev.contains("ev") || !ev["ev"].is_string()) {
            error = where() + " is not an event of a game log: " + Report::Quote(line);
            return false;
        }
        std::string kind = ev["ev"].get<std::string>();
        int number = IntOr(ev, "game", -1);
        if (kind == "deal") {
            // With game 0 every deal starts afresh, so a game that broke off is replaced by the
            // next one: if game 1 has no settlement and game 2 has, game 2 is returned.
            inGame = game == 0 || number == game;
            if (!inGame) continue;
            g = LoggedGame{};
            g.game = number;
            g.first = IntOr(ev, "first", 0);
            g.gp1 = IntOr(ev, "gp1", 0);
            g.gp2 = IntOr(ev, "gp2", 0);
            // A missing table becomes a null value, which fails the array test below instead of
            // throwing.
            const json& t = ev.contains("table") ? ev["table"] : json();
            bool ok = t.is_array() && t.size() == 50;
            std::vector<bool> seen(50, false);
            for (std::size_t i = 0; ok && i < t.size(); ++i) {
                int id = t[i].is_number_integer() ? t[i].get<int>() : -1;
                // 50 entries, each within 0..49 and none seen before, can only be a full set of
                // the ids. The first bad or repeated one ends the loop.
                ok = id >= 0 && id < 50 && !seen[static_cast<std::size_t>(id)];
                if (ok) {
                    seen[static_cast<std::size_t>(id)] = true;
                    g.table.push_back(id);
                }
            }
            if (!ok) {
                error = where() + " has no deal of 50 card ids";
                return false;
            }
            continue;
        }
        if (!inGame || number != g.game) continue;
        // Stored before the settlement test, so the settlement is also the last of the events and
        // OnSettle has an entry to be checked against.
        g.events.push_back(ev);
        if (kind == "settle") {
            g.settle = ev;
            out = std::move(g);
            return true;
        }
    }
    if (inGame)
        error = "game " + std::to_string(g.game) + " of " + Report::Quote(file.string()) + " has no settlement";
    else
        error = game == 0 ? "no game in " + Report::Quote(file.string())
                          : "no game " + std::to_string(game) + " in " + Report::Quote(file.string());
    return false;
}

ReplayPlayer::ReplayPlayer(Engine& engine, LoggedGame game) : engine_(engine), game_(std::move(game)) {}

void ReplayPlayer::Prepare(PreferenceStore& prefs) {
    // Deals left in the queue would be dealt before this one.
    GameManager::QueuedDeals.clear();
    GameManager::QueuedDeals.push_back(game_.table);
    prefs.SetInt("GamePoint1", game_.gp1);
    prefs.SetInt("GamePoint2", game_.gp2);
}

// Looks ahead from cursor_ without moving it, passing over the other side's events. A settlement
// matches whichever side it names. The pointer leads into game_.events, which is not changed
// during the replay.
const json* ReplayPlayer::NextOfMine(std::initializer_list<const char*> kinds) const {
    for (std::size_t i = cursor_; i < game_.events.size(); ++i) {
        const json& e = game_.events[i];
        std::string kind = StrOr(e, "ev");
        for (const char* k : kinds)
            if (kind == k && (kind == "settle" || IntOr(e, "side", -1) == 0)) return &e;
    }
    return nullptr;
}

// The answer the log gives: Go when the local side's next word is a Go (not the settlement), the
// floor card pictured first when its next capture takes it, the animal when the log says so.
bool ReplayPlayer::Answer(GameObject*, int kind) {
    GameManager* gm = LiveTable();
    // Kind 0 is the Go question. Meeting the settlement first means the logged player stopped, so
    // the answer is no.
    if (kind == 0) {
        const json* next = NextOfMine({"go", "settle"});
        return next && StrOr(*next, "ev") == "go";
    }
    if (kind == 1) {
        const json* capture = NextOfMine({"capture"});
        // The two fallbacks differ on purpose: -1 for no pictured card and -2 for a logged entry
        // without a card can never match each other.
        int first = gm && gm->SelectCard1 ? gm->SelectCard1->sprite : -1;
        if (capture && capture->contains("cards") && (*capture)["cards"].is_array())
            for (const json& c : (*capture)["cards"])
                if (c.is_object() && IntOr(c, "card", -2) == first) return true;
        return false;
    }
    const json* k = NextOfMine({"kukjin"});
    return k && StrOr(*k, "as") == "animal";
}

// Changes nothing on the table; at most it records a divergence. An intent of None means wait and
// ask again next frame, and it is also the result once the replay has settled or diverged.
ReplayPlayer::Intent ReplayPlayer::Plan() {
    Intent intent;
    GameManager* gm = LiveTable();
    // OnDeal was not heard although the table is already in this state, so its deal was never
    // compared and the replay cannot vouch for it.
    if (gm && !dealt_ && gm->FirstStart == 2 && divergence_.empty())
        divergence_ = "the table was dealt before the replay watched it";
    if (!gm || !dealt_ || settled_ || !divergence_.empty() || gm->FirstStart != 2) return intent;
    // Questions come before the turn test below, since an open dialog has to be answered before
    // any card can be played.
    int kind = AutoPlayer::QuestionKind(*gm);  // 0 Go, 1 card choice, 2 Kukjin; -1 none of ours
    if (kind >= 0) {
        // Used without a null check: this relies on a dialog being shown whenever QuestionKind is
        // not negative.
        DialogController* shown = DialogManager::Instance().CurrentDialog();
        intent.kind = Intent::Kind::PressButton;
        intent.button = shown->window->Find(Answer(shown->window, kind) ? "OK" : "Cancel");
        if (!intent.button) intent.kind = Intent::Kind::None;
        return intent;
    }
    Player* p = Player::m_Instance && !Player::m_Instance->IsDestroyed() ? Player::m_Instance : Player::GetI();
    // Waits until it is the local side's turn and nothing is under way.
    if (gm->CurTurn != PLAYERTURN || gm->TouchedCard || gm->Dialog() == 1 || !p || p->CardCount < 1 ||
        GameManager::PileMoving(gm->YouArea))
        return intent;
    // The next card the local side played from its hand (a month card or a bonus card).
    const json* next = nullptr;
    // Cards turned from the deck also log as plays or bonuses, but the table makes those moves
    // itself, so only those from the hand are looked for.
    for (std::size_t i = cursor_; i < game_.events.size() && !next; ++i) {
        const json& e = game_.events[i];
        std::string ev = StrOr(e, "ev");
        if (IntOr(e, "side", -1) == 0 && StrOr(e, "from") == "hand" && (ev == "play" || ev == "bonus")) next = &e;
    }
    if (!next) return intent;
    int want = IntOr(*next, "card", -1);
    for (int i = 0; i < 10; ++i)
        if (Card* c = gm->HandCard(PLAYERTURN, i); c && c->isCanTouch && c->Index == want) {
            intent.kind = Intent::Kind::TapCard;
            intent.card = c;
        }
    // A held card that may not be touched counts as missing too. A divergence is final, so the
    // waiting tests above must come first.
    if (intent.kind == Intent::Kind::None && divergence_.empty())
        divergence_ = "the log plays card " + std::to_string(want) + ", which is not in the hand";
    return intent;
}

// Call once before each engine frame. After acting it rests: an action for frame 10 sets
// restUntil_ to 13, so frames 11 and 12 pass without one and 13 may act again.
bool ReplayPlayer::BeforeFrame() {
    std::uint64_t frame = engine_.FrameCount() + 1;
    if (frame < restUntil_) return false;
    Intent intent = Plan();
    if (intent.kind == Intent::Kind::PressButton) {
        Button* b = intent.button->GetComponent<Button>();
        // A press that is not taken sets no rest, so it is tried again on the next frame.
        if (!b || !b->Press()) return false;
    } else if (intent.kind == Intent::Kind::TapCard) {
        engine_.InjectPointerRelease(engine_.WorldToScreen(intent.card->gameObject()->Position()));
    } else {
        return false;
    }
    restUntil_ = frame + 3;
    return true;
}

// Checks one live event against the log entry at cursor_. Once a divergence is set, later events
// are ignored, so the text keeps naming the first difference.
void ReplayPlayer::Expect(const json& live) {
    if (!divergence_.empty() || !dealt_ || settled_) return;
    if (cursor_ >= game_.events.size()) {
        divergence_ = "the table goes on after the logged game: " + live.dump();
        return;
    }
    const json& logged = game_.events[cursor_];
    // Only the fields of the live event are compared; extra ones in the log, such as the game
    // number, do not matter. On a mismatch cursor_ stays, and the message counts from 1: cursor_ 0
    // is event 1, the deal not included.
    for (auto it = live.begin(); it != live.end(); ++it) {
        if (!logged.contains(it.key()) || logged[it.key()] != it.value()) {
            divergence_ = "event " + std::to_string(cursor_ + 1) + " of game " + std::to_string(game_.game) +
                          " differs: the log has " + logged.dump() + ", the table " + live.dump();
            return;
        }
    }
    ++cursor_;
}

void ReplayPlayer::OnDeal(const GameManager& gm) {
    // Only the first deal belongs to the replay; a later game on the same table must not reset the
    // side or the points.
    if (dealt_) return;
    dealt_ = true;
    if (gm.table != game_.table) divergence_ = "the table was not dealt the logged deal";
    // The side that moved first in the logged game (after game 1 it follows the game before).
    // And the logged points: the statistics load raises points below its floors (100 and 200),
    // which a logged later game may well have.
    if (GameManager* live = LiveTable()) {
        // Written through the live instance because the observer gets the table as const.
        live->CurTurn = game_.first == 0 ? PLAYERTURN : OTHERTURN;
        live->GamePoint1 = game_.gp1;
        live->GamePoint2 = game_.gp2;
    }
}

// The keys and words in these records must match the log's exactly, as Expect compares them by
// name and value.
void ReplayPlayer::OnPlay(int side, int card, bool fromDeck) {
    Expect({{"ev", "play"}, {"side", side}, {"card", card}, {"from", fromDeck ? "deck" : "hand"}});
}

void ReplayPlayer::OnCapture(int side, const std::vector<std::pair<int, int>>& cardRows) {
    // Starts as an explicit array, so a capture of no cards compares as [] and not as null. The
    // order counts: the same cards in another order are a divergence.
    json cards = json::array();
    for (auto [card, row] : cardRows) cards.push_back({{"card", card}, {"row", row}});
    Expect({{"ev", "capture"}, {"side", side}, {"cards", cards}});
}

void ReplayPlayer::OnSkin(int card, int fromSide, int toSide, const std::string& event) {
    Expect({{"ev", "skin"}, {"card", card}, {"from", fromSide}, {"to", toSide}, {"event", event}});
}

void ReplayPlayer::OnKukjin(int side, bool asAnimal) {
    // The same words the log uses, and Answer looks for "animal" among them.
    Expect({{"ev", "kukjin"}, {"side", side}, {"as", asAnimal ? "animal" : "skin"}});
}

void ReplayPlayer::OnBonus(int side, int card, const std::string& where) {
    Expect({{"ev", "bonus"}, {"side", side}, {"card", card}, {"from", where}});
}

void ReplayPlayer::OnBuck(int side, int count, int payment) {
    Expect({{"ev", "buck"}, {"side", side}, {"count", count}, {"payment", payment}});
}

void ReplayPlayer::OnGo(int side, int count) { Expect({{"ev", "go"}, {"side", side}, {"count", count}}); }

void ReplayPlayer::OnScore(int side, int base) { Expect({{"ev", "score"}, {"side", side}, {"base", base}}); }

void ReplayPlayer::OnSettle(const GameManager& gm, const SettleRecord& rec) {
    if (settled_ || !dealt_) return;
    // Must come before settled_ is set, because Expect ignores everything after that. The record
    // is kept even when the check fails, so CompareSettlement can still list what differs.
    Expect({{"ev", "settle"},
            {"side", rec.side},
            {"reason", rec.reason},
            {"score1", gm.Score1},
            {"score2", gm.Score2},
            {"amount", rec.amount},
            {"paid", rec.paid},
            {"gp1_before", rec.gp1Before},
            {"gp2_before", rec.gp2Before},
            {"gp1", gm.GamePoint1},
            {"gp2", gm.GamePoint2},
            {"text", rec.text}});
    settlement_ = rec;
    settled_ = true;
}

// Independent of divergence_: it lists every differing field instead of stopping at the first. The
// points come from the caller, as they stand after the game.
std::string ReplayPlayer::CompareSettlement(int gp1After, int gp2After) const {
    if (!settled_) return "the game was not settled";
    const json& s = game_.settle;
    std::string out;
    auto check = [&](const char* what, const json& live) {
        // A logged amount of 700 against a live 500 adds "amount 700 in the log, 500 replayed"; a
        // field the log lacks reads "missing". Entries after the first are set off by a comma.
        if (!s.contains(what) || s[what] != live) out += std::string(out.empty() ? "" : ", ") + what + " " +
                                                         (s.contains(what) ? s[what].dump() : "missing") +
                                                         " in the log, " + live.dump() + " replayed";
    };
    check("side", settlement_.side);
    check("reason", settlement_.reason);
    check("amount", settlement_.amount);
    check("paid", settlement_.paid);
    check("gp1", gp1After);
    check("gp2", gp2After);
    check("text", settlement_.text);
    return out;
}

}  // namespace pelmora
