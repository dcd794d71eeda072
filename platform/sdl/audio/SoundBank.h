#pragma once
// The game's sounds, synthesised by our own code at start-up (noise bursts, resonances,
// envelopes and filters): 16-bit mono PCM at 44.1 kHz, the same samples on every run.
//
// Clip ids: 0..5 are the card clips, one per SoundType (EMPTY 0 a card laid on the felt,
// HITCARD 1 a clack, BIGHIT 2 a louder double clack, MOVE 3 a soft swish, RECEIVE 4 a short
// flip, OUT 5 a low thud); a card's SndClip maps its SoundType to these ids. Id 100 is the
// table's own clip, a short chime when the opponent leaves.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pelmora {

constexpr int kSampleRate = 44100;
constexpr int kClipEmpty = 0;
constexpr int kClipHitCard = 1;
constexpr int kClipBigHit = 2;
constexpr int kClipMove = 3;
constexpr int kClipReceive = 4;
constexpr int kClipOut = 5;
constexpr int kClipTableChime = 100;

using Pcm = std::vector<std::int16_t>;
using PcmPtr = std::shared_ptr<const Pcm>;

class SoundBank {
public:
    SoundBank();  // synthesises every clip (a few milliseconds)

    static const std::vector<int>& ClipIds();  // 0..5 and 100
    // The clip's samples, shared so a playing voice keeps them alive; nullptr for an unknown id.
    PcmPtr Clip(int id) const;
    // One clip made from scratch; empty for an unknown id.
    static Pcm Synthesize(int id);

private:
    std::map<int, PcmPtr> clips_;
};

}  // namespace pelmora
