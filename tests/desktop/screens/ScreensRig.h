#pragma once
// The services' screens as the game shows them, without a display: SDL's dummy video driver gives
// a real window with its software renderer, the title screen runs on a real engine, the game
// services keep a real SQLite file in a temporary directory, and the screens are installed by the
// game's own DesktopServices. Input is what a player would send: SDL events in SDL's queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "desktop/DesktopServices.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/sdl/render/PictureCache.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/render/TextRenderer.h"
#include "platform/speech/HostPlugin.h"
#include "services/GPGSManager.h"

namespace pelmora::testing {


// A window of SDL's dummy driver and everything the game draws with.
class ScreensRig {
public:
    explicit ScreensRig(int w = 1280, int h = 720);
    ~ScreensRig();
    ScreensRig(const ScreensRig&) = delete;
    ScreensRig& operator=(const ScreensRig&) = delete;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<sdl::PictureCache> pictures;
    std::unique_ptr<sdl::TextRenderer> text;
    std::unique_ptr<sdl::SceneRenderer> scene;

    sdl::ScreenFrame Frame() const { return sdl::ScreenFrame::Of(renderer); }
    // The renderer's pixel at a window point (what was drawn last).
    SDL_Color Pixel(int x, int y) const;
    // Saves what was drawn last under build/artifacts/screenshots/screens-tests.
    void Keep(const std::string& name) const;
};

// ---- events as a player sends them, put into SDL's queue
void PushClick(SDL_Point at);
void PushClick(const SDL_Rect& on);
void PushKey(SDL_Keycode key, Uint16 mod = 0);
void PushText(const char* utf8);       // what the input method gives (SDL_TEXTINPUT)
void PushComposing(const char* utf8);  // what it is still composing (SDL_TEXTEDITING)
void PushWheel(int y);
// Ends a screen that the events before it did not close, so a broken screen fails a test
// instead of waiting for ever; a screen that closed leaves it in the queue.
void PushQuitFuse();
// The events still queued, taken out.
std::vector<SDL_Event> DrainEvents();
bool HasQuit(const std::vector<SDL_Event>& events);

SDL_Event MouseEvent(Uint32 type, SDL_Point at);
SDL_Event KeyEvent(SDL_Keycode key, Uint16 mod = 0);
SDL_Event TextEvent(Uint32 type, const char* utf8);

// The title screen on a real engine, the embedded game services on a real file, and the game's
// services' screens installed in the rig's window.
class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the title; its start-up signs in (asking for a name when none is remembered).
    void OpenTitle();
    GPGSManager* Controller() const { return GPGSManager::GetI(); }
    // Signs in as that player through the controller and waits for the result.
    void SignInAs(const std::string& name);
    // Posts to the online ranking as the signed-in player and waits for it to be stored.
    void PostOnline(std::int64_t score);
    void Frames(int n) { engine->RunFrames(n); }

    TempDir dir;
    std::unique_ptr<ScreensRig> rig;
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<DesktopServices> screens;
};

}  // namespace pelmora::testing
