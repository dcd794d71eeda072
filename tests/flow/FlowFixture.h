#pragma once
// Helpers of the game-flow tests on top of the table fixture: open a crafted table with either
// side to move, put cards into captured piles as earlier captures would have, take hand cards out
// of play to reach the last cards, answer the dialog on screen and end a turn on the spot.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TableFixture.h"

namespace pelmora::testing {

class FlowFixture : public TableFixture {
protected:
    static constexpr double kFrame = 1.0 / 60;

    // Enters a table with this deal and runs until play opens with `first` to move. The computer
    // picks its card on the next frame, so a test sets up its piles right after this returns.
    void Open(const Deal& deal, TurnType first = PLAYERTURN) {
        EnterTable({deal});
        gm->CurTurn = first;
        RunToPlay();
    }

    // Moves cards from the deck into a row of a captured pile, as if captured there earlier.
    void Place(TurnType side, int row, const std::vector<int>& ids) {
        for (int id : ids) {
            Card* c = CardById(id);
            ASSERT_NE(c, nullptr) << id;
            ASSERT_EQ(c->Holder(), gm->Deck()) << "card " << id << " is not in the deck";
            gm->MoveTo(*c, gm->PileRow(side, row), Motion::Instant());
            c->SetCardSprite();
        }
    }

    // Puts every pile card back into the deck.
    void ClearPiles() {
        for (TurnType side : {PLAYERTURN, OTHERTURN})
            for (int row = 0; row < 4; ++row)
                while (Card* c = gm->CardIn(gm->PileRow(side, row))) gm->MoveTo(*c, gm->Deck(), Motion::Stay());
    }

    // Leaves only `keep` in the side's hand: the other cards are taken out of play, so a test can
    // reach the last cards of a game without playing the nine turns before them.
    void KeepOnly(TurnType side, const std::vector<int>& keep) {
        if (!aside_) {
            aside_ = engine->CreateObject("Aside");
            aside_->SetActive(false);
        }
        for (int i = 0; i < 10; ++i) {
            GameObject* slot = gm->HandSlot(side, i);
            for (int k = slot->ChildCount() - 1; k >= 0; --k) {
                Card* c = slot->GetChild(k)->GetComponent<Card>();
                if (std::find(keep.begin(), keep.end(), c->Index) == keep.end()) gm->MoveTo(*c, aside_, Motion::Stay());
            }
        }
        int left = gm->HandCount(side);
        ASSERT_EQ(left, static_cast<int>(keep.size()));
        if (side == PLAYERTURN)
            Player::GetI()->CardCount = left;
        else
            Other::GetI()->CardCount = left;
    }

    // Leaves only `keep` on the floor: the other floor cards are taken out of play.
    void KeepOnlyOnFloor(const std::vector<int>& keep) {
        if (!aside_) {
            aside_ = engine->CreateObject("Aside");
            aside_->SetActive(false);
        }
        for (int id : FloorIds())
            if (std::find(keep.begin(), keep.end(), id) == keep.end()) gm->MoveTo(*CardById(id), aside_, Motion::Stay());
        ASSERT_EQ(FloorIds().size(), keep.size());
    }

    template <class C>
    C* Shown() const {
        return dynamic_cast<C*>(DialogManager::Instance().CurrentDialog());
    }

    // Presses OK or Cancel on the dialog on screen.
    bool Press(bool ok) {
        DialogController* shown = DialogManager::Instance().CurrentDialog();
        if (!shown) return false;
        GameObject* button = shown->window->Find(ok ? "OK" : "Cancel");
        return button && button->GetComponent<Button>()->Press();
    }

    // Ends the side's turn now, the way the landing of its deck card hands over to the turn change.
    // The side's first hand card stands for the card it played, which holds the computer back.
    // The turn change may run to its end before this returns (nothing to wait for).
    void EndTurn(TurnType side) {
        turnSide_ = side;
        turnSettles_ = settles;
        gm->CurTurn = side;
        gm->TouchedCard = nullptr;
        for (int i = 0; i < 10 && !gm->TouchedCard; ++i) gm->TouchedCard = gm->CardIn(gm->HandSlot(side, i));
        gm->ChangeTurn();
    }

    // Runs until the turn change begun by EndTurn has asked the local player Go or Stop, settled
    // the game or passed the turn.
    void RunTurnChange() {
        ASSERT_TRUE(RunUntil(
            [&] { return Shown<DialogControllerGo>() || settles > turnSettles_ || gm->CurTurn != turnSide_; }, 10_s));
    }

    // Runs until the game of the turn ended by EndTurn is settled.
    bool RunUntilSettled(Seconds limit = Seconds(10)) {
        return RunUntil([&] { return settles > turnSettles_; }, limit);
    }

    // Runs until the local turn that has begun with a tap is over.
    void FinishMyTurn() {
        int before = settles;
        ASSERT_TRUE(RunUntil(
            [&] { return settles > before || (gm->CurTurn == OTHERTURN && gm->TouchedCard == nullptr); }, 60_s));
    }

    int SpokenCount(const std::string& text) const {
        int n = 0;
        for (auto& s : host.spoken) n += s.text == text;
        return n;
    }
    bool Toasted(const std::string& text, int x, int y) const {
        for (auto& t : host.toasts)
            if (t.text == text && t.x == x && t.y == y) return true;
        return false;
    }

private:
    GameObject* aside_ = nullptr;
    TurnType turnSide_ = PLAYERTURN;
    int turnSettles_ = 0;
};

using Ids = std::vector<int>;

}  // namespace pelmora::testing
