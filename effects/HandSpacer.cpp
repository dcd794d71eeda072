/*
 * Closes the gaps in a hand by moving its slots, and lifts the playable ones on the local turn.
 * Start records where the slots and marks lie before this component shifts them, and Space
 * computes its places from that record, so repeated passes do not drift. Table changes and ended
 * tweens call for another pass.
 */
#include "effects/HandSpacer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "table/GameManager.h"

namespace pelmora {
namespace {

// Looks two levels down, since either a slot or a card in it may carry the tween.
bool Moving(const GameObject* hand) {
    for (const GameObject* slot : hand->Children()) {
        if (slot->TweenCount() > 0) return true;
        for (const GameObject* card : slot->Children())
            if (card->TweenCount() > 0) return true;
    }
    return false;
}

void Place(GameObject* o, float x, float y) {
    Vec3 p = o->Position();
    // A place that is already right is not written again; z stays as it is.
    if (std::fabs(p.x - x) > 1e-4f || std::fabs(p.y - y) > 1e-4f) o->SetPosition({x, y, p.z});
}

}  // namespace

void HandSpacer::Start() {
    for (const GameObject* slot : gameObject()->Children()) layout_.push_back(slot->Position());
    if (marks)
        for (const GameObject* m : marks->Children()) markLayout_.push_back(m->Position());
    if (GameManager* gm = GameManager::m_Instance) Listen(gm->TableChanged());
    Listen(GetEngine().TweensEnded());
    Wake();
}

void HandSpacer::Space() {
    GameManager* gm = GameManager::m_Instance;
    GameObject* hand = gameObject();
    const int n = static_cast<int>(std::min(layout_.size(), hand->Children().size()));
    // Two slots are the least that give a spacing. A moving hand is left alone until a later pass
    // finds it at rest.
    if (!gm || gm->IsDestroyed() || n < 2 || Moving(hand)) return;
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = layout_[static_cast<std::size_t>(i)].x;
    if (gm->FirstStart == 2) {
        // The occupied slots side by side at the layout's spacing, centred on the layout's middle.
        const float step = layout_[1].x - layout_[0].x;
        // With ten slots at x = 0 to 9 the middle is 4.5, so three cards (k = 3) go to 3.5, 4.5
        // and 5.5. Empty slots keep their layout x.
        const float middle = (layout_.front().x + layout_[static_cast<std::size_t>(n - 1)].x) / 2;
        int k = 0;
        for (int i = 0; i < n; ++i) k += hand->GetChild(i)->ChildCount() > 0 ? 1 : 0;
        int j = 0;
        for (int i = 0; i < n; ++i)
            if (hand->GetChild(i)->ChildCount() > 0)
                x[static_cast<std::size_t>(i)] = middle + (static_cast<float>(j++) - static_cast<float>(k - 1) / 2) * step;
    }
    const bool myTurn = gm->FirstStart == 2 && gm->CurTurn == PLAYERTURN && !gm->TimeStop() && marks &&
                        marks->ActiveSelf();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        bool playable = false;
        if (myTurn && lift != 0 && i < marks->ChildCount() && hand->GetChild(i)->ChildCount() > 0)
            if (auto* mark = marks->GetChild(i)->GetComponent<SpriteRenderer>()) playable = mark->sprite == kPicHintPlayable;
        // The height is taken from the layout afresh, so a slot that is no longer playable drops
        // back.
        Place(hand->GetChild(i), x[k], layout_[k].y + (playable ? lift : 0));
        if (marks && i < marks->ChildCount() && k < markLayout_.size()) {
            // A mark keeps its own offset from its slot's place in the layout.
            const float offset = markLayout_[k].x - layout_[k].x;
            // The mark follows along x but stays at its own height when the slot is lifted.
            Place(marks->GetChild(i), x[k] + offset, markLayout_[k].y);
        }
    }
}

}  // namespace pelmora
