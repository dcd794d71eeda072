// What the dialogs add so that a player understands the question: the line that says what each
// asks, the card choice answered by clicking a card (its buttons named after the card each takes),
// the September card pictured over "Animal" and "Double Skin", the notes of what Go and Stop pay,
// and the reading of the score text those notes and the result panel explain. The answers the
// table gets stay what they were: OK true, Cancel false.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialogs/DialogTexts.h"
#include "dialogs/ScoreText.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace dialogtest;

namespace {

using pelmora::testing::ByCaseName;

// ---------------------------------------------------------------- the question line

struct QuestionCase {
    const char* name;
    DialogType kind;
    const char* title;
    const char* line;
};
// Shown by its name in the test list and in failures.
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }


class QuestionLineShown : public DialogFixture, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionLineShown, UnderTheTitleWhileTheRecordIsShown) {
    const QuestionCase& c = GetParam();
    std::shared_ptr<DialogData> record = c.kind == DialogType::Info
                                             ? std::make_shared<DialogDataInfo>(c.title, "", nullptr)
                                             : AnswerRecord(c.kind, c.title);
    dm.Push(record);
    ASSERT_TRUE(Visible(c.kind));
    EXPECT_EQ(Text(c.kind, "Title"), c.title) << "the title stays the table's";
    EXPECT_EQ(Text(c.kind, "Question"), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QuestionLineShown,
    ::testing::Values(
        QuestionCase{"card choice", DialogType::Select, "-  Select Card -", "Two floor cards match: which one do you take?"},
        QuestionCase{"September card", DialogType::Kukjin, "Select  Postion",
                     "How does the September animal card count for you?"},
        QuestionCase{"Go or Stop", DialogType::Go, "-  Go or Stop - #Player",
                     "Go on for more points, or Stop and be paid now?"},
        QuestionCase{"the peer deciding", DialogType::Info, "-  Go or Stop - Waiting",
                     "Your opponent is choosing Go or Stop."},
        QuestionCase{"leaving the table", DialogType::Confirm, "-  Goto Menu  -", "Leave this game for the title screen?"},
        QuestionCase{"quitting", DialogType::Confirm, "-  Game Exit  -", "Quit Pelmora?"},
        QuestionCase{"an update", DialogType::Confirm, " Version 1.0 -> 1.1", "A new version is out: update now?"},
        QuestionCase{"the edited phrases", DialogType::Lang, "-  User Speech Setting -",
                     "Keep the spoken phrases you edited?"}),
    ByCaseName());

// ---------------------------------------------------------------- the card choice

struct PickCase {
    const char* name;
    const char* picture;  // "Card1" or "Card2"
    bool answer;
};
// Shown by its name in the test list and in failures.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }


class CardPicked : public DialogFixture, public ::testing::WithParamInterface<PickCase> {};

TEST_P(CardPicked, AnswersAsTheButtonUnderIt) {
    const PickCase& c = GetParam();
    Part(DialogType::Select, "Card1")->GetComponent<SpriteRenderer>()->sprite = 40;  // November Light
    Part(DialogType::Select, "Card2")->GetComponent<SpriteRenderer>()->sprite = 42;  // a November Skin
    std::optional<bool> got;
    dm.Push(AnswerRecord(DialogType::Select, "-  Select Card -", [&](bool ok) { got = ok; }));
    EXPECT_EQ(Part(DialogType::Select, "OK")->GetComponent<Button>()->caption, "Take November Light");
    EXPECT_EQ(Part(DialogType::Select, "Cancel")->GetComponent<Button>()->caption, "Take November Skin");
    GameObject* pick = Part(DialogType::Select, std::string(c.picture) + "/Pick");
    ASSERT_NE(pick, nullptr);
    auto* button = pick->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // The picture's button covers the card it is on.
    auto* card = pick->Parent()->GetComponent<SpriteRenderer>();
    EXPECT_EQ(button->size, card->size);
    EXPECT_EQ(pick->Position().x, pick->Parent()->Position().x);
    EXPECT_EQ(button->colors.normalColor.a, 0.0f) << "the card is seen through its button";
    ASSERT_TRUE(button->Press());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.answer);
    EXPECT_FALSE(Visible(DialogType::Select));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, CardPicked,
                         ::testing::Values(PickCase{"the first picture takes what OK takes", "Card1", true},
                                           PickCase{"the second picture takes what Cancel takes", "Card2", false}),
                         ByCaseName());

TEST_F(DialogFixture, ChoiceButtonsSayOkAndCancelWhenNoCardIsPictured) {
    dm.Push(AnswerRecord(DialogType::Select, "-  Select Card -"));
    EXPECT_EQ(Part(DialogType::Select, "OK")->GetComponent<Button>()->caption, "OK");
    EXPECT_EQ(Part(DialogType::Select, "Cancel")->GetComponent<Button>()->caption, "Cancel");
}

// ---------------------------------------------------------------- the September card

TEST_F(DialogFixture, SeptemberCardIsPicturedOverAnimalAndDoubleSkin) {
    std::optional<bool> got;
    dm.Push(AnswerRecord(DialogType::Kukjin, "Select  Postion", [&](bool ok) { got = ok; }));
    GameObject* card = Part(DialogType::Kukjin, "Card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetComponent<SpriteRenderer>()->sprite, kKukjin);
    EXPECT_EQ(Part(DialogType::Kukjin, "OK")->GetComponent<Button>()->caption, "Animal");
    EXPECT_EQ(Part(DialogType::Kukjin, "Cancel")->GetComponent<Button>()->caption, "Double Skin");
    Press(DialogType::Kukjin, "OK");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got) << "Animal answers OK, as the table reads it";
    dm.Push(AnswerRecord(DialogType::Kukjin, "Select  Postion", [&](bool ok) { got = ok; }));
    Press(DialogType::Kukjin, "Cancel");
    EXPECT_FALSE(*got) << "Double Skin answers Cancel";
}

// ---------------------------------------------------------------- Go and Stop

struct GoNoteCase {
    const char* name;
    const char* scoreText;
    const char* goNote;
    const char* stopNote;
};
// Shown by its name in the test list and in failures.
void PrintTo(const GoNoteCase& c, std::ostream* os) { *os << c.name; }


class GoNotes : public DialogFixture, public ::testing::WithParamInterface<GoNoteCase> {};

TEST_P(GoNotes, SayWhatEachAnswerPays) {
    const GoNoteCase& c = GetParam();
    dm.Push(std::make_shared<DialogDataGo>("-  Go or Stop - #Player", c.scoreText, nullptr));
    EXPECT_EQ(Text(DialogType::Go, "Message"), c.scoreText) << "the score text is shown as the table wrote it";
    EXPECT_EQ(Part(DialogType::Go, "OK")->GetComponent<Button>()->caption, "Go");
    EXPECT_EQ(Part(DialogType::Go, "Cancel")->GetComponent<Button>()->caption, "Stop");
    EXPECT_EQ(Text(DialogType::Go, "OKNote"), c.goNote);
    EXPECT_EQ(Text(DialogType::Go, "CancelNote"), c.stopNote);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, GoNotes,
    ::testing::Values(
        // The next Stop needs a score one higher and counts one more Go: (7 + 1) + 1 = 9.
        GoNoteCase{"first Go", " Score = 7\n 0 Go = 7\n Shake = 7\n GPoint = 7", "Go 1: 9 or more later", "Stop: paid 7 now"},
        // Shake and Light double twice: 7 x 4 = 28 now, (8 + 1) x 4 = 36 later.
        GoNoteCase{"shake and Light penalty", " Score = 7\n 0 Go = 7\n Shake = 14 (x2)\n GPoint = 28 (Light)",
                   "Go 1: 36 or more later", "Stop: paid 28 now"},
        // Two Go so far: the third doubles, (6 + 3) x 2 = 18.
        GoNoteCase{"third Go doubles", " Score = 5\n 2 Go = 7 (+2)\n Shake = 7\n GPoint = 7", "Go 3: 18 or more later",
                   "Stop: paid 7 now"},
        GoNoteCase{"the opponent went Go", " Score = 6\n 1 Go = 7 (+1)\n Shake = 7\n GPoint = 14 (uGo)",
                   "Go 2: 18 or more later", "Stop: paid 14 now"},
        GoNoteCase{"no score text", "", "", ""},
        // Counts at the ends of their range (a damaged text) stay within the points' range.
        GoNoteCase{"counts at the extremes",
                   " Score = 2147483647\n 2147483647 Go = 1000000000 (+2147483647) (x1073741824)\n Shake = 1000000000\n "
                   "GPoint = 1000000000",
                   "Go 99: 1000000000 or more later", "Stop: paid 1000000000 now"}),
    ByCaseName());

// ---------------------------------------------------------------- reading the score text

struct ReadingCase {
    const char* name;
    const char* text;
    int score, go, goFactor, shakeFactor, amount;
    bool light, fool, skin, opponentGo, threeBucks;
};
// Shown by its name in the test list and in failures.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }


class ScoreTextRead : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ScoreTextRead, GivesEveryFactorThatWasPaid) {
    const ReadingCase& c = GetParam();
    ScoreReading r = ReadScoreText(c.text);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.go, c.go);
    EXPECT_EQ(r.goFactor, c.goFactor);
    EXPECT_EQ(r.shakeFactor, c.shakeFactor);
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(r.light, c.light);
    EXPECT_EQ(r.fool, c.fool);
    EXPECT_EQ(r.skin, c.skin);
    EXPECT_EQ(r.opponentGo, c.opponentGo);
    EXPECT_EQ(r.threeBucks, c.threeBucks);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ScoreTextRead,
    ::testing::Values(
        ReadingCase{"plain", " Score = 7\n 0 Go = 7\n Shake = 7\n GPoint = 7", 7, 0, 1, 1, 7, false, false, false, false,
                    false},
        ReadingCase{"every multiplier",
                    " Score = 12\n 3 Go = 30 (+3) (x2)\n Shake = 60 (x2)\n GPoint = 960 (Light) (Fool) (Skin) (uGo)", 12,
                    3, 2, 2, 960, true, true, true, true, false},
        ReadingCase{"a stop's text starts with the amount",
                    "28 Score Stop\n Score = 7\n 0 Go = 7\n Shake = 14 (x2)\n GPoint = 28 (Light)\n", 7, 0, 1, 2, 28,
                    true, false, false, false, false},
        ReadingCase{"three Bucks with a Shake", " Score = 5\n Shake = 10 (x2)\n GPoint = 10  ( 3 Buck )\n", 5, 0, 1, 2,
                    10, false, false, false, false, true}),
    ByCaseName());

TEST(ScoreText, TextWithoutAScoreIsNotRead) {
    EXPECT_FALSE(ReadScoreText("").valid);
    EXPECT_FALSE(ReadScoreText("hello\nworld").valid);
}

TEST(DialogTexts, CardNamesSayMonthAndKind) {
    EXPECT_EQ(CardName(0), "January Light");
    EXPECT_EQ(CardName(1), "January Ribbon");
    EXPECT_EQ(CardName(32), "September Animal");
    EXPECT_EQ(CardName(41), "November Double Skin");
    EXPECT_EQ(CardName(47), "December Double Skin");
    EXPECT_EQ(CardName(2), "January Skin");
    EXPECT_EQ(CardName(48), "Bonus Double Skin");
    EXPECT_EQ(CardName(49), "Bonus Double Skin");
    EXPECT_EQ(CardName(-1), "");
    EXPECT_EQ(CardName(51), "");
    EXPECT_EQ(FormatText("{1} before {0}, {2}", {"a", "b"}), "b before a, ");
}

}  // namespace
