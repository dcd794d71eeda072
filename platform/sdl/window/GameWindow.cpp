/*
 * Owns the SDL window, its renderer and, if it started it, SDL's video subsystem. Open starts the
 * video, then creates the window and the renderer, and undoes all of it through Close when a step
 * fails. The size queries work before Open too, falling back to the first display or to zero
 * sizes.
 */
#include "platform/sdl/window/GameWindow.h"

#include <cstdlib>

#include "platform/engine/Log.h"

namespace pelmora::sdl {
namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return v && *v;
}

}  // namespace

GameWindow::~GameWindow() { Close(); }

std::string GameWindow::NoDisplayReason() {
    if (Set("SDL_VIDEODRIVER") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
    return "no display (set DISPLAY or run under xvfb-run)";
}

bool GameWindow::StartVideo(std::string& error) {
    // The hints come before the window and renderer are created, because SDL reads them at that
    // point.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The software renderer unless the user asks for another one through the environment.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Video that was already running is not marked as owned, so Close leaves it up for whoever
    // started it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video: ") + SDL_GetError();
        return false;
    }
    ownsVideo_ = true;
    return true;
}

bool GameWindow::Open(const WindowConfig& config, std::string& error) {
    if (!StartVideo(error)) return false;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                               config.height, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        Close();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // The first attempt lets SDL choose, guided by the render driver hint; if that fails, the
    // software renderer is asked for outright.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        Close();
        return false;
    }
    // SDL starts taking text as soon as video is up; the game takes it only while a text input
    // has the focus (and the input method is only woken then).
    SDL_StopTextInput();
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        Log::Info(std::string("Window renderer: ") + info.name + ", video: " + SDL_GetCurrentVideoDriver());
    return true;
}

void GameWindow::Close() {
    // The renderer goes before the window it draws in. The pointers and the flag are reset, so a
    // second Close, such as the destructor's after a failed Open, does nothing.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideo_ = false;
}

void GameWindow::OutputSize(int& w, int& h) const {
    w = h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
}

Viewport GameWindow::TableViewport() const {
    int w = 0, h = 0;
    OutputSize(w, h);
    return FitToAspect(w, h);
}

void GameWindow::DisplaySize(int& w, int& h) const {
    w = h = 0;
    SDL_DisplayMode mode;
    // SDL returns a negative index when it cannot tell the display; the first display is used
    // then.
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        w = mode.w;
        h = mode.h;
    }
}

float GameWindow::DisplayDpi() const {
    float ddpi = 0;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    // 96 is the usual desktop density, used when SDL has no figure or gives one that is not
    // positive.
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0) return 96;
    return ddpi;
}

bool GameWindow::IsFullScreen() const {
    // The desktop full screen flag includes the SDL_WINDOW_FULLSCREEN bit, so this test covers
    // both kinds.
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void GameWindow::Resize(int w, int h, bool fullScreen) {
    if (!window_) return;
    if (fullScreen) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // Full screen is left first, so that the new size applies to an ordinary window.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, w, h);
}

}  // namespace pelmora::sdl
