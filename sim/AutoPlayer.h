#pragma once
// Plays the local side through the user's own input path: it releases the pointer over a hand
// card's place on the screen (so the touch ray cast and the hand's per-frame step pick the card)
// and answers questions by pressing the dialog's OK or Cancel button.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/engine/Random.h"

namespace pelmora {

class Card;
class Engine;
class GameManager;
class GameObject;

class AutoPlayer {
public:
    enum class Policy { Random, Rule, Script };
    // A script is card ids to tap and answers ("ok", "cancel"; "go" = ok, "stop" = cancel) in order.
    struct Step {
        int card = -1;     // a card id to tap, or -1 for an answer
        bool ok = false;
    };
    static bool ParsePolicy(const std::string& text, Policy& out);
    // Tokens separated by white space or commas; false with a message on a bad token (the token
    // quoted and cut, so a huge one does not flood the message).
    static bool ParseScript(const std::string& text, std::vector<Step>& out, std::string& error);

    // What the player would do now: tap a hand card, press a dialog button, or nothing.
    struct Intent {
        enum class Kind { None, TapCard, PressButton } kind = Kind::None;
        Card* card = nullptr;          // TapCard: the hand card to release the pointer over
        GameObject* button = nullptr;  // PressButton: the dialog's "OK" or "Cancel" button
    };

    AutoPlayer(Engine& engine, Policy policy, std::uint64_t seed);
    void SetScript(std::vector<Step> steps);
    // Online play: the player also presses the title's "Online Game" button and, in the waiting
    // room, the slot of this level once it can be chosen. -1 (the default): neither.
    void SetOnlineLevel(int level) { onlineLevel_ = level; }
    // Decides without acting (a scripted step it uses is consumed). The desktop game turns the
    // intent into window mouse events; BeforeFrame acts on it through the engine's input.
    Intent Plan();
    // Looks at the table before a frame and injects what the player would do in it.
    void BeforeFrame();
    // The next frame in which the player will act, as the table stands now (it changes only in
    // frames with work); kNoAction when it has nothing to do until the table changes.
    static constexpr std::uint64_t kNoAction = ~std::uint64_t{0};
    std::uint64_t NextActionFrame() const;
    int Taps() const { return taps_; }
    int Answers() const { return answers_; }
    // Script steps not used yet (tests check that a script was followed to its end). A script
    // that runs out leaves the rest of the run to the rule policy.
    std::size_t ScriptLeft() const { return script_.size(); }
    // A scripted card that is not in the hand when its turn comes stops the script: the player
    // does nothing more, and this says which step it was ("step 4 taps card 17, which is not in
    // the hand"). Empty while the script is followed.
    const std::string& ScriptFault() const { return scriptFault_; }

    // The dialog's controller on screen when it shows the table's question to the local player
    // (the kind: 0 Go, 1 card choice, 2 Kukjin), else -1 (the replay answers by it too).
    static int QuestionKind(const GameManager& gm);

private:
    bool MayTap(const GameManager& gm) const;
    GameObject* QuestionButton(GameManager& gm);
    int PickSlot(GameManager& gm);
    bool Decide(GameManager& gm, int kind);
    // The button of the way into an online game that the player would press now, else none.
    GameObject* OnlineButton() const;

    Engine& engine_;
    Policy policy_;
    Random rng_;
    std::deque<Step> script_;
    std::size_t scriptUsed_ = 0;  // steps taken from the script so far
    std::string scriptFault_;
    int taps_ = 0;
    int answers_ = 0;
    int onlineLevel_ = -1;
    std::uint64_t restUntil_ = 0;  // no action before this frame (a human needs a moment)
    // The engine's step count at which NextActionFrame last found nothing to do: while no frame
    // has been stepped since (frames skipped over change nothing), BeforeFrame has nothing to look at.
    mutable std::uint64_t idleAtStep_ = ~std::uint64_t{0};
};

}  // namespace pelmora
