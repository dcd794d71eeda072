// The card pictures: every id draws at the size asked, months and kinds are told apart, the
// back stands out, and the pixels are the same on every run and survive a PNG round trip.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <string>

#include <unistd.h>

#include "platform/sdl/art/CardArt.h"
#include "table/Catalogue.h"

namespace pelmora {
namespace {

struct Rgb {
    double r, g, b;
};

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

// Mean colour weighted by alpha, channels 0..255.
Rgb MeanColour(const CardImage& im) {
    double r = 0, g = 0, b = 0, n = 0;
    for (std::uint32_t p : im.pixels) {
        const double a = Alpha(p) / 255.0;
        r += ((p >> 16) & 0xff) * a;
        g += ((p >> 8) & 0xff) * a;
        b += (p & 0xff) * a;
        n += a;
    }
    return {r / n, g / n, b / n};
}

double Distance(Rgb a, Rgb b) { return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)); }

// Mean absolute difference per channel between two images of one size, 0..255.
double PixelDifference(const CardImage& a, const CardImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            sum += std::abs(static_cast<int>((a.pixels[i] >> s) & 0xff) - static_cast<int>((b.pixels[i] >> s) & 0xff));
    return sum / (a.pixels.size() * 4.0);
}

// Share of strongly red pixels inside the Light mark's circle (top right of a card).
double RedInLightMark(const CardImage& im) {
    const double cx = im.width * 0.79, cy = im.height * 21.0 / 160, rx = im.width * 0.11, ry = im.height * 11.0 / 160;
    int n = 0, red = 0;
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy > 1) continue;
            ++n;
            const std::uint32_t p = im.At(x, y);
            if (((p >> 16) & 0xff) > 170 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) ++red;
        }
    return static_cast<double>(red) / n;
}

class CardArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        art_ = new CardArt;
        for (int id = 0; id <= CardArt::kBack; ++id) cards_[id] = art_->Render(id, 90, 140);
    }
    static void TearDownTestSuite() {
        delete art_;
        art_ = nullptr;
    }
    static CardArt* art_;
    static CardImage cards_[52];  // every face and the back at a phone's size
};
CardArt* CardArtTest::art_ = nullptr;
CardImage CardArtTest::cards_[52];

TEST_F(CardArtTest, FontsAreTheNanumFaces) { EXPECT_TRUE(art_->FontsLoaded()); }

TEST_F(CardArtTest, EveryPictureDrawsAtTheRequestedSize) {
    struct Size {
        int w, h;
    };
    for (Size s : {Size{90, 140}, Size{180, 280}, Size{23, 37}, Size{150, 90}}) {
        for (int id : CardArt::PictureIds()) {
            SCOPED_TRACE("picture " + std::to_string(id) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const CardImage im = art_->Render(id, s.w, s.h);
            ASSERT_FALSE(im.Empty());
            EXPECT_EQ(im.width, s.w);
            EXPECT_EQ(im.height, s.h);
            EXPECT_EQ(im.Pitch(), s.w * 4);
            ASSERT_EQ(im.pixels.size(), static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
            // Something is drawn: the picture is not one flat colour.
            const auto differing = std::count_if(im.pixels.begin(), im.pixels.end(), [&](std::uint32_t p) { return p != im.pixels[im.pixels.size() / 2]; });
            EXPECT_GT(differing, static_cast<long>(im.pixels.size() / 20));
            if (id <= CardArt::kBack) {
                // A card is opaque in its middle and transparent at its rounded corner.
                EXPECT_EQ(Alpha(im.At(s.w / 2, s.h / 2)), 255u);
                EXPECT_LT(Alpha(im.At(0, 0)), s.w >= 90 ? 1u : 128u);
            }
            if (id == CardArt::kBackground) {
                for (std::uint32_t p : im.pixels) ASSERT_EQ(Alpha(p), 255u);
            }
        }
    }
    // The felt covers a whole window.
    const CardImage felt = art_->Render(CardArt::kBackground, 1280, 720);
    ASSERT_EQ(felt.pixels.size(), 1280u * 720u);
    for (std::uint32_t p : felt.pixels) ASSERT_EQ(Alpha(p), 255u);
}

TEST_F(CardArtTest, UnknownPicturesAndImpossibleSizesGiveNothing) {
    for (int id : {-1, 52, 59, 62, 64, 66, 69, 71, 1000}) EXPECT_TRUE(art_->Render(id, 90, 140).Empty()) << id;
    EXPECT_TRUE(art_->Render(0, 0, 140).Empty());
    EXPECT_TRUE(art_->Render(0, 90, -1).Empty());
    EXPECT_TRUE(art_->Render(0, CardArt::kMaxSide + 1, 10).Empty());
    EXPECT_FALSE(CardArt::Draws(62));
    EXPECT_TRUE(CardArt::Draws(CardArt::kBackground));
}

TEST_F(CardArtTest, MonthsHaveTheirOwnColours) {
    Rgb month[13] = {};
    for (int id = 0; id < kCardCount; ++id) {
        const Rgb m = MeanColour(cards_[id]);
        const double share = MonthOf(id) == 12 ? 3.0 : 4.0;
        month[MonthOf(id)].r += m.r / share;
        month[MonthOf(id)].g += m.g / share;
        month[MonthOf(id)].b += m.b / share;
    }
    for (int a = 0; a < 13; ++a)
        for (int b = a + 1; b < 13; ++b)
            EXPECT_GT(Distance(month[a], month[b]), 20.0) << "months " << a << " and " << b << " look alike";
}

TEST_F(CardArtTest, EveryFaceIsItsOwnPicture) {
    for (int a = 0; a < kCardCount; ++a)
        for (int b = a + 1; b < kCardCount; ++b)
            EXPECT_GT(PixelDifference(cards_[a], cards_[b]), 2.0) << "cards " << a << " and " << b;
}

TEST_F(CardArtTest, TheBackStandsApartFromEveryFace) {
    const Rgb back = MeanColour(cards_[CardArt::kBack]);
    for (int id = 0; id < kCardCount; ++id) {
        EXPECT_GT(Distance(MeanColour(cards_[id]), back), 40.0) << id;
        EXPECT_GT(PixelDifference(cards_[id], cards_[CardArt::kBack]), 25.0) << id;
    }
}

TEST_F(CardArtTest, OnlyTheLightsCarryTheRedLightMark) {
    for (int id = 0; id < kCardCount; ++id) {
        const double red = RedInLightMark(cards_[id]);
        if (kCardLevel[static_cast<std::size_t>(id)] == 20)
            EXPECT_GT(red, 0.4) << "Light " << id << " has no mark";
        else
            EXPECT_LT(red, 0.1) << "card " << id << " looks like a Light";
    }
}

TEST_F(CardArtTest, RenderingIsDeterministic) {
    CardArt other;
    for (int id : CardArt::PictureIds()) {
        const CardImage a = art_->Render(id, 90, 140), b = other.Render(id, 90, 140);
        EXPECT_EQ(a.pixels, b.pixels) << id;
    }
}

TEST_F(CardArtTest, PngFilesHoldTheSamePixels) {
    const auto dir = std::filesystem::temp_directory_path() / ("pelmora_cards_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(art_->WriteAllCardsPng(dir.string(), 90, 140));
    for (int id = 0; id <= CardArt::kBack; ++id) {
        std::string n = std::to_string(id);
        EXPECT_TRUE(std::filesystem::exists(dir / ("card_" + std::string(n.size() < 2 ? "0" : "") + n + ".png"))) << id;
    }
    for (int id : {60, 61, 63, 65, 70}) EXPECT_TRUE(std::filesystem::exists(dir / ("pic_" + std::to_string(id) + ".png")));
    EXPECT_TRUE(std::filesystem::exists(dir / "contact_sheet.png"));

    // Read one face back with Cairo: premultiplied there, straight in our CardImage.
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "card_28.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(s), 90);
    ASSERT_EQ(cairo_image_surface_get_height(s), 140);
    const CardImage& im = cards_[28];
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
    EXPECT_FALSE(art_->WriteAllCardsPng((dir / "no" / "such" / "folder").string(), 90, 140));
    std::filesystem::remove_all(dir);
}

TEST_F(CardArtTest, StraightAlphaKeepsTheColourOfSoftEdges) {
    // The "playable" marker glows in one warm yellow (255, 219, 71) fading out to nothing around
    // its disc. Straight alpha keeps that colour in every faint pixel of the glow; premultiplied
    // words would scale it down with the alpha.
    const int side = 64;
    const CardImage im = art_->Render(CardArt::kHintPlayable, side, side);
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
}  // namespace pelmora
