// The Korean of the table's own texts (po/ko-table.po): every text that the dialogs, the overlay
// and the result panel pass through Tr() has its translation, with the same placeholders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Unquote(const std::string& q) {
    std::string out;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] == '\\' && i + 2 < q.size()) {
            ++i;
            out += q[i] == 'n' ? '\n' : q[i];
        } else {
            out += q[i];
        }
    }
    return out;
}

// msgid -> msgstr of a PO file whose entries are one line each.
std::map<std::string, std::string> ReadPo(const fs::path& p) {
    std::map<std::string, std::string> out;
    std::istringstream in(ReadFile(p));
    std::string line, id;
    bool haveId = false;
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            id = Unquote(line.substr(6));
            haveId = true;
        } else if (line.rfind("msgstr ", 0) == 0 && haveId) {
            if (!id.empty()) out[id] = Unquote(line.substr(7));
            haveId = false;
        }
    }
    return out;
}

std::set<std::string> Placeholders(const std::string& s) {
    std::set<std::string> out;
    std::regex re(R"(\{[0-9]\})");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) out.insert(it->str());
    return out;
}

// The English texts of a source file that reach Tr(): its literals, and the words of the tables
// whose entries go through it (months, kinds, rows, headlines).
std::set<std::string> ShownTexts(const fs::path& p) {
    std::string src = ReadFile(p);
    std::set<std::string> out;
    std::regex tr(R"re(Tr\("((?:[^"\\]|\\.)*)"\))re");
    for (auto it = std::sregex_iterator(src.begin(), src.end(), tr); it != std::sregex_iterator(); ++it)
        out.insert(Unquote("\"" + (*it)[1].str() + "\""));
    // Texts chosen into a variable first and translated there: every literal of those lines.
    std::regex chosen(R"re((?:kMonths|kRowNames|kRows|const char\* how|const char\* moved|const char\* kind)[^;]*;)re");
    std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(src.begin(), src.end(), chosen); it != std::sregex_iterator(); ++it) {
        std::string stmt = it->str();
        for (auto l = std::sregex_iterator(stmt.begin(), stmt.end(), literal); l != std::sregex_iterator(); ++l) {
            // A literal compared with is a code, not a text shown.
            const auto at = static_cast<std::size_t>(l->position());
            if (at >= 3 && stmt.compare(at - 3, 3, "== ") == 0) continue;
            std::string text = Unquote(l->str());
            if (!text.empty()) out.insert(text);
        }
    }
    return out;
}

TEST(TableCatalogue, EveryTextOfTheTableHasItsKorean) {
    const fs::path root = PELMORA_SOURCE_DIR;
    auto po = ReadPo(root / "po/ko-table.po");
    ASSERT_GT(po.size(), 50u);
    int texts = 0;
    for (const char* file : {"dialogs/DialogTexts.cpp", "dialogs/DialogKinds.cpp", "effects/ResultSummary.cpp",
                             "desktop/TableHud.cpp"}) {
        for (const std::string& text : ShownTexts(root / file)) {
            ++texts;
            SCOPED_TRACE(std::string(file) + ": \"" + text + "\"");
            auto it = po.find(text);
            ASSERT_NE(it, po.end()) << "no Korean for it";
            EXPECT_FALSE(it->second.empty());
            EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << it->second;
        }
    }
    EXPECT_GE(texts, 60);
}

}  // namespace
