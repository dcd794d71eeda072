/*
 * Renders engine scenes into a memory surface and gives tests the means to read them back. The
 * constructor ties one software renderer to that surface, and the picture cache, text renderer and
 * scene renderer share it. Draw fills in a frame for the scene renderer and flushes; At, Snapshot
 * and Keep then read the surface as the last Draw left it.
 */
#include "tests/platform/sdl_render/RenderRig.h"

#include <filesystem>

#include "platform/sdl/render/Png.h"

namespace pelmora::testing {

RenderRig::RenderRig(int windowW, int windowH) : w_(windowW), h_(windowH) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    viewport_ = sdl::FitToAspect(w_, h_);
    pictures_ = std::make_unique<sdl::PictureCache>(renderer_, sdl::DrawGamePicture);
    sdl::PrepareTablePictures(*pictures_, viewport_.w, viewport_.h);
    text_ = std::make_unique<sdl::TextRenderer>(renderer_);
    scene_ = std::make_unique<sdl::SceneRenderer>(renderer_, *pictures_, *text_);
}

// Teardown runs against construction: the scene goes before the pictures and text it was given,
// those before their renderer, and the surface last because the renderer draws into it.
RenderRig::~RenderRig() {
    scene_.reset();
    text_.reset();
    pictures_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void RenderRig::Draw(Engine& engine, std::vector<sdl::ToastView> toasts, const sdl::UiState* ui) {
    engine.Screen().width = viewport_.w;
    engine.Screen().height = viewport_.h;
    sdl::FrameInput frame;
    frame.viewport = viewport_;
    frame.windowW = w_;
    frame.windowH = h_;
    frame.ui = ui;
    frame.toasts = std::move(toasts);
    scene_->Draw(engine, frame);
    // SDL may queue drawing commands; the flush gets them into the surface before its pixels are
    // read directly.
    SDL_RenderFlush(renderer_);
}

Rgba PixelOf(SDL_Surface* s, int x, int y) {
    auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255),
            static_cast<int>(p >> 24)};
}

Rgba RenderRig::At(int x, int y) const { return PixelOf(surface_, x, y); }

SDL_Surface* RenderRig::Snapshot() const { return SDL_DuplicateSurface(surface_); }

void RenderRig::Keep(const std::string& name) const {
    std::filesystem::path dir = std::filesystem::path(PELMORA_ARTIFACT_DIR) / "render-tests";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    sdl::WritePng(surface_, (dir / (name + ".png")).string());
}

Rgba Over(Rgba top, Rgba under) {
    // Adding 127 rounds to the nearest value: 200 over 101 at alpha 128 is (25600 + 12827 + 127) /
    // 255 = 151.
    auto mix = [&](int t, int u) { return (t * top.a + u * (255 - top.a) + 127) / 255; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

}  // namespace pelmora::testing
