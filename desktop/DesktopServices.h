#pragma once
// The game services' own screens in the desktop window, put into the services' hooks:
//   - the sign-in name dialog of a first sign-in (SetSignInNameProvider);
//   - the leaderboard screen, opened by the title's Ranking button, and the achievements screen
//     (SetLeaderboardScreen, SetAchievementsScreen);
//   - the saved-game selection screen (SetSavedGameSelectionScreen);
//   - the cover picture of saved games (SetScreenCapture) and the app's store page, opened in the
//     web browser (SetStorePageOpener);
//   - the services test panel, for developers: with PELMORA_SERVICES_PANEL=1 in the environment it
//     comes up once the title screen is shown, and F12 hides it and brings it back.
// Every screen is modal and is shown over the game's frame as it stands, with a loop of its own
// (desktop/screens/ModalScreen.h): the services ask for a player name in the middle of a
// sign-in and want it back at once, so the dialog cannot wait for a later frame.
//
// One object for the run, made after the window, the scene renderer and the text renderer, and
// gone before them; it takes every hook back when it goes.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/render/TextRenderer.h"
#include "desktop/screens/LeaderboardScreen.h"
#include "desktop/screens/ModalScreen.h"
#include "desktop/screens/ServicesPanel.h"

namespace pelmora {

class GPGSUILayer;
struct LeaderboardView;
struct AchievementsView;

// Whether the developer setting asks for the services test panel: PELMORA_SERVICES_PANEL=1.
bool ServicesPanelRequested();

// The board's name on the leaderboard screen ("Online ranking", "Single ranking", else the id).
std::string LeaderboardTitle(const std::string& boardId);
// The single-player board for the online one and the other way round; "" for any other board.
std::string OtherLeaderboard(const std::string& boardId);
// The other board's name as the player reads it (its tab); "" for any other board.
std::string OtherLeaderboardTitle(const std::string& boardId);
sdl::LeaderboardContent LeaderboardContentOf(const LeaderboardView& view);

class DesktopServices {
public:
    struct Options {
        // False in a run the autoplayer plays: nobody is there to type a name, so a first sign-in
        // fails and the game is played signed out.
        bool askForPlayerName = true;
        bool servicesPanel = ServicesPanelRequested();
    };
    DesktopServices(Engine& engine, SDL_Window* window, SDL_Renderer* renderer, sdl::SceneRenderer& scene,
                    sdl::TextRenderer& text, Options options);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // What the screens are shown with (the game's frame behind them).
    const sdl::ScreenHost& Host() const { return host_; }
    // What is drawn over every screen, last (the player's reports).
    void SetDrawnOver(std::function<void()> draw) { drawnOver_ = std::move(draw); }
    // The services test panel, once it has been shown.
    sdl::ServicesPanel* Panel() const { return panel_.get(); }
    // The game's loop has shown a frame (a screen opened before that shows the game's frame first).
    void FrameShown() { frameShown_ = true; }
    // Shows the test panel now (F12 does this from the game's next frame).
    void ShowPanel();
    // Runs any screen of the game's own (the rules) as the services' screens run, with the reports
    // drawn over it, and returns when it is done.
    void ShowScreen(sdl::ModalScreen& screen) { Run(host_, screen); }

private:
    static int WatchEvents(void* self, SDL_Event* event);
    void OnFrame();
    void DrawGame();
    void Run(const sdl::ScreenHost& host, sdl::ModalScreen& screen);

    Engine& engine_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    sdl::SceneRenderer& scene_;
    Options options_;
    sdl::ScreenHost host_;
    std::function<void()> drawnOver_;
    int hook_ = 0;
    std::uint64_t frames_ = 0;
    bool panelShownOnce_ = false;
    std::string boardAsked_;
    bool frameShown_ = false;  // the board the leaderboard screen's tab asked for
    std::atomic<bool> panelAsked_{false};
    std::atomic<bool> panelUp_{false};
    GPGSUILayer* layer_ = nullptr;
    std::unique_ptr<sdl::ServicesPanel> panel_;
};

// Installs the services' screens for the run (the one call the game makes).
std::unique_ptr<DesktopServices> InstallDesktopServices(Engine& engine, SDL_Window* window, SDL_Renderer* renderer,
                                                        sdl::SceneRenderer& scene, sdl::TextRenderer& text,
                                                        bool askForPlayerName);

}  // namespace pelmora
