// Shuffle, deal and opening of a game.
#include <algorithm>
#include <cstdint>

#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "table/GameManager.h"

namespace pelmora {

namespace {
// Positions of `table` in the order the deal hands them out (the deck is dealt from the top).
constexpr int kFloorGroup[] = {49, 48, 47, 46, 35, 34, 33, 32, 21, 20};
// The three groups mirror the batches in FirstMove: the opponent's first five cards come from
// positions 45 to 41 and the next five from 31 to 27. Change the batch sizes or their order there
// and these tables must follow, or CheckFour judges hands that are not the ones dealt.
constexpr int kOpponentGroup[] = {45, 44, 43, 42, 41, 31, 30, 29, 28, 27};
constexpr int kLocalGroup[] = {40, 39, 38, 37, 36, 26, 25, 24, 23, 22};
}  // namespace

// With TableNew at 1 this takes a queued deal or shuffles a new one; with another value it keeps
// `table` as it stands and just works out its Shakes. CheckFour can turn down a shuffle alone,
// since its result is ignored on the other two paths.
void GameManager::CardInit(int TableNew) {
    Shake1 = Shake2 = 0;
    if (TableNew == 1 && !QueuedDeals.empty()) {
        // A crafted deal is laid out as given: its Shakes are recorded, it is never rejected.
        table = QueuedDeals.front();
        QueuedDeals.pop_front();
        CheckFour();
    } else if (TableNew == 1) {
        Random& rng = GetEngine().Rng();
        do {
            table.clear();
            // Declared inside the loop so that a rejected deal starts again with no id marked as
            // drawn. Ids already drawn are skipped until 50 different ones are in, which needs
            // Range to leave out its upper end: `have` ends at index 49.
            bool have[kDealtCards] = {};
            while (table.size() < static_cast<std::size_t>(kDealtCards)) {
                int id = rng.Range(0, kDealtCards);
                if (have[id]) continue;
                have[id] = true;
                table.push_back(id);
            }
        } while (CheckFour());
    } else {
        CheckFour();
    }
    // Each count is the number of months held exactly three times in a hand, so two such months
    // make 2.
    Shake1 = static_cast<int>(ShakeCard1.size());
    Shake2 = static_cast<int>(ShakeCard2.size());
    Log::Info("Shake ", Shake1, " ", Shake2);
    Cards.clear();
}

// Returns true when the deal should be thrown away: the table is short, or one month has four
// cards in the floor group or in a hand. On the way it refills ShakeCard1 (local) and ShakeCard2
// (opponent), which FirstMove reads later.
bool GameManager::CheckFour() {
    ShakeCard1.clear();
    ShakeCard2.clear();
    if (table.size() < static_cast<std::size_t>(kDealtCards)) return true;
    auto at = [this](int pos) -> int& { return table[static_cast<std::size_t>(pos)]; };

    CardMonth.fill(0);
    // Positions 21 and 20 are not laid on the floor; they are the top two cards of the deck left
    // after the deal, yet they count here with the eight floor cards. Ids 48 and 49 fall in month
    // 12, hence the 13 counters.
    for (int pos : kFloorGroup) ++CardMonth[static_cast<std::size_t>(MonthOf(at(pos)))];
    for (int n : CardMonth)
        if (n == 4) return true;

    // Against the computer a player far ahead gets the weaker of some card pairs. (The lead is
    // measured in 64 bits: the points may hold anything an int holds.)
    const std::int64_t lead = std::int64_t{GamePoint1} - GamePoint2;
    if (m_Mode == 2 && lead > 250) {
        Random& rng = GetEngine().Rng();
        // Position a - 5 holds the local card facing opponent position a, as 40 does for 45. If
        // the opponent's has the lower kind code, say 6 against 8, the two change places half the
        // time. This must come before the hands are counted below, so that the Shakes match the
        // swapped cards.
        for (int a = 45; a >= 41; --a)
            if (KindCode(at(a)) < KindCode(at(a - 5)) && rng.Range(0, 2) == 1) std::swap(at(a), at(a - 5));
        if (lead > 500 && rng.Range(0, 5) == 1)
            for (int a = 31; a >= 27; --a)
                if (KindCode(at(a)) < KindCode(at(a - 5)) && rng.Range(0, 2) == 1) std::swap(at(a), at(a - 5));
    }

    // Counts the months of one hand and notes those held three times in `out`. It stops at the
    // first month held four times, so `out` may then be partly filled; CheckFour clears both lists
    // when it is called again.
    auto shakes = [&](const int(&group)[10], std::vector<int>& out, const char* log) {
        CardMonth.fill(0);
        for (int pos : group) ++CardMonth[static_cast<std::size_t>(MonthOf(at(pos)))];
        for (int m = 0; m <= 12; ++m) {
            int n = CardMonth[static_cast<std::size_t>(m)];
            if (n == 3) {
                out.push_back(m);
                Log::Info(log, m);
            } else if (n == 4) {
                return true;
            }
        }
        return false;
    };
    if (shakes(kOpponentGroup, ShakeCard2, "You Shake ")) return true;
    if (shakes(kLocalGroup, ShakeCard1, "My Shake ")) return true;
    return false;
}

void GameManager::GameStart() {
    Cards.clear();
    // The local hand is dealt in ascending card-id order.
    std::vector<int> hand;
    for (int pos : kLocalGroup) hand.push_back(table[static_cast<std::size_t>(pos)]);
    std::sort(hand.begin(), hand.end());
    // The k-th lowest id goes to the position that is dealt to hand slot k: the lowest to 40 for
    // slot 0, the sixth to 26 for slot 5. The hand keeps the same cards, so the Shakes found
    // earlier still hold.
    for (std::size_t k = 0; k < hand.size(); ++k) table[static_cast<std::size_t>(kLocalGroup[k])] = hand[k];
    Log::Info("table.Count  ", table.size(), " Shake1 ", ShakeCard1.size(), " Shake2 ", ShakeCard2.size());
    LayOutDeck();
    // Children 0 to 3 of a pile are its card rows; 4 to 8 are looked up here for their text
    // labels, which are emptied. A missing pile, child or label is passed over.
    for (TurnType side : {PLAYERTURN, OTHERTURN}) {
        GameObject* pile = side == PLAYERTURN ? MyArea : YouArea;
        for (int k = 4; k <= 8; ++k)
            if (TextLabel* t = pile && pile->GetChild(k) ? pile->GetChild(k)->GetComponent<TextLabel>() : nullptr)
                t->text.clear();
    }
    if (observer_) observer_->OnDeal(*this);
    Invoke("FirstMove", timing::kDealAfterLayout);
}

// The deck as the deal finds it: card i of the deck gets `table[i]`, face down, stacked.
void GameManager::LayOutDeck() {
    GameObject* deck = Deck();
    Vec3 origin = deck->Position();
    // Child i gets `table[i]`, so the deck's last child, which GetDecCard returns first, is
    // `table[49]`. That is why the position groups at the top count down from 49.
    for (int i = 0; i < deck->ChildCount() && i < kDealtCards; ++i) {
        Card* c = deck->GetChild(i)->GetComponent<Card>();
        c->gameObject()->SetPosition(origin + kDeckTab * static_cast<float>(i));
        c->gameObject()->SetLocalScale(Vec3::One());
        c->SetIndex(table[static_cast<std::size_t>(i)]);
        c->SetOrderID(i);
        c->isCanTouch = false;
        c->ShowBack();
        if (c->cardCollider) c->cardCollider->enabled = false;
        Cards.push_back(c);
    }
}

void GameManager::FirstMove() {
    DialogManager::Instance().Pop();
    SetDialog(0);
    Foul = 0;
    KukjinAsSkin = false;
    Score1 = Score2 = PreScore1 = PreScore2 = 0;
    ConfigData* cfg = ConfigData::GetI();
    std::string start = cfg ? cfg->ProStart : std::string("Game Start");
    if (m_Speech) Speak(start);
    Toast(start, 0, 0);

    // The deal's times are summed as the deal has always summed them.
    float d = 0;
    auto contains = [](const std::vector<int>& v, int m) { return std::find(v.begin(), v.end(), m) != v.end(); };
    // MoveTo gives the card its new holder at once and `d` merely delays the travel, so the next
    // GetDecCard already finds the card beneath. The deck must hold at least the 28 cards that the
    // six batches take.
    auto floorBatch = [&](int first) {
        for (int s = first; s < first + 4; ++s) {
            Card* c = GetDecCard();
            MoveTo(*c, BadakSlot(s), Motion::Over(Seconds(DecSpeed), Seconds(d)));
            c->ChangeCard(Seconds(timing::kFloorFaceUp + timing::kFaceUpBySlot * static_cast<float>(s)));
            d += TermDelay;
        }
        // The extra two steps part the batches: a floor batch advances `d` by 6 TermDelay and a
        // hand batch by 7, so the second floor batch starts at 6 + 7 + 7 = 20.
        d += 2 * TermDelay;
    };
    auto handBatch = [&](TurnType side, int first) {
        for (int s = first; s < first + 5; ++s) {
            Card* c = GetDecCard();
            MoveTo(*c, HandSlot(side, s), Motion::Over(Seconds(GiveSpeed), Seconds(d)));
            if (side == OTHERTURN) {
                // Type has to be the card's month for this test, as ShakeCard2 holds month
                // numbers. Unlike the local hand, the opponent's other cards get no ChangeCard
                // here.
                if (contains(ShakeCard2, c->Type)) c->SetCardSprite();
            } else {
                c->isCanTouch = true;
                if (contains(ShakeCard1, c->Type)) c->SetCardSprite();
                c->ChangeCard(Seconds(timing::kHandFaceUp + timing::kFaceUpBySlot * static_cast<float>(s)));
            }
            d += TermDelay;
        }
        d += 2 * TermDelay;
    };
    floorBatch(0);
    handBatch(OTHERTURN, 0);
    handBatch(PLAYERTURN, 0);
    floorBatch(4);
    handBatch(OTHERTURN, 5);
    handBatch(PLAYERTURN, 5);
    StartRoutine(First());
}

// Play opens once every dealt card has come to rest.
Routine GameManager::First() {
    // The timer is reset after the wait so that the time spent dealing is not charged to the first
    // turn. SetTimeStop alone would not do that, since it returns early when the clock was not
    // stopped.
    co_await CardsAtRest();
    SetTimeStop(false);
    ResetTurnTimer();
    ResetBadakCards();
    if (CurTurn == PLAYERTURN) Hint(true);
    FirstStart = 2;
    Changed();
}

// Stacks the cards of a floor slot by child order: the first lies on the slot and the third is
// shifted by twice BadakTab, (-0.6, 0.3).
void GameManager::ResetBadakCards() {
    if (!Badak) return;
    for (GameObject* slot : Badak->Children())
        for (int k = 0; k < slot->ChildCount(); ++k)
            slot->GetChild(k)->SetPosition(slot->Position() + BadakTab * static_cast<float>(k));
}

bool Card::isMatchedCard(int type) {
    GameManager* gm = GameManager::GetI();
    if (!gm) return false;
    for (Card* c : gm->BadakCards())
        if (c->Type == type) return true;
    return false;
}

void GameManager::Hint(bool val) {
    if (!MyHint) return;
    MyHint->SetActive(val);
    // The months that lie on the floor.
    unsigned months = 0;
    if (val)
        for (const Card* c : floor_) months |= 1u << c->Type;
    // Bit m of `months` is set when month m lies on the floor. With months 0 and 3 there the mask
    // is 9, so a hand card of Type 3 gets the playable picture and one of Type 1 does not. The
    // mark of an empty slot keeps its old picture.
    for (int i = 0; i < 10; ++i) {
        SpriteRenderer* pic = hintMarks_[static_cast<std::size_t>(i)];
        Card* c = HandCard(PLAYERTURN, i);
        if (!pic || !c) continue;
        pic->sprite = val && (IsBonusCard(c->Index) || (months >> c->Type & 1u)) ? cEmpty[0] : cEmpty[1];
    }
}

void GameManager::OutSound() {
    if (m_Sound && myAudio) myAudio->Play(SndClip[0]);
}

}  // namespace pelmora
