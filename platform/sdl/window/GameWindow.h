#pragma once
// The desktop window: SDL's video only (start-up stays short), a software renderer on a window
// framebuffer that does not go through OpenGL (SDL_HINT_FRAMEBUFFER_ACCELERATION "0": without a
// GPU the OpenGL path costs several times more per frame), the letterboxed table viewport, and
// the size changes the game asks for.
#include <SDL.h>

#include <string>

#include "platform/sdl/render/Letterbox.h"

namespace pelmora::sdl {

struct WindowConfig {
    std::string title = "Pelmora";
    int width = 1280, height = 720;
    bool fullScreen = false;  // full screen on the desktop's own mode
    bool resizable = true;
};

class GameWindow {
public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Why no window can be opened here ("" when SDL may try): no X11 or Wayland display named
    // and no video driver asked for.
    static std::string NoDisplayReason();

    // Starts SDL's video (and nothing else of SDL). False with the reason in `error`.
    bool StartVideo(std::string& error);
    // Starts the video when needed and opens the window and its renderer.
    bool Open(const WindowConfig& config, std::string& error);
    void Close();

    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    Uint32 WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

    // The drawable size in pixels and the 16:9 table inside it.
    void OutputSize(int& w, int& h) const;
    Viewport TableViewport() const;
    // The desktop's size on the window's display (the first display before the window is open;
    // 0 x 0 when unknown) and its dots per inch.
    void DisplaySize(int& w, int& h) const;
    float DisplayDpi() const;

    // Gives the window a new size (or full screen on the desktop's mode).
    void Resize(int w, int h, bool fullScreen);
    bool IsFullScreen() const;

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsVideo_ = false;
};

}  // namespace pelmora::sdl
