#pragma once
// The services test panel, a development screen drawn with Dear ImGui's immediate-mode widgets
// over the paused game: it works the services controller by hand through the test panel's
// handlers (GPGSUILayer): sign-in and sign-out with the information label, the leaderboard page
// (the two boards' screens, a score for each), the achievement page (the screen, the data, unlock,
// progress in percent, pending steps and their sending), the save/load page (automatic and with
// the selection screen). Below the pages: the controller's state, its message window, and the
// game's log lines since the panel was made. F12 closes it.
//
// The panel's widgets are the test panel's own objects (BuildServicesPanelObjects): the score and
// progress fields are InputFields the handlers read, the pages are objects the page handlers show
// and hide. They sit on an inactive root that the game never draws; the panel draws them.
#include <SDL.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "desktop/screens/ModalScreen.h"
#include "services/GPGSManager.h"

struct ImGuiContext;

namespace pelmora {
class Engine;
class GPGSUILayer;
}  // namespace pelmora

namespace pelmora::sdl {

// The test panel's objects: a root "ServicesPanel", kept across screens and inactive, carrying the
// GPGSUILayer with its buttons, information label, pages and fields; linked to the controller.
GPGSUILayer* BuildServicesPanelObjects(Engine& engine);

class ServicesPanel : public ModalScreen {
public:
    // The window and renderer the panel is drawn in; `layer` outlives the panel.
    ServicesPanel(SDL_Window* window, SDL_Renderer* renderer, GPGSUILayer& layer);
    ~ServicesPanel() override;
    ServicesPanel(const ServicesPanel&) = delete;
    ServicesPanel& operator=(const ServicesPanel&) = delete;

    // Shows the panel again after it was closed.
    void Reopen() { done_ = false; }

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override { done_ = true; }
    bool TakesText() const override;
    SDL_Rect TextRect(const ScreenFrame& frame) const override;

    // Where the control with this label was drawn in the last frame, in window pixels.
    std::optional<SDL_Rect> ControlRect(std::string_view label) const;
    // The game's log lines the panel shows, oldest first.
    std::deque<std::string> LogLines() const;

    static constexpr SDL_Keycode kToggleKey = SDLK_F12;
    static constexpr std::size_t kLogLines = 300;

private:
    void Build();
    bool Button(const char* label, bool enabled = true);
    void Remember(const char* label);
    void Do(std::function<void()> action);
    void PageButton(const char* label, GameObject* page, void (GPGSUILayer::*show)());
    void LeaderboardPage();
    void AchievementPage();
    void SaveLoadPage();
    void StatePane();
    void MessageWindow();
    void LogPane();

    struct LogBook {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool added = false;
    };

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    GPGSUILayer& layer_;
    ImGuiContext* context_ = nullptr;
    std::map<std::string, SDL_Rect, std::less<>> controls_;
    SDL_Rect activeField_{};
    std::vector<std::function<void()>> actions_;
    std::shared_ptr<LogBook> log_;
    int logListener_ = 0;
    bool done_ = false;
    bool mouseKnown_ = false;
    Vec2 mouse_;
    std::optional<bool> lastSignedIn_;
    GPGSManager::ChatWindowInput chatInput_;
    float chatScrollApplied_ = -1;
    std::optional<float> chatScrollSeen_;
    std::string newMessage_;
    bool logToEnd_ = true;
};

}  // namespace pelmora::sdl
