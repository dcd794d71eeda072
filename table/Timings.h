#pragma once
// Every timing of the table, in one place. A turn without a question runs, from the play of a
// hand card: the card's matching at 0.05 s (0.1 s for the opponent's card), its landing 0.4 s
// later; the deck card moves and turns face up at 1.2 s, is matched at 1.5 s and lands at 1.9 s;
// the captured cards leave at 2.4 s and arrive at 2.6 s; the turn change starts at 3.4 s.
#include "platform/engine/Seconds.h"

namespace pelmora::timing {

// ---- the deal
inline constexpr Seconds kDealAfterLayout{2};       // "FirstMove" after the deck is laid out
inline constexpr float kDealToFloor = 0.2f;         // move of a card dealt or drawn onto the floor
inline constexpr float kDealToHand = 0.4f;          // move of a card dealt into a hand, and of the gathering
inline constexpr float kDealStagger = 0.1f;         // between successive deal moves (twice after each batch)
// Face-up times of the dealt cards, counted from the start of the deal, 0.05 s apart by slot.
// (The deal's times are summed in single precision, as the deal has always been timed.)
inline constexpr float kFloorFaceUp = 5.0f;
inline constexpr float kHandFaceUp = 4.0f;
inline constexpr float kFaceUpBySlot = 0.05f;
inline constexpr Seconds kOpeningStack{0.3f};       // a floor card joining an earlier card of its month
inline constexpr Seconds kOpeningBonusDraw{0.5f};   // the deck card replacing a bonus card on the floor

// ---- a play and its matching
inline constexpr Seconds kLift{0.05};               // the local card lifted before its matching
inline constexpr Seconds kOpponentFlight{0.1};      // the opponent's card flying to its play point
inline constexpr Seconds kOpponentGrow{0.05};
inline constexpr Seconds kLandMove{0.1f};           // a matched card's move onto its floor slot ...
inline constexpr Seconds kLandDelay{0.3f};          // ... after this delay
inline constexpr Seconds kLandPop{0.05};            // the landing pop; its start is the landing step
inline constexpr Seconds kLandPopDelay{0.4};

// ---- the deck flip and the capture
inline constexpr Seconds kFlipAfterPlay{1.0};
inline constexpr Seconds kFlipMove{0.05f};
inline constexpr Seconds kFlipMoveDelay{0.2f};
inline constexpr Seconds kFlipFaceUp{0.2f};
inline constexpr Seconds kFlipToMatch{0.5};
inline constexpr Seconds kToPile{0.2f};             // a captured or taken card's move into a pile row ...
inline constexpr Seconds kToPileDelay{0.5f};        // ... after this delay
inline constexpr Seconds kCaptureToTurnChange{1.5};

// ---- the computer, the turn change, the end of a game
inline constexpr Seconds kComputerPlays{1.0};       // "PutCard" after the computer's pick
inline constexpr Seconds kSettleToGather{3};        // "Restart" after a settlement
inline constexpr Seconds kGatherToReset{2};         // "RestartInit" after the gathering
inline constexpr Seconds kLeaveToTitle{0.3};        // "LoadLogin" after the waiting room's menu

// ---- the turn timer (whole seconds of the timer)
inline constexpr int kAnswerForUserAfter = 10;      // a question open longer is answered with its default
inline constexpr int kIdleLeavesAfter = 30;         // a local player idle longer leaves the table

}  // namespace pelmora::timing
