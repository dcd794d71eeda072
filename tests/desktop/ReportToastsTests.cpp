// What the player must know, in the window: reports become toasts at the top of the screen, those
// made before the window and on other threads included, one after another so that none is lost,
// each long enough to read, and laid out so that they fit the screen and do not cover each other.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop/ReportToasts.h"
#include "platform/engine/Report.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/render/TextRenderer.h"

namespace pelmora::testing {
namespace {

class ReportToastsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Report::Reset();
        Report::SetStderr(false);
    }
    void TearDown() override {
        Report::SetStderr(true);
        Report::Reset();
    }
};

// A run of the window's frames on a virtual clock: when each report came on screen and went.
struct Seen {
    double from = -1, to = -1;
};
struct Playback {
    std::vector<std::string> order;  // the reports in the order they came on screen
    std::map<std::string, Seen> seen;
    std::size_t mostAtOnce = 0;
};

Playback Play(ReportToasts& board, double from, double to, double frame = 0.1) {
    Playback p;
    for (double now = from; now < to; now += frame) {
        std::vector<sdl::ToastView> views = board.Views(now);
        p.mostAtOnce = std::max(p.mostAtOnce, views.size());
        for (const sdl::ToastView& v : views) {
            // The board wraps long reports; the text is told by its first words.
            std::string text = v.text;
            for (char& c : text)
                if (c == '\n') c = ' ';
            Seen& s = p.seen[text];
            if (s.from < 0) {
                s.from = now;
                p.order.push_back(text);
            }
            s.to = now;
        }
    }
    return p;
}

TEST_F(ReportToastsTest, ReportsFromBeforeTheWindowAndFromOtherThreadsAreAllShownInTurn) {
    ReportToasts board;
    // Found at start-up, before anything is drawn.
    Report::Problem("the preferences file was damaged and is kept aside");
    // A service's worker thread.
    std::thread worker([] {
        Report::Problem("the game services are off");
        Report::Problem("a saved game could not be read");
        Report::Problem("the preferences could not be written: No space left on device");
    });
    worker.join();
    Report::Problem("the points of this session were not saved in '/data/prefs.dat': Read-only file system "
                    "(the disk is mounted read-only; free it or start the game with --data on another disk)");
    EXPECT_EQ(board.WaitingCount(), 5u);

    Playback p = Play(board, 1000, 1100);
    EXPECT_EQ(board.ShownCount(), 5u);
    ASSERT_EQ(p.order.size(), 5u);
    EXPECT_EQ(p.order[0], "the preferences file was damaged and is kept aside");
    EXPECT_EQ(p.order[1], "the game services are off");
    EXPECT_EQ(p.order[3], "the preferences could not be written: No space left on device");
    EXPECT_EQ(p.order[4].rfind("the points of this session were not saved", 0), 0u) << p.order[4];
    EXPECT_EQ(p.mostAtOnce, ReportToasts::kMaxShown);
    for (const auto& [text, s] : p.seen) {
        double shown = s.to - s.from;
        EXPECT_GE(shown, 4.8) << text;
        EXPECT_LE(shown, 15.0) << text;
    }
    // A report of two hundred characters is read for longer than one of a few words.
    EXPECT_GT(p.seen[p.order[4]].to - p.seen[p.order[4]].from, p.seen[p.order[1]].to - p.seen[p.order[1]].from + 5);
    EXPECT_TRUE(board.Views(1100).empty());
    EXPECT_EQ(board.WaitingCount(), 0u);
}

// The same line again is said once per run, and so shown once.
TEST_F(ReportToastsTest, AReportSaidAgainIsNotShownAgain) {
    ReportToasts board;
    for (int i = 0; i < 5; ++i) Report::Problem("the preferences could not be written: Read-only file system");
    Playback p = Play(board, 0, 40);
    EXPECT_EQ(p.order.size(), 1u);
    EXPECT_EQ(board.ShownCount(), 1u);
}

TEST_F(ReportToastsTest, AFloodIsToldHowManyMoreThereWere) {
    ReportToasts board;
    const std::size_t flood = ReportToasts::kMaxWaiting + 7;
    for (std::size_t i = 0; i < flood; ++i) Report::Problem("bad line " + std::to_string(i));
    EXPECT_EQ(board.WaitingCount(), ReportToasts::kMaxWaiting);
    Playback p = Play(board, 0, 400, 0.5);
    ASSERT_EQ(p.order.size(), ReportToasts::kMaxWaiting + 1);
    EXPECT_EQ(p.order.front(), "bad line 0");
    EXPECT_EQ(p.order[ReportToasts::kMaxWaiting - 1], "bad line " + std::to_string(ReportToasts::kMaxWaiting - 1));
    EXPECT_EQ(p.order.back(), "7 more problems were reported on stderr");
}

// Reports said while a board is alive reach it, and a board gone hears nothing more (a later
// board starts empty).
TEST_F(ReportToastsTest, ABoardHearsOnlyWhileItIsThere) {
    {
        ReportToasts first;
        Report::Problem("said to the first board");
        EXPECT_EQ(first.WaitingCount(), 1u);
    }
    Report::Problem("said to no board");
    ReportToasts second;
    EXPECT_EQ(second.WaitingCount(), 0u);
    EXPECT_TRUE(second.Views(0).empty());
}

struct WrapCase {
    const char* name;
    std::string text;
    std::size_t columns;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class ReportWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ReportWrap, BreaksAtBlanksAndNeverInsideACharacter) {
    EXPECT_EQ(ReportToasts::Wrap(GetParam().text, GetParam().columns), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, ReportWrap,
    ::testing::Values(WrapCase{"AShortLineStays", "disk full", 60, {"disk full"}},
                      WrapCase{"AtBlanks", "the points were not saved", 10, {"the points", "were not", "saved"}},
                      WrapCase{"BlanksInARowAreOne", "no   space  left", 60, {"no space left"}},
                      WrapCase{"AWordLongerThanALineIsCut", "abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},
                      WrapCase{"APathAfterWords", "in /a/b/c/d/e/f", 6, {"in", "/a/b/c", "/d/e/f"}},
                      WrapCase{"HangulCountsTwo", "가나다라마", 4, {"가나", "다라", "마"}},
                      WrapCase{"NeverInsideACharacter", "ab가", 3, {"ab", "가"}},
                      WrapCase{"BrokenBytesAreKept", "\xff\xfe\xe0", 2, {"\xff\xfe", "\xe0"}},
                      WrapCase{"Empty", "", 60, {""}}),
    [](const auto& p) { return std::string(p.param.name); });

// Laid out with the real font: at every moment the reports on screen, at their longest, fit the
// screen, keep to its upper half (the player's hand stays free) and do not cover each other; the
// ones that do not fit wait their turn.
TEST_F(ReportToastsTest, TheLongestReportsFitTheUpperHalfWithoutCoveringEachOther) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        sdl::TextRenderer text(renderer);
        ASSERT_TRUE(text.Ready()) << "no font";
        ReportToasts board;
        // As long as reports get: sentences around quoted inputs of 200 bytes, the widest letters,
        // bytes written out four characters each, Hangul; and two short ones.
        std::string path = "/home/player/" + std::string(190, 'x');
        Report::Problem("the points of this session were not saved in " + Report::Quote(path) +
                        ": No space left on device");
        Report::Problem("settings file " + Report::Quote(path) + " line 12: bad value for store_web_page: " +
                        Report::Quote(std::string(4000, 'W')) + "; the line is skipped");
        Report::Problem("settings file 'settings.ini' line 3: no '=' in " + Report::Quote(std::string(300, '\x01')));
        Report::Problem("설정 파일을 읽을 수 없습니다 가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사");
        Report::Problem("the game services are off");
        Report::Problem("disk full");
        std::size_t frames = 0;
        for (double now = 0; now < 120; now += 0.5) {
            std::vector<sdl::ToastView> views = board.Views(now);
            if (views.empty()) continue;
            ++frames;
            // A window wider than the table: the table's viewport sits in its middle.
            for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{800, 450}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(now) + " s");
                sdl::Viewport v{100, 0, w, h};
                std::vector<SDL_Rect> boxes = ReportBoxes(text, v, views);
                ASSERT_EQ(boxes.size(), views.size());
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    const SDL_Rect& b = boxes[i];
                    EXPECT_GE(b.x, v.x) << i;
                    EXPECT_LE(b.x + b.w, v.x + w) << i;
                    EXPECT_GE(b.y, 0) << i;
                    EXPECT_LE(b.y + b.h, h / 2) << i;
                    if (i > 0) {
                        EXPECT_GE(b.y, boxes[i - 1].y + boxes[i - 1].h) << i << " covers " << i - 1;
                    }
                }
            }
        }
        EXPECT_GT(frames, 0u);
        EXPECT_EQ(board.ShownCount(), 6u);
        EXPECT_EQ(board.WaitingCount(), 0u);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// A report quotes outside input, which may look like the labels' colour tags: it is drawn as it
// stands, in the toast's white, where its box is.
TEST_F(ReportToastsTest, AReportIsDrawnAsPlainTextInItsBox) {
    const int w = 1280, h = 720;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        sdl::TextRenderer text(renderer);
        ASSERT_TRUE(text.Ready()) << "no font";
        sdl::Painter painter(renderer, text);
        ReportToasts board;
        Report::Problem("settings file 's.ini' line 1: unknown setting '<color=#ff0000>RED RED RED</color>'");
        std::vector<sdl::ToastView> views = board.Views(0);
        ASSERT_EQ(views.size(), 1u);
        const Uint32 background = SDL_MapRGB(surface->format, 40, 90, 160);
        SDL_FillRect(surface, nullptr, background);
        sdl::Viewport v{0, 0, w, h};
        DrawReports(painter, v, views);
        SDL_Rect box = ReportBoxes(text, v, views).front();
        auto pixel = [&](int x, int y) {
            Uint32 p = static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
            SDL_Color c;
            SDL_GetRGB(p, surface->format, &c.r, &c.g, &c.b);
            return c;
        };
        int bright = 0, reddish = 0, untouched = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                SDL_Color c = pixel(x, y);
                bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                if (!inside) {
                    untouched += SDL_MapRGB(surface->format, c.r, c.g, c.b) == background;
                    continue;
                }
                bright += c.r > 200 && c.g > 200 && c.b > 200;
                reddish += c.r > 150 && c.g < 100 && c.b < 100;
            }
        EXPECT_EQ(untouched, w * h - box.w * box.h) << "drawn outside its box";
        EXPECT_GT(bright, 500) << "the text is drawn";
        EXPECT_EQ(reddish, 0) << "a colour tag was taken for one";
        // The box's dark fill over the background, left of the text.
        SDL_Color fill = pixel(box.x + 3, box.y + box.h / 2);
        EXPECT_LT(fill.b, 60);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace pelmora::testing
