// The saved-game payload on its own: writing, reading whatever bytes come back, the numbers, the
// text for the log, and the PNG of the cover image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/SavedPayload.h"
#include "services/ScreenImage.h"

namespace pelmora {
namespace {

TEST(Payload, WrittenPayloadReadsBackForTheSameName) {
    const PlayerStats stats{-2147483647 - 1, 0, 2147483647, 340};
    for (std::string name : {"player1", "Kim, Hana", ",", ",,,,", "1,2,3,4", "김하나", "a\"b'c", ""}) {
        std::string text = BuildPayload(name, stats);
        PayloadReading r = ReadPayload(text, name);
        ASSERT_EQ(r.outcome, PayloadOutcome::Complete) << name;
        PlayerStats back;
        EXPECT_FALSE(ApplyReading(r, back, false));
        EXPECT_EQ(back.GameTotal, stats.GameTotal) << name;
        EXPECT_EQ(back.GameLose, stats.GameLose) << name;
        EXPECT_EQ(back.GamePoint, 340) << name;
        // Nobody else owns it, not even a name that is a start or an end of this one.
        for (std::string other : {name + ",", "x" + name, name + "1"})
            EXPECT_EQ(ReadPayload(text, other).outcome, PayloadOutcome::Foreign) << name << " read by " << other;
    }
    EXPECT_EQ(BuildPayload("player1", {12, 7, 5, 340}), "player1,12,7,5,340");
}

TEST(Payload, Int32FieldsAreStrictDecimals) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    for (Case c : {Case{"0", 0}, Case{"-0", 0}, Case{"007", 7}, Case{"2147483647", 2147483647},
                   Case{"-2147483648", -2147483647 - 1}, Case{"2147483648", std::nullopt},
                   Case{"-2147483649", std::nullopt}, Case{"99999999999", std::nullopt}, Case{"", std::nullopt},
                   Case{"-", std::nullopt}, Case{"+1", std::nullopt}, Case{" 1", std::nullopt},
                   Case{"1 ", std::nullopt}, Case{"1e3", std::nullopt}, Case{"0x10", std::nullopt},
                   Case{"１", std::nullopt}})
        EXPECT_EQ(ParseInt32(c.text), c.value) << "'" << c.text << "'";
}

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
