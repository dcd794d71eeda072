#pragma once
// One physical card on the table. It is created with the table screen and reused from deal to
// deal: each deal gives it an id, each restart gathers it back into the deck.
#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Tween.h"
#include "table/Catalogue.h"

namespace pelmora {

class GameManager;

class Card final : public Component, private TweenListener {
public:
    int Index = 0;
    int Type = 0;
    std::array<int, 52> cSprite{};  // picture ids: faces 0..50, back 51
    bool isCanTouch = false;
    AudioSource* myAudio = nullptr;
    std::array<int, 6> SndClip{};   // clip id per SoundType
    CardType cardType = DECCARD;
    CardStatus cardStatus = NONE;
    SpriteRenderer* cardSprite = nullptr;
    Ease::Fn easeType = Ease::OutQuad;
    BoxCollider* cardCollider = nullptr;
    GameManager* gManager = nullptr;

    Card();
    void Awake() override;

    void SetIndex(int index);
    void SetOrderID(int orderId);
    void IncreaseOrderID();
    void SetCardSprite();
    void ShowBack();
    void PlaySound(SoundType type);
    // The one way a card travels (GameManager::MoveTo takes it to a new holder with this).
    // The places come by reference: copied from memory into the tween's setup as they lie, not
    // spilled from registers and read back in other widths (which stalls every move).
    void MoveCard(const Vec3& pos, const Vec3& scale, Seconds time, Seconds delay);
    void StartMove();
    void CompleteMove();
    void TweenStarted() override { StartMove(); }
    void TweenCompleted() override { CompleteMove(); }
    // Its start plays a sound and lifts the card's draw order: read only in a frame with work.
    bool StartCanWait() const override { return true; }
    void ChangeCard(Seconds delay);
    void Change();

    // Playing this card (the local player's and the opponent's), matching it and landing it.
    void PutPlayerCard();
    void PutEnemyCard();
    void FindCard();
    Routine FindCardCall();
    bool isMatchedCard() const;
    static bool isMatchedCard(int type);

    // Deck flip and landing.
    void FlipCard();
    Routine FlipCardCall();
    void FinishCard();
    Routine FinishCardCall();

    // A bonus card played from a hand.
    void ChangeBonusCardToDec();

    GameObject* Holder() const;  // the slot, row or deck that holds this card

private:
    void ChangeOpeningFloor();
    GameObject* MatchOnFloor(Card* T, bool& askChoice);
    void Land(GameObject* targetSlot);
    void BuckLadder();
};

}  // namespace pelmora
