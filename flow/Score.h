#pragma once
// The points of a captured-pile row, from the cards in it: the rules behind a side's score and
// behind the row counters that show it.
namespace pelmora {

class GameObject;

// Row 0 Lights, 1 animals, 2 ribbons, 3 Skins.
int RowPoints(int row, const GameObject* cards);

}  // namespace pelmora
