/*
 * Builds the short wording that dialogs show around the table's own text. FormatText fills
 * numbered places in a pattern; CardName uses it to join a translated month and kind, and
 * QuestionLine picks a fixed question from the dialog kind and, for Confirm, its title. Nothing
 * here keeps state; the language comes from Tr at each call.
 */
#include "dialogs/DialogTexts.h"

#include <array>

#include "platform/engine/Translate.h"
#include "table/Catalogue.h"

namespace pelmora {

// Places are chosen by digit, so a translated pattern may reorder or repeat them: "{1} {0}" with A
// and B gives "B A". Inserted text is not scanned again.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9') {
            std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
            // A digit with no matching argument is dropped from the output, while "{10}" stays as
            // plain text.
            if (k < args.size()) out += *(args.begin() + k);
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

std::string CardName(int id) {
    static constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                            "May",     "June",     "July",      "August",
                                                            "September", "October", "November", "December"};
    // Must come before the table lookups below, which index by id unchecked.
    if (id < 0 || id >= kCardCount) return {};
    if (IsBonusCard(id)) return Tr("Bonus Double Skin");  // every bonus card counts two Skins
    const char* kind = "Skin";
    switch (kCardLevel[static_cast<std::size_t>(id)]) {
        case 20: kind = "Light"; break;
        case 10: kind = "Animal"; break;
        case 5: kind = "Ribbon"; break;
        default: kind = IsDoubleSkin(id) ? "Double Skin" : "Skin"; break;
    }
    return FormatText(Tr("{0} {1}"), {Tr(kMonths[static_cast<std::size_t>(MonthOf(id))]), Tr(kind)});
}

// Confirm titles are matched by their English fragments, first match wins; any other title gets
// the general question.
std::string QuestionLine(DialogType kind, const std::string& title) {
    switch (kind) {
        case DialogType::Select: return Tr("Two floor cards match: which one do you take?");
        case DialogType::Kukjin: return Tr("How does the September animal card count for you?");
        case DialogType::Go: return Tr("Go on for more points, or Stop and be paid now?");
        case DialogType::Info: return Tr("Your opponent is choosing Go or Stop.");
        case DialogType::Lang: return Tr("Keep the spoken phrases you edited?");
        case DialogType::Confirm:
            if (title.find("Goto Menu") != std::string::npos) return Tr("Leave this game for the title screen?");
            if (title.find("Game Exit") != std::string::npos) return Tr("Quit Pelmora?");
            if (title.find("Version") != std::string::npos) return Tr("A new version is out: update now?");
            return Tr("Are you sure?");
        case DialogType::Ranking: return Tr("Your place among the players.");
        case DialogType::Alert: return {};
    }
    return {};
}

}  // namespace pelmora
