// The card art on its own terms: every kind of picture draws at the size asked, a face shows what
// its description says (the Light mark, the double-Skin badge), a description it does not draw or
// an impossible size gives nothing, and the pixels are the same on every run and survive a PNG
// round trip.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sdl/art/CardArt.h"
#include "tests/platform/sdl_art/ArtChecks.h"
#include "tests/support/TempDir.h"

namespace pelmora::testing {
namespace {

using art::CardFace;
using art::FaceKind;
using art::TableArt;

// Share of the double-Skin badge's dark red in its box at the bottom centre of a card.
double BadgeRed(const CardImage& im) {
    int n = 0, red = 0;
    for (int y = im.height * 134 / 160; y < im.height * 145 / 160; ++y)
        for (int x = im.width * 33 / 100; x < im.width * 67 / 100; ++x) {
            ++n;
            const std::uint32_t p = im.At(x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (std::abs(r - 0x8E) < 30 && g < 60 && b < 60) ++red;
        }
    return static_cast<double>(red) / n;
}

// One picture of every kind the art knows, and a face of every month.
std::vector<NamedPicture> Samples() {
    std::vector<NamedPicture> out = {
        {"light", CardFace{0, FaceKind::Light, 0}},
        {"animal", CardFace{1, FaceKind::Animal, 0}},
        {"red_ribbon", CardFace{1, FaceKind::RedRibbon, 1}},
        {"blue_ribbon", CardFace{5, FaceKind::BlueRibbon, 1}},
        {"grass_ribbon", CardFace{4, FaceKind::GrassRibbon, 1}},
        {"plain_ribbon", CardFace{11, FaceKind::PlainRibbon, 2}},
        {"skin", CardFace{6, FaceKind::Skin, 2}},
        {"second_skin", CardFace{6, FaceKind::Skin, 3}},
        {"double_skin", CardFace{10, FaceKind::DoubleSkin, 1}},
        {"animal_double_skin", CardFace{8, FaceKind::Animal, 0, true}},
        {"bonus_double_skin", CardFace{art::kBonusMonth, FaceKind::BonusDoubleSkin, 0}},
        {"bonus", CardFace{art::kBonusMonth, FaceKind::Bonus, 2}},
        {"back", TableArt::CardBack},
        {"hint_playable", TableArt::HintPlayable},
        {"hint_none", TableArt::HintNone},
        {"icon_player", TableArt::IconPlayer},
        {"icon_empty_slot", TableArt::IconEmptySlot},
        {"felt", TableArt::Felt},
    };
    for (int month = 0; month <= art::kBonusMonth; ++month)
        out.push_back({"month_" + std::to_string(month), CardFace{month, FaceKind::Skin, 2}});
    return out;
}

bool IsFelt(const art::Picture& p) { return p == art::Picture{TableArt::Felt}; }

class CardArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { art_ = new CardArt; }
    static void TearDownTestSuite() {
        delete art_;
        art_ = nullptr;
    }
    static CardArt* art_;
};
CardArt* CardArtTest::art_ = nullptr;

TEST_F(CardArtTest, FontsAreTheNanumFaces) { EXPECT_TRUE(art_->FontsLoaded()); }

TEST_F(CardArtTest, EveryPictureDrawsAtTheRequestedSize) {
    struct Size {
        int w, h;
    };
    for (Size s : {Size{90, 140}, Size{180, 280}, Size{23, 37}, Size{150, 90}}) {
        for (const NamedPicture& p : Samples()) {
            SCOPED_TRACE(p.name + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const CardImage im = art_->Render(p.picture, s.w, s.h);
            ASSERT_FALSE(im.Empty());
            EXPECT_EQ(im.width, s.w);
            EXPECT_EQ(im.height, s.h);
            EXPECT_EQ(im.Pitch(), s.w * 4);
            ASSERT_EQ(im.pixels.size(), static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
            // Something is drawn: the picture is not one flat colour.
            const auto differing = std::count_if(im.pixels.begin(), im.pixels.end(), [&](std::uint32_t px) { return px != im.pixels[im.pixels.size() / 2]; });
            EXPECT_GT(differing, static_cast<long>(im.pixels.size() / 20));
            if (art::IsCardShaped(p.picture)) {
                // A card is opaque in its middle and transparent at its rounded corner.
                EXPECT_EQ(Alpha(im.At(s.w / 2, s.h / 2)), 255u);
                EXPECT_LT(Alpha(im.At(0, 0)), s.w >= 90 ? 1u : 128u);
            }
            if (IsFelt(p.picture)) {
                for (std::uint32_t px : im.pixels) ASSERT_EQ(Alpha(px), 255u);
            }
        }
    }
    // The felt covers a whole window.
    const CardImage felt = art_->Render(TableArt::Felt, 1280, 720);
    ASSERT_EQ(felt.pixels.size(), 1280u * 720u);
    for (std::uint32_t p : felt.pixels) ASSERT_EQ(Alpha(p), 255u);
}

TEST_F(CardArtTest, DescriptionsItDoesNotDrawAndImpossibleSizesGiveNothing) {
    const art::Picture refused[] = {CardFace{-1, FaceKind::Skin, 0}, CardFace{art::kBonusMonth + 1, FaceKind::Skin, 0},
                                    CardFace{3, FaceKind::Skin, -1}, CardFace{3, FaceKind::Skin, 4},
                                    static_cast<TableArt>(-1), static_cast<TableArt>(99)};
    for (const art::Picture& p : refused) {
        EXPECT_FALSE(CardArt::Draws(p));
        EXPECT_TRUE(art_->Render(p, 90, 140).Empty());
    }
    const art::Picture face = CardFace{3, FaceKind::Skin, 3};
    EXPECT_TRUE(CardArt::Draws(face));
    EXPECT_TRUE(art_->Render(face, 0, 140).Empty());
    EXPECT_TRUE(art_->Render(face, 90, -1).Empty());
    EXPECT_TRUE(art_->Render(face, CardArt::kMaxSide + 1, 10).Empty());
    EXPECT_TRUE(art_->Render(TableArt::Felt, 10, CardArt::kMaxSide + 1).Empty());
}

TEST_F(CardArtTest, AFaceShowsWhatItsDescriptionSays) {
    struct Case {
        CardFace face;
        bool lightMark, badge;
    } cases[] = {
        {{0, FaceKind::Light, 0}, true, false},
        {{3, FaceKind::Light, 0}, true, false},  // the mark goes with the kind, whatever the month
        {{0, FaceKind::Skin, 2}, false, false},
        {{7, FaceKind::Animal, 1}, false, false},
        {{8, FaceKind::Animal, 0, true}, false, true},
        {{10, FaceKind::DoubleSkin, 1}, false, true},
        {{10, FaceKind::Skin, 2}, false, false},
        {{art::kBonusMonth, FaceKind::BonusDoubleSkin, 1}, false, true},
        {{art::kBonusMonth, FaceKind::Bonus, 2}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("month " + std::to_string(c.face.month) + " kind " + std::to_string(static_cast<int>(c.face.kind)) +
                     (c.face.doubleSkinToo ? " also a double Skin" : ""));
        const CardImage im = art_->Render(c.face, 90, 140);
        if (c.lightMark)
            EXPECT_GT(RedInLightMark(im), 0.4);
        else
            EXPECT_LT(RedInLightMark(im), 0.1);
        if (c.badge)
            EXPECT_GT(BadgeRed(im), 0.3);
        else
            EXPECT_LT(BadgeRed(im), 0.1);
    }
}

TEST_F(CardArtTest, AnAnimalThatIsAlsoADoubleSkinDiffersFromThePlainOneOnlyByTheBadge) {
    const int w = 90, h = 140;
    const CardImage plain = art_->Render(CardFace{8, FaceKind::Animal, 0}, w, h);
    const CardImage both = art_->Render(CardFace{8, FaceKind::Animal, 0, true}, w, h);
    // The badge and its shadow, with a pixel of smoothing around them.
    const int x0 = w * 31 / 100 - 2, x1 = w * 70 / 100 + 2, y0 = h * 132 / 160 - 2, y1 = h * 148 / 160 + 2;
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (plain.At(x, y) == both.At(x, y)) continue;
            (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, (x1 - x0) * (y1 - y0) / 2);
}

TEST_F(CardArtTest, RenderingIsDeterministic) {
    CardArt other;
    for (const NamedPicture& p : Samples()) {
        const CardImage a = art_->Render(p.picture, 90, 140), b = other.Render(p.picture, 90, 140);
        EXPECT_EQ(a.pixels, b.pixels) << p.name;
    }
}

TEST_F(CardArtTest, PngFilesHoldTheSamePixels) {
    TempDir dir;
    const std::vector<NamedPicture> samples = Samples();
    ASSERT_TRUE(art_->WritePictures(dir.Path().string(), samples, 90, 140));
    for (const NamedPicture& p : samples) EXPECT_TRUE(std::filesystem::exists(dir / (p.name + ".png"))) << p.name;
    EXPECT_TRUE(std::filesystem::exists(dir / "contact_sheet.png"));

    // Read one face back with Cairo: premultiplied there, straight in our CardImage.
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "light.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(s), 90);
    ASSERT_EQ(cairo_image_surface_get_height(s), 140);
    const CardImage im = art_->Render(samples.front().picture, 90, 140);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int compared = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 90; ++x) {
            const std::uint32_t filed = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            const std::uint32_t ours = im.At(x, y);
            ASSERT_EQ(Alpha(filed), Alpha(ours));
            if (Alpha(ours) != 255) continue;
            ASSERT_EQ(filed, ours) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 90 * 140 * 9 / 10);
    cairo_surface_destroy(s);
    EXPECT_FALSE(art_->WritePictures((dir / "no" / "such" / "folder").string(), samples, 90, 140));
}

TEST_F(CardArtTest, StraightAlphaKeepsTheColourOfSoftEdges) {
    // The "playable" marker glows in one warm yellow (255, 219, 71) fading out to nothing around
    // its disc. Straight alpha keeps that colour in every faint pixel of the glow; premultiplied
    // words would scale it down with the alpha.
    const int side = 64;
    const CardImage im = art_->Render(TableArt::HintPlayable, side, side);
    const double r = side * 0.42, c = side / 2.0;
    int checked = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (d < 0.86 * r || d > 1.05 * r) continue;
            const std::uint32_t p = im.At(x, y), a = Alpha(p);
            if (a < 10 || a > 200) continue;
            EXPECT_GE((p >> 16) & 0xff, 245u) << x << "," << y << " " << std::hex << p;
            EXPECT_NEAR(static_cast<double>((p >> 8) & 0xff), 219.0, 8.0) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace pelmora::testing
