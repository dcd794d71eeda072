// The saved-game payload on its own: writing, reading whatever bytes come back, the numbers, the
// text for the log, and the PNG of the cover image.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/SavedPayload.h"
#include "services/ScreenImage.h"
#include "tests/services/CaseText.h"

namespace pelmora {
namespace {

struct OwnerCase {
    const char* label;
    std::string name;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << "{owner " << casetext::Quote(c.name) << "}"; }

class PayloadOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(PayloadOwner, WrittenPayloadReadsBackForTheSameName) {
    const std::string& name = GetParam().name;
    const PlayerStats stats{-2147483647 - 1, 0, 2147483647, 340};
    std::string text = BuildPayload(name, stats);
    PayloadReading r = ReadPayload(text, name);
    ASSERT_EQ(r.outcome, PayloadOutcome::Complete);
    PlayerStats back;
    EXPECT_FALSE(ApplyReading(r, back, false));
    EXPECT_EQ(back.GameTotal, stats.GameTotal);
    EXPECT_EQ(back.GameLose, stats.GameLose);
    EXPECT_EQ(back.GamePoint, 340);
    // Nobody else owns it, not even a name that is a start or an end of this one.
    for (std::string other : {name + ",", "x" + name, name + "1"})
        EXPECT_EQ(ReadPayload(text, other).outcome, PayloadOutcome::Foreign) << "read by " << casetext::Quote(other);
}

INSTANTIATE_TEST_SUITE_P(Services, PayloadOwner,
                         ::testing::Values(OwnerCase{"Plain", "player1"}, OwnerCase{"CommaAndBlank", "Kim, Hana"},
                                           OwnerCase{"OnlyAComma", ","}, OwnerCase{"OnlyCommas", ",,,,"},
                                           OwnerCase{"NumbersAndCommas", "1,2,3,4"}, OwnerCase{"Korean", "김하나"},
                                           OwnerCase{"Quotes", "a\"b'c"}, OwnerCase{"Empty", ""}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Payload, IsTheNameThenTheFourNumbers) {
    EXPECT_EQ(BuildPayload("player1", {12, 7, 5, 340}), "player1,12,7,5,340");
}

struct Int32Case {
    const char* label;
    const char* text;
    std::optional<int> value;  // nullopt: refused
};

void PrintTo(const Int32Case& c, std::ostream* os) {
    *os << "{field " << casetext::Quote(c.text) << ", expect " << ::testing::PrintToString(c.value) << "}";
}

class PayloadInt32 : public ::testing::TestWithParam<Int32Case> {};

TEST_P(PayloadInt32, FieldsAreStrictDecimals) { EXPECT_EQ(ParseInt32(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Services, PayloadInt32,
    ::testing::Values(Int32Case{"Zero", "0", 0}, Int32Case{"MinusZero", "-0", 0}, Int32Case{"LeadingZeros", "007", 7},
                      Int32Case{"Largest", "2147483647", 2147483647}, Int32Case{"Smallest", "-2147483648", -2147483647 - 1},
                      Int32Case{"AboveTheLargest", "2147483648", std::nullopt},
                      Int32Case{"BelowTheSmallest", "-2147483649", std::nullopt},
                      Int32Case{"FarTooBig", "99999999999", std::nullopt}, Int32Case{"Empty", "", std::nullopt},
                      Int32Case{"OnlyAMinus", "-", std::nullopt}, Int32Case{"PlusSign", "+1", std::nullopt},
                      Int32Case{"LeadingBlank", " 1", std::nullopt}, Int32Case{"TrailingBlank", "1 ", std::nullopt},
                      Int32Case{"Exponent", "1e3", std::nullopt}, Int32Case{"Hexadecimal", "0x10", std::nullopt},
                      Int32Case{"FullWidthDigit", "１", std::nullopt}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(Payload, ArbitraryBytesNeverMatchOrCrash) {
    const std::vector<std::uint8_t> bytes = {'p', 0x00, ',', 0xFF, ',', '1', ',', '2', ',', '3', ',', '4'};
    PayloadReading r = ReadPayload(std::span<const std::uint8_t>(bytes), "p");
    EXPECT_EQ(r.outcome, PayloadOutcome::Foreign);
    // The same bytes with the zero byte as part of the owner's own name are the owner's.
    std::string owner("p\0,\xFF", 4);
    EXPECT_EQ(ReadPayload(std::span<const std::uint8_t>(bytes), owner).outcome, PayloadOutcome::Complete);
}

TEST(Payload, LogTextIsPrintableAndShort) {
    EXPECT_EQ(PayloadForLog("player1,1,2,3,4"), "player1,1,2,3,4");
    EXPECT_EQ(PayloadForLog("김,1"), "김,1");
    EXPECT_EQ(PayloadForLog(std::string("a\nb\x01\xFF\xC3", 6)), "a?b???");
    EXPECT_EQ(PayloadForLog(std::string("\xED\xA0\x80", 3)), "???") << "surrogates are no UTF-8";
    EXPECT_EQ(PayloadForLog(std::string(500, 'x'), 10), std::string(10, 'x') + "...");
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(CoverImage, PngHasItsSignatureSizeAndFitsTheLimit) {
    ScreenImage img{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u, 0x40)};
    const std::size_t limit = 800u * 1024u;
    std::vector<std::uint8_t> png = EncodePng(img, limit);
    ASSERT_GT(png.size(), 33u);
    EXPECT_LE(png.size(), limit);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(Be32(png, 16), 640u) << "scaled by three to fit";
    EXPECT_EQ(Be32(png, 20), 360u);
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");

    ScreenImage small{4, 2, std::vector<std::uint8_t>(32, 0xFF)};
    png = EncodePng(small, limit);
    EXPECT_EQ(Be32(png, 16), 4u);
    EXPECT_EQ(Be32(png, 20), 2u);
    EXPECT_TRUE(EncodePng(ScreenImage{4, 2, {}}, limit).empty()) << "pixels missing";
    EXPECT_TRUE(EncodePng(small, 10).empty()) << "no PNG is that small";
}

}  // namespace
}  // namespace pelmora
