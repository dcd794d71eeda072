/*
 * Turns a finished settlement into the lines of the result panel. SummarizeSettlement takes the
 * multipliers from the parsed score text, the category points from the winner's pile rows, and the
 * amounts from the record and the current game points. An unpaid settlement gets just a headline
 * and the two totals. Lines then puts the pieces in display order.
 */
#include "effects/ResultSummary.h"

#include "dialogs/DialogTexts.h"
#include "dialogs/ScoreText.h"
#include "flow/Score.h"
#include "platform/engine/Translate.h"
#include "table/GameManager.h"

namespace pelmora {
namespace {

std::string Num(int v) { return std::to_string(v); }

// Zero is shown without a sign; a negative number brings its own minus.
std::string Signed(int v) { return v > 0 ? "+" + Num(v) : Num(v); }

// Skins are counted in units: a double Skin is two.
int SkinUnits(const GameObject* row) {
    // Three single Skins and one double make 5 units from 4 cards. A null row gives 0.
    int units = 0;
    for (const GameObject* o : row ? row->Children() : std::vector<GameObject*>{})
        if (const Card* c = o->GetComponent<Card>()) units += IsDoubleSkin(c->Index) ? 2 : 1;
    return units;
}

}  // namespace

std::vector<std::string> ResultSummary::Lines() const {
    std::vector<std::string> out{headline};
    out.insert(out.end(), categories.begin(), categories.end());
    out.insert(out.end(), multipliers.begin(), multipliers.end());
    // amount and moved stay empty when nothing was paid, and then take no line.
    for (const std::string* s : {&amount, &moved, &totals[0], &totals[1]})
        if (!s->empty()) out.push_back(*s);
    return out;
}

ResultSummary SummarizeSettlement(const GameManager& gm, const SettleRecord& rec) {
    ResultSummary r;
    const bool local = rec.side == PLAYERTURN;
    const TurnType side = local ? PLAYERTURN : OTHERTURN;
    const std::string& winner = local ? gm.UserName1 : gm.UserName2;
    const ScoreReading score = ReadScoreText(rec.text);
    r.localWon = local;
    // An amount below 1 counts as unpaid and switches off the categories, multipliers and amounts
    // below.
    r.paid = rec.amount >= 1;
    // Either source is enough, so the reason alone still gives the right headline when the text
    // has no three-Buck mark.
    const bool threeBucks = rec.reason == "three_bucks" || score.threeBucks;

    if (!r.paid) {
        r.headline = rec.reason == "last_card" ? Tr("The last card is played: no one is paid")
                                               : Tr("The game ends: no one is paid");
    } else {
        const char* how = threeBucks                       ? (local ? "You win with three Bucks" : "{0} wins with three Bucks")
                          : rec.reason == "last_card"      ? (local ? "You win on the last card" : "{0} wins on the last card")
                                                           : (local ? "You win by Stop" : "{0} wins by Stop");
        r.headline = FormatText(Tr(how), {winner});
    }

    // A three-Buck win is not explained by the rows, so it gets no categories; a line of its own
    // among the multipliers names its points.
    if (r.paid && !threeBucks) {
        static constexpr const char* kRows[4] = {"Lights: {0} cards, {1} pts", "Animals: {0} cards, {1} pts",
                                                 "Ribbons: {0} cards, {1} pts", "Skins: {0} units, {1} pts"};
        int base = 0;
        for (int row = 0; row < 4; ++row) {
            const GameObject* cards = gm.PileRow(side, row);
            int points = RowPoints(row, cards);
            base += points;
            // Row 3 is counted in units, since a double Skin would make the plain number of cards
            // too low.
            int n = row == 3 ? SkinUnits(cards) : GameManager::CardsIn(cards);
            r.categories.push_back(FormatText(Tr(kRows[row]), {Num(n), Num(points)}));
        }
        // The sum of the four rows stands in when the text had no score line.
        r.categories.push_back(FormatText(Tr("Score: {0}"), {Num(score.valid ? score.score : base)}));
    }
    if (r.paid && threeBucks) r.multipliers.push_back(Tr("Three Bucks: 5 points"));
    if (r.paid && score.valid) {
        // goFactor is above 1 from the third Go on. A base score of 7 with 3 Go reads "3 Go: +3,
        // then x2", that is (7 + 3) x 2 = 20.
        if (score.go >= 1 && score.goFactor > 1)
            r.multipliers.push_back(FormatText(Tr("{0} Go: +{0}, then x{1}"), {Num(score.go), Num(score.goFactor)}));
        else if (score.go >= 1)
            r.multipliers.push_back(FormatText(Tr("{0} Go: +{0}"), {Num(score.go)}));
        if (score.shakeFactor > 1) r.multipliers.push_back(FormatText(Tr("Shake: x{0}"), {Num(score.shakeFactor)}));
        if (score.light) r.multipliers.push_back(Tr("Light penalty: x2 (the loser has no Light)"));
        if (score.fool) r.multipliers.push_back(Tr("Fool penalty: x2 (seven animals or more)"));
        if (score.skin) r.multipliers.push_back(Tr("Skin penalty: x2 (the loser's Skins score nothing)"));
        if (score.opponentGo) r.multipliers.push_back(Tr("The opponent went Go: x2"));
    }
    if (r.paid) {
        r.amount = FormatText(Tr("Amount: {0}"), {Num(rec.amount)});
        const int winnerBefore = local ? rec.gp1Before : rec.gp2Before;
        // The order of the tests matters. With an amount of 28, a payment of 28 gets the plain
        // line even if the winner held exactly 28 before. A payment of 20 to a winner who held 20
        // was limited by the winner's own points; any other shortfall is put down to the loser's
        // minimum.
        const char* moved = rec.paid >= rec.amount        ? "Game points moved: {0}"
                            : rec.paid == winnerBefore    ? "Game points moved: {0} (no more than the winner's own)"
                                                          : "Game points moved: {0} (capped: the loser keeps 10)";
        r.moved = FormatText(Tr(moved), {Num(rec.paid)});
    }
    // The change is the present points less those before, so the summary must be built after the
    // points have moved: 100 before and 128 now shows (+28).
    r.totals[0] = FormatText(Tr("{0}: {1} game points ({2})"),
                             {gm.UserName1, Num(gm.GamePoint1), Signed(gm.GamePoint1 - rec.gp1Before)});
    r.totals[1] = FormatText(Tr("{0}: {1} game points ({2})"),
                             {gm.UserName2, Num(gm.GamePoint2), Signed(gm.GamePoint2 - rec.gp2Before)});
    return r;
}

}  // namespace pelmora
