#pragma once
// What the result panel says at a settlement, in the player's language: who won and how, the
// winner's score by category, each multiplier in words, the amount, the game points that moved
// and both totals. It is read from what the settlement itself left: the score text that was paid
// (every multiplier is in it), the captured piles (still on the table until the cards are
// gathered) through the rows' own points, and the points before and after.
#include <string>
#include <vector>

#include "table/TableEvents.h"

namespace pelmora {

class GameManager;

struct ResultSummary {
    std::string headline;                 // "You win by Stop", "No one is paid: the last card is played"
    std::vector<std::string> categories;  // "Lights: 3 cards, 3 points", ...; the base score last
    std::vector<std::string> multipliers; // "2 Go: +2", "Shake: x2", "Light penalty: x2", ...
    std::string amount;                   // "Amount: 28"
    std::string moved;                    // "Game points moved: 28" (with the cap when one applied)
    std::string totals[2];                // the local player's and the opponent's game points
    bool localWon = false;
    bool paid = false;

    // Every line in the order the panel shows them.
    std::vector<std::string> Lines() const;
};

ResultSummary SummarizeSettlement(const GameManager& gm, const SettleRecord& record);

}  // namespace pelmora
