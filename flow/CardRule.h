#pragma once
// The computer's fixed rule for which hand card to play, for either side's hand (the computer
// plays OTHERTURN; the autoplayer's "rule" policy mirrors it for the local hand).
#include <array>

#include "table/Catalogue.h"

namespace pelmora {

class GameManager;

// The slot (0..9) to play next from `side`'s hand, or -1 when that hand is empty. `monthScratch`
// is overwritten with the hand's count of cards per month.
int ChooseCardSlot(const GameManager& gm, TurnType side, std::array<int, 13>& monthScratch);

}  // namespace pelmora
