// The comparison of the two devices' game logs: a game seen from both sides agrees, and each kind
// of disagreement a broken relay would make is found.
#include <gtest/gtest.h>

#include <string>

#include "sim/LogCompare.h"

namespace pelmora {
namespace {

// One short game as device 1 logged it, and as device 2 logged the same game: sides mirrored,
// the hands exchanged in the deal order, the suffixed fields swapped.
std::string Table(bool mirrored) {
    // The result is a JSON array of 50 card ids, where the value at position i is the card dealt
    // there. Without mirroring each position holds its own number, so any exchange between the two
    // logs comes from line-up of the hands alone.
    std::string t = "[";
    for (int i = 0; i < 50; ++i) {
        int id = i;
        // Two blocks of five positions per hand: a covers 22-26 and 36-40, b covers 27-31 and
        // 41-45. Each a position has its b partner exactly five further on, so adding 5 and
        // subtracting 5 are a clean exchange. Mirrored, position 22 holds card 27 and position 27
        // holds card 22, while position 10 still holds 10.
        bool a = (i >= 22 && i <= 26) || (i >= 36 && i <= 40), b = (i >= 27 && i <= 31) || (i >= 41 && i <= 45);
        if (mirrored && a) id = i + 5;
        if (mirrored && b) id = i - 5;
        t += (i ? "," : "") + std::to_string(id);
    }
    return t + "]";
}
// Five events, one JSON object per line. The points hold together: side 1 wins 7, so gp1 goes from
// 100 to 93 and gp2 from 120 to 127. A changed number here needs its mirror changed in kSecond
// too.
const std::string kFirst =
    R"({"ev":"deal","game":1,"table":)" + Table(false) + R"(,"first":1,"shake1":0,"shake2":1,"gp1":100,"gp2":120})" "\n"
    R"({"ev":"play","game":1,"side":1,"card":44,"from":"hand"})" "\n"
    R"({"ev":"capture","game":1,"side":1,"cards":[{"card":45,"row":1},{"card":44,"row":0}]})" "\n"
    R"({"ev":"skin","game":1,"card":30,"from":0,"to":1,"event":"bonus"})" "\n"
    R"({"ev":"settle","game":1,"side":1,"reason":"stop","score1":0,"score2":7,"go1":0,"go2":1,"gp1":93,"gp2":127,"gp1_before":100,"gp2_before":120,"amount":7,"paid":7,"hand1":[3,1],"hand2":[],"floor":[9,8],"deck":[5,6],"piles":{"0":[[],[],[],[]],"1":[[44],[45],[],[]]},"text":"7"})" "\n";
// Sides 0 and 1 trade places, and with them the piles' keys and the fields ending in 1 and 2. The
// winner's hand is [1,3] here against [3,1] above, and the floor [8,9] against [9,8]: the order
// within these must not count. The deck keeps its order, which does.
const std::string kSecond =
    R"({"ev":"deal","game":1,"table":)" + Table(true) + R"(,"first":0,"shake1":1,"shake2":0,"gp1":120,"gp2":100})" "\n"
    R"({"ev":"play","game":1,"side":0,"card":44,"from":"hand"})" "\n"
    R"({"ev":"capture","game":1,"side":0,"cards":[{"card":45,"row":1},{"card":44,"row":0}]})" "\n"
    R"({"ev":"skin","game":1,"card":30,"from":1,"to":0,"event":"bonus"})" "\n"
    R"({"ev":"settle","game":1,"side":0,"reason":"stop","score1":7,"score2":0,"go1":1,"go2":0,"gp1":127,"gp2":93,"gp1_before":120,"gp2_before":100,"amount":7,"paid":7,"hand1":[],"hand2":[1,3],"floor":[8,9],"deck":[5,6],"piles":{"0":[[44],[45],[],[]],"1":[[],[],[],[]]},"text":"7"})" "\n";

// Changes the first match and leaves later ones, so the pattern has to be long enough to reach the
// event meant. A pattern that is not found fails the expectation and gives the text back
// unchanged; otherwise a case could go on with an unbroken log unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Five events is the number of lines in one log, not the sum of both. The difference text is
// printed on failure, as it names where the comparison stopped agreeing.
TEST(CompareDeviceLogs, OneGameSeenFromBothSidesAgrees) {
    LogComparison r = CompareDeviceLogs(kFirst, kSecond);
    EXPECT_TRUE(r.agree) << r.difference;
    EXPECT_TRUE(r.sameSoFar);
    EXPECT_EQ(r.games, 1);
    EXPECT_EQ(r.events, 5u);
}

struct Broken {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::string second;  // device 2's log, broken
};
// Shown by its name in the test list and in failures.
void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }


class CompareDeviceLogsBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(CompareDeviceLogsBroken, IsADifference) {
    // Device 1's log stays as it is, so whatever is found comes from the one change made to device
    // 2's.
    LogComparison r = CompareDeviceLogs(kFirst, GetParam().second);
    EXPECT_FALSE(r.agree);
    EXPECT_FALSE(r.difference.empty());
}

// Each case spoils one thing. OtherPoints keeps the total at 220 (126 + 94 as 127 + 93), so a
// check of the sum would miss it. AnotherDeck has the same two cards in the other order.
// TheSameSideNumber and HandsNotExchanged are logs that repeat device 1's view instead of
// mirroring it. NotJson adds a sixth line after a complete, matching game.
INSTANTIATE_TEST_SUITE_P(
    Relay, CompareDeviceLogsBroken,
    ::testing::Values(
        Broken{"AnotherCard", Replace(kSecond, R"("card":44,"from":"hand")", R"("card":40,"from":"hand")")},
        Broken{"TheSameSideNumber", Replace(kSecond, R"("side":0,"card":44)", R"("side":1,"card":44)")},
        Broken{"ASkinTheOtherWay", Replace(kSecond, R"("from":1,"to":0)", R"("from":0,"to":1)")},
        Broken{"AnotherFirstMover", Replace(kSecond, R"("first":0)", R"("first":1)")},
        Broken{"HandsNotExchanged", Replace(kSecond, Table(true), Table(false))},
        Broken{"OtherPoints", Replace(kSecond, R"("gp1":127,"gp2":93)", R"("gp1":126,"gp2":94)")},
        Broken{"AnotherDeck", Replace(kSecond, R"("deck":[5,6])", R"("deck":[6,5])")},
        Broken{"AMissingSettlement", kSecond.substr(0, kSecond.rfind("{\"ev\":\"settle\""))},
        Broken{"NotJson", kSecond + "not a log line\n"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CompareDeviceLogs, ALogThatStopsEarlyIsTheSameGameSoFarButNotTheWholeRun) {
    // The skin event is the fourth line, so the cut falls on a line boundary and leaves deal, play
    // and capture. These three match, hence sameSoFar and a count of 3, though device 1 logged
    // five.
    std::string cut = kSecond.substr(0, kSecond.find("{\"ev\":\"skin\""));
    LogComparison r = CompareDeviceLogs(kFirst, cut);
    EXPECT_FALSE(r.agree);
    EXPECT_TRUE(r.sameSoFar);
    EXPECT_EQ(r.events, 3u);
}

}  // namespace
}  // namespace pelmora
