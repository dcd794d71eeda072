#pragma once
// What happens at the table, for whoever wants a record of it (the simulator's game log).
// The table calls these as the events happen; the default does nothing.
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

class GameManager;

struct SettleRecord {
    int side = 0;            // CurTurn at the settlement
    std::string reason;      // "stop", "three_bucks", "last_card"
    int amount = 0;          // the settled side's amount before the caps
    int paid = 0;            // points moved
    int gp1Before = 0, gp2Before = 0;
    std::string text;        // the score text
};

class TableObserver {
public:
    virtual ~TableObserver() = default;
    virtual void OnDeal(const GameManager&) {}
    virtual void OnPlay(int /*side*/, int /*card*/, bool /*fromDeck*/) {}
    // Cards moved into the side's pile by one capture, with the row each went to.
    virtual void OnCapture(int /*side*/, const std::vector<std::pair<int, int>>& /*cardRows*/) {}
    virtual void OnSkin(int /*card*/, int /*fromSide*/, int /*toSide*/, const std::string& /*event*/) {}
    virtual void OnKukjin(int /*side*/, bool /*asAnimal*/) {}
    virtual void OnBonus(int /*side*/, int /*card*/, const std::string& /*where*/) {}
    virtual void OnBuck(int /*side*/, int /*count*/, int /*payment*/) {}
    virtual void OnGo(int /*side*/, int /*count*/) {}
    virtual void OnScore(int /*side*/, int /*base*/) {}
    virtual void OnSettle(const GameManager&, const SettleRecord&) {}
};

}  // namespace pelmora
