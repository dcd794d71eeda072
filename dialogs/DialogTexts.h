#pragma once
// The words the dialogs add to what the table asks: the one line that says what a dialog asks,
// the names of the cards a choice takes, and the notes under the Go and Stop buttons. All of them
// in the chosen language (Tr); the titles and messages the table pushes stay as they are.
#include <string>
#include <string_view>
#include <initializer_list>

#include "dialogs/DialogData.h"

namespace pelmora {

// "{0} takes {1}" with the arguments put in, in order.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args);

// A card's name as a player says it: "March Light", "November Double Skin", "Bonus Double Skin".
std::string CardName(int cardId);

// The one line that says what a dialog of this kind and title asks; empty when it has none to
// add (an alert says what it says).
std::string QuestionLine(DialogType kind, const std::string& title);

}  // namespace pelmora
