#pragma once
// A hand drawn without gaps: once play is open and the hand's cards are at rest, the slots that
// hold a card are put side by side, centred where the whole hand lies, in slot order (a played
// card leaves no hole). For the deal, and whenever play is not open, the slots are back at their
// places of the layout, so that a new hand is dealt as it always is. Marks that belong to the
// slots (the hint marks under the local hand, child i under slot i) follow their slot.
// It moves only the slots (the cards in them go along) and only while nothing in the hand moves;
// it looks again when the table changes and when tweens end, never frame by frame.
// On the local player's turn the slots whose hint mark says "playable" are lifted by `lift`.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace pelmora {

class HandSpacer : public Component {
public:
    GameObject* marks = nullptr;  // child i follows slot i along x
    float lift = 0;               // table units a playable card is raised on the local turn

    HandSpacer() { UpdateOnWake(); }
    void Start() override;
    void Update() override { Space(); }
    // One pass; public so that tests can drive it.
    void Space();

private:
    std::vector<Vec3> layout_;      // where the slots lie in the layout
    std::vector<Vec3> markLayout_;  // and the marks
};

}  // namespace pelmora
