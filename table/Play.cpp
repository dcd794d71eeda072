// Playing a card from a hand and matching it by month against the floor.
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "table/GameManager.h"

namespace pelmora {

namespace {
std::string Phrase(std::string ConfigData::*field, const char* fallback) {
    ConfigData* cfg = ConfigData::GetI();
    return cfg ? cfg->*field : std::string(fallback);
}
}  // namespace

void Card::PutPlayerCard() {
    GameManager& gm = *gManager;
    PlaySound(RECEIVE);
    IncreaseOrderID();
    if (gm.Observer()) gm.Observer()->OnPlay(PLAYERTURN, Index, false);
    if (IsBonusCard(Index)) {
        ChangeBonusCardToDec();
        gm.Hint(true);
        gm.TurnTimer = 0;
        gm.TimeStop = false;
        return;
    }
    gm.FlipDecCard();
    GameObject* holder = Holder();
    float lift = 0.5f * (holder ? holder->WorldScale().y : 1.f);
    Tween::Move(gameObject(), gameObject()->Position() + Vec3(0, lift, 0))
        .Time(0.05)
        .OnComplete([this] { FindCard(); })
        .Start();
    Tween::Scale(gameObject(), gameObject()->LocalScale() * 1.2f).Time(0.05).Start();
}

void Card::PutEnemyCard() {
    GameManager& gm = *gManager;
    PlaySound(RECEIVE);
    IncreaseOrderID();
    ++gm.CardMove;
    Change();
    if (gm.Observer()) gm.Observer()->OnPlay(OTHERTURN, Index, false);
    if (IsBonusCard(Index)) {
        ChangeBonusCardToDec();
        return;
    }
    gm.FlipDecCard();
    Vec3 to = gm.EnemyMove ? gm.EnemyMove->Position() : gameObject()->Position();
    Tween::Move(gameObject(), to).Time(0.1).OnComplete([this] { FindCard(); }).Start();
    Tween::Scale(gameObject(), Vec3(2, 2, 2)).Time(0.05).Start();
}

void Card::FindCard() { StartRoutine(FindCardCall()); }

bool Card::isMatchedCard() const {
    for (Card* c : gManager->BadakCards)
        if (c->cardStatus == MATCHED) return true;
    return false;
}

Routine Card::FindCardCall() {
    GameManager& gm = *gManager;
    co_await WaitWhile([&gm] { return gm.Dialog == 1; });
    if (Index <= 47) ++gm.OneTwo;

    Card* T = nullptr;
    for (Card* c : gm.BadakCards)
        if (c->Type == Type) {
            T = c;
            break;
        }
    GameObject* target = nullptr;
    if (T) {
        GameObject* S = T->Holder();
        int n = S->ChildCount();
        auto at = [&](int k) { return gm.CardIn(S, k); };
        if (n == 3) {  // four of a month
            bool anyMatched = false;
            for (int k = 0; k < 3; ++k) anyMatched |= at(k)->cardStatus == MATCHED;
            if (anyMatched) {
                at(0)->cardStatus = MATCHED;
                at(1)->cardStatus = MATCHED;
            } else {
                for (int k = 0; k < 3; ++k) at(k)->cardStatus = MATCHED;
            }
            T->cardStatus = MATCHED;
            cardStatus = MATCHED;
            gm.CadSkinGet(gm.CurTurn, true, "four");
            target = S;
        } else if (T->cardStatus == MATCHED && n != 2) {
            target = nullptr;
        } else if (T->cardStatus == MATCHED && n == 2) {  // Buck
            at(0)->cardStatus = NONE;
            at(1)->cardStatus = NONE;
            if (gm.CurTurn == PLAYERTURN)
                ++gm.Buck1;
            else
                ++gm.Buck2;
            BuckLadder();
            target = S;
        } else if (T->cardStatus != NONE) {
            target = nullptr;
        } else if (n == 2 && at(0)->cardStatus == NONE && at(1)->cardStatus == NONE) {
            Card* C1 = at(0);
            Card* C2 = at(1);
            if (gm.CardLevel[static_cast<std::size_t>(C1->Index)] == gm.CardLevel[static_cast<std::size_t>(C2->Index)]) {
                T->cardStatus = MATCHED;
            } else if (gm.CurTurn == PLAYERTURN) {
                // The local player chooses which of the two floor cards to take.
                int onesBefore = gm.SelectDialog > 0 ? gm.SelectDialog % 10 : 0;
                gm.TimeStop = false;
                gm.Dialog = 1;
                gm.SelectDialog = -1;
                if (gm.SelectCard1) gm.SelectCard1->sprite = C2->cSprite[static_cast<std::size_t>(C2->Index)];
                if (gm.SelectCard2) gm.SelectCard2->sprite = C1->cSprite[static_cast<std::size_t>(C1->Index)];
                if (gm.m_Speech) gm.Speak(Phrase(&ConfigData::ProSelect, "Select Card"));
                GameManager* g = &gm;
                auto record = std::make_shared<DialogDataSelect>("-  Select Card -", "", gm.Alive([g, onesBefore](bool ok) {
                    g->Dialog = 0;
                    if (g->OneTwo == 2)
                        g->SelectDialog = onesBefore + (ok ? 10 : 20);
                    else
                        g->SelectDialog = ok ? 1 : 2;
                    Log::Info(ok ? "OK Pressed" : "Cancel Pressed");
                }));
                DialogManager::Instance().Push(record);
                co_await WaitWhile([&gm] { return gm.SelectDialog == -1; });
                gm.Dialog = 0;
                gm.TimeStop = true;
                int answer = gm.OneTwo == 2 ? gm.SelectDialog / 10 % 10 : gm.SelectDialog % 10;
                (answer == 1 ? C2 : C1)->cardStatus = MATCHED;
            } else if (gm.Connected()) {
                int a = gm.OneTwo == 1 ? gm.SelectDialog % 10 : gm.SelectDialog / 10 % 10;
                (a == 2 ? C1 : a == 1 ? C2 : T)->cardStatus = MATCHED;
            } else {
                (gm.TypeLevel[static_cast<std::size_t>(C1->Index)] < gm.TypeLevel[static_cast<std::size_t>(C2->Index)] ? C2
                                                                                                                     : T)
                    ->cardStatus = MATCHED;
            }
            cardStatus = MATCHED;
            target = S;
        } else if (n == 1) {
            // The deck card pairs with the hand card that has just lain down alone.
            if (T == gm.TouchedCard) gm.CadSkinGet(gm.CurTurn, true, "pair");
            T->cardStatus = MATCHED;
            cardStatus = MATCHED;
            target = S;
        } else {
            T->cardStatus = MATCHED;
            cardStatus = MATCHED;
            target = S;
        }
    }
    Land(target);
}

void Card::Land(GameObject* target) {
    GameManager& gm = *gManager;
    if (!target) {
        target = gm.GetEmptyBadak();
        if (!target) {
            // The layout has a slot for every month and bonus card; this is a broken layout.
            Log::Error("No empty floor slot for card " + std::to_string(Index));
            target = gm.BadakSlot(0);
        }
    } else if (GameObject* holder = Holder()) {
        for (int k = 0; k < holder->ChildCount(); ++k)
            if (Card* c = holder->GetChild(k)->GetComponent<Card>()) c->IncreaseOrderID();
    }
    if (Index == 48 || Index == 49) cardStatus = MATCHED;
    gm.BadakCards.push_back(this);
    int n = target->ChildCount();
    gameObject()->SetParent(target, true);
    MoveCard(target->Position() + GameManager::BadakTab * static_cast<float>(n), target->LocalScale(), 0.1f, 0.3f);
    Tween::Scale(gameObject(), target->LocalScale() * 1.3f)
        .Time(0.05)
        .Delay(0.4)
        .PingPongOnce()
        .OnStart([this] { FinishCard(); })
        .Start();
}

void Card::BuckLadder() {
    GameManager& gm = *gManager;
    bool local = gm.CurTurn == PLAYERTURN;
    int b = local ? gm.Buck1 : gm.Buck2;
    int h = gm.HandCount(gm.CurTurn);
    int payment = 0;
    const char* message = nullptr;
    if (h == 9) {
        payment = 50;
        message = " : 1st Buck +50";
    } else if (h == 8 && b == 2) {
        payment = 100;
        message = " : 2st Buck +100";
    } else if (h == 7 && b == 3) {
        payment = 200;
        message = " : 3st Buck +200";
    }
    if (!message) {
        if (gm.m_Speech)
            gm.Speak(gm.Buck1 == 3 || gm.Buck2 == 3 ? Phrase(&ConfigData::ProGood, "good")
                                                    : Phrase(&ConfigData::ProBad, "bad"));
        if (gm.Observer()) gm.Observer()->OnBuck(gm.CurTurn, b, 0);
        return;
    }
    int& winner = local ? gm.GamePoint1 : gm.GamePoint2;
    int& loser = local ? gm.GamePoint2 : gm.GamePoint1;
    int x = std::max(0, std::min({payment, winner, loser - 10}));
    winner += x;
    loser -= x;
    if (loser <= 9) loser = 10;
    if (local && h == 9 && gm.GameTotal1 >= 1) --gm.GameTotal1;
    gm.ChatMsg((local ? gm.UserName1 : gm.UserName2) + message);
    if (gm.m_Speech) gm.Speak(Phrase(&ConfigData::ProGood, "good"));
    if (gm.Observer()) gm.Observer()->OnBuck(gm.CurTurn, b, x);
    gm.SaveScore();
}

}  // namespace pelmora
