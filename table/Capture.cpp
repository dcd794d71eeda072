// The deck flip, the landing of a card, the capture into the piles, the hand-over to the turn
// change, bonus cards played from a hand and the Skin taken from the opponent.
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "table/GameManager.h"

namespace pelmora {

void GameManager::FlipDecCard() {
    if (Card* d = GetDecCard()) d->FlipCard();
}

void Card::FlipCard() { StartRoutine(FlipCardCall()); }

Routine Card::FlipCardCall() {
    GameManager& gm = *gManager;
    co_await WaitSeconds(timing::kFlipAfterPlay);
    co_await gm.PlayNotHeld();
    // Turned up where it lies; it stays in the deck until it is matched.
    MoveCard(gameObject()->Position() + Vec3(0.2f, -0.2f, 0), gameObject()->LocalScale() * 1.2f, timing::kFlipMove,
             timing::kFlipMoveDelay);
    ChangeCard(timing::kFlipFaceUp);
    co_await WaitSeconds(timing::kFlipToMatch);
    if (gm.Observer()) gm.Observer()->OnPlay(gm.CurTurn, Index, true);
    FindCard();
}

void Card::FinishCard() { StartRoutine(FinishCardCall()); }

// The landing step of a card that has just come down on the floor.
Routine Card::FinishCardCall() {
    GameManager& gm = *gManager;
    co_await gm.PlayNotHeld();
    int n = Holder() ? Holder()->ChildCount() : 1;
    PlaySound(n <= 1 ? EMPTY : n == 2 ? HITCARD : BIGHIT);
    if (cardType != DECCARD) {
        // A hand card: the deck flip is under way.
        cardType = BADAKCARD;
    } else if (!isMatchedCard()) {
        // The deck card and nothing taken: the turn changes at once.
        gm.ChangeTurn();
        cardType = BADAKCARD;
    } else if (!IsBonusCard(Index)) {
        // The capture looks for a swept floor itself once every matched card has left it.
        gm.CardMoveToBoard(true);
        co_return;
    } else {
        // A bonus card from the deck: it is taken with the rest, and the next deck card comes up.
        cardStatus = MATCHED;
        if (gm.Observer()) gm.Observer()->OnBonus(gm.CurTurn, Index, "deck");
        gm.FlipDecCard();
    }
    // A swept floor takes a Skin from the opponent.
    if (gm.OneTwo == 2 && gm.BadakCards().empty()) gm.CadSkinGet(gm.CurTurn, true, "sweep");
}

void GameManager::CardMoveToBoard(bool isChangeTurn) { StartRoutine(CardMoveToBoardCall(isChangeTurn)); }

// Every matched floor card goes into the pile of the side to move, in the floor's order.
Routine GameManager::CardMoveToBoardCall(bool isChangeTurn) {
    GameObject* area = GetCurrentArea();
    TurnType side = CurTurn;
    std::vector<std::pair<int, int>> captured;
    std::size_t i = 0;
    while (i < floor_.size()) {
        Card* C = floor_[i];
        if (C->cardStatus != MATCHED) {
            ++i;
            continue;
        }
        int row = RowForLevel(GetCardLevel(C));
        if (C->Index == kKukjin) {
            // How the September animal counts: the computer's rule, the local player's answer or
            // the peer's, sent with its move.
            bool asSkin;
            if (CurTurn == OTHERTURN && m_Mode == 2) {
                asSkin = CardsIn(PileRow(OTHERTURN, 3)) >= 8 || CardsIn(PileRow(OTHERTURN, 1)) < 4;
            } else if (CurTurn == PLAYERTURN) {
                Log::Info("Select Kukjin");
                ConfigData* cfg = ConfigData::GetI();
                if (m_Speech) Speak(cfg ? cfg->ProSelect : std::string("Select Card"));
                const KukjinQuestion question;
                asSkin = !co_await Ask(question);
                SetDialog(0);
                SetTimeStop(true);
            } else {
                asSkin = peerChoices_.kukjinAsSkin;
            }
            KukjinAsSkin = asSkin;
            row = asSkin ? 3 : 1;
            if (asSkin && CurTurn == PLAYERTURN) choices_.kukjinAsSkin = true;
            if (observer_) observer_->OnKukjin(side, !asSkin);
            // The walk may have waited for an answer: find the card's place again.
            i = 0;
            while (i < floor_.size() && floor_[i] != C) ++i;
            if (i == floor_.size()) continue;
        }
        SetCardPosition(area ? area->GetChild(row) : nullptr, C);
        captured.emplace_back(C->Index, row);
    }
    if (observer_ && !captured.empty()) observer_->OnCapture(side, captured);
    // A swept floor takes a Skin from the opponent, also when the September question held the
    // walk: only now have all the matched cards left the floor.
    if (isChangeTurn && OneTwo == 2 && BadakCards().empty()) CadSkinGet(CurTurn, true, "sweep");
    if (isChangeTurn) {
        co_await WaitSeconds(timing::kCaptureToTurnChange);
        ChangeTurn();
    }
}

void GameManager::SetCardPosition(GameObject* parent, Card* target) {
    if (!parent) return;
    MoveTo(*target, parent, Motion::Over(timing::kToPile, timing::kToPileDelay));
}

void GameManager::SetCardPositionMain(GameObject* parent, Card* target, Seconds time, Seconds delay) {
    target->SetOrderID(1);
    MoveTo(*target, parent, Motion::Over(time, delay));
}

void GameManager::ChangeTurn() {
    PutTurn = 1;
    changeTurnRoutine_ = StartRoutine(ChangeTurnCall());
    Changed();
}

void GameManager::CadSkinGet(TurnType turn, bool snd, const char* event) {
    // A hand card that gathers four of a month is matched while its hand slot still holds it, but
    // it has been played: it no longer counts as a card in the hand. (A bonus card is not matched;
    // its slot is refilled from the deck.)
    int inHand = HandCount(turn);
    if (TouchedCard && !IsBonusCard(TouchedCard->Index) && TouchedCard->Holder() &&
        TouchedCard->Holder()->ChildCount() == 1)
        for (int i = 0; i < 10; ++i)
            if (TouchedCard->Holder() == HandSlot(turn, i)) {
                --inHand;
                break;
            }
    if (inHand == 0) return;
    GameObject* mine = PileRow(PLAYERTURN, 3);
    GameObject* yours = PileRow(OTHERTURN, 3);
    Log::Info("CadSkinGet ", CardsIn(mine), " ", CardsIn(yours));
    GameObject* source = turn == PLAYERTURN ? yours : mine;
    GameObject* dest = turn == PLAYERTURN ? mine : yours;
    if (!source || !dest || source->ChildCount() == 0) return;
    if (m_Speech && snd) {
        ConfigData* cfg = ConfigData::GetI();
        Speak(cfg ? cfg->ProGood : std::string("good"));
    }
    Card* taken = CardIn(source, source->ChildCount() - 1);
    MoveTo(*taken, dest, Motion::Over(timing::kToPile, timing::kToPileDelay));
    if (observer_) observer_->OnSkin(taken->Index, turn == PLAYERTURN ? 1 : 0, turn, event);
}

// A bonus card played from a hand: into the player's Skin row, a Skin taken from the opponent,
// the top deck card in its place, and the same player plays again.
void Card::ChangeBonusCardToDec() {
    GameManager& gm = *gManager;
    gm.CadSkinGet(gm.CurTurn, false, "bonus");
    GameObject* slot = Holder();
    bool local = gm.CurTurn == PLAYERTURN;
    if (Card* D = gm.GetDecCard()) {
        gm.MoveTo(*D, slot, Motion::Instant().AtHolder());
        int c = 1;
        for (int i = 0; i < 10; ++i)
            if (Card* first = gm.HandCard(gm.CurTurn, i); first && first->Type == D->Type) ++c;
        auto& shakes = local ? gm.ShakeCard1 : gm.ShakeCard2;
        bool known = std::find(shakes.begin(), shakes.end(), D->Type) != shakes.end();
        if (local) {
            D->isCanTouch = true;
            if (D->cardCollider) D->cardCollider->enabled = true;
            D->SetCardSprite();
            if (c == 3 && !known) {
                shakes.push_back(D->Type);
                ++gm.Shake1;
            }
        } else if (c == 3 && !known) {
            shakes.push_back(D->Type);
            ++gm.Shake2;
            D->SetCardSprite();
            for (int i = 0; i < 10; ++i)
                if (Card* first = gm.HandCard(OTHERTURN, i); first && first->Type == D->Type)
                    first->SetCardSprite();
        }
    } else {
        Log::Warning("No deck card to replace bonus card " + std::to_string(Index));
    }
    if (GameObject* row = gm.GetCurrentArea() ? gm.GetCurrentArea()->GetChild(3) : nullptr)
        gm.MoveTo(*this, row, Motion::Instant().AtHolder());
    else
        cardStatus = FINISHED;
    if (gm.Observer()) gm.Observer()->OnBonus(gm.CurTurn, Index, "hand");
    gm.TouchedCard = nullptr;
    gm.PutTurn = 1;
    gm.Changed();
}

}  // namespace pelmora
