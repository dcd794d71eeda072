#pragma once
// Reading the score text the turn change writes (" Score = 7\n 0 Go = 7\n Shake = 14 (x2)\n
// GPoint = 28 (Light)"), so that the Go dialog and the result panel explain the amount in words
// from the very text that was paid, never from a second copy of the rules. A stop's text starts
// with the amount and the stop phrase ("28 Score Stop\n ..."); the three-Buck text has no Go line
// and ends its last line with "( 3 Buck )".
#include <string>
#include <string_view>

namespace pelmora {

struct ScoreReading {
    bool valid = false;     // a " Score = " line was found
    int score = 0;          // the base score
    int go = 0;             // the Go count of the side
    int goAmount = 0;       // the amount after the Go count
    int goFactor = 1;       // the doubling from the third Go on (1, 2, 4, ...)
    int shakeFactor = 1;    // 2 per Shake
    int amount = 0;         // the "GPoint" amount
    bool light = false, fool = false, skin = false, opponentGo = false;  // the penalties doubled
    bool threeBucks = false;
    // Everything that doubled the amount after the Go count: Shakes and penalties.
    int LaterFactor() const;
};

ScoreReading ReadScoreText(std::string_view text);

// The amount the same multipliers pay for a base score with a Go count, as the Go line counts it:
// the score plus the count, doubled from the third Go on.
int GoLineAmount(int score, int go);

}  // namespace pelmora
