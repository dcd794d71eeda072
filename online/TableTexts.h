#pragma once
// The texts the table's remote calls carry: the statistics text of the start handshake
// ("120:7:4:3:": points, guarded-game count, wins, losses, each followed by ":"), and the deal
// order (the 50 ids of `table`, each followed by ":"). Every number is read from the peer, so
// every reader here checks what it is given and keeps numbers within the stored ranges.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct PeerStats {
    int points = 0;
    int total = 0;  // guarded-game count
    int wins = 0;
    int losses = 0;
};

std::string StatsText(const PeerStats& stats);
std::string DealText(const std::vector<int>& table);

// A deal order as the peer sends it: exactly 50 distinct ids 0..49, each followed by ":", and
// nothing after the last one. Anything else is none.
std::optional<std::vector<int>> ReadDealText(std::string_view text);

// A statistics text, with what may follow its marker: "" (the opening), "-" (the refusal) or
// "+" and the deal order (the answer).
struct StatsReading {
    int fields = 0;         // the parts of the text split at every ":", as the log line counts them
    bool numbers = false;   // the first four parts are whole numbers
    PeerStats stats;        // those numbers, within the stored ranges
    std::string marker;     // the fifth part
    std::optional<std::vector<int>> deal;  // after "+:", when it is a deal order
};
StatsReading ReadStatsText(std::string_view text);

}  // namespace pelmora
