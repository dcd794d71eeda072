/*
 * Runs a screen in an event loop of its own and draws it over the game. Each round hands the
 * waiting events to the screen, then draws and presents one frame. SDL's text input is switched to
 * suit the screen and set back at the end.
 */
#include "desktop/screens/ModalScreen.h"

#include <vector>

#include "platform/sdl/render/SceneRenderer.h"

namespace pelmora::sdl {
namespace {

constexpr Uint32 kFrameWaitMs = 16;

// `on` remembers between calls whether the screen had text input. It is started again if something
// else stopped it, and the field's place is renewed each time because the window may have changed.
void UpdateTextInput(const ModalScreen& screen, const ScreenFrame& frame, bool& on) {
    bool want = screen.TakesText();
    if (want) {
        SDL_Rect r = screen.TextRect(frame);
        SDL_SetTextInputRect(&r);
        if (!on || !SDL_IsTextInputActive()) SDL_StartTextInput();
    } else if (on) {
        SDL_StopTextInput();
    }
    on = want;
}

}  // namespace

void DrawModalFrame(const ScreenHost& host, ModalScreen& screen) {
    SDL_Renderer* r = host.renderer;
    SDL_RenderSetViewport(r, nullptr);
    SDL_RenderSetClipRect(r, nullptr);
    ScreenFrame frame = ScreenFrame::Of(r);
    Painter painter(r, *host.text);
    if (host.drawGame) {
        host.drawGame();
        // The game's drawing may leave a viewport or clip of its own, which would cut off the
        // shade and the screen.
        SDL_RenderSetViewport(r, nullptr);
        SDL_RenderSetClipRect(r, nullptr);
    } else {
        painter.Fill({0, 0, frame.windowW, frame.windowH}, SceneRenderer::kScreenClear);
    }
    painter.Shade(frame);
    screen.Draw(painter, frame);
    host.text->EndFrame();
}

void RunModal(const ScreenHost& host, ModalScreen& screen) {
    const bool textWasOn = SDL_IsTextInputActive();
    bool textOn = false;
    // Held until the loop has ended: pushed back at once, these events would be polled here again
    // and again.
    std::vector<SDL_Event> putBack;
    ScreenFrame frame = ScreenFrame::Of(host.renderer);
    UpdateTextInput(screen, frame, textOn);
    while (!screen.Done()) {
        SDL_Event e;
        // Waits at most 16 ms, so frames go on being drawn without any input.
        bool got = SDL_WaitEventTimeout(&e, kFrameWaitMs) != 0;
        // Events after the screen's answer are the game's: they stay in the queue.
        while (got) {
            if (e.type == SDL_QUIT) {
                screen.Abandon();
                putBack.push_back(e);
            } else {
                if (e.type == SDL_WINDOWEVENT) {
                    // The game's loop follows the window's size and focus through these.
                    putBack.push_back(e);
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) screen.Abandon();
                }
                frame = ScreenFrame::Of(host.renderer);
                screen.Handle(e, frame);
            }
            got = !screen.Done() && SDL_PollEvent(&e) != 0;
        }
        if (screen.Done()) break;
        if (host.eachFrame) host.eachFrame();
        frame = ScreenFrame::Of(host.renderer);
        UpdateTextInput(screen, frame, textOn);
        DrawModalFrame(host, screen);
        SDL_RenderPresent(host.renderer);
    }
    // The keyboard's text input as the game had it.
    if (textWasOn && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!textWasOn && SDL_IsTextInputActive()) SDL_StopTextInput();
    // Pushed in the order they came, behind whatever is still queued.
    for (SDL_Event& e : putBack) SDL_PushEvent(&e);
}

}  // namespace pelmora::sdl
