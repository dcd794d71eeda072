#pragma once
// The game's pictures in the renderer's picture table, under the picture ids the table screen's
// sprites use: the card faces 0..50 as the catalogue describes them (month, kind, place among the
// month's cards), the back, the hint marks, the waiting-room icons and the felt.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/sdl/render/PictureCache.h"
#include "platform/sdl/render/PictureTable.h"

namespace pelmora::sdl {

// Filled once, at the first call.
const PictureTable& GamePictureTable();

// Draws a game picture id at w x h through the table (the picture cache's drawer).
SDL_Surface* DrawGamePicture(int id, int w, int h);
// Rows rowBegin..rowEnd-1 of that picture (the cache's row drawer, for the felt in bands).
SDL_Surface* DrawGamePictureRows(int id, int w, int h, int rowBegin, int rowEnd);

// Draws ahead every picture of the table at the sizes it is shown at in a viewport of this
// height: the cards at the dialog's, the hand's, and the opponent's hand's and the piles' sizes,
// the felt, the hint marks. Done at start-up and again when the window changes size.
void PrepareTablePictures(PictureCache& cache, int viewportW, int viewportH);

// The same pictures in small jobs, so that a caller can draw them a few at a time between frames
// (after cache.Clear(), each job is RunPictureJob). A job is one picture at one size, or one band
// of rows of a big picture (the felt), none much bigger than kPixelsPerJob pixels. In the order the
// table needs them: the felt, then every card at the hand's size (from then on each card has a
// picture, scaled for the other sizes until theirs come), then the other sizes and the marks.
struct PictureJob {
    int id;
    SDL_Point size;
    int rowBegin = 0, rowEnd = 0;  // a band of rows; both 0: the whole picture
};
constexpr int kPixelsPerJob = 60000;
std::vector<PictureJob> TablePictureJobs(int viewportW, int viewportH);
void RunPictureJob(PictureCache& cache, const PictureJob& job);


// Writes every game picture into dir, which must exist: card_00.png .. card_51.png, pic_60.png ..
// pic_70.png and contact_sheet.png, the cards at widthPx x heightPx. False when a file could not
// be written.
bool WriteGamePictures(const std::string& dir, int widthPx, int heightPx);

}  // namespace pelmora::sdl
