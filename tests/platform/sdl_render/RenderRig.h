#pragma once
// Drawing a scene into a surface with SDL's software renderer, no window and no display needed,
// and reading back what a player would see.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "desktop/GamePictures.h"
#include "platform/sdl/render/SceneRenderer.h"

namespace pelmora::testing {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
};

class RenderRig {
public:
    // The table's pictures are drawn ahead for the viewport, as the game does at start-up.
    RenderRig(int windowW = 1280, int windowH = 720);
    ~RenderRig();
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    // Makes the engine's screen the viewport (as the window does after its first frame) and draws.
    void Draw(Engine& engine, std::vector<sdl::ToastView> toasts = {}, const sdl::UiState* ui = nullptr);
    Rgba At(int x, int y) const;  // window pixel
    // A copy of the last frame (the caller frees it).
    SDL_Surface* Snapshot() const;
    // Saves the last frame under build/artifacts/screenshots/render-tests (kept for people to look at).
    void Keep(const std::string& name) const;

    const sdl::Viewport& View() const { return viewport_; }
    sdl::TextRenderer& Text() { return *text_; }
    sdl::PictureCache& Pictures() { return *pictures_; }
    SDL_Surface* Surface() const { return surface_; }

private:
    int w_, h_;
    sdl::Viewport viewport_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<sdl::PictureCache> pictures_;
    std::unique_ptr<sdl::TextRenderer> text_;
    std::unique_ptr<sdl::SceneRenderer> scene_;
};

Rgba PixelOf(SDL_Surface* s, int x, int y);  // ARGB8888 surfaces

// Mean absolute difference per channel between a region of the frame and the same-sized
// reference, over the reference's opaque pixels for which `use(x, y)` holds (frame coordinates).
// Also gives the number of pixels compared.
template <class Use>
double MeanDifference(SDL_Surface* frame, int fx, int fy, SDL_Surface* reference, Use use, int& compared) {
    long long sum = 0;
    compared = 0;
    for (int y = 0; y < reference->h; ++y)
        for (int x = 0; x < reference->w; ++x) {
            Rgba r = PixelOf(reference, x, y);
            if (r.a < 255 || !use(fx + x, fy + y)) continue;
            if (fx + x < 0 || fy + y < 0 || fx + x >= frame->w || fy + y >= frame->h) continue;
            Rgba f = PixelOf(frame, fx + x, fy + y);
            sum += std::abs(f.r - r.r) + std::abs(f.g - r.g) + std::abs(f.b - r.b);
            ++compared;
        }
    return compared ? static_cast<double>(sum) / (3.0 * compared) : 1e9;
}

// What `top` drawn over `under` with SDL's blending gives, channel by channel.
Rgba Over(Rgba top, Rgba under);

}  // namespace pelmora::testing
