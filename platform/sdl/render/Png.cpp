/*
 * Writes surfaces to PNG files through Cairo and reads the renderer's output back into a surface.
 * WriteRendererPng joins the two steps and frees the surface between them and its caller.
 */
#include "platform/sdl/render/Png.h"

#include <cairo.h>

#include "platform/engine/Log.h"

namespace pelmora::sdl {

bool WritePng(SDL_Surface* surface, const std::string& path) {
    if (!surface) return false;
    // Cairo's RGB24 is a native-endian 32-bit word per pixel, the layout of ARGB8888.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) {
        Log::Error(std::string("Screenshot: cannot convert the frame: ") + SDL_GetError());
        return false;
    }
    // Cairo uses these pixels in place, so argb may be freed only after the Cairo surface is
    // destroyed. RGB24 ignores the top byte, so the file carries no transparency.
    cairo_surface_t* c = cairo_image_surface_create_for_data(static_cast<unsigned char*>(argb->pixels),
                                                             CAIRO_FORMAT_RGB24, argb->w, argb->h, argb->pitch);
    // If the Cairo surface could not be created, this call returns that error, so one status check
    // covers both steps.
    cairo_status_t status = cairo_surface_write_to_png(c, path.c_str());
    cairo_surface_destroy(c);
    SDL_FreeSurface(argb);
    if (status != CAIRO_STATUS_SUCCESS) {
        Log::Error("Screenshot: cannot write " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

SDL_Surface* ReadRendererPixels(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Rect all{0, 0, w, h};
    // The viewport would clip the read; the whole output is wanted.
    SDL_Rect saved;
    // The caller's viewport is put back before the result is checked, so a failed read leaves it
    // unchanged as well.
    SDL_RenderGetViewport(renderer, &saved);
    SDL_RenderSetViewport(renderer, nullptr);
    int rc = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
    SDL_RenderSetViewport(renderer, &saved);
    if (rc != 0) {
        Log::Error(std::string("Screenshot: cannot read the frame: ") + SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path) {
    SDL_Surface* s = ReadRendererPixels(renderer);
    if (!s) return false;
    bool ok = WritePng(s, path);
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace pelmora::sdl
