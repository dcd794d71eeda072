#pragma once
// Compares the game logs of the two devices of an online game, move by move: the same deals, the
// same plays and captures, the same settlements, each seen from its own side (what is side 0 on
// one device is side 1 on the other, and the two hands are exchanged in the deal order).
#include <cstddef>
#include <string>

namespace pelmora {

struct LogComparison {
    bool agree = false;
    bool sameSoFar = false;    // every event both logs hold agrees (one may go on further)
    int games = 0;             // settled games both logs hold
    std::size_t events = 0;    // events compared
    std::string difference;    // the first difference, in one line, when they do not agree
};

// Each text is a game log (JSON Lines, docs/game-log.md). Lines that are not JSON are a difference.
LogComparison CompareDeviceLogs(const std::string& first, const std::string& second);

}  // namespace pelmora
