// Big pictures drawn in bands of rows, a few a frame: a band has exactly the pixels the whole
// picture has there, the cache makes the texture only once every row is in (in any order, a band
// drawn twice counting once), Clear forgets half-drawn pictures, and the table's jobs are small,
// cover the felt row by row and give every card its hand-size picture before any other size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/GamePictures.h"
#include "table/Catalogue.h"
#include "table/TableLayout.h"

namespace pelmora::testing {
namespace {

// The rows of a surface as bytes, for exact comparison.
std::vector<std::uint8_t> Rows(const SDL_Surface* s) {
    // Copies w * 4 bytes from each row, which presumes four bytes a pixel. Rows are stepped by
    // pitch because SDL may pad them; leaving the padding out lets surfaces with different pitches
    // compare equal.
    std::vector<std::uint8_t> out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        out.insert(out.end(), row, row + s->w * 4);
    }
    return out;
}

// The band height need not divide the picture's height: 201 rows in bands of 7 make 28 full bands
// and a last one of 5.
struct BandCase {
    const char* name;
    int id, w, h, rowsPerBand;
};
// Shown by its name in the test list and in failures.
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }


class PictureBands : public ::testing::TestWithParam<BandCase> {};

// Draws the picture once whole and once band by band from the top, then compares the joined bytes.
// The caller owns each surface it is given and frees it.
TEST_P(PictureBands, StackedBandsAreTheWholePicture) {
    const BandCase& c = GetParam();
    SDL_Surface* whole = sdl::DrawGamePicture(c.id, c.w, c.h);
    ASSERT_NE(whole, nullptr);
    std::vector<std::uint8_t> stacked;
    for (int y = 0; y < c.h; y += c.rowsPerBand) {
        // Clips the last band to the picture: with 720 rows in bands of 46 it covers 690 up to
        // 720, which is 30 rows. The end row is exclusive, so the next band starts exactly there.
        const int end = std::min(c.h, y + c.rowsPerBand);
        SDL_Surface* band = sdl::DrawGamePictureRows(c.id, c.w, c.h, y, end);
        ASSERT_NE(band, nullptr) << "rows " << y << ".." << end;
        EXPECT_EQ(band->w, c.w);
        EXPECT_EQ(band->h, end - y);
        std::vector<std::uint8_t> rows = Rows(band);
        stacked.insert(stacked.end(), rows.begin(), rows.end());
        SDL_FreeSurface(band);
    }
    // Vector equality covers the length too, so a lost or repeated row fails as surely as a wrong
    // pixel.
    EXPECT_TRUE(stacked == Rows(whole)) << "the bands differ from the whole picture";
    SDL_FreeSurface(whole);
}

// Six of the seven cases end in a shorter band; only the one-row case divides evenly. The names
// become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    GamePictures, PictureBands,
    ::testing::Values(BandCase{"FeltAt1280x720", kPicBackground, 1280, 720, 46},
                      BandCase{"FeltOddSizeOddBands", kPicBackground, 333, 201, 7},
                      BandCase{"FeltOneRowAtATime", kPicBackground, 64, 24, 1},
                      BandCase{"LightCard", 0, 80, 128, 13}, BandCase{"AnimalCard", 25, 60, 93, 10},
                      BandCase{"Back", kCardBack, 37, 58, 5}, BandCase{"HintMark", kPicHintPlayable, 53, 11, 4}),
    [](const ::testing::TestParamInfo<BandCase>& param) { return std::string(param.param.name); });

// Each range breaks one rule for a picture of 120 rows: a negative start, an empty range, a
// reversed one, an end one row too far, and a start at the height itself. The first pair is
// spelled out so that the type of the others follows from it.
TEST(PictureBandRefusals, RowsOutsideThePictureDrawNothing) {
    for (auto [begin, end] : {std::pair{-1, 10}, {10, 10}, {20, 10}, {0, 121}, {120, 121}})
        EXPECT_EQ(sdl::DrawGamePictureRows(kPicBackground, 160, 120, begin, end), nullptr) << begin << ".." << end;
    // The rows are valid here, so only the unknown id can be the cause of the refusal.
    EXPECT_EQ(sdl::DrawGamePictureRows(1000, 160, 120, 0, 10), nullptr) << "no such picture";
}

// A cache on a software renderer, its pictures read back through a target of the felt's size.
class BandedCache : public ::testing::Test {
protected:
    // The target has the felt's exact size, so copying the texture over it involves no scaling and
    // the bytes can be compared one to one.
    static constexpr int kW = 320, kH = 180;
    void SetUp() override {
        target_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(target_, nullptr);
        renderer_ = SDL_CreateSoftwareRenderer(target_);
        ASSERT_NE(renderer_, nullptr);
        // Built only once the renderer exists, hence the optional. The two drawers count their
        // calls separately, which lets a test tell whether a picture came from bands or was drawn
        // whole.
        cache_.emplace(
            renderer_,
            [this](int id, int w, int h) {
                ++wholeDraws_;
                return sdl::DrawGamePicture(id, w, h);
            },
            [this](int id, int w, int h, int b, int e) {
                ++bandDraws_;
                return sdl::DrawGamePictureRows(id, w, h, b, e);
            });
    }
    // The order matters: the cache goes before the renderer that owns its textures, and the
    // renderer before the surface it draws on. The null checks are needed because TearDown also
    // runs when an assertion in SetUp has stopped it halfway.
    void TearDown() override {
        cache_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (target_) SDL_FreeSurface(target_);
    }
    // The felt's texture copied onto the target, as bytes.
    std::vector<std::uint8_t> Shown() {
        SDL_Texture* t = cache_->Get(kPicBackground, kW, kH);
        EXPECT_NE(t, nullptr);
        // Blending is turned off so that the texture's bytes, alpha included, replace what is on
        // the target and do not mix with it.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, t, nullptr, nullptr);
        // Drawing commands may still be queued; presenting carries them out before the surface is
        // read.
        SDL_RenderPresent(renderer_);
        return Rows(target_);
    }

    SDL_Surface* target_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<sdl::PictureCache> cache_;
    int wholeDraws_ = 0, bandDraws_ = 0;
};

TEST_F(BandedCache, TheTextureComesWithTheLastBandInAnyOrder) {
    // The bands cover the 180 rows without overlap, 30 + 40 + 60 + 50, with the bottom one first
    // and a middle one last.
    const int bands[][2] = {{150, 180}, {0, 40}, {90, 150}, {40, 90}};
    for (std::size_t i = 0; i < std::size(bands); ++i) {
        EXPECT_FALSE(cache_->Has(kPicBackground, kW, kH)) << "before band " << i;
        cache_->PrepareRows(kPicBackground, kW, kH, bands[i][0], bands[i][1]);
    }
    EXPECT_TRUE(cache_->Has(kPicBackground, kW, kH));
    EXPECT_EQ(cache_->DrawnCount(), 1);
    // Four band draws make one finished picture: DrawnCount counts pictures, not bands.
    EXPECT_EQ(bandDraws_, 4);
    EXPECT_TRUE(cache_->Choose(kPicBackground, kW, kH).opaque);
    const std::vector<std::uint8_t> shown = Shown();
    // Checked after Shown, so that a whole draw triggered by its Get call would be counted as
    // well.
    EXPECT_EQ(wholeDraws_, 0) << "the picture was drawn whole after all";
    SDL_Surface* whole = sdl::DrawGamePicture(kPicBackground, kW, kH);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(shown == Rows(whole)) << "the banded texture differs from the whole picture";
    SDL_FreeSurface(whole);
}

// The first three calls hand in 100 + 100 + 129 = 329 rows, more than the picture's 180, yet only
// 179 different ones. A plain sum of rows would call the picture complete too early, so each row
// has to be tracked by itself.
TEST_F(BandedCache, ABandDrawnTwiceCountsOnce) {
    cache_->PrepareRows(kPicBackground, kW, kH, 0, 100);
    cache_->PrepareRows(kPicBackground, kW, kH, 0, 100);
    cache_->PrepareRows(kPicBackground, kW, kH, 50, 179);
    EXPECT_FALSE(cache_->Has(kPicBackground, kW, kH)) << "row 179 is still missing";
    cache_->PrepareRows(kPicBackground, kW, kH, 179, 180);
    EXPECT_TRUE(cache_->Has(kPicBackground, kW, kH));
    EXPECT_EQ(cache_->DrawnCount(), 1);
}

TEST_F(BandedCache, ClearForgetsAHalfDrawnPicture) {
    cache_->PrepareRows(kPicBackground, kW, kH, 0, 90);
    cache_->Clear();
    // Together with the rows from before Clear this would complete the picture, so its absence
    // shows they were dropped. The top half drawn again afterwards must complete it, which shows
    // that rows drawn since Clear do count.
    cache_->PrepareRows(kPicBackground, kW, kH, 90, 180);
    EXPECT_FALSE(cache_->Has(kPicBackground, kW, kH)) << "the rows drawn before Clear were kept";
    cache_->PrepareRows(kPicBackground, kW, kH, 0, 90);
    EXPECT_TRUE(cache_->Has(kPicBackground, kW, kH));
}

// This cache gets only the whole-picture drawer, so a request for 60 rows makes all 180 available.
// The second request must find the finished texture and draw nothing, leaving the count at one.
TEST_F(BandedCache, WithoutARowDrawerTheFirstBandDrawsTheWholePicture) {
    sdl::PictureCache plain(renderer_, [this](int id, int w, int h) {
        ++wholeDraws_;
        return sdl::DrawGamePicture(id, w, h);
    });
    plain.PrepareRows(kPicBackground, kW, kH, 0, 60);
    EXPECT_TRUE(plain.Has(kPicBackground, kW, kH));
    plain.PrepareRows(kPicBackground, kW, kH, 60, 120);
    EXPECT_EQ(wholeDraws_, 1);
    EXPECT_EQ(plain.DrawnCount(), 1);
}

struct ViewportCase {
    const char* name;
    int w, h;
};
// Shown by its name in the test list and in failures.
void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }


class TableJobs : public ::testing::TestWithParam<ViewportCase> {};

// Walks the jobs in order while noting which felt rows and which hand-size cards have come by, so
// the sequence is checked as well as the content. Other pictures, such as hint marks, are held
// only to the size limit.
TEST_P(TableJobs, SmallJobsThatCoverTheFeltAndGiveEachCardItsHandSizeFirst) {
    const ViewportCase& v = GetParam();
    const std::vector<sdl::PictureJob> jobs = sdl::TablePictureJobs(v.w, v.h);
    std::vector<int> feltRows(static_cast<std::size_t>(v.h), 0);
    const float ppu = static_cast<float>(v.h) / 10.8f;
    const int handW = static_cast<int>(std::lround(kCardWidth * ppu));
    // A set, so a repeated job cannot make up for a missing card in the count at the end.
    std::set<int> withHandSize;
    bool otherSizeSeen = false;
    for (const sdl::PictureJob& job : jobs) {
        // An empty row range marks a job that draws the whole picture; its cost is then the full
        // height.
        const bool band = job.rowEnd > job.rowBegin;
        const int rows = band ? job.rowEnd - job.rowBegin : job.size.y;
        // The limit may be passed by up to one row's width, since a job consists of whole rows: at
        // 1280 wide that is 1280 pixels of slack.
        EXPECT_LE(job.size.x * rows, sdl::kPixelsPerJob + job.size.x) << "a job of " << job.size.x << "x" << rows;
        if (job.id == kPicBackground) {
            ASSERT_TRUE(band) << "the felt is drawn whole";
            EXPECT_EQ(job.size.x, v.w);
            EXPECT_EQ(job.size.y, v.h);
            for (int y = job.rowBegin; y < job.rowEnd; ++y) ++feltRows[static_cast<std::size_t>(y)];
            // No hand-size card may precede the felt. A card of another size before it would be
            // caught too, because the hand-size jobs that follow would then fail their own check.
            EXPECT_TRUE(withHandSize.empty()) << "the felt comes first";
        } else if (job.id <= kCardBack) {
            if (job.size.x == handW) {
                // The flag is shared by all cards, so every hand-size job must come before the
                // first job of another size, not merely before the same card's other sizes.
                EXPECT_FALSE(otherSizeSeen) << "card " << job.id << " at the hand's size after another size";
                withHandSize.insert(job.id);
            } else {
                otherSizeSeen = true;
            }
        }
    }
    // Exactly one: zero would be a gap in the felt and two a row drawn twice.
    for (int y = 0; y < v.h; ++y) EXPECT_EQ(feltRows[static_cast<std::size_t>(y)], 1) << "felt row " << y;
    EXPECT_EQ(withHandSize.size(), static_cast<std::size_t>(kCardBack + 1));
    // Without a second size among the jobs, the order check above would pass without having tested
    // anything.
    EXPECT_TRUE(otherSizeSeen);
}

INSTANTIATE_TEST_SUITE_P(GamePictures, TableJobs,
                         ::testing::Values(ViewportCase{"W1280x720", 1280, 720}, ViewportCase{"W1920x1080", 1920, 1080},
                                           ViewportCase{"W900x506", 900, 506}, ViewportCase{"W160x90", 160, 90}),
                         [](const ::testing::TestParamInfo<ViewportCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelmora::testing
