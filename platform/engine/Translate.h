#pragma once
// The words a player reads, in the chosen language. Every text the window shows goes through Tr():
// the English text is the key, and the catalogue of the chosen language gives its translation (the
// English text itself when there is none). Texts the game logs or sends to a peer are never passed
// through it.
//
// The catalogues are GNU gettext message catalogues (.mo files made by msgfmt from po/), one per
// language, found as <dir>/<lang>/LC_MESSAGES/pelmora.mo in the catalogue directories: the one
// named by PELMORA_LOCALEDIR, the build tree's, the one beside the program (../share/locale) and
// the install prefix's. English needs none and is the default.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The text in the current language; the pointer stays valid for the life of the program.
const char* Tr(const char* english);
std::string Tr(std::string_view english);
// For the drawing of a text kept in a widget: its translation, or the text itself (no copy).
const std::string& TrShown(const std::string& english);

// Marks a text that is shown later through Tr() (a caption drawn in the chosen language): the
// catalogue tools collect it like Tr()'s own.
constexpr const char* TrNoop(const char* english) { return english; }

namespace translate {

inline constexpr const char* kDomain = "pelmora";

// Chooses the language of Tr(): "en" (or "") for English, "ko" for Korean. The catalogue is loaded
// from the catalogue directories the first time the language is chosen; false (and English texts)
// when none can be read, said once in the log.
bool SetLanguage(std::string_view code);
const std::string& Language();

// Loads a catalogue file for a language (kept for the rest of the run). False with the reason in
// `error` for a missing, unreadable or malformed file; nothing of a bad file is kept.
bool LoadCatalogueFile(const std::string& code, const std::filesystem::path& moFile, std::string& error);

// Whether the current language's catalogue translates this English text (English: always).
bool HasTranslation(std::string_view english);
// Every English text the catalogue of a loaded language translates.
std::vector<std::string> Keys(std::string_view code);

// The directories searched for catalogues, in order; the first one holding the language wins.
std::vector<std::filesystem::path> CatalogueDirs();
// Put in front of the others (tests, a game started from elsewhere).
void AddCatalogueDir(const std::filesystem::path& dir);

// The language code of the game's language setting (config_Lang): 2 is Korean, else English.
inline const char* CodeOfSetting(int configLang) { return configLang == 2 ? "ko" : "en"; }

}  // namespace translate
}  // namespace pelmora
