#pragma once
// The zones of the table and how a card travels into one (GameManager::MoveTo).
#include "platform/engine/Seconds.h"

namespace pelmora {

// What a holder is: the deck (the table controller's own object), a floor slot, a hand slot or a
// captured-pile row. Anything else (a test's aside) holds cards outside play.
enum class Zone { Other, Deck, Floor, Hand, Pile };

struct Motion {
    enum class Kind { Move, Instant, Stay };
    Kind kind = Kind::Move;
    Seconds time;
    Seconds delay;
    bool atHolder = false;  // lies at the holder's own position, whatever else it holds

    // Travels to its place in `time`, after `delay`.
    static Motion Over(Seconds time, Seconds delay = Seconds(0)) {
        Motion m;
        m.time = time;
        m.delay = delay;
        return m;
    }
    // Is put there at once.
    static Motion Instant() {
        Motion m;
        m.kind = Kind::Instant;
        return m;
    }
    // Changes holder and stays where it is: a later layout of the holder places it.
    static Motion Stay() {
        Motion m;
        m.kind = Kind::Stay;
        return m;
    }
    Motion AtHolder() const {
        Motion m = *this;
        m.atHolder = true;
        return m;
    }
};

}  // namespace pelmora
