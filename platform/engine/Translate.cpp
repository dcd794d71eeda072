/*
 * Looks up English texts in the catalogue of the chosen language and falls back to the English
 * text itself. SetLanguage picks a catalogue already in memory or searches the directories for
 * one; LoadCatalogueFile reads and parses it, and makes it current if its language is the chosen
 * one. The lookups then go through a single pointer to the current catalogue. All of this shares
 * one State object without a lock, so calls from several threads need outside ordering.
 */
#include "platform/engine/Translate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "platform/engine/Log.h"

#ifndef PELMORA_LOCALE_BUILD_DIR
#define PELMORA_LOCALE_BUILD_DIR ""
#endif
#ifndef PELMORA_LOCALE_INSTALL_DIR
#define PELMORA_LOCALE_INSTALL_DIR ""
#endif

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// English text -> translation. Entries are never removed, so the pointers Tr() hands out stay.
using Catalogue = std::map<std::string, std::string, std::less<>>;

// `current` points into a catalogue owned by `loaded`, or is null when texts stay English.
// Catalogues are held by unique_ptr and not erased, so that pointer survives later loads.
struct State {
    std::map<std::string, std::unique_ptr<Catalogue>, std::less<>> loaded;
    std::set<std::string, std::less<>> failed;  // languages whose catalogue could not be read
    std::vector<fs::path> extraDirs;
    std::string language = "en";
    const Catalogue* current = nullptr;
};

State& S() {
    static State s;
    return s;
}

constexpr std::uint32_t kMagic = 0x950412de;
// The same four bytes as kMagic, seen by a machine of the other byte order.
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kMaxCatalogueBytes = 16u << 20;

std::uint32_t Swap(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Reads a .mo file: the header, then two tables of (length, offset) pairs for the originals and
// the translations. Every length and offset is checked against the file before it is used.
bool ParseMo(const std::string& data, Catalogue& out, std::string& error) {
    // The header is seven 32-bit words, 28 bytes, so the fixed offsets read below (up to 16) are
    // in range.
    if (data.size() < 28) {
        error = "too short for a message catalogue";
        return false;
    }
    auto raw = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    bool swapped = false;
    if (raw(0) == kMagicSwapped) swapped = true;
    else if (raw(0) != kMagic) {
        error = "not a message catalogue (bad magic number)";
        return false;
    }
    auto word = [&](std::size_t at) { return swapped ? Swap(raw(at)) : raw(at); };
    // The upper 16 bits hold the major revision; 0 and 1 are accepted.
    if ((word(4) >> 16) > 1) {
        error = "unknown catalogue revision";
        return false;
    }
    const std::uint64_t count = word(8), originals = word(12), translations = word(16);
    // The operands are 64-bit, so a huge count cannot wrap the sum. Two entries at offset 28 need
    // 28 + 16 = 44 bytes.
    auto tableFits = [&](std::uint64_t at) { return at + count * 8 <= data.size(); };
    if (!tableFits(originals) || !tableFits(translations)) {
        error = "its string tables run past the end of the file";
        return false;
    }
    auto text = [&](std::uint64_t entry, std::string& s) {
        std::uint64_t len = word(static_cast<std::size_t>(entry));
        std::uint64_t at = word(static_cast<std::size_t>(entry + 4));
        // `at` is checked first so the subtraction cannot go below zero. In a 100-byte file a text
        // at 90 may have length 9, but not 10, which leaves no room for the NUL.
        if (at > data.size() || len >= data.size() - at) return false;  // the text and its NUL
        s.assign(data, static_cast<std::size_t>(at), static_cast<std::size_t>(len));
        return true;
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string id, str;
        if (!text(originals + i * 8, id) || !text(translations + i * 8, str)) {
            error = "string " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
        if (id.empty()) continue;  // the catalogue's header
        // Plural forms: the singular is the key and its first form the text.
        if (auto z = id.find('\0'); z != std::string::npos) id.resize(z);
        if (auto z = str.find('\0'); z != std::string::npos) str.resize(z);
        // A message context ("ctx\4text") is not used by the game.
        if (id.find('\4') != std::string::npos || str.empty()) continue;
        // emplace keeps the first entry when two ids become equal after the cut at the NUL.
        out.emplace(std::move(id), std::move(str));
    }
    return true;
}

// Gives an empty path when the link cannot be read; CatalogueDirs then leaves out the directories
// that depend on it.
fs::path ProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

const std::string* Find(std::string_view english) {
    const Catalogue* c = S().current;
    if (!c || english.empty()) return nullptr;
    auto it = c->find(english);
    return it == c->end() ? nullptr : &it->second;
}

const char* Lookup(std::string_view english) {
    const std::string* t = Find(english);
    return t ? t->c_str() : nullptr;
}

}  // namespace

const char* Tr(const char* english) {
    if (!english) return "";
    const char* t = Lookup(english);
    return t ? t : english;
}

std::string Tr(std::string_view english) {
    const char* t = Lookup(english);
    return t ? std::string(t) : std::string(english);
}

// Without a translation the result refers to the argument itself, so the argument must outlive it.
const std::string& TrShown(const std::string& english) {
    const std::string* t = Find(english);
    return t ? *t : english;
}

namespace translate {

std::vector<fs::path> CatalogueDirs() {
    std::vector<fs::path> dirs = S().extraDirs;
    if (const char* env = std::getenv("PELMORA_LOCALEDIR"); env && *env) dirs.emplace_back(env);
    // The build tree's catalogues serve only the programs of that build tree: an installed or
    // unpacked game reads the ones beside it, even on the machine that built it.
    const fs::path program = ProgramDir();
    if (*PELMORA_LOCALE_BUILD_DIR && !program.empty()) {
        const fs::path buildRoot = fs::path(PELMORA_LOCALE_BUILD_DIR).parent_path().parent_path();
        // A purely textual comparison: with build root /b, a program in /b/bin gives "bin" and
        // qualifies, while /opt/g/bin gives a path starting with ".." and does not.
        const auto rel = program.lexically_relative(buildRoot);
        if (!rel.empty() && *rel.begin() != "..") dirs.emplace_back(PELMORA_LOCALE_BUILD_DIR);
    }
    if (!program.empty()) dirs.push_back(program.parent_path() / "share" / "locale");
    if (*PELMORA_LOCALE_INSTALL_DIR) dirs.emplace_back(PELMORA_LOCALE_INSTALL_DIR);
    return dirs;
}

// The directory added last is searched first. Add it before SetLanguage first picks a language,
// since loaded and failed languages are not searched for again.
void AddCatalogueDir(const fs::path& dir) { S().extraDirs.insert(S().extraDirs.begin(), dir); }

bool LoadCatalogueFile(const std::string& code, const fs::path& moFile, std::string& error) {
    std::ifstream in(moFile, std::ios::binary);
    if (!in) {
        error = "cannot open " + moFile.string();
        return false;
    }
    std::string data;
    char buf[65536];
    // The last, partial block makes read() fail but still leaves a byte count, so gcount() keeps
    // the tail from being lost.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > kMaxCatalogueBytes) {
            error = moFile.string() + " is larger than 16 MiB";
            return false;
        }
    }
    // Parsed into a separate catalogue, so a file that turns out bad halfway leaves the loaded
    // entries untouched.
    auto catalogue = std::make_unique<Catalogue>();
    if (!ParseMo(data, *catalogue, error)) {
        error = moFile.string() + ": " + error;
        return false;
    }
    State& s = S();
    auto& slot = s.loaded[code];
    if (slot) {
        // Kept entries keep their texts (pointers to them are out); new ones are added.
        for (auto& [k, v] : *catalogue) slot->emplace(k, v);
    } else {
        slot = std::move(catalogue);
    }
    s.failed.erase(code);
    // SetLanguage relies on this: it sets `language` before loading and leaves it to this line to
    // set `current`.
    if (s.language == code) s.current = slot.get();
    return true;
}

bool SetLanguage(std::string_view code) {
    State& s = S();
    std::string lang = code.empty() ? std::string("en") : std::string(code);
    // Recorded even if loading fails below: Language() then still reports the requested code while
    // the texts are English.
    s.language = lang;
    if (lang == "en") {
        s.current = nullptr;
        return true;
    }
    if (auto it = s.loaded.find(lang); it != s.loaded.end()) {
        s.current = it->second.get();
        return true;
    }
    // Cleared before the search, so a failed load does not leave the previous language's texts
    // showing.
    s.current = nullptr;
    if (s.failed.count(lang)) return false;
    std::string why = "no catalogue found";
    for (const fs::path& dir : CatalogueDirs()) {
        fs::path file = dir / lang / "LC_MESSAGES" / (std::string(kDomain) + ".mo");
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        std::string error;
        if (LoadCatalogueFile(lang, file, error)) {
            Log::Info("Translations " + lang + " from " + file.string());
            return true;
        }
        // A bad file does not end the search; the next directory is tried, and the last such
        // reason goes into the warning.
        why = error;
    }
    s.failed.insert(lang);
    Log::Warning("No translations for " + lang + ": " + why + "; the texts stay English");
    return false;
}

const std::string& Language() { return S().language; }

bool HasTranslation(std::string_view english) {
    if (S().language == "en") return true;
    return Lookup(english) != nullptr;
}

// Does not load anything: a language not loaded yet gives an empty list.
std::vector<std::string> Keys(std::string_view code) {
    std::vector<std::string> out;
    auto it = S().loaded.find(code);
    if (it == S().loaded.end()) return out;
    for (const auto& [k, v] : *it->second) out.push_back(k);
    return out;
}

}  // namespace translate
}  // namespace pelmora
