#pragma once
// The saved game "ScoreData": one line of UTF-8 text, five fields joined by "," and nothing
// else: the player id, then GameTotal, GameWin, GameLose and GamePoint in decimal, for example
// "player1,12,7,5,340". An empty payload stands for a new player.
//
// The payload comes back from storage and is treated as untrusted: reading never throws, never
// reads past the bytes given and accepts any byte sequence.
//
// Which player a payload belongs to. A name may itself contain "," (the player types it), so the
// owner of a well-formed payload is everything before its last four fields. A payload that is not
// well-formed (missing or non-numeric fields) is read field by field from the front after the
// player's own id, so the fields that do parse are still taken.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmora {

struct PlayerStats {
    int GameTotal = 0;
    int GameWin = 0;
    int GameLose = 0;
    int GamePoint = 0;
    bool operator==(const PlayerStats&) const = default;
};

std::string BuildPayload(std::string_view playerId, const PlayerStats& stats);

enum class PayloadOutcome {
    Empty,      // no bytes: a new player
    Foreign,    // another player's save: nothing is taken
    Complete,   // the player's own save, all four numbers read
    Malformed,  // the player's own id, but a field is missing or not a number
};

struct PayloadReading {
    PayloadOutcome outcome = PayloadOutcome::Empty;
    // The numbers read in field order (GameTotal, GameWin, GameLose, GamePoint); for Malformed
    // only the first `parsed` of them are valid, for Complete all four.
    std::array<int, 4> values{};
    int parsed = 0;
};

PayloadReading ReadPayload(std::span<const std::uint8_t> bytes, std::string_view playerId);
PayloadReading ReadPayload(std::string_view text, std::string_view playerId);

// A 32-bit signed decimal: an optional "-" and 1 to 10 digits, in range; nothing else (no
// blanks, no "+", no exponent).
std::optional<int> ParseInt32(std::string_view text);

// Applies a reading to the statistics the way a load does: Empty gives 0, 0, 0 and 100 points;
// Foreign changes nothing; Malformed takes the fields read; Complete takes all four and raises
// the points to the minimum (300 when `adReward` is set, else 100). Returns whether the ad reward
// was used up (Complete with `adReward`).
//
// Every field taken is first clamped to its range (docs/stored-data.md): the three counts to
// 0..points::kMaxCount, the points to 0..points::kMax. Each clamped field is said in one line to
// `warn` when one is given (the caller logs it). The reading itself keeps the numbers as written.
bool ApplyReading(const PayloadReading& reading, PlayerStats& stats, bool adReward,
                  const std::function<void(std::string_view)>& warn = {});

// A payload text made safe for a log line: control characters and bytes that are not UTF-8
// shown as "?", cut after `maxBytes` with "...".
std::string PayloadForLog(std::string_view text, std::size_t maxBytes = 200);

}  // namespace pelmora
