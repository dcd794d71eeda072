// Writes the game's pictures and a contact sheet into a folder: pelmora-cardsheet DIR [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/GamePictures.h"

// Creates the folder and has WriteGamePictures fill it, at 90 x 140 pixels unless both sizes are
// given; a width alone is ignored. The exit code is 2 without a folder argument, 1 when a picture
// cannot be written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int w = argc > 3 ? std::atoi(argv[2]) : 90;
    const int h = argc > 3 ? std::atoi(argv[3]) : 140;
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (!pelmora::sdl::WriteGamePictures(argv[1], w, h)) {
        std::fprintf(stderr, "could not write every picture into %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %zu pictures and contact_sheet.png into %s\n", pelmora::sdl::GamePictureTable().Ids().size(),
                argv[1]);
    return 0;
}
