// A player's name in a label's rich text: PlainText puts it in so that the parser draws it exactly
// as typed and the game's own colours around it stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Presentation.h"
#include "platform/sdl/render/RichText.h"
#include "tests/platform/sdl_render/TypedNames.h"

namespace pelmora::testing {
namespace {

const Color kWhite = Color::White();
const Color kRed(1, 0, 0);

// Game texts with a place for a name, as the game's labels build them.
struct Frame {
    const char* what;
    std::string before, after;
};

const Frame kFrames[] = {
    {"between coloured counts", "<color=#00bb00>3</color> ", " <color=#00bb00>4</color> Go"},
    {"inside a colour", "<color=red>", "</color> wins"},
    {"inside nested colours", "<color=#00bb00>", " : <color=red>7</color> points</color> end"},
    {"before a colour", "", "<color=#00bb00>1</color> Buck"},
    {"in a colour left open", "<color=red>", " and on"},
    {"alone", "", ""},
};

// What the frame draws with a plain word in the name's place, that word then replaced by the
// name: the runs a name must give whatever it holds.
std::vector<sdl::TextRun> AsPlainWord(const Frame& f, const std::string& name) {
    const std::string mark = "\x01";
    std::vector<sdl::TextRun> out;
    for (sdl::TextRun r : sdl::ParseRichText(f.before + mark + f.after, kWhite)) {
        for (std::size_t at = r.text.find(mark); at != std::string::npos; at = r.text.find(mark, at + name.size()))
            r.text.replace(at, mark.size(), name);
        if (r.text.empty()) continue;
        if (!out.empty() && out.back().color == r.color)
            out.back().text += r.text;
        else
            out.push_back(r);
    }
    return out;
}

struct PlainTextOfAName : ::testing::TestWithParam<TypedName> {};

}  // namespace

TEST_P(PlainTextOfAName, IsDrawnAsTypedAndLeavesTheColoursAroundItAlone) {
    const std::string& name = GetParam().name;
    const std::string plain = PlainText(name);
    if (name.find('<') == std::string::npos) {
        EXPECT_EQ(plain, name) << "a name without '<' goes in as it is";
    }
    EXPECT_EQ(sdl::StripRichText(plain), name);
    EXPECT_EQ(UndoPlainText(plain), name);
    for (const Frame& f : kFrames) {
        SCOPED_TRACE(f.what);
        const std::string label = f.before + plain + f.after;
        EXPECT_EQ(sdl::ParseRichText(label, kWhite), AsPlainWord(f, name));
        EXPECT_EQ(UndoPlainText(label), f.before + name + f.after) << "the game's tags stay, the name is as typed";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PlainTextOfAName, ::testing::ValuesIn(TypedNames()), ByTypedName());

// Every text of up to three pieces from the parser's own vocabulary and odd bytes: the escape
// round-trips and the name keeps to its place in the label.
TEST(PlainText, RoundTripsEveryTextOfTagPiecesAndOddBytes) {
    const std::vector<std::string> pieces = {"<",          ">",           "/",          "x",   "<noparse>",
                                             "</noparse>", "</NOPARSE>",  "<color=red>", "</color>", "<b>",
                                             std::string(1, '\0'), "\xff"};
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 0; length < 3; ++length) {
        std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& p : pieces) texts.push_back(texts[i] + p);
        from = to;
    }
    ASSERT_EQ(texts.size(), 1u + 12u + 144u + 1728u);
    const Frame& nested = kFrames[2];
    for (const std::string& s : texts) {
        const std::string plain = PlainText(s);
        ASSERT_EQ(sdl::StripRichText(plain), s) << ::testing::PrintToString(plain);
        ASSERT_EQ(UndoPlainText(plain), s) << ::testing::PrintToString(plain);
        ASSERT_EQ(sdl::ParseRichText(nested.before + plain + nested.after, kWhite), AsPlainWord(nested, s))
            << ::testing::PrintToString(plain);
    }
}

TEST(RichText, TheEscapeShowsItsTextAsItStandsAndTagsHoldNoLessThan) {
    struct Case {
        const char* text;
        std::vector<sdl::TextRun> want;
    } cases[] = {
        {"<noparse><b>x</b></noparse>", {{"<b>x</b>", kWhite}}},
        {"<NoParse><b></NOPARSE>", {{"<b>", kWhite}}},
        {"<noparse></noparse>", {}},
        // Without its closing tag the escape runs to the end.
        {"<noparse><color=red>open", {{"<color=red>open", kWhite}}},
        // It takes the colour around it and ends no colour.
        {"<color=red>a<noparse></color></noparse>b</color>c", {{"a</color>b", kRed}, {"c", kWhite}}},
        {"</noparse>x", {{"</noparse>x", kWhite}}},
        // A '<' before a tag's '>' makes the first '<' text.
        {"<size=<b>x", {{"<size=x", kWhite}}},
        {"<color=red<b>>x", {{"<color=red>x", kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sdl::ParseRichText(c.text, kWhite), c.want);
    }
}

}  // namespace pelmora::testing
