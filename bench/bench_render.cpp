// The desktop game's frame time and start-up, in a real software window (run under xvfb-run):
//   BM_FrameWhileDealing   one frame of the table while the cards are dealt: the engine's step
//                          (update) and the drawing of the whole scene, presented; mean and p99,
//                          and the p99 of the drawing and of the presenting apart
//   BM_StartToTitleFrame   from nothing (SDL's video not started) to the first title frame shown
//   BM_WaitingForAMove     one frame of the game's loop while the table waits for the player's
//                          card: the step, the events, the overlay made, and the frame drawn and
//                          presented only when it differs from the last one drawn (redraw:0, as the
//                          game does) or in every frame (redraw:1, as it did before); its mean
//                          times 60 frames a second is the share of a core that waiting costs
// The engine steps a virtual 1/60 s per frame, so every iteration does the same work however
// fast the machine is.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <vector>

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "desktop/GamePictures.h"
#include "desktop/TableHud.h"
#include "desktop/screens/ScreenKit.h"
#include "effects/CardShadow.h"
#include "platform/sdl/render/FrameGate.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/window/GameWindow.h"
#include "platform/speech/HostPlugin.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

using namespace pelmora;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

double Ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    std::size_t p99 = std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99));
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = ms[p99];
    state.counters["max_ms"] = ms.back();
}

double P99(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
}

// The game's own services, quiet: preferences in memory, toasts and speech only recorded.
struct Quiet {
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    Quiet() {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
    }
    ~Quiet() {
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }
};

void BM_FrameWhileDealing(benchmark::State& state) {
    if (std::string why = sdl::GameWindow::NoDisplayReason(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    Quiet quiet;
    sdl::GameWindow window;
    std::string error;
    sdl::WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.resizable = false;
    if (!window.Open(config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    sdl::Viewport viewport = window.TableViewport();
    sdl::PictureCache pictures(window.Renderer(), sdl::DrawGamePicture, sdl::DrawGamePictureRows);
    sdl::PrepareTablePictures(pictures, viewport.w, viewport.h);
    sdl::TextRenderer text(window.Renderer());
    sdl::SceneRenderer scene(window.Renderer(), pictures, text);
    {
        Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 11);
        engine.Screen().width = viewport.w;
        engine.Screen().height = viewport.h;
        RegisterTableScreen(engine);
        engine.LoadScreen("Login");
        engine.Step();
        LoginRoom::GetI()->OnSingleGame();
        sdl::FrameInput frame;
        frame.viewport = viewport;
        window.OutputSize(frame.windowW, frame.windowH);

        std::vector<double> ms, drawMs, presentMs;
        int deals = 0;
        for (auto _ : state) {
            // A new table once the cards are down, so every measured frame has cards moving.
            GameManager* gm = GameManager::m_Instance;
            if (gm && gm->FirstStart == 2) {
                state.PauseTiming();
                engine.LoadScreen("Pelmora");
                ++deals;
                state.ResumeTiming();
            }
            auto t0 = WallClock::now();
            engine.Step();
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            auto t1 = WallClock::now();
            scene.Draw(engine, frame);
            auto t2 = WallClock::now();
            SDL_RenderPresent(window.Renderer());
            auto t3 = WallClock::now();
            ms.push_back(Ms(t3 - t0));
            drawMs.push_back(Ms(t2 - t1));
            presentMs.push_back(Ms(t3 - t2));
        }
        Report(state, ms);
        state.counters["deals"] = deals;
        // Our own drawing apart from handing the frame to the X server (which waits on the server).
        state.counters["draw_p99_ms"] = P99(drawMs);
        state.counters["present_p99_ms"] = P99(presentMs);
    }
}
BENCHMARK(BM_FrameWhileDealing)->Iterations(3000)->Unit(benchmark::kMillisecond);

void BM_StartToTitleFrame(benchmark::State& state) {
    if (std::string why = sdl::GameWindow::NoDisplayReason(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        Quiet quiet;
        auto t0 = WallClock::now();
        std::optional<sdl::GameWindow> window;
        window.emplace();
        std::string error;
        sdl::WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        if (!window->Open(config, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        sdl::Viewport viewport = window->TableViewport();
        {
            sdl::PictureCache pictures(window->Renderer(), sdl::DrawGamePicture, sdl::DrawGamePictureRows);
            sdl::TextRenderer text(window->Renderer());
            sdl::SceneRenderer scene(window->Renderer(), pictures, text);
            Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 1);
            engine.Screen().width = viewport.w;
            engine.Screen().height = viewport.h;
            RegisterTableScreen(engine);
            engine.LoadScreen("Login");
            engine.Step();
            sdl::FrameInput frame;
            frame.viewport = viewport;
            window->OutputSize(frame.windowW, frame.windowH);
            scene.Draw(engine, frame);
            SDL_RenderPresent(window->Renderer());
            ms.push_back(Ms(WallClock::now() - t0));
            state.PauseTiming();
        }
        window.reset();  // closes the window and SDL's video, so the next start is from nothing
        state.ResumeTiming();
    }
    Report(state, ms);
}
BENCHMARK(BM_StartToTitleFrame)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_WaitingForAMove(benchmark::State& state) {
    if (std::string why = sdl::GameWindow::NoDisplayReason(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const bool everyFrame = state.range(0) == 1;
    Quiet quiet;
    CSpriteFadeEffect::SetSteady(true);  // as the desktop game has its hint marks
    sdl::GameWindow window;
    std::string error;
    sdl::WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.resizable = false;
    if (!window.Open(config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    sdl::Viewport viewport = window.TableViewport();
    sdl::PictureCache pictures(window.Renderer(), sdl::DrawGamePicture, sdl::DrawGamePictureRows);
    sdl::PrepareTablePictures(pictures, viewport.w, viewport.h);
    sdl::TextRenderer text(window.Renderer());
    sdl::SceneRenderer scene(window.Renderer(), pictures, text);
    sdl::Painter painter(window.Renderer(), text);
    sdl::TableHud hud(text);
    {
        Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 11);
        engine.Screen().width = viewport.w;
        engine.Screen().height = viewport.h;
        RegisterTableScreen(engine);
        engine.LoadScreen("Login");
        engine.Step();
        LoginRoom::GetI()->OnSingleGame();
        GameManager* gm = GameManager::m_Instance;
        // Until play opens on the local player's turn; then nobody moves.
        engine.RunUntil([] { return GameManager::m_Instance && GameManager::m_Instance->FirstStart == 2; }, Seconds(60));
        engine.RunFor(Seconds(1));
        gm = GameManager::m_Instance;
        sdl::FrameInput frame;
        frame.viewport = viewport;
        window.OutputSize(frame.windowW, frame.windowH);
        sdl::FrameGate gate;
        std::vector<double> ms;
        int frames = 0;
        for (auto _ : state) {
            // An idle local turn leaves the table after 30 s: the clock starts again every 10 s.
            if (++frames % 600 == 0 && gm) gm->ResetTurnTimer();
            auto t0 = WallClock::now();
            engine.Step();
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            const std::vector<sdl::HudItem> items = hud.Build(engine);
            frame.overlay = [&] { hud.Draw(painter, items); };
            const bool draw = gate.NeedsDraw(sdl::SceneRenderer::Fingerprint(engine, frame) ^
                                             (sdl::TableHud::Fingerprint(items) * 31)) ||
                              everyFrame;
            if (draw) {
                scene.Draw(engine, frame);
                SDL_RenderPresent(window.Renderer());
            }
            ms.push_back(Ms(WallClock::now() - t0));
        }
        Report(state, ms);
        double mean = ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
        state.counters["core_pct_at_60fps"] = mean * 60.0 / 10.0;  // ms per frame x 60 / 1000 x 100
        state.counters["drawn_frames"] = static_cast<double>(everyFrame ? frames : static_cast<int>(gate.Drawn()));
    }
    CSpriteFadeEffect::SetSteady(false);
}
BENCHMARK(BM_WaitingForAMove)->ArgName("redraw")->Arg(0)->Arg(1)->Iterations(1800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
