// The saved-game payload on its own: writing, reading whatever bytes come back, the numbers, the
// text for the log, and the PNG of the cover image.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/SavedPayload.h"
#include "services/ScreenImage.h"
#include "tests/services/CaseText.h"

namespace pelmora {
namespace {

// Checks the payload mostly through parameter tables: a row struct holds a label, which becomes
// the suffix of the test name, along with the input and the expected result, and its PrintTo makes
// a failing row readable. Data follows the route of a save and a load: BuildPayload joins name and
// numbers, ReadPayload gives an outcome and the raw numbers, and ApplyReading puts them into a
// PlayerStats. Range limits belong to that last step, so the reading itself is expected to hold
// values outside them. Each test builds its own data, so the order in which they run does not
// matter.
struct OwnerCase {
    const char* label;
    std::string name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OwnerCase; without it a failing row would be shown as raw bytes.
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << "{owner " << casetext::Quote(c.name) << "}"; }

class PayloadOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(PayloadOwner, WrittenPayloadReadsBackForTheSameName) {
    const std::string& name = GetParam().name;
    // The smallest int is written as a subtraction because the minus sign is applied after the
    // literal is read, and 2147483648 does not fit an int. Together the four values cover both
    // ends of int, zero and an ordinary number.
    const PlayerStats stats{-2147483647 - 1, 0, 2147483647, 340};
    std::string text = BuildPayload(name, stats);
    PayloadReading r = ReadPayload(text, name);
    ASSERT_EQ(r.outcome, PayloadOutcome::Complete);
    // The reading keeps the numbers as written, even outside their ranges; a load takes them
    // within their ranges.
    EXPECT_EQ(r.values, (std::array<int, 4>{stats.GameTotal, stats.GameWin, stats.GameLose, stats.GamePoint}));
    // The smallest int becomes 0 and the largest becomes 10^9, while 340 is inside its range and
    // above the minimum, so it comes through unchanged.
    PlayerStats back;
    EXPECT_FALSE(ApplyReading(r, back, false));
    EXPECT_EQ(back.GameTotal, 0);
    EXPECT_EQ(back.GameWin, 0);
    EXPECT_EQ(back.GameLose, 1'000'000'000);
    EXPECT_EQ(back.GamePoint, 340);
    // Nobody else owns it, not even a name that is a start or an end of this one.
    for (std::string other : {name + ",", "x" + name, name + "1"})
        EXPECT_EQ(ReadPayload(text, other).outcome, PayloadOutcome::Foreign) << "read by " << casetext::Quote(other);
}

// Names with commas and digits show that the owner cannot be found by splitting at the first
// comma: "1,2,3,4" is written as "1,2,3,4,-2147483648,0,2147483647,340", where only the last four
// fields are numbers of the game. The labels must be unique and made of letters and digits,
// because GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(Services, PayloadOwner,
                         ::testing::Values(OwnerCase{"Plain", "player1"}, OwnerCase{"CommaAndBlank", "Kim, Hana"},
                                           OwnerCase{"OnlyAComma", ","}, OwnerCase{"OnlyCommas", ",,,,"},
                                           OwnerCase{"NumbersAndCommas", "1,2,3,4"}, OwnerCase{"Korean", "김하나"},
                                           OwnerCase{"Quotes", "a\"b'c"}, OwnerCase{"Empty", ""}),
                         [](const auto& p) { return std::string(p.param.label); });

// What a load takes from a payload whose numbers lie at or beyond the edges of their ranges: the
// counts 0..10^9, the points 0..10^9 and then the minimum of a load. Each field clamped is said in
// one line for the log.
struct RangeCase {
    const char* label;
    std::string payload;  // read by the player "p"
    // Decides the minimum for the points: in the rows below, points read as 0 end at 100 without
    // the reward and at 300 with it.
    bool adReward;
    PlayerStats expected;  // from {1, 2, 3, 4}
    // Compared as a whole, so an extra, missing or reordered line fails the test. Raising the
    // points to the minimum gives no line: the row "Zeros" ends at 100 with no warnings.
    std::vector<std::string> warnings;
};

// Keeps the order of the payload fields, so that a failure shows the four numbers in the order
// they were written.
std::array<int, 4> Numbers(const PlayerStats& s) { return {s.GameTotal, s.GameWin, s.GameLose, s.GamePoint}; }

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "{payload " << casetext::Quote(c.payload) << (c.adReward ? " with" : " without") << " the ad reward, expect "
        << ::testing::PrintToString(Numbers(c.expected)) << ", warnings " << casetext::Quote(c.warnings) << "}";
}

// The last number is the value after the range, not after the minimum: points of -50 are reported
// as "read as 0" although the stats end at 100.
std::string Outside(const char* field, long long value, long long read) {
    return "ScoreData " + std::string(field) + " " + std::to_string(value) + " is outside 0..1000000000, read as " +
           std::to_string(read);
}

class PayloadRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PayloadRange, LoadTakesEveryFieldWithinItsRange) {
    const RangeCase& c = GetParam();
    // Four different nonzero values make a field that was left alone tell itself apart from one
    // that was set to 0 or swapped with another.
    PlayerStats stats{1, 2, 3, 4};
    std::vector<std::string> said;
    // Copies each line into a string of its own, because a string_view does not keep the text it
    // points at alive.
    auto warn = [&](std::string_view line) { said.emplace_back(line); };
    ApplyReading(ReadPayload(c.payload, "p"), stats, c.adReward, warn);
    EXPECT_EQ(Numbers(stats), Numbers(c.expected));
    EXPECT_EQ(said, c.warnings);
    // Without anyone to tell, the same numbers are taken.
    PlayerStats quiet{1, 2, 3, 4};
    ApplyReading(ReadPayload(c.payload, "p"), quiet, c.adReward);
    EXPECT_EQ(Numbers(quiet), Numbers(c.expected));
}

// In "p,-3,2147483647,x" the first two numbers are taken and clamped, while "x" and the absent
// fourth field leave 3 and 4 as they were. The points stay at 4, so the minimum of 100 is not
// applied to a field that was not read; the same holds for the foreign payload.
INSTANTIATE_TEST_SUITE_P(
    Services, PayloadRange,
    ::testing::Values(
        RangeCase{"InRange", "p,12,7,5,340", false, {12, 7, 5, 340}, {}},
        RangeCase{"Zeros", "p,0,0,0,0", false, {0, 0, 0, 100}, {}},
        RangeCase{"TopsOfTheRanges", "p,1000000000,1000000000,1000000000,1000000000", false,
                  {1000000000, 1000000000, 1000000000, 1000000000}, {}},
        RangeCase{"OneAboveTheTops", "p,1000000001,1000000001,1000000001,1000000001", false,
                  {1000000000, 1000000000, 1000000000, 1000000000},
                  {Outside("GameTotal", 1000000001, 1000000000), Outside("GameWin", 1000000001, 1000000000),
                   Outside("GameLose", 1000000001, 1000000000), Outside("GamePoint", 1000000001, 1000000000)}},
        RangeCase{"IntMax", "p,2147483647,2147483647,2147483647,2147483647", true,
                  {1000000000, 1000000000, 1000000000, 1000000000},
                  {Outside("GameTotal", 2147483647, 1000000000), Outside("GameWin", 2147483647, 1000000000),
                   Outside("GameLose", 2147483647, 1000000000), Outside("GamePoint", 2147483647, 1000000000)}},
        RangeCase{"NegativesAndIntMin", "p,-1,-2147483648,-5,-50", false, {0, 0, 0, 100},
                  {Outside("GameTotal", -1, 0), Outside("GameWin", -2147483648LL, 0), Outside("GameLose", -5, 0),
                   Outside("GamePoint", -50, 0)}},
        RangeCase{"AdRewardOverIntMinPoints", "p,1,2,3,-2147483648", true, {1, 2, 3, 300},
                  {Outside("GamePoint", -2147483648LL, 0)}},
        RangeCase{"MalformedClampsWhatItTakes", "p,-3,2147483647,x", false, {0, 1000000000, 3, 4},
                  {Outside("GameTotal", -3, 0), Outside("GameWin", 2147483647, 1000000000)}},
        RangeCase{"ForeignTakesNothing", "q,-3,-3,-3,-3", false, {1, 2, 3, 4}, {}}),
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

// A number too large for an int is refused, not cut to the nearest one: "2147483648" gives
// nullopt, while "2147483647" is accepted here and brought down to 10^9 only by ApplyReading.
TEST_P(PayloadInt32, FieldsAreStrictDecimals) { EXPECT_EQ(ParseInt32(GetParam().text), GetParam().value); }

// The full-width digit is three bytes in UTF-8, none of them an ASCII digit, so it is refused like
// any other stray text.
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
    // The last four fields are good numbers, so the owner decides: everything before them is four
    // bytes, 'p', zero, comma and 0xFF. Code that stopped at the zero byte would see just "p" and
    // take the payload for this player's.
    EXPECT_EQ(r.outcome, PayloadOutcome::Foreign);
    // The same bytes with the zero byte as part of the owner's own name are the owner's.
    std::string owner("p\0,\xFF", 4);
    // The owner string is built with an explicit length of 4, since a plain literal would end at
    // its zero byte and leave only "p".
    EXPECT_EQ(ReadPayload(std::span<const std::uint8_t>(bytes), owner).outcome, PayloadOutcome::Complete);
}

TEST(Payload, LogTextIsPrintableAndShort) {
    EXPECT_EQ(PayloadForLog("player1,1,2,3,4"), "player1,1,2,3,4");
    EXPECT_EQ(PayloadForLog("김,1"), "김,1");
    // Each byte that cannot be shown gives one question mark: the newline, 0x01, 0xFF, and 0xC3,
    // which starts a two-byte character that never comes.
    EXPECT_EQ(PayloadForLog(std::string("a\nb\x01\xFF\xC3", 6)), "a?b???");
    EXPECT_EQ(PayloadForLog(std::string("\xED\xA0\x80", 3)), "???") << "surrogates are no UTF-8";
    // The limit counts the kept text and not the dots, so a limit of 10 gives 13 characters.
    EXPECT_EQ(PayloadForLog(std::string(500, 'x'), 10), std::string(10, 'x') + "...");
}

// PNG stores its integers with the highest byte first. Widening to 32 bits before the shift keeps
// a byte of 0x80 or more out of the sign bit of an int. The caller must make sure that four bytes
// exist from the given position.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(CoverImage, PngHasItsSignatureSizeAndFitsTheLimit) {
    ScreenImage img{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u, 0x40)};
    const std::size_t limit = 800u * 1024u;
    std::vector<std::uint8_t> png = EncodePng(img, limit);
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, checksum 4.
    // Stopping here when the data is shorter keeps the fixed positions read below inside the
    // vector.
    ASSERT_GT(png.size(), 33u);
    EXPECT_LE(png.size(), limit);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    // The type follows the 8 signature bytes and the 4 length bytes; width and height come next,
    // at 16 and 20.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(Be32(png, 16), 640u) << "scaled by three to fit";
    EXPECT_EQ(Be32(png, 20), 360u);
    // A PNG ends with the type of its last, empty chunk and a 4-byte checksum, hence the window
    // from 8 to 4 bytes before the end.
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");

    // 4 by 2 pixels at 4 bytes each make 32 bytes. This image is small enough to keep its size.
    ScreenImage small{4, 2, std::vector<std::uint8_t>(32, 0xFF)};
    png = EncodePng(small, limit);
    EXPECT_EQ(Be32(png, 16), 4u);
    EXPECT_EQ(Be32(png, 20), 2u);
    EXPECT_TRUE(EncodePng(ScreenImage{4, 2, {}}, limit).empty()) << "pixels missing";
    EXPECT_TRUE(EncodePng(small, 10).empty()) << "no PNG is that small";
}

}  // namespace
}  // namespace pelmora
