#pragma once
// Every picture id the game shows, drawn at a given size: the 51 faces and the back from the card
// art (a labelled stand-in when the card art is not built in), and the table's own pictures.
#include <SDL.h>

#include <vector>

#include "platform/sdl/render/PictureCache.h"

namespace pelmora::sdl {

SDL_Surface* DrawGamePicture(int id, int w, int h);
// Whether the card faces are the real card art (false: stand-ins).
bool HaveCardArt();
// The card pictures (faces 0..50 and the back), the ids drawn ahead at start-up.
std::vector<int> CardPictureIds();

// Draws ahead every picture of the table at the sizes it is shown at in a viewport of this
// height: the cards at the dialog's, the hand's, and the opponent's hand's and the piles' sizes,
// the felt, the hint marks. Done at start-up and again when the window changes size.
void PrepareTablePictures(PictureCache& cache, int viewportW, int viewportH);

}  // namespace pelmora::sdl
