#pragma once
// The computer opponent: on its turn it picks a card by a fixed rule and plays it a second later.
// It looks whenever the table changes or cards come to rest.
#include "platform/engine/Component.h"

namespace pelmora {

class GameManager;

class Other : public Component {
public:
    int CardCount = 10;
    int count = 0;
    int i = 0;
    static Other* m_Instance;

    Other();
    ~Other() override;
    static Other* GetI();
    void Awake() override;
    void Update() override;
    bool WantsUpdate() const override { return MayPick(); }

    bool FindCard(int type) const;
    bool FindPlayerCard(int type) const;
    int GameAICard();
    void PutCard();

private:
    GameManager* gm() const;
    bool MayPick() const;  // its turn, nothing picked yet, cards in hand, the local pile at rest
    GameManager* table_ = nullptr;
};

}  // namespace pelmora
