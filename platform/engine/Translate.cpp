#include "platform/engine/Translate.h"

namespace pelmora {

// English only until the catalogues are loaded.
const char* Tr(const char* english) { return english; }
std::string Tr(std::string_view english) { return std::string(english); }

}  // namespace pelmora
