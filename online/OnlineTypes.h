#pragma once
// The values online play puts into the room: the matchmaking level, the side, the game state,
// and the keys of the player and room properties that carry them.
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora {

enum class Level { Beginner = 0, Regular = 1, Pro = 2, Sharper = 3 };
enum class TeamColor { Black = 0, White = 1 };
enum class GameState { Init = 0, Play = 1, Finished = 2 };

inline constexpr int kLevelCount = 4;

// "Beginner", "Regular", "Pro", "Sharper"; a number that names no level is written as a number
// (a room property is the peer's to set).
std::string LevelName(int level);
inline std::string LevelName(Level level) { return LevelName(static_cast<int>(level)); }

// Text from outside (the peer, the server) as a log line carries it: as it is when it is short
// and printable; control characters become '?', and a long text is cut (at a character boundary)
// with "...", so that a line stays one bounded line.
std::string LogText(std::string_view outside, std::size_t max = 200);

}  // namespace pelmora
