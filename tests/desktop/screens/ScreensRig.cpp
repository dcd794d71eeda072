/*
 * Gives the screen tests a hidden window to draw in, made-up input and a running game with
 * services. Tests queue their events first and then start whatever reads them, because a modal
 * screen runs its own loop and returns only once it is closed. A quit queued last ends a screen
 * that the earlier events left open, and draining the queue afterwards shows what was not taken.
 * The fixture builds the rig, the services, the engine and the desktop screens in that order and
 * takes them down so that users go before what they use.
 */
#include "tests/desktop/screens/ScreensRig.h"

#include <stdlib.h>

#include <cstring>
#include <stdexcept>

#include "dialogs/DialogManager.h"
#include "platform/prefs/PreferenceStore.h"
#include "desktop/GamePictures.h"
#include "platform/sdl/render/Png.h"
#include "services/GPGSIds.h"
#include "services/ServicesSetup.h"
#include "table/TableLayout.h"

namespace pelmora::testing {

ScreensRig::ScreensRig(int w, int h) {
    // No display: SDL's dummy driver still gives windows with a framebuffer.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
    window = SDL_CreateWindow("Pelmora", 0, 0, w, h, 0);
    if (!window) throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
    // The software renderer needs no graphics card and draws into memory, where the pixels can be
    // read back.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) throw std::runtime_error(std::string("SDL renderer: ") + SDL_GetError());
    pictures = std::make_unique<sdl::PictureCache>(renderer, sdl::DrawGamePicture);
    text = std::make_unique<sdl::TextRenderer>(renderer);
    // Built last because it is handed both the picture cache and the text renderer; the destructor
    // therefore drops it first, and the renderer only after all three.
    scene = std::make_unique<sdl::SceneRenderer>(renderer, *pictures, *text);
    // Creating the window queues events of its own, which would otherwise turn up among those a
    // test drains.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

ScreensRig::~ScreensRig() {
    scene.reset();
    text.reset();
    pictures.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Color ScreensRig::Pixel(int x, int y) const {
    SDL_Rect one{x, y, 1, 1};
    Uint32 p = 0;
    // The pixel arrives as one 32-bit number with alpha in the top byte, then red, green and blue:
    // 0xFF0ADC1E becomes {10, 220, 30, 255}. If the read fails, the result stays all zero.
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    return {static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p), static_cast<Uint8>(p >> 24)};
}

void ScreensRig::Keep(const std::string& name) const {
    std::filesystem::path out = std::filesystem::path(PELMORA_ARTIFACT_DIR) / "screens-tests";
    std::error_code ec;
    // An error here is not checked on its own; if the folder is missing, writing the picture fails
    // the expectation below.
    std::filesystem::create_directories(out, ec);
    EXPECT_TRUE(sdl::WriteRendererPng(renderer, (out / (name + ".png")).string()));
}

// ---------------------------------------------------------------- events

SDL_Event MouseEvent(Uint32 type, SDL_Point at) {
    SDL_Event e{};
    e.type = type;
    // The motion and button parts share the same memory in SDL's event union, so only the part
    // that fits the type is filled in.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = at.x;
        e.motion.y = at.y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = at.x;
        e.button.y = at.y;
    }
    return e;
}

SDL_Event KeyEvent(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event TextEvent(Uint32 type, const char* utf8) {
    // The zeroed event and the copy of one byte less than the buffer keep the text terminated.
    // Longer text is cut by bytes, so callers pass short pieces.
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    else
        std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    return e;
}

namespace {
// SDL_PushEvent also runs SDL's event watchers, unlike adding with SDL_PeepEvents, and returns 1
// only if the event was really queued.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
}  // namespace

void PushClick(SDL_Point at) {
    Push(MouseEvent(SDL_MOUSEMOTION, at));
    Push(MouseEvent(SDL_MOUSEBUTTONDOWN, at));
    Push(MouseEvent(SDL_MOUSEBUTTONUP, at));
}

void PushClick(const SDL_Rect& on) { PushClick(sdl::CenterOf(on)); }

void PushKey(SDL_Keycode key, Uint16 mod) {
    Push(KeyEvent(key, mod));
    // The release follows every press, so no key seems to stay held down.
    SDL_Event up = KeyEvent(key, mod);
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    Push(up);
}

void PushText(const char* utf8) { Push(TextEvent(SDL_TEXTINPUT, utf8)); }
void PushComposing(const char* utf8) { Push(TextEvent(SDL_TEXTEDITING, utf8)); }

void PushWheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    Push(e);
}

void PushQuitFuse() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

std::vector<SDL_Event> DrainEvents() {
    // Taken out directly: a poll stops at the mark SDL leaves where its last poll began.
    SDL_PumpEvents();
    // Removes the events in their order and leaves the queue empty, so a second call sees only
    // what came in since.
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (e.type != SDL_POLLSENTINEL) out.push_back(e);
    return out;
}

bool HasQuit(const std::vector<SDL_Event>& events) {
    for (const SDL_Event& e : events)
        if (e.type == SDL_QUIT) return true;
    return false;
}

// ---------------------------------------------------------------- the fixture

void ScreensFixture::SetUp() {
    rig = std::make_unique<ScreensRig>();
    SetPrefs(&prefs);
    InstallHostPlugin(&host);
    DialogManager::Instance().Reset();
    ASSERT_TRUE(InstallSqliteGameServices(dir.Path()));
    engine = std::make_unique<Engine>();
    RegisterTableScreen(*engine);
    DesktopServices::Options options;
    // The title's first sign-in may ask for a name, while the test panel stays off so that it
    // cannot come up over the title and take the queued events.
    options.askForPlayerName = true;
    options.servicesPanel = false;
    screens = std::make_unique<DesktopServices>(*engine, rig->window, rig->renderer, *rig->scene, *rig->text, options);
}

void ScreensFixture::TearDown() {
    // The screens refer to the engine and the rig, so they go first. The preferences and the host
    // plugin are pointers into this fixture and must be cleared before it ends.
    screens.reset();
    ResetServicesSetup();
    engine.reset();
    DialogManager::Instance().Reset();
    InstallHostPlugin(nullptr);
    SetPrefs(nullptr);
    rig.reset();
}

void ScreensFixture::OpenTitle() {
    engine->LoadScreen("Login");
    // The title signs in on its own at start-up, and a name dialog is answered within this call,
    // so its events must be queued beforehand.
    engine->Step();
}

void ScreensFixture::SignInAs(const std::string& name) {
    GPGSManager* g = Controller();
    ASSERT_NE(g, nullptr);
    // Logs out first so that the new name is used, and waits for the name as well as the sign-in,
    // since the answer comes on later frames.
    if (g->Authenticated()) g->LogOut();
    SetPlayerNameForSignIn(name);
    g->LogIn();
    ASSERT_TRUE(engine->RunUntil([&] { return g->Authenticated() && g->UserName() == name; }, 5_s)) << name;
}

void ScreensFixture::PostOnline(std::int64_t score) {
    GameServices* s = InstalledGameServices();
    ASSERT_NE(s, nullptr);
    // Empty means no answer yet, which keeps waiting apart from an answer of false.
    std::optional<bool> stored;
    s->ReportScore(GPGSIds::leaderboard_online_ranking, score, [&](bool ok) { stored = ok; });
    ASSERT_TRUE(engine->RunUntil([&] { return stored.has_value(); }, 5_s));
    ASSERT_TRUE(*stored);
}

}  // namespace pelmora::testing
