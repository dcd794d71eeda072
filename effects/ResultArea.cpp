/*
 * Lays out one row of a captured pile, then turns its cards into points for the row's label and
 * the pile's total. A pass does its work when the child count differs from the one last handled
 * and nothing in the row is tweening. Each row keeps its own Score, and the row being refreshed
 * adds up the stored scores of the pile's first four children.
 */
#include "effects/ResultArea.h"

#include <cstdio>

#include "flow/Score.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "table/Card.h"
#include "table/Catalogue.h"

namespace pelmora {

// A single digit is padded to three characters, so 5 gets two leading spaces, while 12 stays as it
// is. Zero or less empties the label.
std::string ResultArea::CountText(int score) {
    if (score <= 0) return "";
    if (score < 10) return {' ', ' ', static_cast<char>('0' + score)};
    return std::to_string(score);
}

std::string ResultArea::TotalText(int total) {
    if (total == 0) return "";
    if (total < 0 || total > 999) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d", total);
        return buf;
    }
    // 45 becomes "045": 45 / 100 is 0, 45 / 10 % 10 is 4 and 45 % 10 is 5.
    return {static_cast<char>('0' + total / 100), static_cast<char>('0' + total / 10 % 10),
            static_cast<char>('0' + total % 10)};
}

namespace {
bool AnyMoving(const GameObject* row) {
    for (const GameObject* o : row->Children())
        if (o->TweenCount() > 0) return true;
    return false;
}
}  // namespace

bool ResultArea::WantsUpdate() const { return gameObject()->ChildCount() != childCnt && !AnyMoving(gameObject()); }

void ResultArea::Refresh() {
    GameObject* row = gameObject();
    int n = row->ChildCount();
    if (n == childCnt) return;
    // childCnt still holds the old count here, so the row stays due for a pass once it rests.
    if (AnyMoving(row)) return;
    // Respace the row: tighter when it grows long.
    float step = n > 20 ? 0.6f : 0.8f;
    Vec3 origin = row->Position();
    Vec3 scale = row->WorldScale();
    // laidStep_ starts at 0, so the first pass places every card. Going from 20 to 21 cards
    // changes the step and lays the whole row again.
    const bool rowAsLaid = step == laidStep_ && SameBits(origin, laidOrigin_) && SameBits(scale, laidScale_);
    laid_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        GameObject* o = row->GetChild(i);
        Vec3& laid = laid_[static_cast<std::size_t>(i)];
        if (!rowAsLaid || !SameBits(o->LocalPosition(), laid)) {
            o->SetPosition(origin + kCardTab * (step * static_cast<float>(i)));
            // Read back after the move, because SetPosition takes a world position while the next
            // pass compares local ones bit for bit.
            laid = o->LocalPosition();
        }
        if (Card* c = o->GetComponent<Card>()) c->SetOrderID(i + 1);
    }
    laidStep_ = step;
    laidOrigin_ = origin;
    laidScale_ = scale;
    childCnt = n;
    // The row's index among its siblings selects how it is scored, so the order of the pile's
    // children matters. Score must be set before the sum below reads it.
    Score = n == 0 ? 0 : RowPoints(row->SiblingIndex(), row);
    if (Count) Count->text = CountText(Score);
    // The pile's total over its four rows.
    GameObject* pile = row->Parent();
    if (!pile) return;
    int total = 0;
    for (int r = 0; r < 4; ++r)
        if (GameObject* other = pile->GetChild(r))
            if (ResultArea* ra = other->GetComponent<ResultArea>()) total += ra->Score;
    if (GameObject* totalObject = pile->GetChild(8))
        if (TextLabel* t = totalObject->GetComponent<TextLabel>()) t->text = TotalText(total);
}

}  // namespace pelmora
