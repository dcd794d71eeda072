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
    co_await WaitSeconds(1.0);
    co_await WaitWhile([&gm] { return gm.Dialog == 1; });
    MoveCard(gameObject()->Position() + Vec3(0.2f, -0.2f, 0), gameObject()->LocalScale() * 1.2f, 0.05f, 0.2f);
    ChangeCard(0.2f);
    co_await WaitSeconds(0.5);
    if (gm.Observer()) gm.Observer()->OnPlay(gm.CurTurn, Index, true);
    FindCard();
}

void Card::FinishCard() { StartRoutine(FinishCardCall()); }

Routine Card::FinishCardCall() {
    GameManager& gm = *gManager;
    co_await WaitWhile([&gm] { return gm.Dialog == 1; });
    int n = Holder() ? Holder()->ChildCount() : 1;
    PlaySound(n <= 1 ? EMPTY : n == 2 ? HITCARD : BIGHIT);
    if (cardType != DECCARD) {
        cardType = BADAKCARD;
    } else if (!isMatchedCard()) {
        gm.ChangeTurn();
        cardType = BADAKCARD;
    } else if (!IsBonusCard(Index)) {
        gm.CardMoveToBoard(true);
    } else {
        // A bonus card from the deck: it is taken with the rest, and the next deck card comes up.
        cardStatus = MATCHED;
        if (gm.Observer()) gm.Observer()->OnBonus(gm.CurTurn, Index, "deck");
        gm.FlipDecCard();
    }
    if (gm.OneTwo == 2 && gm.BadakCards.empty()) gm.CadSkinGet(gm.CurTurn, true, "sweep");
}

void GameManager::CardMoveToBoard(bool isChangeTurn) { StartRoutine(CardMoveToBoardCall(isChangeTurn)); }

Routine GameManager::CardMoveToBoardCall(bool isChangeTurn) {
    GameObject* area = GetCurrentArea();
    TurnType side = CurTurn;
    std::vector<std::pair<int, int>> captured;
    std::size_t i = 0;
    while (i < BadakCards.size()) {
        Card* C = BadakCards[i];
        if (C->cardStatus != MATCHED) {
            ++i;
            continue;
        }
        if (C->Index == 32) {
            if (CurTurn == OTHERTURN && m_Mode == 2) {
                GameObject* skins = YouArea ? YouArea->GetChild(3) : nullptr;
                GameObject* animals = YouArea ? YouArea->GetChild(1) : nullptr;
                KukjinDialog = CardsIn(skins) >= 8 || CardsIn(animals) < 4 ? 1 : 0;
            } else if (CurTurn == PLAYERTURN) {
                Log::Info("Select Kukjin");
                TimeStop = false;
                KukjinDialog = -1;
                Dialog = 1;
                ConfigData* cfg = ConfigData::GetI();
                if (m_Speech) Speak(cfg ? cfg->ProSelect : std::string("Select Card"));
                DialogManager::Instance().Push(std::make_shared<DialogDataKukjin>(
                    "Select  Postion", "", Alive([this](bool ok) {
                        CardLevel[32] = ok ? 10 : 2;
                        KukjinDialog = ok ? 0 : 1;
                        Dialog = 0;
                        Log::Info(ok ? "OK Pressed" : "Cancel Pressed");
                    })));
                co_await WaitWhile([this] { return KukjinDialog == -1; });
                Dialog = 0;
                TimeStop = true;
            }
        }
        // The walk may have waited for an answer: find the card's place again.
        i = 0;
        while (i < BadakCards.size() && BadakCards[i] != C) ++i;
        if (i == BadakCards.size()) continue;
        int row;
        if (C->Index == 32 && KukjinDialog == 1) {
            CardLevel[32] = 2;
            row = 3;
            KukjinDialog = 2;
            if (observer_) observer_->OnKukjin(side, false);
        } else if (C->Index == 32 && KukjinDialog == 0) {
            CardLevel[32] = 10;
            row = 1;
            if (observer_) observer_->OnKukjin(side, true);
        } else {
            row = RowForLevel(GetCardLevel(C));
        }
        SetCardPosition(area ? area->GetChild(row) : nullptr, C);
        captured.emplace_back(C->Index, row);
        BadakCards.erase(BadakCards.begin() + static_cast<long>(i));
    }
    if (observer_ && !captured.empty()) observer_->OnCapture(side, captured);
    if (isChangeTurn) {
        co_await WaitSeconds(1.5);
        ChangeTurn();
    }
}

void GameManager::SetCardPosition(GameObject* parent, Card* target) {
    if (!parent) return;
    int n = parent->ChildCount();
    target->gameObject()->SetParent(parent, true);
    target->MoveCard(parent->Position() + CardTab * static_cast<float>(n), Vec3::One(), 0.2f, 0.5f);
    target->cardStatus = FINISHED;
}

void GameManager::SetCardPositionMain(GameObject* parent, Card* target, float time, float delay) {
    target->cardType = DECCARD;
    target->cardStatus = NONE;
    target->SetOrderID(1);
    target->gameObject()->SetParent(parent, true);
    Random& rng = GetEngine().Rng();
    int r1 = rng.Range(0, 5);
    int r2 = rng.Range(0, 5);
    target->MoveCard(parent->Position() + Vec3(0.1f * static_cast<float>(r1) - 0.2f, 0.1f * static_cast<float>(r2) - 0.2f, 0),
                     Vec3::One(), time, delay);
}

void GameManager::ChangeTurn() {
    PutTurn = 1;
    changeTurnRoutine_ = StartRoutine(ChangeTurnCall());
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
    Log::Info("CadSkinGet " + std::to_string(CardsIn(mine)) + " " + std::to_string(CardsIn(yours)));
    GameObject* source = turn == PLAYERTURN ? yours : mine;
    GameObject* dest = turn == PLAYERTURN ? mine : yours;
    if (!source || !dest || source->ChildCount() == 0) return;
    if (m_Speech && snd) {
        ConfigData* cfg = ConfigData::GetI();
        Speak(cfg ? cfg->ProGood : std::string("good"));
    }
    int n = dest->ChildCount();
    Card* taken = CardIn(source, source->ChildCount() - 1);
    taken->gameObject()->SetParent(dest, true);
    taken->MoveCard(dest->Position() + CardTab * static_cast<float>(n), Vec3::One(), 0.2f, 0.5f);
    if (observer_) observer_->OnSkin(taken->Index, turn == PLAYERTURN ? 1 : 0, turn, event);
}

void Card::ChangeBonusCardToDec() {
    GameManager& gm = *gManager;
    gm.CadSkinGet(gm.CurTurn, false, "bonus");
    GameObject* slot = Holder();
    bool local = gm.CurTurn == PLAYERTURN;
    if (Card* D = gm.GetDecCard()) {
        D->gameObject()->SetParent(slot, true);
        D->gameObject()->SetPosition(slot->Position());
        D->gameObject()->SetLocalScale(Vec3::One());
        D->cardType = local ? PLAYER : ENEMY;
        int c = 1;
        for (int i = 0; i < 10; ++i)
            if (Card* first = gm.CardIn(gm.HandSlot(gm.CurTurn, i)); first && first->Type == D->Type) ++c;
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
                if (Card* first = gm.CardIn(gm.HandSlot(OTHERTURN, i)); first && first->Type == D->Type)
                    first->SetCardSprite();
        }
    } else {
        Log::Warning("No deck card to replace bonus card " + std::to_string(Index));
    }
    cardStatus = FINISHED;
    if (GameObject* row = gm.GetCurrentArea() ? gm.GetCurrentArea()->GetChild(3) : nullptr) {
        gameObject()->SetParent(row, true);
        gameObject()->SetPosition(row->Position());
        gameObject()->SetLocalScale(Vec3::One());
    }
    if (gm.Observer()) gm.Observer()->OnBonus(gm.CurTurn, Index, "hand");
    gm.TouchedCard = nullptr;
    gm.PutTurn = 1;
}

}  // namespace pelmora
