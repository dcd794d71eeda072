// Session tokens: their form, their randomness, and the comparison.
#include <gtest/gtest.h>

#include <ostream>

#include <set>

#include "platform/rooms/Protocol.h"
#include "server/Token.h"

namespace pelmora::server {
namespace {

// Draws 2000 tokens, then looks at them column by column. The set serves both halves: a failed
// insert reveals a repeat, and its members feed the digit check, where indexing is in range
// because each one passed the form check first. With 2000 draws, a uniform digit missing from a
// position has a chance of about (15/16)^2000, so a failure there means a real bias.
TEST(Tokens, AreThirtyTwoHexDigitsAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string token = NewToken();
        ASSERT_TRUE(protocol::IsWellFormedToken(token)) << token;
        ASSERT_TRUE(seen.insert(token).second) << "repeated " << token;
    }
    // Every hex digit shows up in every position over many tokens: none is stuck.
    for (std::size_t at = 0; at < protocol::kTokenHexDigits; ++at) {
        std::set<char> digits;
        for (const auto& t : seen) digits.insert(t[at]);
        EXPECT_EQ(digits.size(), 16u) << "position " << at;
    }
}

struct CompareCase {
    const char* name;
    std::string a, b;
    bool equal;
};
// Test names and messages show a case by its name.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class TokenCompare : public ::testing::TestWithParam<CompareCase> {};

// Both orders are tried, because a comparison that walks one argument's length could accept a
// prefix one way round and refuse it the other.
TEST_P(TokenCompare, SaysEqualOnlyForEqualTexts) {
    const auto& c = GetParam();
    EXPECT_EQ(TokensEqual(c.a, c.b), c.equal);
    EXPECT_EQ(TokensEqual(c.b, c.a), c.equal);
}

const std::string kToken = "0123456789abcdef0123456789abcdef";

// The zero byte is added with std::string(1, '\0') because a "\0" literal would convert to an
// empty string and leave the token unchanged. The result is 33 bytes long, equal to the token in
// the first 32.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenCompare,
                         ::testing::Values(CompareCase{"Same", kToken, kToken, true},
                                           CompareCase{"FirstDigit", kToken, "1" + kToken.substr(1), false},
                                           CompareCase{"LastDigit", kToken, kToken.substr(0, 31) + "e", false},
                                           CompareCase{"Prefix", kToken, kToken.substr(0, 16), false},
                                           CompareCase{"Empty", kToken, "", false},
                                           CompareCase{"BothEmpty", "", "", true},
                                           CompareCase{"TrailingZeroByte", kToken, kToken + std::string(1, '\0'), false},
                                           CompareCase{"Case", kToken, "0123456789ABCDEF0123456789abcdef", false}),
                         [](const ::testing::TestParamInfo<CompareCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pelmora::server
