// How the tests show the texts of their cases: one line, quoted, Korean readable, everything else
// that is not printable escaped.
#include <gtest/gtest.h>

#include "tests/services/CaseText.h"

namespace pelmora::casetext {
namespace {

// Compares the exact output of Quote with the expected text for a table of plain, escaped,
// malformed and overlong inputs, then does the same for the optional and list overloads.
struct QuoteCase {
    const char* label;
    std::string text;
    std::string shown;
};

// Prints only the expected form, which is already escaped, so a test listing never receives the
// raw newline or the invalid bytes held in c.text.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << "{expect " << c.shown << "}"; }

class CaseText : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(CaseText, QuotesOnOneLine) {
    const std::string shown = Quote(GetParam().text);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
}

// The explicit length 9 carries the ControlCharacters text past its embedded zero byte. CutKorean
// puts a whole character before the first two bytes of a three-byte one, which must come out as
// two hex escapes. Long keeps 80 of its 100 bytes and adds the full length.
INSTANTIATE_TEST_SUITE_P(
    Services, CaseText,
    ::testing::Values(QuoteCase{"Plain", "a,b", "\"a,b\""}, QuoteCase{"Empty", "", "\"\""},
                      QuoteCase{"Korean", "김하나", "\"김하나\""},
                      QuoteCase{"QuotesAndBackslash", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
                      QuoteCase{"ControlCharacters", std::string("a\nb\tc\r\0d\x01", 9), "\"a\\nb\\tc\\r\\0d\\x01\""},
                      QuoteCase{"NotUtf8", "\xff\xfe", "\"\\xFF\\xFE\""},
                      QuoteCase{"OverlongSlash", "\xc0\xaf", "\"\\xC0\\xAF\""},
                      QuoteCase{"Surrogate", "\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},
                      QuoteCase{"CutKorean", "가\xea\xb0", "\"가\\xEA\\xB0\""},
                      QuoteCase{"Long", std::string(100, 'x'), "\"" + std::string(80, 'x') + "\"... (100 bytes)"}),
    [](const auto& p) { return std::string(p.param.label); });

// An absent text and an empty one must stay distinguishable: none without quotes against a bare
// pair of quotes.
TEST(CaseTextLists, OptionalAndListTexts) {
    EXPECT_EQ(Quote(std::optional<std::string>()), "none");
    EXPECT_EQ(Quote(std::optional<std::string>("")), "\"\"");
    EXPECT_EQ(Quote(std::vector<std::string>{"a", "b\n"}), "{\"a\", \"b\\n\"}");
    EXPECT_EQ(Quote(std::vector<std::string>{}), "{}");
}

}  // namespace
}  // namespace pelmora::casetext
