#pragma once
// The 51 cards: month, kind code and card value, and the per-table constants.
#include <array>

#include "platform/engine/Math.h"

namespace pelmora {

constexpr int kCardCount = 51;   // ids 0..50; 50 has a picture but is never dealt
constexpr int kDealtCards = 50;
constexpr int kCardBack = 51;    // picture id of the back; faces are picture ids 0..50

// Picture ids of the table's other pictures (hint markers, waiting-room icons).
constexpr int kPicHintPlayable = 60;
constexpr int kPicHintNone = 61;
constexpr int kPicIconPlayer = 63;
constexpr int kPicIconEmptySlot = 65;
constexpr int kPicBackground = 70;

enum CardType { DECCARD = 0, BADAKCARD = 1, PLAYER = 2, ENEMY = 3 };
enum CardStatus { NONE = 0, MATCHED = 1, FINISHED = 2 };
enum SoundType { EMPTY = 0, HITCARD = 1, BIGHIT = 2, MOVE = 3, RECEIVE = 4, OUT = 5 };
enum TurnType { PLAYERTURN = 0, OTHERTURN = 1 };

inline const char* TurnName(TurnType t) { return t == PLAYERTURN ? "PLAYERTURN" : "OTHERTURN"; }

// Kind code of each card id: the computer's preference order (a higher code is the more wanted card).
inline constexpr std::array<int, kCardCount> kTypeLevel = {
    8, 4, 6, 6,  3, 4, 6, 6,  8, 4, 6, 6,  3, 1, 6, 6,  0, 1, 6, 6,  0, 5, 6, 6,  0, 1, 6, 6,
    8, 3, 6, 6,  7, 5, 6, 6,  0, 5, 6, 6,  8, 10, 6, 6, 7, 0, 2, 10, 10, 10, 0};

// Card value of each card id: 20 Light, 10 animal, 5 ribbon, 2 double Skin, 1 Skin, 0 card 50.
inline constexpr std::array<int, kCardCount> kCardLevel = {
    20, 5, 1, 1,  10, 5, 1, 1,  20, 5, 1, 1,  10, 5, 1, 1,  10, 5, 1, 1,  10, 5, 1, 1,  10, 5, 1, 1,
    20, 10, 1, 1, 10, 5, 1, 1,  10, 5, 1, 1,  20, 2, 1, 1,  20, 10, 5, 2, 2, 2, 0};

constexpr int kKukjin = 32;      // the September animal: counted as an animal or as a double Skin
constexpr int kRainLight = 44;

// The catalogue is read-only; the Kukjin's place is a choice of the game, not a change of it.
constexpr int KindCode(int id) { return kTypeLevel[static_cast<std::size_t>(id)]; }
constexpr int CardValue(int id, bool kukjinAsSkin = false) {
    return id == kKukjin && kukjinAsSkin ? 2 : kCardLevel[static_cast<std::size_t>(id)];
}

constexpr int MonthOf(int id) { return id / 4; }
constexpr bool IsBonusCard(int id) { return id >= 48; }
// Skins worth two units in the Skin row.
constexpr bool IsDoubleSkin(int id) { return id == 32 || id == 41 || id == 47 || id == 48 || id == 49 || id == 50; }

// Captured-pile rows by card value.
constexpr int RowForLevel(int level) { return level == 20 ? 0 : level == 10 ? 1 : level == 5 ? 2 : 3; }

// Layout steps, shared by every table (the move times are in table/Timings.h).
inline constexpr Vec3 kCardTab{0.2f, 0, 0};     // between cards in a captured-pile row
inline constexpr Vec3 kCardTab2{13.1f, 5, 0};   // not used
inline constexpr Vec3 kBadakTab{-0.3f, 0.15f, 0};  // between stacked cards in a floor slot
inline constexpr Vec3 kDeckTab{-0.004f, 0.004f, 0};  // between the cards of the deck as it is laid out

}  // namespace pelmora
