// The ads in the desktop game's window, in an X server of the test's own (Xvfb): the banner strip
// is on screen at the top of the title, and a player at 10 points presses the title's ad button
// and closes the rewarded ad after its countdown with real clicks of the X server's mouse
// (xdotool), and has 300 points when the session ends.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/AdsView.h"
#include "front/LoginScreen.h"
#include "front/TitleServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/gameservices/SqliteGameServices.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "services/ServicesSetup.h"
#include "tests/apps/AppProcess.h"
#include "tests/support/TempDir.h"

namespace pelmora::adstest {
namespace {

namespace fs = std::filesystem;
using pelmora::testing::TempDir;

using pelmora::testing::proc::Child;

using pelmora::testing::proc::Xvfb;

// Runs xdotool on the display and gives what it printed (nullopt when it failed).
std::optional<std::string> Xdotool(const std::string& display, const std::string& args) {
    std::string command = "DISPLAY=" + display + " /usr/bin/xdotool " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

// The pixel of a PNG at (x, y), read with cairo.
std::optional<SDL_Color> PixelAt(const fs::path& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::optional<SDL_Color> out;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
        const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        out = SDL_Color{static_cast<Uint8>((v >> 16) & 0xFF), static_cast<Uint8>((v >> 8) & 0xFF),
                        static_cast<Uint8>(v & 0xFF), 255};
    }
    cairo_surface_destroy(s);
    return out;
}

bool Near(SDL_Color a, SDL_Color b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(std::optional<SDL_Color> c) {
    if (!c) return "no pixel";
    return "(" + std::to_string(c->r) + ", " + std::to_string(c->g) + ", " + std::to_string(c->b) + ")";
}

// Where the title's ad button lies on a screen of this size: the title screen itself, built on an
// engine of that size, says.
SDL_Point AdButtonOnScreen(int width, int height) {
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    SetPrefs(&prefs);
    InstallHostPlugin(&host);
    SetTitleServices(nullptr);
    SDL_Point p{-1, -1};
    {
        Engine engine;
        engine.Screen().width = width;
        engine.Screen().height = height;
        engine.RegisterScreen(LoginScreenName, BuildLoginScreen);
        engine.LoadScreen(LoginScreenName);
        engine.Step();
        engine.Screen().width = width;  // the start-up asks for a size; the window is this one
        engine.Screen().height = height;
        if (GameObject* ads = engine.Find("Canvas/Ads")) {
            Vec2 s = engine.WorldToScreen(ads->Position());
            p = {static_cast<int>(s.x), static_cast<int>(s.y)};
        }
    }
    InstallHostPlugin(nullptr);
    SetPrefs(nullptr);
    return p;
}

struct WindowGeometry {
    std::string id;
    int width = 0, height = 0;
};

class AdsInTheWindow : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir / "home";
    fs::path data = dir / "data";
    fs::path shots = dir / "shots";
    Xvfb xvfb;

    void SetUp() override {
        if (xvfb.Display().empty()) GTEST_SKIP() << "no X server for the window";
        fs::create_directories(home);
        fs::create_directories(data);
    }
    std::vector<std::string> Env() const {
        std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "DISPLAY=" + xvfb.Display()};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        env.push_back("LSAN_OPTIONS=suppressions=" PELMORA_WINDOW_LEAKS);
        return env;
    }
    std::optional<WindowGeometry> GameWindow(pid_t pid) {
        std::optional<std::string> ids = Xdotool(xvfb.Display(), "search --sync --pid " + std::to_string(pid));
        if (!ids || ids->empty()) return std::nullopt;
        WindowGeometry g;
        std::istringstream(*ids) >> g.id;
        std::optional<std::string> shell = Xdotool(xvfb.Display(), "getwindowgeometry --shell " + g.id);
        if (!shell) return std::nullopt;
        std::istringstream in(*shell);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("WIDTH=", 0) == 0) g.width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) g.height = std::atoi(line.c_str() + 7);
        }
        return g;
    }
    bool ClickAt(const WindowGeometry& g, SDL_Point p) {
        return Xdotool(xvfb.Display(), "mousemove --window " + g.id + " " + std::to_string(p.x) + " " +
                                           std::to_string(p.y) + " click 1")
            .has_value();
    }
};

TEST_F(AdsInTheWindow, ThePlayerSeesTheBannerAndEarns300ByClickingThroughTheAd) {
    {
        // A player at 10 points, signed in on an earlier run (no name is asked for).
        FilePreferenceStore prefs(data / "prefs.dat");
        prefs.SetInt("GamePoint1", 10);
        prefs.SetInt("GamePoint2", 200);
        ASSERT_TRUE(prefs.Flush());
        SqliteGameServices services(GameServicesFile(data).string());
        services.SetPlayerNameForSignIn("Hana");
        bool signedIn = false;
        services.Authenticate([&](bool ok, std::string) { signedIn = ok; });
        services.Poll();
        ASSERT_TRUE(signedIn);
    }
    fs::path settings = dir / "settings.ini";
    std::ofstream(settings) << "ads_load_seconds = 0.2\nads_seconds = 2\n";

    Child game(PELMORA_GAME_PATH,
               {"--data", data.string(), "--settings", settings.string(), "--screenshots", shots.string(),
                "--debug-log"},
               Env());
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.ReadUntil("Screenshot " + (shots / "ad-banner-1.png").string())) << game.Err();
    ASSERT_TRUE(game.ReadUntil("RewardedInterstitialAd loaded")) << game.Err();
    ASSERT_TRUE(game.ReadUntil("Card art drawn")) << game.Err();

    std::optional<WindowGeometry> window = GameWindow(game.Pid());
    ASSERT_TRUE(window.has_value()) << "xdotool found no window of the game";
    ASSERT_GT(window->width, 0);
    const sdl::Viewport viewport = sdl::FitToAspect(window->width, window->height);

    // The banner strip: at the top, in the banner's colour, and the table's below it.
    AdStage withBanner;
    withBanner.ShowBanner({}, {});
    const SDL_Rect banner = AdsLayout::For(viewport, withBanner).banner;
    auto inBanner = PixelAt(shots / "ad-banner-1.png", banner.x + 3, banner.y + banner.h / 2);
    EXPECT_TRUE(inBanner && Near(*inBanner, kBannerFill)) << Describe(inBanner);
    auto below = PixelAt(shots / "ad-banner-1.png", banner.x + 3, banner.y + banner.h + 4);
    EXPECT_TRUE(below && !Near(*below, kBannerFill)) << Describe(below);

    // The ad button, clicked as a player does.
    SDL_Point button = AdButtonOnScreen(viewport.w, viewport.h);
    ASSERT_GE(button.x, 0);
    ASSERT_TRUE(ClickAt(*window, {viewport.x + button.x, viewport.y + button.y}));
    ASSERT_TRUE(game.ReadUntil("Rewarded Interstitial presented.")) << game.Err();
    ASSERT_TRUE(game.ReadUntil("Screenshot " + (shots / "ad-overlay-1.png").string())) << game.Err();
    const SDL_Rect control = AdsLayout::For(viewport, AdStage{}).control;
    auto onControl = PixelAt(shots / "ad-overlay-1.png", control.x + 3, control.y + 3);
    EXPECT_TRUE(onControl && onControl->r > 200 && onControl->g > 200 && onControl->b > 200) << Describe(onControl);

    // Watched to the end, then closed.
    ASSERT_TRUE(game.ReadUntil("User Rewarded: 10")) << game.Err();
    ASSERT_TRUE(ClickAt(*window, {control.x + control.w / 2, control.y + control.h / 2}));
    ASSERT_TRUE(game.ReadUntil("Rewarded Interstitial dismissed.")) << game.Err();

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(), 0) << game.Err();
    FilePreferenceStore after(data / "prefs.dat");
    EXPECT_EQ(after.GetInt("GamePoint1"), 300);
    EXPECT_EQ(after.GetInt("GamePoint2"), 300);
}

}  // namespace
}  // namespace pelmora::adstest
