// pelmora: the desktop game. A window on the title screen "Login"; the single-game button enters
// the table "Pelmora". Each frame: the window's events become the engine's input, the engine steps
// on the real clock, and the scene is drawn.
#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "desktop/AdsView.h"
#include "desktop/DesktopServices.h"
#include "desktop/KeyboardPlay.h"
#include "desktop/screens/HelpScreen.h"
#include "desktop/Replay.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "desktop/ReportToasts.h"
#include "desktop/TableHud.h"
#include "effects/CardShadow.h"
#include "effects/HandSpacer.h"
#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "flow/Player.h"
#include "front/AppSettings.h"
#include "front/LoginRoom.h"
#include "front/PlayerSettings.h"
#include "platform/sdl/art/CardArt.h"
#include "front/UiThread.h"
#include "platform/ads/StandInAds.h"
#include "platform/engine/Engine.h"
#include "apps/CommandLine.h"
#include "apps/RelayRooms.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/engine/Version.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "desktop/GamePictures.h"
#include "platform/sdl/render/FrameGate.h"
#include "platform/sdl/render/Png.h"
#include "platform/sdl/render/SceneQuery.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/window/GameWindow.h"
#include "platform/sdl/window/InputRouter.h"
#include "platform/speech/HostPlugin.h"
#include "services/HttpPageSource.h"
#include "services/ServicesSetup.h"
#include "sim/AutoPlayer.h"
#include "platform/rooms/NetRoomService.h"
#include "server/RoomServer.h"
#ifdef PELMORA_HAVE_SDL_AUDIO
#include "platform/sdl/audio/SdlAudioOutput.h"
#endif
#ifdef PELMORA_HAVE_SDL_SPEECH
#include "front/TextToSpeech.h"
#include "platform/sdl/speech/EspeakHostPlugin.h"
#endif
#include "online/TandemManager.h"
#include "online/UIManager.h"
#include "online/WaitRoom.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: pelmora [options]\n"
    "  --data DIR            where the preferences and the services database live\n"
    "                        (default $XDG_DATA_HOME/pelmora or ~/.local/share/pelmora)\n"
    "  --autoplay [random|rule]  the autoplayer plays for you through the window's mouse events\n"
    "                        (default rule); it closes an ad once the ad has run\n"
    "  --screenshots DIR     a PNG of the window at each deal, question, settlement and report,\n"
    "                        and online as the waiting room, the side screen and the game-over\n"
    "                        screen come up\n"
    "  --games N             quit after N settled games\n"
    "  --online NAME         with --autoplay: sign in as NAME and play online (Online Game, the\n"
    "                        Beginner table) against whoever comes to the room server\n"
    "  --size WxH            the window's size (otherwise the size the game asks for)\n"
    "  --windowed            never full screen\n"
    "  --settings FILE       the settings file (default $XDG_CONFIG_HOME/pelmora/settings.ini\n"
    "                        or ~/.config/pelmora/settings.ini; see docs/settings.md)\n"
    "  --seed S              the random seed (default: from the clock)\n"
    "  --debug-log           the game's log on stderr\n"
    "  --replay LOG          plays a logged game (the game log of pelmora-sim --log) back in the\n"
    "                        window; Space pauses and goes on, Right (or N) takes one move while paused\n"
    "  --game K              with --replay: game K of the log (default: the first)\n"
    "  --version             the version, and the commit it was built from\n"
    "  --help                this text\n"
    "\n"
    "Keys:\n"
    "  1..9 and 0 play the hand's cards, arrows and Enter point and pick, Enter / Escape answer\n"
    "  a question, Escape opens the table's menu, F1 shows the rules, F11 switches full screen\n"
    "\n"
    "Exit status:\n"
    "  0  played and saved\n"
    "  1  failed while running (the data directory could not be made, the points of the session\n"
    "     could not be saved, a replay that left its log)\n"
    "  2  a bad option, a file or directory given that cannot be used, or no display\n"
    "\n"
    "Environment:\n"
    "  PELMORA_SERVICES_PANEL=1  opens the game services' test panel (F12 shows and hides it)\n";

// When the program started (its static data is set up before main runs).
const std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

enum class AutoPolicy { None, Random, Rule };

struct Options {
    fs::path dataDir;
    fs::path settingsFile;
    AutoPolicy autoplay = AutoPolicy::None;
    std::string online;  // --online NAME: signed in as NAME, the autoplayer plays online
    fs::path screenshots;
    int games = 0;  // 0: play on until the player quits
    int width = 0, height = 0;
    bool windowed = false;
    std::optional<std::uint64_t> seed;
    fs::path replay;   // a game log to play back
    int replayGame = 0;  // which game of it; 0 the first
};

int Bad(const std::string& message) { return cli::Bad("pelmora", message, kUsage); }

// An input that cannot be used: one line, no usage (the option itself was well formed).
int Refuse(int code, const std::string& line) {
    std::fprintf(stderr, "pelmora: %s\n", line.c_str());
    return code;
}

fs::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "pelmora";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/pelmora";
    return fs::current_path() / "pelmora-data";
}

// ---------------------------------------------------------------- what the game reads and writes

// The settings file given must be read whole; the default one may be missing (no settings yet),
// and if it is there but unreadable the game says so and goes on with the defaults. The file's
// bad lines are reported by the reader.
int ReadSettings(const Options& opt) {
    const bool given = !opt.settingsFile.empty();
    const fs::path file = given ? opt.settingsFile : DefaultSettingsFile();
    SettingsLoad load = LoadAppSettings(file);
    if (load.found || (!given && load.missing)) return 0;
    std::string line = "cannot read the settings file " + Report::Quote(file.string()) + ": " + load.error;
    if (given) return Refuse(2, line);
    Report::Problem(line + "; the default settings are used");
    return 0;
}

// The directory, made when it is not there; false and why when it cannot be used.
bool MakeDirectory(const fs::path& dir, std::string& why) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        why = "it is not a directory";
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

// Everything the command line names is checked before a window opens: a typo is told at once,
// and without a display.
int CheckInputs(Options& opt) {
    if (int code = ReadSettings(opt)) return code;
    const bool dataGiven = !opt.dataDir.empty();
    if (!dataGiven) opt.dataDir = DefaultDataDir();
    std::string why;
    if (!MakeDirectory(opt.dataDir, why)) {
        if (dataGiven) return Refuse(2, "cannot use the data directory " + Report::Quote(opt.dataDir.string()) + ": " + why);
        return Refuse(1, "cannot make the data directory " + Report::Quote(opt.dataDir.string()) + ": " + why +
                             " (--data DIR names another)");
    }
    if (!opt.screenshots.empty() && !MakeDirectory(opt.screenshots, why))
        return Refuse(2, "cannot use the screenshot directory " + Report::Quote(opt.screenshots.string()) + ": " + why);
    return 0;
}

// ---------------------------------------------------------------- host: voice, toasts, quit

double Seconds() { return static_cast<double>(SDL_GetTicks64()) / 1000.0; }

#ifdef PELMORA_HAVE_SDL_SPEECH
// espeak-ng voices and the toast board of the desktop host.
class DesktopHost {
public:
    explicit DesktopHost(PcmOutput* out) : plugin_(out, Seconds) {}
    HostPlugin* Plugin() { return &plugin_; }
    bool QuitRequested() const { return plugin_.QuitRequested(); }
    std::vector<sdl::ToastView> Toasts() {
        double now = Seconds();
        std::vector<sdl::ToastView> out;
        for (const Toast& t : plugin_.Toasts()) {
            float alpha = static_cast<float>(std::clamp((t.ExpiresAt() - now) / kFadeSeconds, 0.0, 1.0));
            // A long toast has no place of its own: bottom centre, as a system toast.
            out.push_back({t.text, t.x, t.longToast ? kLongToastY : t.y, alpha});
        }
        return out;
    }
    // Failures to speak go to the object that asked, on this (the main) thread.
    void DeliverErrors(Engine& engine) {
        plugin_.DeliverErrors([&](const EspeakHostPlugin::ErrorReport& r) {
            GameObject* o = engine.Find(r.objectName);
            if (!o) return;
            if (auto* tts = o->GetComponent<TextToSpeech>()) tts->pendingError = r.error;
            o->SendMessage(r.method);
        });
    }

private:
    static constexpr double kFadeSeconds = 0.4;
    static constexpr int kLongToastY = 400;
    EspeakHostPlugin plugin_;
};
#else
// Without the speech library: toasts only, each for a few seconds.
class DesktopHost {
public:
    explicit DesktopHost(void*) {}
    HostPlugin* Plugin() { return &plugin_; }
    bool QuitRequested() const { return plugin_.quitCalls > 0; }
    std::vector<sdl::ToastView> Toasts() {
        double now = Seconds();
        std::vector<sdl::ToastView> out;
        while (!shown_.empty() && shown_.front().until <= now) shown_.pop_front();
        for (std::size_t i = seen_; i < plugin_.toasts.size(); ++i) {
            const auto& t = plugin_.toasts[i];
            shown_.push_back({t.text, t.longToast ? 0 : t.x, t.longToast ? 400 : t.y, now + (t.longToast ? 3.5 : 2.0)});
        }
        seen_ = plugin_.toasts.size();
        for (auto& t : shown_)
            out.push_back({t.text, t.x, t.y, static_cast<float>(std::min(1.0, (t.until - now) / 0.4))});
        return out;
    }
    void DeliverErrors(Engine&) {}

private:
    struct Shown {
        std::string text;
        int x, y;
        double until;
    };
    RecordingHostPlugin plugin_;
    std::deque<Shown> shown_;
    std::size_t seen_ = 0;
};
#endif

// ---------------------------------------------------------------- online play

// The room service of online play: the room server of the "room_server" setting, or with none
// set the one on this machine, which the game starts inside itself (on a thread of its own) when
// online play first connects and nothing listens on its port yet, so that two games on one
// machine meet with nothing else to run. Installed for the whole run.
class GameRooms final : public RelayRooms {
public:
    static std::unique_ptr<GameRooms> Install() {
        const bool local = RoomServerSetting().empty();
        auto net = std::make_unique<NetRoomService>(local ? std::string(kLocalRoomServer) : RoomServerSetting());
        std::unique_ptr<GameRooms> rooms(new GameRooms(std::move(net), local));
        InstallRoomService(rooms.get());
        return rooms;
    }
    ~GameRooms() override {
        if (&Rooms() == this) InstallRoomService(nullptr);
        net_.reset();
        own_.Stop();
    }
    bool Connect() override {
        if (local_ && !own_.Running()) {
            try {
                own_.Start("127.0.0.1", 7350);
                Log::Info("Room server started in the game on 127.0.0.1:7350");
            } catch (const std::exception& e) {
                // Another game (or pelmora-server) listens there already: that one is ours too.
                Log::Info(std::string("Room server of this machine in use: ") + e.what());
            }
        }
        return RelayRooms::Connect();
    }

private:
    GameRooms(std::unique_ptr<NetRoomService> net, bool local) : RelayRooms(*net), net_(std::move(net)), local_(local) {}
    std::unique_ptr<NetRoomService> net_;
    server::RoomServer own_;
    bool local_;
};

// ---------------------------------------------------------------- the window's autoplayer

// Plays the local side like a person at the window: it looks at the table and clicks, by putting
// mouse events into SDL's queue at the window coordinates of a card or a dialog button, so the
// whole input path (letterbox, widgets, modal dialogs, the touch ray cast) is used. It picks as
// the simulator's autoplayer does: the computer's own rule for the hand, or at random.
class WindowAutoPlayer {
public:
    WindowAutoPlayer(Engine& engine, AutoPolicy policy, std::uint64_t seed, Uint32 windowId, const AdStage& ads,
                     bool online)
        : player_(engine, policy == AutoPolicy::Random ? AutoPlayer::Policy::Random : AutoPlayer::Policy::Rule, seed),
          windowId_(windowId), ads_(ads), online_(online) {
        // Online, the simulator's autoplayer also finds the title's "Online Game" button and the
        // waiting room's Beginner slot.
        if (online) player_.SetOnlineLevel(0);
    }

    // Before the frame's events are read. `viewport` maps the engine's screen into the window.
    void BeforeFrame(Engine& engine, const sdl::Viewport& viewport, double now) {
        if (nextAction_ < 0) nextAction_ = now + kFirstLook;
        if (now < nextAction_) return;
        // A full-screen ad covers the game: watched to its end, then closed.
        if (ads_.OverlayShown()) {
            if (std::optional<SDL_Point> close = AdControlToClose(viewport, ads_)) {
                ClickWindow(static_cast<float>(close->x), static_cast<float>(close->y));
                ++adsClosed_;
                nextAction_ = now + kThink;
            }
            return;
        }
        if (engine.ActiveScreen() == "Login" && !online_) {
            if (GameObject* single = engine.Find("Canvas/SingleGame"))
                if (auto* b = single->GetComponent<Button>()) {
                    Click(viewport, sdl::RectOf(engine, *single, b->size).Center());
                    nextAction_ = now + 1.0;
                }
            return;
        }
        // The simulator's autoplayer decides; here its decision becomes a click in the window.
        AutoPlayer::Intent intent = player_.Plan();
        if (intent.kind == AutoPlayer::Intent::Kind::PressButton) {
            Button* b = intent.button->GetComponent<Button>();
            if (!b) return;
            Click(viewport, sdl::RectOf(engine, *intent.button, b->size).Center());
            ++answers_;
        } else if (intent.kind == AutoPlayer::Intent::Kind::TapCard) {
            Click(viewport, engine.WorldToScreen(intent.card->gameObject()->Position()));
            ++taps_;
        } else {
            return;
        }
        nextAction_ = now + kThink;
    }
    int Taps() const { return taps_; }
    int Answers() const { return answers_; }
    int AdsClosed() const { return adsClosed_; }

private:
    static constexpr double kThink = 0.35;     // seconds between two actions
    static constexpr double kFirstLook = 0.5;  // the title's first frames come up before the first click

    void Click(const sdl::Viewport& viewport, Vec2 screenPoint) {
        Vec2 w = sdl::ScreenToWindow(viewport, screenPoint);
        ClickWindow(w.x, w.y);
    }
    void ClickWindow(float x, float y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = windowId_;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(x);
            e.button.y = static_cast<int>(y);
            SDL_PushEvent(&e);
        }
    }

    AutoPlayer player_;
    Uint32 windowId_;
    const AdStage& ads_;
    bool online_;
    double nextAction_ = -1;  // set at the first frame
    int taps_ = 0, answers_ = 0, adsClosed_ = 0;
};

// ---------------------------------------------------------------- what the table tells us

class TableWatch : public TableObserver {
public:
    void OnDeal(const GameManager& gm) override {
        dealt = true;
        if (hud) hud->OnDeal(gm);
    }
    void OnPlay(int side, int card, bool fromDeck) override {
        if (hud) hud->OnPlay(side, card, fromDeck);
    }
    void OnSettle(const GameManager& gm, const SettleRecord& rec) override {
        ++settled;
        settledNow = true;
        if (hud) hud->OnSettle(gm, rec);
    }
    sdl::TableHud* hud = nullptr;  // the table's overlay hears of deals, moves and settlements
    bool dealt = false;      // a deal began; its picture is taken once play opens
    bool settledNow = false;
    int settled = 0;
};

// ---------------------------------------------------------------- the game

class Game {
public:
    Game(Options options, ReportToasts& reports) : opt_(std::move(options)), reports_(reports) {}
    void SetReplay(LoggedGame game) { logged_ = std::move(game); }

    int Run() {
        std::string error;
        if (!window_.StartVideo(error)) return NoDisplay(error);
        int displayW = 0, displayH = 0;
        window_.DisplaySize(displayW, displayH);
        sdl::WindowConfig config;
        if (opt_.width > 0) {
            config.width = opt_.width;
            config.height = opt_.height;
        } else if (displayW >= 1920 && displayH >= 1080) {
            config.width = 1920;
            config.height = 1080;
        }
        if (!window_.Open(config, error)) return NoDisplay(error);

        // Online play's room service outlives the table (declared before the engine).
        std::unique_ptr<GameRooms> rooms = GameRooms::Install();
        FilePreferenceStore prefs(opt_.dataDir / "prefs.dat");
        // A replay plays with the logged points in a store of its own: the player's are not touched.
        MemoryPreferenceStore replayPrefs;
        SetPrefs(logged_ ? static_cast<PreferenceStore*>(&replayPrefs) : &prefs);
        // The game services keep their database beside the preferences.
        if (!InstallSqliteGameServices(opt_.dataDir))
            Log::Warning("Game services unavailable: " + GameServicesFile(opt_.dataDir).string());
        // The update check and the store's version query fetch their pages over HTTP.
        InstallHttpPageSource();
        // Sound and speech start after the first title frame is up: the title needs neither, and
        // opening the sound device and the voices is the slowest part of starting.
        // Toasts come from the game's main thread; here the window's loop is the host's UI thread.
        SetUiThreadPoster([this](std::function<void()> work) { uiWork_.push_back(std::move(work)); });

        // The ad networks' stand-ins, behaving as the settings file says. They outlive the engine
        // (the ad controller lets its ads go as the engine ends) and are uninstalled after it.
        AdStage adStage;
        StandInPrimaryAds primaryAds(adStage, GetStandInAdsSettings().primary);
        StandInSecondAds secondAds(adStage, GetStandInAdsSettings().second);
        struct Uninstall {
            ~Uninstall() { InstallAdNetworks(nullptr, nullptr); }
        } uninstallAds;
        InstallAdNetworks(&primaryAds, &secondAds);
        ads_ = &adStage;

        std::uint64_t seed = opt_.seed ? *opt_.seed
                                       : static_cast<std::uint64_t>(
                                             std::chrono::steady_clock::now().time_since_epoch().count());
        Engine engine(std::make_unique<RealClock>(), seed);
        // The start-up rules size the table from the screen: the desktop's own size.
        engine.Screen().width = displayW > 0 ? displayW : config.width;
        engine.Screen().height = displayH > 0 ? displayH : config.height;
        engine.Screen().dpi = window_.DisplayDpi();
        RegisterTableScreen(engine);

        sdl::PictureCache pictures(window_.Renderer(), sdl::DrawGamePicture, sdl::DrawGamePictureRows);
        sdl::TextRenderer text(window_.Renderer());
        if (!text.Ready()) Report::Problem("no font to draw text with: install fonts-nanum, or name a font file in PELMORA_FONT");
        sdl::SceneRenderer scene(window_.Renderer(), pictures, text);
        sdl::TableHud hud(text);
        CSpriteFadeEffect::SetSteady(true);  // the overlay frames the playable cards
        hud_ = &hud;
        watch_.hud = &hud;
        sdl::InputRouter input(engine, window_.Window());
        KeyboardPlay keys(engine, input);  // number keys, arrows, Enter and Escape
        keys_ = &keys;
        // The player's volumes reach the sound, high contrast the card pictures (drawn again).
        SetPlayerSettingsListener([this, &pictures](const PlayerSettings& s) {
            ApplyVolumes(s);
            if (art::KindLetters() != s.highContrast) {
                art::SetKindLetters(s.highContrast);
                pictures.Clear();
                artRedraw_ = true;
            }
        });
        sdl::Painter painter(window_.Renderer(), text);  // draws the reports
        auto servicesScreens = InstallDesktopServices(engine, window_.Window(), window_.Renderer(), scene, text,
                                                      opt_.autoplay == AutoPolicy::None);
        // The services' screens are modal loops of their own: reports come on screen over them too.
        servicesScreens->SetDrawnOver([&] { DrawReports(painter, window_.TableViewport(), reports_.Views(Now())); });
        // The rules: the title's Help button, and F1 anywhere.
        auto showHelp = [this, &pictures, services = servicesScreens.get()] {
            sdl::HelpScreen help([&pictures](int id, int w, int h) { return pictures.Get(id, w, h); });
            services->ShowScreen(help);
            helpShown_++;
        };
        LoginRoom::SetHelpHandler(showHelp);
        services_ = servicesScreens.get();
        showHelp_ = showHelp;
        std::optional<WindowAutoPlayer> autoplayer;
        if (opt_.autoplay != AutoPolicy::None)
            autoplayer.emplace(engine, opt_.autoplay, seed * 7919 + 17, window_.WindowId(), adStage,
                               !opt_.online.empty());

        if (logged_) {
            replay_.emplace(engine, *logged_);
            replay_->Prepare(replayPrefs);
            Log::Info("Replay of game " + std::to_string(logged_->game) + " of " + opt_.replay.string());
        }
        engine.LoadScreen("Login");
        if (!opt_.online.empty()) {
            std::string why;
            if (!SignInHeadless(engine, opt_.dataDir, opt_.online, pelmora::Seconds(10), &why))
                Report::Problem("cannot sign in as " + Report::Quote(opt_.online) + ": " + why);
        }
        int exitCode = Loop(engine, input, scene, painter, pictures, autoplayer);
        LeaveRooms(engine);
        // A replay that did not follow its log ends as a failure.
        if (replayFailed_ && exitCode == 0) exitCode = 1;

        if (GameManager* gm = GameManager::m_Instance) gm->SetObserver(nullptr);
        watch_.hud = nullptr;
        hud_ = nullptr;
        SetPlayerSettingsListener({});
        LoginRoom::SetHelpHandler({});
        showHelp_ = {};
        services_ = nullptr;
        // The last chance to keep what was played; the store has said why each flush failed.
        if (!prefs.Flush()) {
            std::string why = prefs.FlushError();
            Report::Problem("the points of this session were not saved in " + Report::Quote(prefs.File().string()) +
                            ": " + (why.empty() ? "the file could not be written" : why));
            exitCode = 1;
        }
        SetUiThreadPoster({});
        ResetServicesSetup();
        InstallHostPlugin(nullptr);
        host_.reset();
#ifdef PELMORA_HAVE_SDL_AUDIO
        SetAudioOutput(nullptr);
        if (audioOpening_.thread) SDL_WaitThread(audioOpening_.thread, nullptr);  // a quit while it opened
        audioOpening_.thread = nullptr;
        audioOpening_.out.reset();
        audio_.reset();
#endif
        SetPrefs(nullptr);
        DialogManager::Instance().Reset();
        if (autoplayer)
            std::printf("pelmora: %d games settled, %d cards tapped, %d questions answered, %d screenshots\n",
                        watch_.settled, autoplayer->Taps(), autoplayer->Answers(), shots_);
        if (autoplayer && autoplayer->AdsClosed() > 0) std::printf("pelmora: %d ads closed\n", autoplayer->AdsClosed());
        ads_ = nullptr;
        return exitCode;
    }

private:
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    static constexpr double kSettleShotDelay = 0.6;  // the settlement's toast is on screen by then
    static constexpr double kArtRedrawDelay = 0.25;  // a window being dragged bigger settles first

    int NoDisplay(const std::string& error) {
        std::fprintf(stderr, "pelmora: no display (set DISPLAY or run under xvfb-run): %s\n", error.c_str());
        return 2;
    }

    static constexpr double kLongestIdleWait = 0.05;
    static constexpr double kLeaveSeconds = 2.0;  // the longest a quit waits for the room's close

    static std::uint64_t ReportsPrint(const std::vector<sdl::ToastView>& views) {
        std::uint64_t h = 0;
        for (const sdl::ToastView& v : views)
            h = h * 1099511628211ull + std::hash<std::string>{}(v.text) + static_cast<std::uint64_t>(v.alpha * 255.0f);
        return h;
    }

    static double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

    // The window is closing: the room manager hears of it as of any quit (it leaves the room
    // service), and the close handshake is given a moment to end, so that the peer hears at once
    // that this player left instead of the server keeping the seat for the reconnect grace.
    static void LeaveRooms(Engine& engine) {
        if (TandemManager* tandem = engine.FindObjectOfType<TandemManager>()) tandem->OnApplicationQuit();
        else if (Rooms().IsConnected()) Rooms().Disconnect();
        const double until = Now() + kLeaveSeconds;
        for (;;) {
            Rooms().Service();
            const ClientState s = Rooms().State();
            if (s == ClientState::Disconnected || s == ClientState::PeerCreated || Now() >= until) break;
            SDL_Delay(5);
        }
    }

    int Loop(Engine& engine, sdl::InputRouter& input, sdl::SceneRenderer& scene, sdl::Painter& painter,
             sdl::PictureCache& pictures, std::optional<WindowAutoPlayer>& autoplayer) {
        bool first = true;
        bool artReady = false;
        double artDue = 0;
        double settleShotAt = -1;
        GameObject* lastDialog = nullptr;
        std::string lastDialogTitle;
        sdl::Viewport viewport = window_.TableViewport();
        input.SetViewport(viewport);
        for (;;) {
            double frameStart = Now();
            if (autoplayer) autoplayer->BeforeFrame(engine, viewport, frameStart);
            if (replay_) ReplayFrame(engine, viewport, frameStart);
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) return 0;
                if (replay_ && e.type == SDL_KEYDOWN && !e.key.repeat && ReplayKey(e.key.keysym.sym)) continue;
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) artDue = frameStart + kArtRedrawDelay;
                if (e.type == SDL_WINDOWEVENT) gate_.Invalidate();  // exposed, resized, shown again
                // The ads' banner and overlay lie over the table: their clicks are theirs.
                if (HandleAdsEvent(e, viewport, *ads_)) continue;
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat && showHelp_ &&
                    !sdl::ShownDialogWindow(engine)) {
                    showHelp_();
                    continue;
                }
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                    ToggleFullScreen();
                    continue;
                }
                input.Handle(e);
            }
            for (auto& work : std::exchange(uiWork_, {})) work();

            input.BeginFrame();
            if (keys_) keys_->BeginFrame();
            WatchTable(engine);
            engine.Step();
            if (host_) host_->DeliverErrors(engine);
            if (engine.QuitRequested() || (host_ && host_->QuitRequested())) return 0;

            // From the first frame on, the engine's screen is the table's viewport in the window.
            sdl::Viewport now = window_.TableViewport();
            if (now != viewport || first) {
                viewport = now;
                input.SetViewport(viewport);
                engine.Screen().width = viewport.w;
                engine.Screen().height = viewport.h;
            }

            sdl::FrameInput frame;
            frame.viewport = viewport;
            window_.OutputSize(frame.windowW, frame.windowH);
            frame.ui = &input.State();
            if (host_) frame.toasts = host_->Toasts();
            const std::vector<sdl::HudItem> hudItems = hud_ ? hud_->Build(engine) : std::vector<sdl::HudItem>{};
            frame.overlay = [&] { hud_->Draw(painter, hudItems); };
            const std::vector<sdl::ToastView> reportViews = reports_.Views(frameStart);
            // A frame that shows what the last one drawn showed is not drawn again.
            if (!opt_.screenshots.empty()) gate_.Invalidate();  // pictures are read from every frame
            if (ads_->OverlayShown()) gate_.Invalidate();       // its countdown moves
            const std::uint64_t adsPrint = ads_->Banner().has_value() ? 0x9e3779b97f4a7c15ull : 0;
            const bool draw = gate_.NeedsDraw(sdl::SceneRenderer::Fingerprint(engine, frame) ^
                                              (sdl::TableHud::Fingerprint(hudItems) * 31) ^ ReportsPrint(reportViews) ^
                                              adsPrint);
            if (draw) {
                const std::uint64_t lookups = pictures.Lookups();
                scene.Draw(engine, frame);
                showsPictures_ = pictures.Lookups() != lookups;
                DrawAds(painter, viewport, *ads_);
                DrawReports(painter, viewport, reportViews);
            }

            // Screenshots are read from the frame just drawn, before it is shown.
            if (!opt_.screenshots.empty()) {
                GameManager* gm = GameManager::m_Instance;
                if (watch_.dealt && gm && gm->FirstStart == 2) {
                    watch_.dealt = false;
                    Shot("deal");
                }
                GameObject* dialog = sdl::ShownDialogWindow(engine);
                std::string title = DialogTitle(dialog);
                if (dialog && (dialog != lastDialog || title != lastDialogTitle)) Shot("question");
                lastDialog = dialog;
                lastDialogTitle = title;
                // The ads have pictures of their own, outside the game's numbering: the first frame
                // of each banner and of each full-screen ad.
                if (ads_->Banner().has_value() && !bannerShot_) AdShot("banner", ++bannerShots_);
                bannerShot_ = ads_->Banner().has_value();
                if (ads_->OverlayShown() && !overlayShot_) AdShot("overlay", ++overlayShots_);
                overlayShot_ = ads_->OverlayShown();
                if (reports_.ShownCount() != reportsShot_) {
                    reportsShot_ = reports_.ShownCount();
                    Shot("report");
                }
                OnlineShots(engine);
            }
            if (watch_.settledNow) {
                watch_.settledNow = false;
                settleShotAt = frameStart + kSettleShotDelay;
            }
            bool settleShot = settleShotAt > 0 && frameStart >= settleShotAt;
            if (settleShot) {
                settleShotAt = -1;
                if (!opt_.screenshots.empty()) Shot("settle");
            }
            if (draw) SDL_RenderPresent(window_.Renderer());
            if (first && services_) services_->FrameShown();
            double firstFrameMs =
                first ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_started).count() : 0;
            if (settleShot && opt_.games > 0 && watch_.settled >= opt_.games) return 0;
            // The title's start-up asks for a size in its first frame, later screens may ask again.
            // It is applied once the frame is shown: going full screen waits on the window system.
            if (engine.Screen().requestedWidth != lastRequestW_ || engine.Screen().requestedHeight != lastRequestH_)
                ApplyRequestedSize(engine);

            if (first) {
                // The title is up; now draw the card art at this size, before anyone can deal.
                first = false;
                Log::Info("First frame after " + std::to_string(static_cast<int>(firstFrameMs)) + " ms");
                // Each in a frame of its own after this one: the sound and the voices, then the art.
                soundDue_ = true;
                artDue = Now() + 2 * kFrameSeconds;
            } else if (soundDue_) {
                soundDue_ = false;
                StartSoundAndSpeech();
            }
            SoundAndSpeechReady();
            if (artRedraw_) {
                artRedraw_ = false;
                artDue = Now();
            }
            if (artDue > 0 && Now() >= artDue) {
                // The card art is drawn a slice at a time, so that no frame waits for all of it.
                pictures.Clear();
                artJobs_ = sdl::TablePictureJobs(viewport.w, viewport.h);
                artNext_ = 0;
                artDue = 0;
            }
            // Within the frame's art budget, counted from the frame's start. A frame that was long
            // already (the one that builds the table) draws none, unless the last frame drew none
            // either: the art goes on however slow the frames are.
            const double sliceEnd = frameStart + kArtFrameSeconds;
            if (artNext_ < artJobs_.size() && (Now() + lastArtJob_ < sliceEnd || artSkipped_)) {
                artSkipped_ = false;
                // A job is begun only when one as long as the last would end within the budget.
                do {
                    const double jobStart = Now();
                    sdl::RunPictureJob(pictures, artJobs_[artNext_++]);
                    lastArtJob_ = Now() - jobStart;
                } while (artNext_ < artJobs_.size() && Now() + lastArtJob_ < sliceEnd);
                // The pictures drawn so far show in the next frame, if the screen shows any.
                if (showsPictures_) gate_.Invalidate();
                if (artNext_ == artJobs_.size()) {
                    artJobs_.clear();
                    artNext_ = 0;
                    if (!artReady) Log::Info("Card art drawn: " + std::to_string(pictures.DrawnCount()) + " pictures");
                    artReady = true;
                }
            } else if (artNext_ < artJobs_.size()) {
                artSkipped_ = true;
            }
            // Start-up: how long each frame of the first seconds takes (said once in the log).
            // The first frame builds and draws the title from nothing (its time is the "First
            // frame after" line); the longest of the others is what a player sees stutter.
            if (startupFrames_ >= 0) {
                double ms = (Now() - frameStart) * 1000.0;
                if (startupFrames_ == 0) {
                    startupFirstMs_ = ms;
                } else if (ms > startupLongestMs_) {
                    startupLongestMs_ = ms;
                    startupLongestAt_ = startupFrames_;
                }
                if (++startupFrames_ >= kStartupFrames) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "Start-up: %d frames, the first %.1f ms, the longest after it %.1f ms (frame %d)",
                                  kStartupFrames, startupFirstMs_, startupLongestMs_, startupLongestAt_ + 1);
                    Log::Info(line);
                    startupFrames_ = -1;
                }
            }
            double spare = kFrameSeconds - (Now() - frameStart);
            if (!draw && !autoplayer && artNext_ >= artJobs_.size()) {
                // Nothing changed on screen: sleep on the window's events until the engine has
                // something due (short enough that the real clock's frame stays whole).
                double wait = sdl::FrameGate::IdleWait(engine.Time(), engine.NextDueTime(), spare, kLongestIdleWait);
                if (wait > 0.001) SDL_WaitEventTimeout(nullptr, static_cast<int>(wait * 1000));
            } else if (spare > 0.001) {
                SDL_Delay(static_cast<Uint32>(spare * 1000));
            }
        }
    }

    static std::string DialogTitle(GameObject* window) {
        if (!window) return {};
        GameObject* t = window->Find("Title");
        auto* label = t ? t->GetComponent<TextLabel>() : nullptr;
        return label ? label->text : std::string();
    }

    // Keeps our observer on the live table (a new table comes with each entry from the title).
    void WatchTable(Engine& engine) {
        if (replay_) return;  // the replay watches the table itself
        GameManager* gm = GameManager::m_Instance;
        if ((!gm || gm->IsDestroyed()) && engine.ActiveScreen() == "Pelmora") gm = GameManager::GetI();
        if (gm && !gm->IsDestroyed() && gm->Observer() != &watch_) gm->SetObserver(&watch_);
        if (gm && !gm->IsDestroyed() && countsPlacedFor_ != gm) {
            countsPlacedFor_ = gm;
            sdl::TableHud::PlaceServiceCounts(engine);
        }
        // Both hands are drawn without gaps (the local one with its hint marks).
        if (gm && !gm->IsDestroyed())
            for (GameObject* hand : {gm->MyCard, gm->YouCard})
                if (hand && !hand->GetComponent<HandSpacer>()) {
                    auto* spacer = hand->AddComponent<HandSpacer>();
                    if (hand == gm->MyCard) {
                        spacer->marks = gm->MyHint;
                        spacer->lift = 0.14f;  // playable cards stand out on the local turn
                    }
                }
    }

    // The replay clicks for the logged player as the autoplayer does, a move at a time.
    void ReplayFrame(Engine& engine, const sdl::Viewport& viewport, double now) {
        if (engine.ActiveScreen() == "Login" && !replayEntered_) {
            if (LoginRoom* title = LoginRoom::GetI(); title && now > 0.5 + replayStart_) {
                replayEntered_ = true;
                title->OnSingleGame();  // outside a frame: the table is there at once
                // Watched from before its first frame, which deals.
                if (GameManager* gm = engine.FindObjectOfType<GameManager>()) gm->SetObserver(&*replay_);
            }
            if (replayStart_ == 0) replayStart_ = now;
            return;
        }
        GameManager* gm = GameManager::m_Instance;
        if ((!gm || gm->IsDestroyed()) && engine.ActiveScreen() == "Pelmora") gm = GameManager::GetI();
        if (!gm || gm->IsDestroyed()) return;
        if (gm->Observer() != &*replay_) {
            gm->SetObserver(&*replay_);
            Log::Info("Replay: the table follows the log");
        }
        if (!replay_->Divergence().empty() && !divergenceTold_) {
            divergenceTold_ = true;
            Report::Problem("the replay left the log: " + replay_->Divergence());
            replayFailed_ = true;
        }
        if (replay_->Settled() && !settleTold_) {
            settleTold_ = true;
            std::string diff = replay_->CompareSettlement(gm->GamePoint1, gm->GamePoint2);
            std::fprintf(stderr, "pelmora: replay of game %d: %s\n", logged_->game,
                         diff.empty() ? "the logged settlement" : ("the settlement differs: " + diff).c_str());
            if (!diff.empty()) replayFailed_ = true;
            watch_.settled = 1;
            watch_.settledNow = true;
        }
        if (now < replayNext_ || (replayPaused_ && replaySteps_ == 0)) return;
        ReplayPlayer::Intent intent = replay_->Plan();
        if (intent.kind == ReplayPlayer::Intent::Kind::None) return;
        Vec2 at = intent.kind == ReplayPlayer::Intent::Kind::TapCard
                      ? engine.WorldToScreen(intent.card->gameObject()->Position())
                      : sdl::RectOf(engine, *intent.button, intent.button->GetComponent<Button>()->size).Center();
        Vec2 w = sdl::ScreenToWindow(viewport, at);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = window_.WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(w.x);
            e.button.y = static_cast<int>(w.y);
            SDL_PushEvent(&e);
        }
        if (replaySteps_ > 0) --replaySteps_;
        replayNext_ = now + kReplayThink;
    }
    // Space pauses and goes on; Right or N takes one move while paused.
    bool ReplayKey(SDL_Keycode k) {
        if (k == SDLK_SPACE) {
            replayPaused_ = !replayPaused_;
            replaySteps_ = 0;
            Log::Info(replayPaused_ ? "Replay paused" : "Replay goes on");
            return true;
        }
        if ((k == SDLK_RIGHT || k == SDLK_n) && replayPaused_) {
            ++replaySteps_;
            return true;
        }
        return false;
    }

    // F11: full screen on the desktop's mode, or back to a window of the table's size.
    void ToggleFullScreen() {
        if (window_.IsFullScreen()) {
            int w = opt_.width > 0 ? opt_.width : lastRequestW_ > 0 ? lastRequestW_ : 1280;
            int h = opt_.height > 0 ? opt_.height : lastRequestH_ > 0 ? lastRequestH_ : 720;
            window_.Resize(w, h, false);
        } else {
            int w = 0, h = 0;
            window_.OutputSize(w, h);
            window_.Resize(w, h, true);
        }
        SDL_PumpEvents();
    }

    // The size the start-up rules asked for, unless the player gave one.
    void ApplyRequestedSize(Engine& engine) {
        const ScreenInfo& s = engine.Screen();
        lastRequestW_ = s.requestedWidth;
        lastRequestH_ = s.requestedHeight;
        if (opt_.width > 0 || s.requestedWidth <= 0 || s.requestedHeight <= 0) return;
        int w = 0, h = 0;
        window_.OutputSize(w, h);
        bool full = s.requestedFullScreen && !opt_.windowed;
        if (full && window_.IsFullScreen()) return;
        if (!full && !window_.IsFullScreen() && w == s.requestedWidth && h == s.requestedHeight) return;
        window_.Resize(s.requestedWidth, s.requestedHeight, full);
        // The new size arrives with the window's events; read it back at once where it is known.
        SDL_PumpEvents();
    }


    void Shot(const char* what) {
        char name[64];
        // A settlement belongs to the game it ended; the rest to the game being played.
        int game = watch_.settled + (std::string_view(what) == "settle" ? 0 : 1);
        std::snprintf(name, sizeof name, "%03d-%s-game%d.png", ++shots_, what, game);
        fs::path path = opt_.screenshots / name;
        if (sdl::WriteRendererPng(window_.Renderer(), path.string())) {
            Log::Info("Screenshot " + path.string());
        } else {
            --shots_;
            Report::Problem("screenshots cannot be written in " + Report::Quote(opt_.screenshots.string()));
        }
    }

    // The online screens, each when it comes up: the waiting room's slots, the side screen with
    // its waiting text, the game-over screen.
    void OnlineShots(Engine& engine) {
        bool waitRoom = false, side = false, over = false;
        if (engine.ActiveScreen() == "Pelmora") {
            if (WaitRoom* room = engine.FindObjectOfType<WaitRoom>())
                waitRoom = room->go_BaseUI && room->go_BaseUI->ActiveInHierarchy();
            if (UIManager* ui = engine.FindObjectOfType<UIManager>()) {
                side = ui->TeamSelectionScreen && ui->TeamSelectionScreen->ActiveInHierarchy();
                over = ui->GameOverScreen && ui->GameOverScreen->ActiveInHierarchy();
            }
        }
        if (waitRoom && !waitRoomShot_) Shot("waitroom");
        if (side && !sideShot_) Shot("side");
        if (over && !overShot_) Shot("gameover");
        waitRoomShot_ = waitRoom;
        sideShot_ = side;
        overShot_ = over;
    }
    bool waitRoomShot_ = false, sideShot_ = false, overShot_ = false;  // on screen at the last frame

    void AdShot(const char* what, int n) {
        fs::path path = opt_.screenshots / ("ad-" + std::string(what) + "-" + std::to_string(n) + ".png");
        if (sdl::WriteRendererPng(window_.Renderer(), path.string()))
            Log::Info("Screenshot " + path.string());
        else
            Report::Problem("screenshots cannot be written in " + Report::Quote(opt_.screenshots.string()));
    }

    Options opt_;
    ReportToasts& reports_;
    AdStage* ads_ = nullptr;  // what the ad networks' stand-ins show, for the run
    bool bannerShot_ = false, overlayShot_ = false;
    int bannerShots_ = 0, overlayShots_ = 0;
    std::size_t reportsShot_ = 0;  // reports on screen when the last report picture was taken
    sdl::GameWindow window_;
    // The sound device is opened on a thread of its own: looking for one (ALSA probing devices
    // that are not there) takes up to a few hundred milliseconds, which no frame should wait for.
    // The voices and the toasts follow once it is open (SoundAndSpeechReady, every frame).
    void StartSoundAndSpeech() {
        soundStarted_ = Now();
#ifdef PELMORA_HAVE_SDL_AUDIO
        // An SDL thread: SDL lets go of what it keeps for a thread (its error text) when its own
        // threads end, not when others do.
        audioOpening_.thread = SDL_CreateThread(&AudioOpening::Open, "pelmora-audio", &audioOpening_);
        if (!audioOpening_.thread) AudioOpening::Open(&audioOpening_);  // no thread: here, then
#endif
    }
    void SoundAndSpeechReady() {
        if (soundStarted_ < 0) return;
#ifdef PELMORA_HAVE_SDL_AUDIO
        if (!audioOpening_.done.load(std::memory_order_acquire)) return;
        if (audioOpening_.thread) SDL_WaitThread(audioOpening_.thread, nullptr);
        audioOpening_.thread = nullptr;
        audio_ = std::move(audioOpening_.out);
        // One line on stderr says there is no sound (ALSA's own lines are kept quiet).
        if (!audio_->HasDevice()) std::fprintf(stderr, "pelmora: %s\n", audio_->Problem().c_str());
        SetAudioOutput(audio_.get());
        ApplyVolumes(CurrentPlayerSettings());
        host_ = std::make_unique<DesktopHost>(audio_.get());
#else
        host_ = std::make_unique<DesktopHost>(nullptr);
#endif
        InstallHostPlugin(host_->Plugin());
        Log::Info("Sound and speech started in " + std::to_string(static_cast<int>((Now() - soundStarted_) * 1000)) +
                  " ms (beside the frames)");
        soundStarted_ = -1;
    }

#ifdef PELMORA_HAVE_SDL_AUDIO
    // The sound device being opened on a thread of its own (silent, after a log line, without one).
    struct AudioOpening {
        std::unique_ptr<SdlAudioOutput> out;
        std::atomic<bool> done{false};
        SDL_Thread* thread = nullptr;
        static int Open(void* self) {
            auto* a = static_cast<AudioOpening*>(self);
            a->out = std::make_unique<SdlAudioOutput>();
            a->done.store(true, std::memory_order_release);
            return 0;
        }
    } audioOpening_;
    std::unique_ptr<SdlAudioOutput> audio_;
#endif
    double soundStarted_ = -1;  // when the sound device began opening, until it is open
    std::unique_ptr<DesktopHost> host_;
    bool artRedraw_ = false;
    bool replayFailed_ = false;
    bool soundDue_ = false;
    // Card art is drawn in a frame until it has taken this long since its start (at least one
    // job a frame; a job is a picture or a band of the felt, about a millisecond or two).
    static constexpr double kArtFrameSeconds = 0.005;
    bool showsPictures_ = true;
    bool artSkipped_ = false;   // the last frame was too long for any of the art
    double lastArtJob_ = 0;     // how long the last job of the art took  // the last frame drawn showed pictures of the cache
    std::vector<sdl::PictureJob> artJobs_;
    std::size_t artNext_ = 0;
    static constexpr int kStartupFrames = 120;  // the first two seconds
    int startupFrames_ = 0, startupLongestAt_ = 0;
    double startupLongestMs_ = 0, startupFirstMs_ = 0;
    DesktopServices* services_ = nullptr;
    std::function<void()> showHelp_;
    int helpShown_ = 0;
    void ApplyVolumes([[maybe_unused]] const PlayerSettings& s) {
#ifdef PELMORA_HAVE_SDL_AUDIO
        if (!audio_) return;
        audio_->SetSoundVolume(static_cast<float>(s.soundVolume) / 100.0f);
        audio_->SetSpeechVolume(static_cast<float>(s.speechVolume) / 100.0f);
#endif
    }
    TableWatch watch_;
    sdl::TableHud* hud_ = nullptr;
    sdl::FrameGate gate_;
    KeyboardPlay* keys_ = nullptr;
    std::optional<LoggedGame> logged_;
    std::optional<ReplayPlayer> replay_;
    static constexpr double kReplayThink = 0.8;  // seconds between two replayed moves
    bool replayEntered_ = false, replayPaused_ = false, divergenceTold_ = false, settleTold_ = false;
    int replaySteps_ = 0;
    double replayStart_ = 0, replayNext_ = 0;
    std::vector<std::function<void()>> uiWork_;
    int lastRequestW_ = -1, lastRequestH_ = -1;
    const GameManager* countsPlacedFor_ = nullptr;  // the table whose service counts were placed
    int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Report::SetProgram("pelmora");
    // Kept for the window from the start: what is found before it opens is shown once the title is up.
    ReportToasts reports;
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", VersionLine("pelmora").c_str());
            return 0;
        } else if (a == "--settings") {
            if (!value(v) || v.empty()) return Bad("--settings takes a file");
            opt.settingsFile = v;
        } else if (a == "--data") {
            if (!value(v) || v.empty()) return Bad("--data takes a directory");
            opt.dataDir = v;
        } else if (a == "--autoplay") {
            opt.autoplay = AutoPolicy::Rule;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                std::string p = argv[++i];
                if (p == "random") opt.autoplay = AutoPolicy::Random;
                else if (p != "rule") return Bad("--autoplay is random or rule");
            }
        } else if (a == "--online") {
            if (!value(v) || v.empty()) return Bad("--online takes a player name");
            opt.online = v;
        } else if (a == "--screenshots") {
            if (!value(v) || v.empty()) return Bad("--screenshots takes a directory");
            opt.screenshots = v;
        } else if (a == "--games") {
            if (!value(v) || !cli::ParseWhole(v, 1, 1000000, n)) return Bad("--games takes a whole number of at least 1");
            opt.games = static_cast<int>(n);
        } else if (a == "--size") {
            long long w = 0, h = 0;
            std::size_t x = value(v) ? v.find('x') : std::string::npos;
            if (x == std::string::npos || !cli::ParseWhole(v.substr(0, x), 160, 16384, w) ||
                !cli::ParseWhole(v.substr(x + 1), 90, 16384, h))
                return Bad("--size takes WIDTHxHEIGHT, for example 1280x720");
            opt.width = static_cast<int>(w);
            opt.height = static_cast<int>(h);
        } else if (a == "--windowed") {
            opt.windowed = true;
        } else if (a == "--seed") {
            if (!value(v) || !cli::ParseWhole(v, 0, INT64_MAX, n)) return Bad("--seed takes a whole number of 0 or more");
            opt.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--replay") {
            if (!value(v) || v.empty()) return Bad("--replay takes a game log");
            opt.replay = v;
        } else if (a == "--game") {
            if (!value(v) || !cli::ParseWhole(v, 1, 1000000000, n)) return Bad("--game takes a whole number of at least 1");
            opt.replayGame = static_cast<int>(n);
        } else if (a == "--debug-log") {
            Log::AddListener([](Log::Level, std::string_view text) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
            });
        } else {
            return Bad("unknown option " + Report::Quote(a));
        }
    }
    if (opt.replayGame > 0 && opt.replay.empty()) return Bad("--game goes with --replay");
    if (int code = CheckInputs(opt)) return code;
    std::optional<LoggedGame> logged;
    if (!opt.replay.empty()) {
        if (opt.autoplay != AutoPolicy::None) return Bad("--replay plays the logged moves: it takes no --autoplay");
        std::string error;
        logged.emplace();
        if (!ReadLoggedGame(opt.replay, opt.replayGame, *logged, error)) return Refuse(2, error);
    }
    if (std::string why = sdl::GameWindow::NoDisplayReason(); !why.empty()) return Refuse(2, why);
    Game game(std::move(opt), reports);
    if (logged) game.SetReplay(std::move(*logged));
    return game.Run();
}
