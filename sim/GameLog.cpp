/*
 * Turns the table's events into JSON objects and writes them one per line. OnDeal raises the game
 * number, and the later callbacks stamp it on their events, so a deal has to be reported before
 * the moves that belong to it. Without a stream the callbacks return before building any JSON.
 * Most of the content comes from the arguments, but a settlement also reads the piles, hands,
 * floor and deck from the table.
 */
#include "sim/GameLog.h"

#include <nlohmann/json.hpp>

#include "table/GameManager.h"

namespace pelmora {

using nlohmann::json;

namespace {
// Ids follow the order of the children; children without a Card are skipped, and a null holder
// gives an empty array.
json Ids(const GameObject* holder) {
    json a = json::array();
    if (!holder) return a;
    for (const GameObject* o : holder->Children())
        if (const Card* c = o->GetComponent<Card>()) a.push_back(c->Index);
    return a;
}
// Joins the ten slots in slot order and drops the slot numbers: card 5 in slot 0 and card 17 in
// slot 2 give [5,17].
json HandIds(const GameManager& gm, TurnType side) {
    json a = json::array();
    for (int i = 0; i < 10; ++i)
        for (const GameObject* o : gm.HandSlot(side, i)->Children())
            if (const Card* c = o->GetComponent<Card>()) a.push_back(c->Index);
    return a;
}
void Emit(std::ostream* out, const json& j) {
    // dump without an indent escapes line breaks inside strings, so an event cannot spill onto a
    // second line. The json type sorts its keys, so "ev" need not come first in the text.
    if (out) *out << j.dump() << '\n';
}
}  // namespace

void GameLog::OnDeal(const GameManager& gm) {
    // Counted before the stream is tested, so Game() is right even when nothing is written.
    ++game_;
    if (!out_) return;
    Emit(out_, {{"ev", "deal"}, {"game", game_}, {"table", gm.table}, {"first", static_cast<int>(gm.CurTurn)},
                {"shake1", gm.ShakeCard1.size()}, {"shake2", gm.ShakeCard2.size()}, {"gp1", gm.GamePoint1},
                {"gp2", gm.GamePoint2}});
}

void GameLog::OnPlay(int side, int card, bool fromDeck) {
    if (!out_) return;
    Emit(out_, {{"ev", "play"}, {"game", game_}, {"side", side}, {"card", card}, {"from", fromDeck ? "deck" : "hand"}});
}

void GameLog::OnCapture(int side, const std::vector<std::pair<int, int>>& cardRows) {
    if (!out_) return;
    json cards = json::array();
    // Each pair becomes an object with named fields: (12, 3) is written as {"card":12,"row":3}.
    for (auto [card, row] : cardRows) cards.push_back({{"card", card}, {"row", row}});
    Emit(out_, {{"ev", "capture"}, {"game", game_}, {"side", side}, {"cards", cards}});
}

void GameLog::OnSkin(int card, int fromSide, int toSide, const std::string& event) {
    if (!out_) return;
    Emit(out_, {{"ev", "skin"}, {"game", game_}, {"card", card}, {"from", fromSide}, {"to", toSide}, {"event", event}});
}

void GameLog::OnKukjin(int side, bool asAnimal) {
    if (!out_) return;
    Emit(out_, {{"ev", "kukjin"}, {"game", game_}, {"side", side}, {"as", asAnimal ? "animal" : "skin"}});
}

void GameLog::OnBonus(int side, int card, const std::string& where) {
    if (!out_) return;
    Emit(out_, {{"ev", "bonus"}, {"game", game_}, {"side", side}, {"card", card}, {"from", where}});
}

void GameLog::OnBuck(int side, int count, int payment) {
    if (!out_) return;
    Emit(out_, {{"ev", "buck"}, {"game", game_}, {"side", side}, {"count", count}, {"payment", payment}});
}

void GameLog::OnGo(int side, int count) {
    if (!out_) return;
    Emit(out_, {{"ev", "go"}, {"game", game_}, {"side", side}, {"count", count}});
}

void GameLog::OnScore(int side, int base) {
    if (!out_) return;
    Emit(out_, {{"ev", "score"}, {"game", game_}, {"side", side}, {"base", base}});
}

void GameLog::OnSettle(const GameManager& gm, const SettleRecord& rec) {
    if (!out_) return;
    json piles = json::object();
    for (TurnType side : {PLAYERTURN, OTHERTURN}) {
        json rows = json::array();
        // Empty rows are written as [], so the position in the array is always the row number.
        for (int r = 0; r < 4; ++r) rows.push_back(Ids(gm.PileRow(side, r)));
        // JSON keys are strings, so the side's number is turned into text.
        piles[std::to_string(static_cast<int>(side))] = rows;
    }
    json floor = json::array();
    for (const Card* c : gm.BadakCards()) floor.push_back(c->Index);
    // The gp1 and gp2 values are read from the table at the time of the call, while the "_before"
    // values come from the record.
    Emit(out_, {{"ev", "settle"},
                {"game", game_},
                {"side", rec.side},
                {"reason", rec.reason},
                {"score1", gm.Score1},
                {"score2", gm.Score2},
                {"go1", gm.Go1},
                {"go2", gm.Go2},
                {"shake1", gm.Shake1},
                {"shake2", gm.Shake2},
                {"buck1", gm.Buck1},
                {"buck2", gm.Buck2},
                {"amount", rec.amount},
                {"paid", rec.paid},
                {"gp1_before", rec.gp1Before},
                {"gp2_before", rec.gp2Before},
                {"gp1", gm.GamePoint1},
                {"gp2", gm.GamePoint2},
                {"text", rec.text},
                {"piles", piles},
                {"floor", floor},
                {"hand1", HandIds(gm, PLAYERTURN)},
                {"hand2", HandIds(gm, OTHERTURN)},
                {"deck", Ids(gm.Deck())}});
}

}  // namespace pelmora
