#pragma once
// The questions the table asks the local player, as values. The asking sequence awaits the
// answer (true for OK, false for Cancel):
//
//     bool go = co_await Ask(GoQuestion{title, scoreText});
//
// A question left open for more than ten seconds of the turn timer is answered by the table with
// its default, pressing the same button the player would.
#include <string>

namespace pelmora {

class Card;

// Go or Stop, with the score explained. OK goes on (Go); Cancel ends the game (Stop, the default).
struct GoQuestion {
    std::string title;
    std::string message;
};

// Which of two floor cards of the played card's month to take. OK takes `second`, which the
// dialog pictures first; Cancel takes `first` (the default).
struct CardChoice {
    Card* first = nullptr;
    Card* second = nullptr;
};

// How the captured September animal card counts: OK as an animal, Cancel as a double Skin (the
// default).
struct KukjinQuestion {};

// Shown while the peer decides Go or Stop; it has only OK.
struct PeerDecidingNotice {
    std::string title;
    std::string message;
};

// The question on screen: its dialog window under "Canvas" and the button the table presses for
// the user.
struct OpenQuestion {
    const char* window = "";  // "DialogGo", "DialogSelect", "DialogKukjin", "DialogInfo"
    bool defaultOk = false;
    bool notice = false;      // the peer's notice rather than a question to the local player
};

// What a player chose in one move: the answers to the card choices of the hand card and of the
// deck card (0 not asked, 1 the slot's second card, 2 its first) and whether the Kukjin was placed
// as a double Skin. Online the choices travel with the move as two codes.
struct MoveChoices {
    int hand = 0;
    int deck = 0;
    bool kukjinAsSkin = false;

    // The card-choice code: the hand card's answer in the ones digit, the deck card's in the tens.
    int SelectCode() const { return hand + 10 * deck; }
    // The Kukjin code: 2 when it was placed as a double Skin.
    int KukjinCode() const { return kukjinAsSkin ? 2 : 0; }
    static MoveChoices FromCodes(int select, int kukjin) {
        MoveChoices c;
        c.hand = select % 10;
        c.deck = select / 10 % 10;
        c.kukjinAsSkin = kukjin == 2;
        return c;
    }
    // The answer for the card being matched: the hand card's while OneTwo is 1, else the deck's.
    int AnswerFor(int oneTwo) const { return oneTwo == 1 ? hand : deck; }
    void Record(int oneTwo, bool tookSecond) { (oneTwo == 2 ? deck : hand) = tookSecond ? 1 : 2; }
};

}  // namespace pelmora
