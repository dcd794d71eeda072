// The game's pictures as the table shows them: every picture id of the game is in the renderer's
// table and nothing else is, each card is the face the deck has for it, the months and the back
// are told apart, only the Lights carry the Light mark, the table's pictures are drawn ahead at
// the sizes the table shows them at, and the card sheet names every file by its picture id.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/GamePictures.h"
#include "platform/sdl/art/CardArt.h"
#include "table/Catalogue.h"
#include "table/TableLayout.h"
#include "tests/platform/sdl_art/ArtChecks.h"
#include "tests/support/TempDir.h"

namespace pelmora::testing {
namespace {

using art::CardFace;
using art::FaceKind;
using art::TableArt;

// Gives nothing both for an id the table lacks and for a picture that is no card face, such as the
// back or the felt. A test that expects a value therefore checks presence and kind at once.
std::optional<CardFace> FaceOf(int id) {
    const art::Picture* p = sdl::GamePictureTable().Find(id);
    if (!p || !std::holds_alternative<CardFace>(*p)) return std::nullopt;
    return std::get<CardFace>(*p);
}

TEST(GamePictures, TheTableHoldsEveryPictureIdOfTheGameAndNoOther) {
    const sdl::PictureTable& table = sdl::GamePictureTable();
    // The ids are gathered in ascending order, cards first, because the comparison with Ids() goes
    // element by element: a missing id, an extra one or a different order all fail it.
    std::vector<int> want;
    for (int id = 0; id < kCardCount; ++id) want.push_back(id);
    // A std::map is walked by ascending key, so the order of the entries here has no effect on the
    // order in which they join the wanted list.
    const std::map<int, TableArt> others = {{kCardBack, TableArt::CardBack},         {kPicHintPlayable, TableArt::HintPlayable},
                                            {kPicHintNone, TableArt::HintNone},       {kPicIconPlayer, TableArt::IconPlayer},
                                            {kPicIconEmptySlot, TableArt::IconEmptySlot}, {kPicBackground, TableArt::Felt}};
    for (const auto& [id, picture] : others) {
        want.push_back(id);
        // This must stop the test on a null result, because the next check dereferences the same
        // pointer.
        ASSERT_NE(table.Find(id), nullptr) << id;
        EXPECT_EQ(*table.Find(id), art::Picture{picture}) << id;
    }
    EXPECT_EQ(table.Ids(), want);
    for (int id = 0; id < kCardCount; ++id) EXPECT_TRUE(FaceOf(id)) << id;
    std::vector<int> cards;
    // The loop runs up to and including kCardBack: the back counts as a card picture here, while
    // the hints, icons and felt do not.
    for (int id = 0; id <= kCardBack; ++id) cards.push_back(id);
    EXPECT_EQ(table.CardIds(), cards);
    // Numbers between the game's pictures draw nothing.
    for (int id : {-1, 52, 59, 62, 64, 66, 69, 71, 1000}) EXPECT_EQ(sdl::DrawGamePicture(id, 90, 140), nullptr) << id;
}

TEST(GamePictures, EachCardIsTheFaceTheDeckHasForIt) {
    // The card's text only appears in failure messages. In a face the first number is the month
    // counted from zero and the last is the card's place within it: id 13 is 3 * 4 + 1, so month 3
    // (April) and place 1. The flag left out of the other rows is false by default and set for
    // card 32 alone.
    struct Case {
        int id;
        const char* card;
        CardFace face;
    } cases[] = {
        {0, "January's crane", {0, FaceKind::Light, 0}},
        {1, "January's poem ribbon", {0, FaceKind::RedRibbon, 1}},
        {2, "a January Skin", {0, FaceKind::Skin, 2}},
        {3, "the other January Skin", {0, FaceKind::Skin, 3}},
        {13, "April's grass ribbon", {3, FaceKind::GrassRibbon, 1}},
        {21, "June's blue ribbon", {5, FaceKind::BlueRibbon, 1}},
        {32, "September's cup, an animal and a double Skin", {8, FaceKind::Animal, 0, true}},
        {41, "November's double Skin", {10, FaceKind::DoubleSkin, 1}},
        {44, "December's rain man", {11, FaceKind::Light, 0}},
        {46, "December's plain ribbon", {11, FaceKind::PlainRibbon, 2}},
        {47, "December's lightning", {11, FaceKind::DoubleSkin, 3}},
        {48, "a bonus card of two Skins", {art::kBonusMonth, FaceKind::BonusDoubleSkin, 0}},
        {49, "the other bonus card of two Skins", {art::kBonusMonth, FaceKind::BonusDoubleSkin, 1}},
        {50, "the card that is never dealt", {art::kBonusMonth, FaceKind::Bonus, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(FaceOf(c.id), c.face) << c.id << ": " << c.card;
    // Across the deck: the month is the card's, a Light is a 20, only card 32 is both.
    for (int id = 0; id < kCardCount; ++id) {
        const std::optional<CardFace> f = FaceOf(id);
        // An empty optional must end the test here, since the checks below read through it.
        ASSERT_TRUE(f) << id;
        EXPECT_EQ(f->month, MonthOf(id)) << id;
        // Comparing two truth values tests both directions: a Light that is not worth 20 fails,
        // and so does a 20 that is not a Light.
        EXPECT_EQ(f->kind == FaceKind::Light, kCardLevel[static_cast<std::size_t>(id)] == 20) << id;
        EXPECT_EQ(f->doubleSkinToo, id == 32) << id;
    }
}

// Every face and the back at a hand card's size, drawn by the card art from the game's table.
class GameDeck : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the deck is rendered a single time and the
    // tests share it read-only. Each lookup is dereferenced directly, which relies on the table
    // holding every id from 0 to kCardBack.
    static void SetUpTestSuite() {
        const CardArt art;
        for (int id = 0; id <= kCardBack; ++id) cards_[id] = art.Render(*sdl::GamePictureTable().Find(id), 90, 140);
    }
    // Indexed by picture id, with the back in the last slot.
    static CardImage cards_[kCardBack + 1];
};
CardImage GameDeck::cards_[kCardBack + 1];

TEST_F(GameDeck, MonthsHaveTheirOwnColours) {
    // Thirteen groups: the twelve months at 0 to 11 and the bonus cards at 12.
    MeanRgb month[13] = {};
    for (int id = 0; id < kCardCount; ++id) {
        const MeanRgb m = MeanColour(cards_[id]);
        // Each card adds its share of the mean, so no second pass is needed. The bonus group has
        // only three cards (48, 49 and 50); dividing by four there would make its colour a quarter
        // too dark and skew the distances.
        const double share = MonthOf(id) == 12 ? 3.0 : 4.0;
        month[MonthOf(id)].r += m.r / share;
        month[MonthOf(id)].g += m.g / share;
        month[MonthOf(id)].b += m.b / share;
    }
    // Starting b after a compares each pair once and never a month with itself, 13 * 12 / 2 = 78
    // pairs in all.
    for (int a = 0; a < 13; ++a)
        for (int b = a + 1; b < 13; ++b)
            EXPECT_GT(Distance(month[a], month[b]), 20.0) << "months " << a << " and " << b << " look alike";
}

TEST_F(GameDeck, EveryFaceIsItsOwnPicture) {
    // Average colour would not do here, since two different drawings, above all within one month,
    // can have nearly the same mean.
    for (int a = 0; a < kCardCount; ++a)
        for (int b = a + 1; b < kCardCount; ++b)
            EXPECT_GT(PixelDifference(cards_[a], cards_[b]), 2.0) << "cards " << a << " and " << b;
}

TEST_F(GameDeck, TheBackStandsApartFromEveryFace) {
    const MeanRgb back = MeanColour(cards_[kCardBack]);
    for (int id = 0; id < kCardCount; ++id) {
        // Both limits are far stricter than those between two faces (20 for month colours, 2 for
        // pixels), so the back has to differ in overall colour as well as in detail.
        EXPECT_GT(Distance(MeanColour(cards_[id]), back), 40.0) << id;
        EXPECT_GT(PixelDifference(cards_[id], cards_[kCardBack]), 25.0) << id;
    }
}

TEST_F(GameDeck, OnlyTheLightsCarryTheRedLightMark) {
    for (int id = 0; id < kCardCount; ++id) {
        const double red = RedInLightMark(cards_[id]);
        // The two limits leave a gap: a share of red between 0.1 and 0.4 fails for a Light and for
        // any other card alike.
        if (kCardLevel[static_cast<std::size_t>(id)] == 20)
            EXPECT_GT(red, 0.4) << "Light " << id << " has no mark";
        else
            EXPECT_LT(red, 0.1) << "card " << id << " looks like a Light";
    }
}

TEST(GamePictures, TheTablesPicturesAreDrawnAheadAtTheSizesTheTableShows) {
    // A software renderer draws into a plain surface, so the test needs no window. The surface has
    // to outlive the renderer.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    {
        // Declared before the cache because the cache's drawer writes to it by reference. The
        // enclosing block ends the cache before the renderer is destroyed, as SDL textures belong
        // to their renderer.
        std::vector<std::tuple<int, int, int>> asked;
        sdl::PictureCache cache(renderer, [&](int id, int w, int h) {
            asked.emplace_back(id, w, h);
            return sdl::DrawGamePicture(id, w, h);
        });
        sdl::PrepareTablePictures(cache, 1280, 720);
        // Every card and the back at four sizes, the felt at the viewport's, the two hint marks.
        EXPECT_EQ(cache.DrawnCount(), (kCardBack + 1) * 4 + 1 + 2);
        // From here on the list must not grow: a lookup that misses the prepared pictures would
        // call the drawer and add an entry.
        const std::size_t ahead = asked.size();
        // The view is 10.8 units high, so 720 pixels give about 66.67 pixels a unit. The hand
        // card's size is rounded to whole pixels and has to match the prepared size exactly, or
        // the picks below come back with other dimensions.
        const float ppu = 720 / 10.8f;
        const int handW = static_cast<int>(std::lround(kCardWidth * ppu)), handH = static_cast<int>(std::lround(kCardHeight * ppu));
        for (int id : {0, 25, 50, kCardBack}) {
            const sdl::PictureCache::Pick pick = cache.Choose(id, handW, handH);
            EXPECT_EQ(pick.w, handW) << id;
            EXPECT_EQ(pick.h, handH) << id;
        }
        const sdl::PictureCache::Pick felt = cache.Choose(kPicBackground, 1280, 720);
        EXPECT_EQ(felt.w, 1280);
        EXPECT_TRUE(felt.opaque);
        // The hint mark is as wide as a hand card and a quarter as high, with the remainder
        // dropped: a card height of 93 would give 23.
        EXPECT_NE(cache.Get(kPicHintPlayable, handW, handH / 4), nullptr);
        EXPECT_EQ(asked.size(), ahead) << "a picture the table shows was not drawn ahead";
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

TEST(GamePictures, TheCardSheetNamesEveryFileByItsPictureId) {
    TempDir dir;
    ASSERT_TRUE(sdl::WriteGamePictures(dir.Path().string(), 90, 140));
    for (int id = 0; id <= kCardBack; ++id) {
        std::string n = std::to_string(id);
        // Card numbers are padded to two digits, so id 7 is card_07.png and id 10 is card_10.png;
        // the pic_ files below carry the bare number.
        EXPECT_TRUE(std::filesystem::exists(dir / ("card_" + std::string(n.size() < 2 ? "0" : "") + n + ".png"))) << id;
    }
    for (int id : {kPicHintPlayable, kPicHintNone, kPicIconPlayer, kPicIconEmptySlot, kPicBackground})
        EXPECT_TRUE(std::filesystem::exists(dir / ("pic_" + std::to_string(id) + ".png"))) << id;
    EXPECT_TRUE(std::filesystem::exists(dir / "contact_sheet.png"));
    // The parent folders do not exist either, so the writer must report failure and not success
    // with nothing written.
    EXPECT_FALSE(sdl::WriteGamePictures((dir / "no" / "such" / "folder").string(), 90, 140));
}

}  // namespace
}  // namespace pelmora::testing
