#pragma once
// Checks of the table that must hold after every game; each broken one is a line of text.
#include <string>
#include <vector>

namespace pelmora {

class GameManager;

std::vector<std::string> CheckTableInvariants(const GameManager& gm);

}  // namespace pelmora
