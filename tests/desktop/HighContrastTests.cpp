// High-contrast cards: with the player's setting on, every face carries its kind as a large black
// letter on white at the foot of its field; with it off the faces are as they were.
#include <gtest/gtest.h>

#include "desktop/GamePictures.h"
#include "platform/sdl/art/CardArt.h"

namespace pelmora::sdl {
namespace {

struct Badge {
    int white = 0, black = 0, total = 0;
};

// The pixels where the letter's badge lies: the middle of the field's foot, in a 200 x 320 face.
Badge BadgeArea(const CardImage& img) {
    Badge b;
    for (int y = 242; y < 294; ++y)
        for (int x = 76; x < 124; ++x) {
            std::uint32_t p = img.At(x, y);
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, bl = p & 0xff;
            if (r > 245 && g > 245 && bl > 245) ++b.white;
            if (r < 30 && g < 30 && bl < 30) ++b.black;
            ++b.total;
        }
    return b;
}

class KindLetters : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { art::SetKindLetters(false); }
};

TEST_P(KindLetters, AreDrawnOnlyWhenTheSettingIsOn) {
    const art::Picture* face = GamePictureTable().Find(GetParam());
    ASSERT_NE(face, nullptr);
    CardArt artist;
    art::SetKindLetters(false);
    CardImage plain = artist.Render(*face, 200, 320);
    art::SetKindLetters(true);
    CardImage marked = artist.Render(*face, 200, 320);
    ASSERT_FALSE(plain.Empty());
    ASSERT_FALSE(marked.Empty());
    Badge off = BadgeArea(plain), on = BadgeArea(marked);
    // A white badge with a black letter and a black edge.
    EXPECT_GT(on.white, on.total / 2);
    EXPECT_GT(on.black, on.total / 40);
    EXPECT_LT(off.black + off.white, on.black + on.white) << "the plain face already looks like the marked one";
    EXPECT_NE(plain.pixels, marked.pixels);
    // Everything outside the badge stays as it was: the top half of the card is untouched.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(plain.At(x, y), marked.At(x, y)) << x << "," << y;
}

// A Light, an animal, a ribbon, a Skin, a double Skin and a bonus card.
INSTANTIATE_TEST_SUITE_P(Faces, KindLetters, ::testing::Values(0, 4, 1, 2, 41, 48),
                         [](const ::testing::TestParamInfo<int>& p) { return "Card" + std::to_string(p.param); });

}  // namespace
}  // namespace pelmora::sdl
