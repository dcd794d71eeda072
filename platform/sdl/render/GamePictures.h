#pragma once
// Every picture id the game shows, drawn at a given size: the 51 faces and the back from the card
// art (a labelled stand-in when the card art is not built in), and the table's own pictures.
#include <SDL.h>

#include <vector>

namespace pelmora::sdl {

SDL_Surface* DrawGamePicture(int id, int w, int h);
// Whether the card faces are the real card art (false: stand-ins).
bool HaveCardArt();
// The card pictures (faces 0..50 and the back), the ids drawn ahead at start-up.
std::vector<int> CardPictureIds();

}  // namespace pelmora::sdl
