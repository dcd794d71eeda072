#pragma once
// The local player's hand: a released pointer over one of the player's cards plays that card.
// It looks when input arrives.
#include "platform/engine/Component.h"

namespace pelmora {

class Player : public Component {
public:
    int CardCount = 10;
    int count = 0;
    int i = 0;
    static Player* m_Instance;

    Player();
    ~Player() override;
    static Player* GetI();
    void Awake() override;
    void Update() override;
};

}  // namespace pelmora
