#pragma once
// Pictures of what is on screen, as PNG files (screenshots, test artefacts).
#include <SDL.h>

#include <string>

namespace pelmora::sdl {

// Writes a surface of any pixel format; false (and a log line) when it cannot.
bool WritePng(SDL_Surface* surface, const std::string& path);
// Reads what the renderer has drawn so far (before it is presented) and writes it.
bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path);
// What the renderer has drawn so far, as a new ARGB8888 surface (the caller frees it).
SDL_Surface* ReadRendererPixels(SDL_Renderer* renderer);

}  // namespace pelmora::sdl
