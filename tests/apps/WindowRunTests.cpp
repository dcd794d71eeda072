// The desktop game in a real window (an Xvfb server of the test's own), as a player runs it:
// an autoplayed game is heard when sound is on (SDL's disk audio driver keeps what was played),
// a machine without a sound device gets one line about it and none of ALSA's, a logged game is
// replayed in the window to its logged settlement, on a first start the title is drawn before the
// sign-in's name dialog opens, and a window closed while it waits in an online room leaves the
// room at once (the room server on 127.0.0.1 keeps no seat for it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/RoomServer.h"

#include "tests/apps/AppProcess.h"
#include "tests/support/TempDir.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
using proc::Child;
using proc::Xvfb;

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb_.Display().empty()) GTEST_SKIP() << "no X server for the window: " << xvfb_.Why();
        fs::create_directories(dir / "home");
    }
    std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
        std::vector<std::string> env = {"HOME=" + (dir / "home").string(), "PATH=/usr/bin:/bin",
                                        "DISPLAY=" + xvfb_.Display()};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        env.push_back("LSAN_OPTIONS=suppressions=" PELMORA_WINDOW_LEAKS);
        for (auto& e : extra) env.push_back(e);
        return env;
    }
    // One game the autoplayer plays to its settlement; the exit code.
    int PlayOneGame(std::vector<std::string> extraEnv, std::string& err, std::vector<std::string> args = {}) {
        std::vector<std::string> all = {"--data", (dir / "data").string(), "--size", "1280x720", "--seed", "3"};
        all.insert(all.end(), args.begin(), args.end());
        Child game(PELMORA_GAME_PATH, all, Env(std::move(extraEnv)));
        EXPECT_TRUE(game.Started());
        int code = game.Wait();
        err = game.Err();
        return code;
    }

    TempDir dir;

private:
    Xvfb xvfb_;
};

TEST_F(WindowRun, AnAutoplayedGameIsHeardWhenSoundIsOn) {
    fs::path audio = dir / "audio.raw";
    std::string err;
    // A first start: sound is switched on.
    int code = PlayOneGame({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()}, err,
                           {"--autoplay", "--games", "1"});
    ASSERT_EQ(code, 0) << err;
    std::ifstream in(audio, std::ios::binary);
    std::string pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[i]) |
                                                (static_cast<unsigned char>(pcm[i + 1]) << 8));
        if (sample > 500 || sample < -500) ++loud;
    }
    // A card's clack is some thousands of samples; a game has dozens of them.
    EXPECT_GT(loud, 20000u) << "the game was silent (" << pcm.size() << " bytes of sound)";
}

TEST_F(WindowRun, WithoutASoundDeviceOneLineAndNoneOfAlsas) {
    std::string err;
    // ALSA with a configuration that names no device: it would say so on stderr, line by line.
    int code = PlayOneGame({"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + (dir / "no-alsa.conf").string()}, err,
                           {"--autoplay", "--games", "1"});
    ASSERT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    std::size_t first = err.find("pelmora: no sound device");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("pelmora: no sound device", first + 1), std::string::npos) << "said more than once:\n" << err;
}

TEST_F(WindowRun, ALoggedGameIsReplayedToItsSettlement) {
    fs::path log = dir / "games.jsonl";
    {
        Child sim(PELMORA_SIM_PATH, {"--games", "2", "--seed", "6", "--policy", "random", "--log", log.string()},
                  {"PATH=/usr/bin:/bin"});
        ASSERT_TRUE(sim.Started());
        ASSERT_EQ(sim.Wait(), 0) << sim.Err();
    }
    Child game(PELMORA_GAME_PATH,
               {"--data", (dir / "data").string(), "--size", "1280x720", "--replay", log.string(), "--game", "2",
                "--games", "1"},
               Env({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(), 0) << game.Err();
    EXPECT_EQ(game.Err().find("left the log"), std::string::npos) << game.Err();
    EXPECT_NE(game.Err().find("pelmora: replay of game 2: the logged settlement"), std::string::npos) << game.Err();
}

TEST_F(WindowRun, OnAFirstStartTheTitleIsDrawnBeforeTheNameDialog) {
    Child game(PELMORA_GAME_PATH, {"--data", (dir / "data").string(), "--size", "1280x720", "--debug-log"},
               Env({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.ReadUntil("Sign-in name dialog opens")) << game.Err();
    game.Signal(SIGTERM);
    game.Wait();
    const std::string& err = game.Err();
    std::size_t drawn = err.find("Title drawn before the name dialog");
    ASSERT_NE(drawn, std::string::npos) << err;
    EXPECT_LT(drawn, err.find("Sign-in name dialog opens"));
}

// Waits for a condition of the room server's counters, which its own threads move.
template <class Condition>
bool WaitForServer(Condition holds, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_F(WindowRun, AWindowClosedInAnOnlineRoomLeavesItAtOnce) {
    // A seat held for an hour after a dropped connection: only a clean leave ends the session.
    server::ServerOptions options;
    options.hub.grace = std::chrono::hours(1);
    server::RoomServer rooms(options);
    const std::uint16_t port = rooms.Start("127.0.0.1", 0);
    const fs::path settings = dir / "settings.ini";
    std::ofstream(settings) << "room_server = 127.0.0.1:" << port << "\n";
    Child game(PELMORA_GAME_PATH,
               {"--data", (dir / "data").string(), "--size", "1280x720", "--seed", "5", "--settings", settings.string(),
                "--autoplay", "--online", "Alpha", "--debug-log"},
               Env({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(game.Started());
    // Alone on the server, the window opens a room and waits in it for an opponent.
    ASSERT_TRUE(WaitForServer([&] { return rooms.Stats().rooms.load() == 1; }, std::chrono::seconds(120)))
        << "no room was opened:\n"
        << (game.Signal(SIGKILL), game.Wait(), game.Err());
    game.Signal(SIGTERM);  // the window is closed
    EXPECT_EQ(game.Wait(), 0) << game.Err();
    EXPECT_NE(game.Err().find("OnApplicationQuit True"), std::string::npos) << game.Err();
    ASSERT_TRUE(WaitForServer([&] { return rooms.Stats().sessions.load() == 0; }, std::chrono::seconds(60)))
        << "the server keeps the session: " << rooms.Stats().heldSessions.load() << " held";
    EXPECT_EQ(rooms.Stats().rooms.load(), 0);
    EXPECT_EQ(rooms.Stats().droppedSessions.load(), 0u) << "the connection ended without a close";
    rooms.Stop();
}

}  // namespace
}  // namespace pelmora::testing
