/*
 * Connects the services' hooks to modal screens drawn over the game. The constructor installs the
 * callbacks, and the destructor takes them back because most of them hold this object. A callback
 * builds its screen, runs it through Run, which blocks until the screen is done, and then hands
 * the result on. Wishes that must wait, such as the other leaderboard or the test panel, are left
 * in boardAsked_ and panelAsked_ and picked up by OnFrame, the engine's frame hook.
 */
#include "desktop/DesktopServices.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "front/TitleServices.h"
#include "platform/engine/Log.h"
#include "platform/engine/Translate.h"
#include "platform/gameservices/SqliteGameServices.h"
#include "desktop/screens/AchievementsScreen.h"
#include "desktop/screens/NameDialog.h"
#include "desktop/screens/ScreenCapture.h"
#include "desktop/screens/SelectionScreen.h"
#include "desktop/screens/StoreAddress.h"
#include "services/GPGSIds.h"
#include "services/GPGSManager.h"
#include "services/ServicesSetup.h"

namespace pelmora {

bool ServicesPanelRequested() {
    // Only the exact value "1" turns the panel on; unset, empty or "true" leaves it off.
    const char* v = std::getenv("PELMORA_SERVICES_PANEL");
    return v && std::strcmp(v, "1") == 0;
}

std::string LeaderboardTitle(const std::string& boardId) {
    if (boardId == GPGSIds::leaderboard_online_ranking) return Tr("Online ranking");
    if (boardId == GPGSIds::leaderboard_single_ranking) return Tr("Single ranking");
    return boardId;
}

std::string OtherLeaderboard(const std::string& boardId) {
    if (boardId == GPGSIds::leaderboard_online_ranking) return GPGSIds::leaderboard_single_ranking;
    if (boardId == GPGSIds::leaderboard_single_ranking) return GPGSIds::leaderboard_online_ranking;
    return {};
}

sdl::LeaderboardContent LeaderboardContentOf(const LeaderboardView& view) {
    return {LeaderboardTitle(view.boardId), view.success, view.top, view.player};
}

std::string OtherLeaderboardTitle(const std::string& boardId) {
    // The empty id is caught here because LeaderboardTitle would hand an unknown id back as its
    // own title.
    std::string other = OtherLeaderboard(boardId);
    return other.empty() ? std::string() : LeaderboardTitle(other);
}

namespace {

std::string AchievementName(const std::string& id) {
    if (id == GPGSIds::achievement_level) return Tr("Level");
    if (id == GPGSIds::achievement_danlevel) return Tr("Dan level");
    return id;
}

// A screen with something drawn over it, last.
class DrawnOver final : public sdl::ModalScreen {
public:
    // Keeps references to both arguments, so they must outlive the wrapper; Run builds it on the
    // stack for the length of one modal loop.
    DrawnOver(sdl::ModalScreen& screen, const std::function<void()>& over) : screen_(screen), over_(over) {}
    void Handle(const SDL_Event& event, const sdl::ScreenFrame& frame) override { screen_.Handle(event, frame); }
    void Draw(sdl::Painter& painter, const sdl::ScreenFrame& frame) override {
        screen_.Draw(painter, frame);
        over_();
        // Whatever was drawn last may have left a viewport or clip set; both go back to the whole
        // target so that later drawing is not cut off.
        SDL_RenderSetViewport(painter.Renderer(), nullptr);
        SDL_RenderSetClipRect(painter.Renderer(), nullptr);
    }
    bool Done() const override { return screen_.Done(); }
    void Abandon() override { screen_.Abandon(); }
    bool TakesText() const override { return screen_.TakesText(); }
    SDL_Rect TextRect(const sdl::ScreenFrame& frame) const override { return screen_.TextRect(frame); }

private:
    sdl::ModalScreen& screen_;
    const std::function<void()>& over_;
};

}  // namespace

void DesktopServices::Run(const sdl::ScreenHost& host, sdl::ModalScreen& screen) {
    // With nothing to draw on top, the screen runs without the wrapper.
    if (!drawnOver_) return sdl::RunModal(host, screen);
    DrawnOver both(screen, drawnOver_);
    sdl::RunModal(host, both);
}

DesktopServices::DesktopServices(Engine& engine, SDL_Window* window, SDL_Renderer* renderer, sdl::SceneRenderer& scene,
                                 sdl::TextRenderer& text, Options options)
    : engine_(engine), window_(window), renderer_(renderer), scene_(scene), options_(options) {
    host_.renderer = renderer_;
    host_.text = &text;
    host_.drawGame = [this] { DrawGame(); };

    if (options_.askForPlayerName) {
        // Runs in the middle of the sign-in and returns the name directly; an empty optional means
        // that the player cancelled.
        SetSignInNameProvider([this]() -> std::optional<std::string> {
            // On a first start the sign-in asks in the title's own start-up, before the game's loop
            // has shown a frame: the title is shown first, then the dialog comes over it.
            if (!frameShown_) {
                DrawGame();
                SDL_RenderPresent(renderer_);
                // Set here as well as by FrameShown(), so a second sign-in attempt does not
                // present the title again.
                frameShown_ = true;
                Log::Info("Title drawn before the name dialog");
            }
            Log::Info("Sign-in name dialog opens");
            sdl::NameDialog dialog(SqliteGameServices::kMaxNameChars);
            Run(host_, dialog);
            Log::Info(dialog.Result() ? "Sign-in name given" : "Sign-in name dialog cancelled");
            return dialog.Result();
        });
    }
    // The tab only notes the board that was asked for. OnFrame opens it on a later frame, after
    // this screen's loop has ended, so the two screens do not nest.
    SetLeaderboardScreen([this](const LeaderboardView& view) {
        sdl::LeaderboardScreen screen(LeaderboardContentOf(view), OtherLeaderboardTitle(view.boardId));
        Run(host_, screen);
        // The other board is loaded by the services and comes as a screen of its own.
        if (screen.Switched()) boardAsked_ = OtherLeaderboard(view.boardId);
    });
    SetAchievementsScreen([this](const AchievementsView& view) {
        sdl::AchievementsScreen screen({view.success, view.records, AchievementName});
        Run(host_, screen);
    });
    SetSavedGameSelectionScreen([this](const SelectionRequest& request, SelectionReply reply) {
        sdl::SelectionScreen screen(request);
        Run(host_, screen);
        // The reply is sent once, after the screen's loop has ended, so a further screen opened by
        // it does not run inside this one.
        reply(screen.Answer());
    });
    SetScreenCapture([this](int width, int height) -> std::optional<ScreenImage> {
        // The game as it stands, without a screen that may be up over it.
        DrawGame();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        // The same fit as in DrawGame, so the picture holds the table without the bars around it.
        return sdl::CaptureViewport(renderer_, sdl::FitToAspect(w, h), width, height);
    });
    SetStorePageOpener([](const std::string& url) { sdl::OpenStorePageOnDesktop(url); });

    if (options_.servicesPanel) {
        Log::Info("Services test panel on: F12 shows and hides it");
        // A watch sees events as they enter SDL's queue, whichever loop later takes them out, and
        // SDL may call it from another thread. That is why it touches only the two atomic flags.
        SDL_AddEventWatch(&DesktopServices::WatchEvents, this);
    }
    hook_ = engine_.AddFrameHook([this] { OnFrame(); });
}

DesktopServices::~DesktopServices() {
    // The watch and the frame hook go first, so neither can call into an object that is being
    // taken apart. SDL finds the watch by function and pointer together, so both must match those
    // given in the constructor.
    if (options_.servicesPanel) SDL_DelEventWatch(&DesktopServices::WatchEvents, this);
    engine_.RemoveFrameHook(hook_);
    panel_.reset();
    // The link is cleared only if it still points to the layer made for this panel; another
    // layer's link is left alone.
    if (GPGSManager* g = GPGSManager::m_Instance; g && layer_ && g->LinkGPGSUILayer == layer_) g->LinkGPGSUILayer = nullptr;
    if (options_.askForPlayerName) SetSignInNameProvider({});
    SetLeaderboardScreen({});
    SetAchievementsScreen({});
    SetSavedGameSelectionScreen({});
    SetScreenCapture({});
    SetStorePageOpener({});
}

void DesktopServices::DrawGame() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    sdl::FrameInput frame;
    frame.viewport = sdl::FitToAspect(w, h);
    frame.windowW = w;
    frame.windowH = h;
    // The engine's screen is the table's viewport, as the frame loop keeps it; before the first
    // frame it may still be the desktop's size, so it is set for this drawing only.
    ScreenInfo& screen = engine_.Screen();
    // Saved and put back around the drawing, so game code that reads the screen size afterwards
    // finds the value it had.
    int savedW = screen.width, savedH = screen.height;
    screen.width = frame.viewport.w;
    screen.height = frame.viewport.h;
    scene_.Draw(engine_, frame);
    screen.width = savedW;
    screen.height = savedH;
}

int DesktopServices::WatchEvents(void* self, SDL_Event* e) {
    // Key repeats are skipped, so holding F12 asks once. The request is only noted here, and
    // OnFrame opens the panel from the game's loop.
    auto* me = static_cast<DesktopServices*>(self);
    // While the panel is up it takes F12 itself (to close).
    if (e->type == SDL_KEYDOWN && e->key.keysym.sym == sdl::ServicesPanel::kToggleKey && e->key.repeat == 0 &&
        !me->panelUp_.load())
        me->panelAsked_ = true;
    // SDL ignores the return value of an event watch; the event stays in the queue either way.
    return 1;
}

void DesktopServices::OnFrame() {
    ++frames_;
    if (!boardAsked_.empty()) {
        // Emptied before the call, because the leaderboard screen may open inside it and ask for a
        // board again; clearing afterwards would lose that request.
        std::string board = std::exchange(boardAsked_, {});
        if (GPGSManager* g = GPGSManager::GetI()) g->ShowLeaderboardUI(board);
    }
    if (!options_.servicesPanel) return;
    // The panel comes up by itself once the title screen has had its first frame.
    bool first = !panelShownOnce_ && frames_ >= 2;
    // The exchange stands first so that it runs every time. The other way round, an F12 pressed
    // before the first showing would stay pending and bring the panel up again once it was closed.
    if (panelAsked_.exchange(false) || first) ShowPanel();
}

void DesktopServices::ShowPanel() {
    panelShownOnce_ = true;
    // The layer and the panel are made on the first showing and kept; later showings reopen the
    // same panel.
    if (!layer_) layer_ = sdl::BuildServicesPanelObjects(engine_);
    if (!panel_)
        panel_ = std::make_unique<sdl::ServicesPanel>(window_, renderer_, *layer_);
    else
        panel_->Reopen();
    // A copy, so that the polling below belongs to the panel's loop and not to the other screens
    // run with host_.
    sdl::ScreenHost host = host_;
    // The panel's requests are answered while it is up: the services' results are delivered
    // between its frames, as the game's frame loop does.
    host.eachFrame = [] {
        if (GameServices* s = InstalledGameServices()) s->Poll();
    };
    // While this is set, WatchEvents leaves F12 alone, so the key that closes the panel does not
    // also ask for it again.
    panelUp_ = true;
    Log::Info("Services test panel shown");
    Run(host, *panel_);
    panelUp_ = false;
}

std::unique_ptr<DesktopServices> InstallDesktopServices(Engine& engine, SDL_Window* window, SDL_Renderer* renderer,
                                                        sdl::SceneRenderer& scene, sdl::TextRenderer& text,
                                                        bool askForPlayerName) {
    DesktopServices::Options options;
    options.askForPlayerName = askForPlayerName;
    return std::make_unique<DesktopServices>(engine, window, renderer, scene, text, options);
}

}  // namespace pelmora
