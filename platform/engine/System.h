#pragma once
// What the game asks of the device: its language and an identifier.
#include <string>

namespace pelmora::System {

enum class Language { English, Korean, Other };

// From the locale environment (LC_ALL, LC_MESSAGES, LANG, in that order); "ko..." is Korean.
Language SystemLanguage();
// A stable identifier of this machine and user (a hash, never the raw machine id).
std::string DeviceUniqueIdentifier();

}  // namespace pelmora::System
