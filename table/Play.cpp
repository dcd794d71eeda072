// Playing a card from a hand and matching it by month against the floor.
#include "dialogs/DialogManager.h"
#include "flow/Points.h"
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
        // The local player plays again.
        ChangeBonusCardToDec();
        gm.Hint(true);
        gm.SetTimeStop(false);
        gm.ResetTurnTimer();
        return;
    }
    gm.FlipDecCard();
    GameObject* holder = Holder();
    float lift = 0.5f * (holder ? holder->WorldScale().y : 1.f);
    Tween::Move(gameObject(), gameObject()->Position() + Vec3(0, lift, 0))
        .Time(timing::kLift)
        .OnComplete([this] { FindCard(); })
        .Start();
    Tween::Scale(gameObject(), gameObject()->LocalScale() * 1.2f).Time(timing::kLift).Start();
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
    Tween::Move(gameObject(), to).Time(timing::kOpponentFlight).OnComplete([this] { FindCard(); }).Start();
    Tween::Scale(gameObject(), Vec3(2, 2, 2)).Time(timing::kOpponentGrow).Start();
}

void Card::FindCard() { StartRoutine(FindCardCall()); }

bool Card::isMatchedCard() const {
    for (Card* c : gManager->BadakCards())
        if (c->cardStatus == MATCHED) return true;
    return false;
}

// Decides what the played card P (this card) takes from the slot of T, the first floor card of
// its month, and returns the slot it lies down on (none: the first empty slot). A choice between
// the slot's two cards is left to the caller (askChoice).
GameObject* Card::MatchOnFloor(Card* T, bool& askChoice) {
    GameManager& gm = *gManager;
    askChoice = false;
    GameObject* S = T->Holder();
    int n = S->ChildCount();
    auto at = [&](int k) { return gm.CardIn(S, k); };

    if (n == 3) {
        // Four of a month: P takes the three (or, when one was taken already, the first two and T).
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
        return S;
    }
    if (T->cardStatus == MATCHED && n != 2) return nullptr;
    if (T->cardStatus == MATCHED) {
        // A Buck: the card just played paired with T and this is the month's third card.
        at(0)->cardStatus = NONE;
        at(1)->cardStatus = NONE;
        if (gm.CurTurn == PLAYERTURN)
            ++gm.Buck1;
        else
            ++gm.Buck2;
        BuckLadder();
        return S;
    }
    if (T->cardStatus != NONE) return nullptr;
    if (n == 2 && at(0)->cardStatus == NONE && at(1)->cardStatus == NONE) {
        if (gm.GetCardLevel(at(0)) == gm.GetCardLevel(at(1)))
            T->cardStatus = MATCHED;  // two alike: the one found first
        else
            askChoice = true;
        cardStatus = MATCHED;
        return S;
    }
    // The deck card pairing with the hand card that has just lain down alone takes a Skin.
    if (n == 1 && T == gm.TouchedCard) gm.CadSkinGet(gm.CurTurn, true, "pair");
    T->cardStatus = MATCHED;
    cardStatus = MATCHED;
    return S;
}

Routine Card::FindCardCall() {
    GameManager& gm = *gManager;
    // 1. Nothing new starts while a dialog holds card play.
    co_await gm.PlayNotHeld();
    // 2. The hand card is the turn's first match, the deck card its second.
    if (Index <= 47) ++gm.OneTwo;
    // 3. The first floor card of the month decides.
    Card* T = nullptr;
    for (Card* c : gm.BadakCards())
        if (c->Type == Type) {
            T = c;
            break;
        }
    GameObject* target = nullptr;
    bool askChoice = false;
    if (T) target = MatchOnFloor(T, askChoice);
    // 4. Two different cards of the month: which one to take.
    if (askChoice) {
        Card* C1 = gm.CardIn(target, 0);
        Card* C2 = gm.CardIn(target, 1);
        Card* taken = T;
        if (gm.CurTurn == PLAYERTURN) {
            const CardChoice question{C1, C2};
            bool second = co_await gm.Ask(question);
            gm.SetDialog(0);
            gm.SetTimeStop(true);
            gm.Choices().Record(gm.OneTwo, second);
            taken = second ? C2 : C1;
        } else if (gm.Connected()) {
            // The peer's own answer, sent with its move.
            int a = gm.PeerChoices().AnswerFor(gm.OneTwo);
            taken = a == 2 ? C1 : a == 1 ? C2 : T;
        } else {
            // The computer takes the card of higher kind code.
            taken = KindCode(C1->Index) < KindCode(C2->Index) ? C2 : T;
        }
        taken->cardStatus = MATCHED;
    }
    // 5.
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
    gm.MoveTo(*this, target, Motion::Over(timing::kLandMove, timing::kLandDelay));
    // The landing pop; its start is the landing step.
    Tween::Scale(gameObject(), target->LocalScale() * 1.3f)
        .Time(timing::kLandPop)
        .Delay(timing::kLandPopDelay)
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
    // The bonus moves like a settlement: capped by both sides' points, the loser keeps 10.
    int& winner = local ? gm.GamePoint1 : gm.GamePoint2;
    int& loser = local ? gm.GamePoint2 : gm.GamePoint1;
    int x = points::Transfer(winner, loser, payment);
    if (local && h == 9 && gm.GameTotal1 >= 1) --gm.GameTotal1;
    gm.ChatMsg(PlainText(local ? gm.UserName1 : gm.UserName2) + message);
    if (gm.m_Speech) gm.Speak(Phrase(&ConfigData::ProGood, "good"));
    if (gm.Observer()) gm.Observer()->OnBuck(gm.CurTurn, b, x);
    gm.SaveScore();
}

}  // namespace pelmora
