/*
 * Checks which folders the source files include from. ScanIncludes walks the folders that have a
 * rule, reads each source file line by line and turns every quoted include into a path from the
 * top of the tree. Area reduces both the file and its target to a folder name, RuleFor picks the
 * rule by the first, and the rule judges the second. Targets are judged by path alone and need not
 * exist.
 */
#include "tests/layout/IncludeRules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <regex>
#include <string_view>

namespace pelmora::testing {

namespace {

namespace fs = std::filesystem;

// The length is part of the type: change it with the list, or a missing entry becomes an empty
// name.
constexpr std::array<std::string_view, 7> kGame = {"table", "flow", "online", "front", "dialogs", "services", "effects"};
// Folders without a rule for their own includes, which the ruled folders may not include.
constexpr std::array<std::string_view, 5> kOtherFolders = {"tests", "bench", "fuzz", "apps", "server"};
// The dot belongs to each entry because path::extension returns it, and the comparison is
// case-sensitive.
constexpr std::array<std::string_view, 8> kSourceExtensions = {".h", ".hh", ".hpp", ".inl", ".ipp", ".c", ".cc", ".cpp"};

bool IsGame(std::string_view top) { return std::find(kGame.begin(), kGame.end(), top) != kGame.end(); }

// The folder a rule speaks of: "platform/engine", "platform/sdl", "platform/prefs", or the top folder.
std::string Area(const fs::path& relative) {
    // For example, "table/Deal.cpp" gives "table" and "platform/engine/Scene.cpp" gives
    // "platform/engine".
    auto it = relative.begin();
    if (it == relative.end()) return {};
    std::string top = it->string();
    if (top != "platform") return top;
    if (++it == relative.end() || std::next(it) == relative.end()) return top;  // a file of platform/ itself
    return top + "/" + it->string();
}

std::string Top(const std::string& area) { return area.substr(0, area.find('/')); }

// Must agree with RuleFor: a folder missing here is never scanned, even if it has a rule there.
bool HasRules(const std::string& top) { return top == "platform" || top == "sim" || top == "desktop" || IsGame(top); }

bool IsProjectFolder(const std::string& top) {
    return HasRules(top) || std::find(kOtherFolders.begin(), kOtherFolders.end(), top) != kOtherFolders.end();
}

struct Rule {
    std::string text;
    // A plain function pointer, so the lambdas in RuleFor can capture nothing.
    bool (*allows)(const std::string& targetArea);
};

// The rule of a file's folder; none for the folders that may include anything.
std::optional<Rule> RuleFor(const std::string& area) {
    const std::string top = Top(area);
    // Has to come before the general platform test, which would match this area too and allow
    // more.
    if (area == "platform/engine")
        return Rule{"platform/engine includes only platform/engine", [](const std::string& t) { return t == "platform/engine"; }};
    if (top == "platform")
        return Rule{area + " includes only platform/", [](const std::string& t) { return Top(t) == "platform"; }};
    if (IsGame(top))
        return Rule{"the game (" + top + "/) includes only the game's folders and platform/ but platform/sdl",
                    [](const std::string& t) {
                        return IsGame(Top(t)) || (Top(t) == "platform" && t != "platform/sdl");
                    }};
    if (top == "sim")
        return Rule{"sim/ includes only sim/, the game's folders and platform/",
                    [](const std::string& t) { return Top(t) == "sim" || IsGame(Top(t)) || Top(t) == "platform"; }};
    if (top == "desktop")
        return Rule{"desktop/ includes only desktop/, the game's folders, platform/ and sim/", [](const std::string& t) {
                        return Top(t) == "desktop" || Top(t) == "sim" || IsGame(Top(t)) || Top(t) == "platform";
                    }};
    return std::nullopt;
}

// The included file from the top of the tree, or nothing when it is not one of the tree's.
std::optional<fs::path> Resolve(const fs::path& root, const fs::path& file, const std::string& include) {
    const fs::path written(include);
    const fs::path besides = (file.parent_path() / written).lexically_normal();
    // A file that exists beside the including one wins over the same path read from the top of the
    // tree.
    const bool relative = include.starts_with("./") || include.starts_with("../") || fs::exists(root / besides);
    fs::path target = relative ? besides : written.lexically_normal();
    // A path that still starts with ".." after normalising has left the tree. The empty test comes
    // first because begin() is dereferenced last.
    if (target.empty() || target.is_absolute() || *target.begin() == "..") return std::nullopt;
    // A quoted library header such as "imgui.h" stops here, as its first part is no project
    // folder.
    if (!IsProjectFolder(target.begin()->string())) return std::nullopt;
    return target;
}

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return std::find(kSourceExtensions.begin(), kSourceExtensions.end(), ext) != kSourceExtensions.end();
}

}  // namespace

IncludeScan ScanIncludes(const fs::path& root) {
    // Anchored at the line start, so an include behind // does not count. Spaces around the # are
    // accepted; angle brackets are not matched.
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    IncludeScan scan;
    std::vector<fs::path> files;
    for (const auto& top : fs::directory_iterator(root)) {
        if (!top.is_directory() || !HasRules(top.path().filename().string())) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path()))
            if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(fs::relative(entry.path(), root));
    }
    // Directory iteration has no fixed order; sorting makes the report the same on every run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::optional<Rule> rule = RuleFor(Area(file));
        if (!rule) continue;
        ++scan.files;
        std::ifstream in(root / file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (!std::regex_search(text, m, kInclude)) continue;
            const std::optional<fs::path> target = Resolve(root, file, m[1].str());
            if (!target) continue;
            // Counted before the rule is asked, so allowed includes are in the total too.
            ++scan.includes;
            if (!rule->allows(Area(*target))) scan.upward.push_back({file.generic_string(), line, m[1].str(), rule->text});
        }
    }
    return scan;
}

std::string Describe(const UpwardInclude& arrow) {
    return arrow.file + ":" + std::to_string(arrow.line) + ": includes \"" + arrow.include + "\"; " + arrow.rule;
}

}  // namespace pelmora::testing
