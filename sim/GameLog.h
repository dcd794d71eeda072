#pragma once
// The machine-readable record of every game: JSON Lines, one object per event with an "ev" field
// (documented in docs/game-log.md).
#include <ostream>

#include "table/TableEvents.h"

namespace pelmora {

class GameLog : public TableObserver {
public:
    explicit GameLog(std::ostream* out) : out_(out) {}
    int Game() const { return game_; }

    void OnDeal(const GameManager& gm) override;
    void OnPlay(int side, int card, bool fromDeck) override;
    void OnCapture(int side, const std::vector<std::pair<int, int>>& cardRows) override;
    void OnSkin(int card, int fromSide, int toSide, const std::string& event) override;
    void OnKukjin(int side, bool asAnimal) override;
    void OnBonus(int side, int card, const std::string& where) override;
    void OnBuck(int side, int count, int payment) override;
    void OnGo(int side, int count) override;
    void OnScore(int side, int base) override;
    void OnSettle(const GameManager& gm, const SettleRecord& rec) override;

private:
    std::ostream* out_;
    int game_ = 0;
};

}  // namespace pelmora
