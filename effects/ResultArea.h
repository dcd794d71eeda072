#pragma once
// One row of a captured pile: keeps the row tidy once its cards have come to rest and shows the
// row's points and the pile's running total. It looks again when a card joins or leaves the row
// and when a card of the row comes to rest (the table wakes it).
#include <vector>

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

private:
    // Where the last respacing put the card in each place of the row, and the row it did so in
    // (its place and size, the spacing): a card found there again would only be put there again.
    std::vector<Vec3> laid_;
    Vec3 laidOrigin_, laidScale_;
    float laidStep_ = 0;
};

}  // namespace pelmora
