#pragma once
// One row of a captured pile: keeps the row tidy once its cards have come to rest and shows the
// row's points and the pile's running total.
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"

namespace pelmora {

class ResultArea : public Component {
public:
    TextLabel* Count = nullptr;  // this row's counter label
    int childCnt = 0;
    int Score = 0;

    ResultArea() { EnableUpdate(); }
    // Once per frame for as long as the row exists.
    void Update() override { UpdateResult(); }
    void UpdateResult() {
        if (gameObject()->ChildCount() != childCnt) Refresh();
    }
    // One pass of the row's update; public so that tests can drive it frame by frame.
    void Refresh();
    static std::string CountText(int score);
    static std::string TotalText(int total);
};

}  // namespace pelmora
