// The pieces under the screens: typed text and its limits, numbers as the screens show them, the
// cover picture cut from the table's viewport, and the store address the desktop opens.
#include <array>
#include <climits>

#include "desktop/screens/ScreenCapture.h"
#include "desktop/screens/ScreenKit.h"
#include "desktop/screens/StoreAddress.h"
#include "front/TitleSettings.h"
#include "platform/engine/Log.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

// Each case types its strings in order into a fresh entry and only then sends the Backspaces, so
// the limit counts what is already there: with a limit of 3, "가나" leaves room for one letter, and
// "다라" is cut to "다".
TEST(TextEntry, KeepsWholeCharactersWithinItsLimit) {
    struct Case {
        const char* what;
        // Counted in characters, not bytes. A Korean letter takes three bytes in UTF-8, so "a한글"
        // with a limit of 2 keeps "a한", which is four bytes.
        std::size_t max;
        std::vector<std::string> typed;
        int backspaces;
        std::string text;
    } cases[] = {
        {"Korean letters count one each", 3, {"가나", "다라"}, 0, "가나다"},
        {"a cut never splits a letter", 2, {"a한글"}, 0, "a한"},
        {"Backspace takes one whole letter", 10, {"ab한"}, 1, "ab"},
        {"Backspace on nothing", 10, {}, 2, ""},
        {"control characters of a paste become blanks", 20, {"one\ttwo\nthree"}, 0, "one two three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdl::TextEntry entry;
        entry.maxChars = c.max;
        for (const std::string& t : c.typed) entry.Insert(t);
        // The entry must report the key as handled even when there is nothing to delete, as in the
        // case that sends two Backspaces to an empty entry.
        for (int i = 0; i < c.backspaces; ++i) EXPECT_TRUE(entry.Handle(KeyEvent(SDLK_BACKSPACE)));
        EXPECT_EQ(entry.text, c.text);
    }
    sdl::TextEntry composing;
    composing.Insert("ab");
    // Composing text is still the input method's, so it must not show up in the entry's text. The
    // check below fails both if "ㄱ" was added and if the Backspace took the "b".
    composing.Handle(TextEvent(SDL_TEXTEDITING, "ㄱ"));
    composing.Handle(KeyEvent(SDLK_BACKSPACE));
    EXPECT_EQ(composing.text, "ab") << "Backspace while composing belongs to the input method";
}

TEST(ScreenText, NumbersAndCharacters) {
    // 999 and 1000 sit on either side of the first comma, and the minus sign must not count as a
    // digit of a group. INT64_MIN has no positive counterpart in 64 bits, so simply negating the
    // value before taking its digits would overflow.
    const std::pair<long long, const char*> numbers[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (auto [v, text] : numbers) EXPECT_EQ(sdl::GroupedNumber(v), text) << v;
    // Three Korean letters, a blank and two Latin letters make 6 characters, though the string is
    // 12 bytes long.
    EXPECT_EQ(sdl::Utf8Chars("박지성 JS"), 6u);
    EXPECT_EQ(sdl::Utf8Prefix("박지성", 2), "박지");
    // A count beyond the end gives the whole string back.
    EXPECT_EQ(sdl::Utf8Prefix("abc", 9), "abc");
}

TEST(ScreenText, ALongNameIsCutToFitWithAnEllipsis) {
    ScreensRig rig;
    sdl::Painter p(rig.renderer, *rig.text);
    std::string name = "A very long player name that will never fit";
    std::string fit = p.Fit(name, 20, 150);
    // The width is measured with the ellipsis included, so the cut has to leave room for it.
    EXPECT_LE(p.Width(fit, 20), 150);
    // The ellipsis is one character of three UTF-8 bytes, hence the 3 here and in the next check,
    // where everything before it must be an unbroken start of the name.
    EXPECT_EQ(fit.substr(fit.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(name.rfind(fit.substr(0, fit.size() - 3), 0), 0u) << "the start of the name is kept";
    // A name that already fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(p.Fit("Kim", 20, 150), "Kim");
}

TEST(ScreenCapture, TakesTheTableViewportOfTheWindowAtTheSizeAsked) {
    ScreensRig rig(1600, 1100);  // letterboxed: a bar above and below the table
    sdl::Viewport v = sdl::FitToAspect(1600, 1100);
    // Without a bar above the table, a capture that wrongly started at the window's own corner
    // would pass as well.
    ASSERT_GT(v.y, 0);
    SDL_SetRenderDrawColor(rig.renderer, 0, 0, 255, 255);  // the bars
    SDL_RenderClear(rig.renderer);
    SDL_Rect table{v.x, v.y, v.w, v.h};
    SDL_SetRenderDrawColor(rig.renderer, 200, 30, 10, 255);
    SDL_RenderFillRect(rig.renderer, &table);
    // Painted over the table after the full fill, so the picture's first and last pixels differ in
    // colour. A picture that is shifted, flipped or turned by half then fails one of the two pixel
    // checks.
    SDL_Rect corner{v.x, v.y, v.w / 2, v.h / 2};  // the table's top-left quarter
    SDL_SetRenderDrawColor(rig.renderer, 10, 220, 30, 255);
    SDL_RenderFillRect(rig.renderer, &corner);

    // Once at the viewport's own size and once at another, so both the plain copy and the scaled
    // one are checked.
    struct Size {
        int w, h;
    } sizes[] = {{v.w, v.h}, {320, 180}};
    for (Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::optional<ScreenImage> image = sdl::CaptureViewport(rig.renderer, v, s.w, s.h);
        ASSERT_TRUE(image.has_value());
        // These stop the test on failure because the pixel lookup below indexes the bytes without
        // a bounds check.
        ASSERT_TRUE(image->Valid());
        EXPECT_EQ(image->width, s.w);
        EXPECT_EQ(image->height, s.h);
        // Rows follow each other without padding, four bytes a pixel in the order red, green,
        // blue, alpha. In the 320 x 180 picture the last pixel (319, 179) starts at byte (179 *
        // 320 + 319) * 4 = 230396 of 230400.
        auto at = [&](int x, int y) {
            const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(s.w) + static_cast<std::size_t>(x)) * 4];
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        EXPECT_EQ(at(0, 0), (std::array<int, 4>{10, 220, 30, 255})) << "the table's corner, not the bar above it";
        EXPECT_EQ(at(s.w - 1, s.h - 1), (std::array<int, 4>{200, 30, 10, 255}));
    }
    // A size with no area gives no picture at all, not an empty one.
    EXPECT_FALSE(sdl::CaptureViewport(rig.renderer, v, 0, 10).has_value());
}

// A store address opens as the store web page setting followed by the package; a web address as
// it stands; anything else not at all.
struct StoreAddressCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    const char* url;
    const char* storeWebPage;
    // Empty when the address must be refused.
    std::optional<std::string> opened;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const StoreAddressCase& c, std::ostream* os) {
    *os << "{\"" << c.url << "\" with store web page \"" << c.storeWebPage << "\", expect "
        << (c.opened ? "\"" + *c.opened + "\"" : std::string("nothing")) << "}";
}

class DesktopStoreAddress : public ::testing::TestWithParam<StoreAddressCase> {};

TEST_P(DesktopStoreAddress, OpensOnlyWebPages) {
    const StoreAddressCase& c = GetParam();
    EXPECT_EQ(sdl::DesktopStoreAddress(c.url, c.storeWebPage), c.opened);
}

// Ends in "id=" because the package is appended directly, with no separator added.
constexpr const char* kWebPage = "https://store.example.test/apps/details?id=";

// The store cases need both a plain package and a usable web page setting: a package followed by
// "&x=$(rm)" is refused whole, not cut at the "&". The web address cases ignore the setting, but
// still need a host and no blanks. Schemes match in either case, and an accepted web address keeps
// its own spelling.
INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopStoreAddress,
    ::testing::Values(
        StoreAddressCase{"StoreAddressWithoutStoreWebPage", "market://details?id=com.krelvo.pelmora", "", std::nullopt},
        StoreAddressCase{"StoreAddressOpensTheStoreWebPageOfThePackage", "market://details?id=com.krelvo.pelmora",
                         kWebPage, "https://store.example.test/apps/details?id=com.krelvo.pelmora"},
        StoreAddressCase{"StoreSchemeInCapitals", "MARKET://details?id=com.example_game.v2", "http://store.test/p/",
                         "http://store.test/p/com.example_game.v2"},
        StoreAddressCase{"PackageWithShellCharacters", "market://details?id=com.krelvo.pelmora&x=$(rm)", kWebPage,
                         std::nullopt},
        StoreAddressCase{"StoreAddressWithoutPackage", "market://details?id=", kWebPage, std::nullopt},
        StoreAddressCase{"StoreWebPageThatIsNoWebAddress", "market://details?id=com.krelvo.pelmora",
                         "file:///tmp/store?id=", std::nullopt},
        StoreAddressCase{"StoreWebPageWithABlank", "market://details?id=com.krelvo.pelmora",
                         "https://store.example.test/a b?id=", std::nullopt},
        StoreAddressCase{"HttpsAddressAsItStands", "https://example.com/pelmora", "", "https://example.com/pelmora"},
        StoreAddressCase{"HttpsAddressIgnoresTheStoreWebPage", "https://example.com/pelmora", kWebPage,
                         "https://example.com/pelmora"},
        StoreAddressCase{"HttpInCapitalsAsItStands", "HTTP://example.com/", "", "HTTP://example.com/"},
        StoreAddressCase{"FileAddress", "file:///etc/passwd", kWebPage, std::nullopt},
        StoreAddressCase{"ScriptAddress", "javascript:alert(1)", kWebPage, std::nullopt},
        StoreAddressCase{"SchemeOnly", "https://", kWebPage, std::nullopt},
        StoreAddressCase{"NoHost", "https:///path", kWebPage, std::nullopt},
        StoreAddressCase{"BlankInsideAWebAddress", "https://example.com/a b", kWebPage, std::nullopt},
        StoreAddressCase{"Empty", "", kWebPage, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// The store address of the update offer with no store web page set: nothing is handed to the
// system's opener, and the log says once which setting is missing.
TEST(StorePageOnDesktop, StoreAddressWithoutAStoreWebPageOpensNothingWithOneWarning) {
    // The settings are shared by the whole process. The old value is put back and the listener
    // removed before the first check, so a failing ASSERT cannot leave either behind for later
    // tests.
    const std::string saved = GetTitleSettings().storeWebPage;
    GetTitleSettings().storeWebPage = "";
    std::vector<std::pair<Log::Level, std::string>> lines;
    // The listener writes into a local vector, so it must be removed before that vector goes out
    // of scope.
    int id = Log::AddListener([&](Log::Level level, std::string_view text) { lines.emplace_back(level, text); });
    bool opened = sdl::OpenStorePageOnDesktop("market://details?id=com.krelvo.pelmora");
    Log::RemoveListener(id);
    GetTitleSettings().storeWebPage = saved;

    EXPECT_FALSE(opened);
    // Stops here unless there is exactly one line, since the checks below read the first.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Log::Level::Warning);
    EXPECT_EQ(lines[0].second,
              "OpenStorePage : no store web page set (store_web_page in the settings file), not opened : "
              "market://details?id=com.krelvo.pelmora");
}

}  // namespace
}  // namespace pelmora::testing
