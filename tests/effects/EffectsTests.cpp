// The row counters of the captured piles, shadows, blinking pictures and the touch filter.
#include <gtest/gtest.h>

#include "effects/CardShadow.h"
#include "effects/ResultArea.h"
#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// Drives the local pile without playing a game. In the pile's area, children 4, 5 and 7 are read
// as the counters of rows 0, 1 and 3, and child 8 as the total. The tests run a frame after Put
// before they read a label.
struct EffectsTest : TableFixture {
    // Puts cards straight into a row of the local pile, as a capture leaves them.
    void Put(int row, std::initializer_list<int> ids) {
        GameObject* r = gm->PileRow(PLAYERTURN, row);
        // Stay makes the card a child of the row but leaves it where it lay; moving it into line
        // is left to the row's respacing.
        for (int id : ids) gm->MoveTo(*CardById(id), r, Motion::Stay());
    }
    std::string Label(int child) { return gm->MyArea->GetChild(child)->GetComponent<TextLabel>()->text; }
};

}  // namespace

// Put adds to what a row already holds, so each expectation covers all cards put there so far: row
// 0 has three cards at "  2" and five at "15".
TEST_F(EffectsTest, RowLabelsAndTotalFollowTheRowsPoints) {
    EnterTable();
    RunToPlay();
    // Counters show "" for 0 and two spaces before 1..9.
    Put(0, {0, 8, 44});
    engine->Step();
    EXPECT_EQ(Label(4), "  2");
    Put(0, {28, 40});
    engine->Step();
    EXPECT_EQ(Label(4), "15");
    // These five cards give 6, while the five put into the same row in the next test give 1, so
    // the score depends on which cards they are and not just on their number.
    Put(1, {4, 12, 29, 16, 20});
    engine->Step();
    EXPECT_EQ(Label(5), "  6");
    // 15 from row 0 and 6 from row 1 make 21, padded to three digits.
    EXPECT_EQ(Label(8), "021");
    Put(3, {2, 3, 6, 7, 10, 11, 14, 15, 18});
    engine->Step();
    EXPECT_EQ(Label(7), "") << "nine single Skins score nothing";
    // The tenth card brings the row from 9 units to 11, and the counter shows 2; counted as a
    // single it would make only 10 units.
    Put(3, {41});
    engine->Step();
    EXPECT_EQ(Label(7), "  2") << "a double Skin counts two units";
}

// Row 0 gives 3 and the five cards of row 1 add 1, hence "003" and then "004". The other side's
// total stays empty rather than "000".
TEST_F(EffectsTest, TotalIsThreeDigitsAndEmptyWhenNothingScores) {
    EnterTable();
    RunToPlay();
    Put(0, {0, 8, 28});
    engine->Step();
    EXPECT_EQ(Label(8), "003");
    Put(1, {16, 20, 24, 36, 45});
    engine->Step();
    EXPECT_EQ(Label(8), "004");
    EXPECT_EQ(gm->YouArea->GetChild(8)->GetComponent<TextLabel>()->text, "") << "a pile that scores nothing";
}

TEST_F(EffectsTest, RowIsRespacedOnlyOnceItsCardsHaveArrived) {
    EnterTable();
    RunToPlay();
    GameObject* row = gm->PileRow(PLAYERTURN, 3);
    Card* a = CardById(2);
    Card* b = CardById(3);
    Put(3, {2});
    // The second card flies in with a tween, as a capture sends it.
    gm->MoveTo(*b, row, Motion::Over(0.2_s, 0.5_s));
    // The motion's 0.2 s and 0.5 s make 0.7 s together, so this check falls before the second
    // card's arrival and the one 0.3 s later falls after it.
    engine->RunFor(0.5_s);
    EXPECT_GT(Distance(a->gameObject()->Position(), row->Position()), 1e-3) << "not respaced while a card moves";
    engine->RunFor(0.3_s);
    EXPECT_NEAR(a->gameObject()->Position().x, row->Position().x, 1e-4);
    EXPECT_NEAR(b->gameObject()->Position().x, row->Position().x + GameManager::CardTab.x * 0.8f, 1e-4);
    // The drawing order starts at 1 and rises along the row, so a later card covers the one before
    // it.
    EXPECT_EQ(a->cardSprite->order, 1);
    EXPECT_EQ(b->cardSprite->order, 2);
}

// The spacing changes between 20 and 21 cards: with 20 the step is 0.8 of CardTab.x, and the 21st
// brings it down to 0.6, also between the cards already there.
TEST_F(EffectsTest, LongRowsAreSpacedTighter) {
    EnterTable();
    RunToPlay();
    std::vector<int> skins = {2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31, 34, 35, 38, 39};
    GameObject* row = gm->PileRow(PLAYERTURN, 3);
    for (int id : skins) Put(3, {id});
    engine->Step();
    float step20 = row->GetChild(1)->Position().x - row->GetChild(0)->Position().x;
    EXPECT_NEAR(step20, GameManager::CardTab.x * 0.8f, 1e-4);
    Put(3, {42});
    engine->Step();
    float step21 = row->GetChild(1)->Position().x - row->GetChild(0)->Position().x;
    EXPECT_NEAR(step21, GameManager::CardTab.x * 0.6f, 1e-4);
}

// The counter is not padded to a fixed width: "  7" has three characters and "12" has two. The
// total is filled with zeros to three digits, and in both formats 0 gives an empty text.
TEST(EffectsText, CounterFormats) {
    EXPECT_EQ(ResultArea::CountText(0), "");
    EXPECT_EQ(ResultArea::CountText(7), "  7");
    EXPECT_EQ(ResultArea::CountText(12), "12");
    EXPECT_EQ(ResultArea::TotalText(0), "");
    EXPECT_EQ(ResultArea::TotalText(4), "004");
    EXPECT_EQ(ResultArea::TotalText(123), "123");
}

TEST(EffectsComponents, ShadowFollowsItsSourceAndBlinkFadesBothWays) {
    // A frame of 1/64 s is exact in binary, so 16 frames are exactly 0.25 s, half of the blink's
    // duration below.
    Engine e(std::make_unique<FixedStepClock>(1.0 / 64));
    GameObject* card = e.CreateObject("Card");
    auto* pic = card->AddComponent<SpriteRenderer>();
    pic->sprite = 7;
    card->AddComponent<CardShadow>();
    // The shadow is looked up before any frame has run, so adding the component must already
    // create it.
    GameObject* shadow = card->Find("Shadow");
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->CompareTag("Shadow"));
    auto* copy = shadow->GetComponent<SpriteRenderer>();
    EXPECT_EQ(copy->sprite, 7);
    EXPECT_EQ(copy->layer, "Char");
    EXPECT_FLOAT_EQ(copy->color.a, 0.5f);
    card->SetPosition({3, 1, 0});
    pic->sprite = 9;
    e.Step();
    // The shadow lies 0.2 to the left of its card at the same height: 3 - 0.2 = 2.8.
    EXPECT_NEAR(shadow->Position().x, 2.8f, 1e-5);
    EXPECT_NEAR(shadow->Position().y, 1.0f, 1e-5);
    EXPECT_EQ(copy->sprite, 9);

    GameObject* marker = e.CreateObject("Marker");
    auto* mpic = marker->AddComponent<SpriteRenderer>();
    auto* blink = marker->AddComponent<CSpriteFadeEffect>();
    blink->duration = 0.5f;
    e.RunFrames(16);  // a quarter second: half faded in
    // One frame changes the alpha by (1/64) / 0.5 = 0.03125, so the tolerance of 0.04 allows for
    // one frame more or less.
    EXPECT_NEAR(mpic->color.a, 0.5f, 0.04f);
    e.RunFrames(16);
    EXPECT_NEAR(mpic->color.a, 1.0f, 0.04f);
    e.RunFrames(16);
    EXPECT_NEAR(mpic->color.a, 0.5f, 0.04f) << "then fades out";
    // After a restart one frame gives about 0.03; a blink that went on from where it was would
    // still be near 0.5 and fail the check.
    marker->SetActive(false);
    marker->SetActive(true);  // shown again: starts from transparent
    e.Step();
    EXPECT_LT(mpic->color.a, 0.1f);
}

TEST(EffectsComponents, SteadyPicturesDoNotBlinkAndCostNoFrame) {
    // The steady switch is static and shared by all fade effects, so the destructor turns it off
    // again for the tests that follow. Declared before the engine, it outlives the engine.
    struct Steady {
        Steady() { CSpriteFadeEffect::SetSteady(true); }
        ~Steady() { CSpriteFadeEffect::SetSteady(false); }
    } steady;
    Engine e;
    GameObject* marker = e.CreateObject("Marker");
    auto* pic = marker->AddComponent<SpriteRenderer>();
    pic->color = Color(1, 1, 1, 0.8f);
    marker->AddComponent<CSpriteFadeEffect>()->duration = 0.5f;
    e.Step();
    for (int i = 0; i < 3; ++i) {
        e.RunFrames(10);
        EXPECT_FLOAT_EQ(pic->color.a, 0.8f) << "the picture keeps its own look";
    }
    // A next due time over a second away shows that the effect asks for no frames of its own.
    EXPECT_GT(e.NextDueTime(), e.Time() + 1.0) << "nothing is due for it frame by frame";
}

TEST(EffectsComponents, HiddenWidgetTakesNoTouch) {
    Engine e;
    GameObject* parent = e.CreateObject("P");
    GameObject* o = e.CreateObject("B", parent);
    auto* b = o->AddComponent<Button>();
    o->AddComponent<IgnoreUiRaycastWhenInactive>();
    EXPECT_TRUE(b->raycastFilter({1, 1}));
    // Only the parent is switched off and the button's own flag stays on, so the filter has to
    // take the ancestors into account.
    parent->SetActive(false);
    EXPECT_FALSE(b->raycastFilter({1, 1}));
}

TEST_F(EffectsTest, RespacingPutsBackACardKnockedOutOfPlaceAndFollowsTheRowsSizeAndGaps) {
    EnterTable();
    RunToPlay();
    GameObject* row = gm->PileRow(PLAYERTURN, 3);
    // Offsets are measured in table coordinates from the row's origin, so the same expected
    // numbers hold after the row is scaled.
    auto offset = [&](int i) { return row->GetChild(i)->Position().x - row->Position().x; };
    const float tab = GameManager::CardTab.x * 0.8f;
    Put(3, {2, 3, 6});
    engine->Step();
    // Moved between two respacings: the next one puts it back.
    row->GetChild(0)->SetPosition(row->Position() + Vec3(0.05f, 0, 0));
    Put(3, {7});
    engine->Step();
    EXPECT_NEAR(offset(0), 0, 1e-5);
    // The middle card handed over to the other pile: the cards after it close up.
    gm->MoveTo(*CardById(3), gm->PileRow(OTHERTURN, 3), Motion::Stay());
    engine->Step();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(offset(i), tab * static_cast<float>(i), 1e-5) << "card " << i;
    // A row shown at twice its size still spaces its cards by the same distance on the table.
    row->SetLocalScale({2, 2, 1});
    // The added card makes the row respace at its new scale. At twice the size, the local step has
    // to be half of tab for the distance on the table to remain tab.
    Put(3, {10});
    engine->Step();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(offset(i), tab * static_cast<float>(i), 1e-5) << "card " << i;
}
