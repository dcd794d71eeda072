#pragma once
// The table's pictures that are not card art: the felt of the table, the hint marks under the
// hand, the waiting-room icons, and a plain stand-in for a card face while no card art is built
// in. Drawn with Cairo at the size asked for.
#include <SDL.h>
#include <cairo.h>

namespace pelmora::sdl {

// A Cairo ARGB32 surface (premultiplied) as a new SDL ARGB8888 surface with straight alpha.
SDL_Surface* SurfaceFromCairo(cairo_surface_t* surface);

// The felt, the hint marks and the icons; nullptr for any other id.
SDL_Surface* DrawTablePicture(int id, int w, int h);

// A card as a labelled rectangle: the month's colour, the card id, the back for id 51.
SDL_Surface* DrawStandInCard(int id, int w, int h);

}  // namespace pelmora::sdl
