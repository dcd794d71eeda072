#pragma once
// One row of a captured pile: keeps the row tidy once its cards have come to rest and shows the
// row's points and the pile's running total. It looks again when a card joins or leaves the row
// and when a card of the row comes to rest (the table wakes it).
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"

namespace pelmora {

class ResultArea : public Component {
public:
    TextLabel* Count = nullptr;  // this row's counter label
    int childCnt = 0;
    int Score = 0;

    ResultArea() { UpdateOnWake(); }
    void Update() override { UpdateResult(); }
    bool WantsUpdate() const override;
    void UpdateResult() {
        if (gameObject()->ChildCount() != childCnt) Refresh();
    }
    // One pass of the row's update; public so that tests can drive it.
    void Refresh();
    static std::string CountText(int score);
    static std::string TotalText(int total);
};

}  // namespace pelmora
