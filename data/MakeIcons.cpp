// Draws the game's icon from its own card art: the January crane, a Light, fanned over a card
// back on the felt green of the table. Writes the scalable SVG and the PNG sizes of the hicolor
// theme into DIR/hicolor/<size>/apps/NAME.{svg,png}.
//
//   pelmora-make-icons DIR NAME
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sdl/art/ArtDraw.h"

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The icon into a 256 x 256 user space.
void DrawIcon(cairo_t* cr, const CardArt& art) {
    const CardArt::Fonts& fonts = art.Faces();
    // The felt: a rounded square, lighter at its centre.
    art::RoundedRect(cr, 8, 8, 240, 240, 44);
    cairo_pattern_t* felt = cairo_pattern_create_radial(128, 110, 20, 128, 128, 190);
    cairo_pattern_add_color_stop_rgb(felt, 0, 0.16, 0.47, 0.30);
    cairo_pattern_add_color_stop_rgb(felt, 1, 0.06, 0.25, 0.15);
    cairo_set_source(cr, felt);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(felt);
    art::SetColor(cr, art::Hex(0x0b2e1b));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);

    // Two cards of 100 x 160 scaled to fit, the back behind and the crane in front.
    auto card = [&](double cx, double cy, double degrees, auto&& draw) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, degrees * 3.14159265358979323846 / 180);
        cairo_scale(cr, 1.12, 1.12);
        cairo_translate(cr, -50, -80);
        // A soft shadow under the card.
        art::RoundedRect(cr, 4, 6, 100, 160, 9);
        art::SetColor(cr, art::Hex(0x000000), 0.35);
        cairo_fill(cr);
        draw();
        cairo_restore(cr);
    };
    card(96, 132, -14, [&] { art::DrawBack(cr, fonts); });
    card(152, 126, 9, [&] { art::DrawFace(cr, fonts, art::CardFace{0, art::FaceKind::Light, 0, false}); });
}

bool WriteSvg(const fs::path& file, const CardArt& art) {
    cairo_surface_t* s = cairo_svg_surface_create(file.c_str(), 256, 256);
    cairo_t* cr = cairo_create(s);
    DrawIcon(cr, art);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const bool written = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return written;
}

bool WritePngOf(const fs::path& file, const CardArt& art, int size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, size / 256.0, size / 256.0);
    DrawIcon(cr, art);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    const bool written = ok && cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelmora-make-icons DIR NAME\n");
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    CardArt art;
    if (!art.FontsLoaded()) {
        std::fprintf(stderr, "pelmora-make-icons: the Nanum fonts are missing (fonts-nanum)\n");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(dir / "scalable/apps", ec);
    bool ok = !ec && WriteSvg(dir / "scalable/apps" / (name + ".svg"), art);
    for (int size : kSizes) {
        const fs::path sub = dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(sub, ec);
        ok = !ec && WritePngOf(sub / (name + ".png"), art, size) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "pelmora-make-icons: cannot write the icons under %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
