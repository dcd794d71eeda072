#pragma once
// The words a player reads, in the chosen language. Every text the window shows goes through Tr():
// the English text is the key, and the catalogue of the chosen language gives its translation (the
// English text itself when there is none). Texts the game logs or sends to a peer are never passed
// through it.
#include <string>
#include <string_view>

namespace pelmora {

// The text in the current language; the pointer stays valid for the life of the program.
const char* Tr(const char* english);
std::string Tr(std::string_view english);

}  // namespace pelmora
