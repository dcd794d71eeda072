#include "effects/ResultArea.h"

#include <cstdio>

#include "platform/engine/GameObject.h"
#include "table/Card.h"
#include "table/GameManager.h"

namespace pelmora {

std::string ResultArea::CountText(int score) {
    if (score <= 0) return "";
    if (score < 10) return "  " + std::to_string(score);
    return std::to_string(score);
}

std::string ResultArea::TotalText(int total) {
    if (total == 0) return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", total);
    return buf;
}

namespace {
bool Has(const GameObject* row, int id) {
    for (const GameObject* o : row->Children())
        if (const Card* c = o->GetComponent<Card>(); c && c->Index == id) return true;
    return false;
}
}  // namespace

void ResultArea::Refresh() {
    GameObject* row = gameObject();
    int n = row->ChildCount();
    if (n == childCnt) return;
    for (const GameObject* o : row->Children())
        if (o->TweenCount() > 0) return;
    // Respace the row: tighter when it grows long.
    float step = n > 20 ? 0.6f : 0.8f;
    Vec3 origin = row->Position();
    for (int i = 0; i < n; ++i) {
        GameObject* o = row->GetChild(i);
        o->SetPosition(origin + GameManager::CardTab * (step * static_cast<float>(i)));
        if (Card* c = o->GetComponent<Card>()) c->SetOrderID(i + 1);
    }
    childCnt = n;
    Score = 0;
    if (n == 0) {
        if (Count) Count->text = "";
    } else {
        const Card* first = row->GetChild(0)->GetComponent<Card>();
        GameManager* gm = GameManager::m_Instance;
        int level = first ? (gm ? gm->GetCardLevel(first) : kCardLevel[static_cast<std::size_t>(first->Index)]) : 1;
        if (level == 20) {
            if (n >= 3) Score = n;
            if (n == 3 && Has(row, 44)) Score = 2;
            if (n == 5) Score = 15;
        } else if (level == 10) {
            if (n >= 5) Score = n - 4;
            if (Has(row, 4) && Has(row, 12) && Has(row, 29)) Score += 5;
        } else if (level == 5) {
            if (n >= 5) Score = n - 4;
            for (auto set : {std::initializer_list<int>{13, 17, 25}, {21, 33, 37}, {1, 5, 9}}) {
                bool all = true;
                for (int id : set) all = all && Has(row, id);
                if (all) Score += 3;
            }
        } else {
            int units = 0;
            for (const GameObject* o : row->Children())
                if (const Card* c = o->GetComponent<Card>()) units += IsDoubleSkin(c->Index) ? 2 : 1;
            Score = units - 9 < 0 ? 0 : units - 9;
        }
        if (Count) Count->text = CountText(Score);
    }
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
