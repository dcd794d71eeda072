/*
 * Paints pictures in memory with Cairo and hands them out as SDL surfaces. DrawTablePicture and
 * DrawStandInCard choose a painter by id; WithCairo gives it a blank transparent canvas, and
 * SurfaceFromCairo turns the finished canvas into straight-alpha pixels. The painters place their
 * shapes from the width and height passed in, and nothing is kept between calls. The caller owns
 * the returned surface, and nullptr means an id or size that cannot be drawn, or a surface that
 * could not be created.
 */
#include "platform/sdl/render/TablePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "table/Catalogue.h"

namespace pelmora::sdl {
namespace {

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius cannot exceed half of either side, or the corner arcs would cross: a 10 x 40 box
    // with r = 8 gets r = 5.
    r = std::min({r, w / 2, h / 2});
    // Starts without a current point, otherwise Cairo would draw a line from the previous path to
    // the first arc. The straight sides need no calls, since each arc is joined to the end of the
    // one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Felt(cairo_t* cr, int w, int h) {
    cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.5, h * 0.45, h * 0.1, w * 0.5, h * 0.5, w * 0.62);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.42, 0.27);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.04, 0.20, 0.12);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // A faint weave, so the felt does not look like a flat fill.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.025);
    cairo_set_line_width(cr, 1);
    // Each line runs h to the right on its way down, so the first must start at -h to cover the
    // lower-left corner: with h = 60 the line from x = -60 reaches x = 0 at the bottom.
    for (int x = -h; x < w; x += 6) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + h, h);
    }
    cairo_stroke(cr);
}

void HintMark(cairo_t* cr, int w, int h, bool playable) {
    // The half-pixel inset puts the 1-pixel outline on whole pixels inside the picture. The radius
    // asked for is clamped in RoundedRect, which gives a wide mark fully round ends.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2.0);
    if (playable)
        cairo_set_source_rgba(cr, 1.0, 0.83, 0.18, 0.95);
    else
        cairo_set_source_rgba(cr, 0.05, 0.08, 0.07, 0.55);
    // Keeps the path, because the outline below strokes the same shape.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, playable ? 0.5 : 0.3);
    cairo_stroke(cr);
}

void Icon(cairo_t* cr, int w, int h, bool player) {
    double r = std::min(w, h) / 2.0 - 1;
    cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, player ? 0.95 : 0.35, player ? 0.78 : 0.38, player ? 0.25 : 0.40, 1);
    cairo_fill(cr);
    if (player) {
        cairo_set_source_rgb(cr, 0.2, 0.15, 0.05);
        cairo_arc(cr, w / 2.0, h * 0.38, r * 0.3, 0, 2 * M_PI);
        cairo_fill(cr);
        // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle. At
        // 40 x 40, r is 19, so this half disc spans y 23.55 to 34, just below the disc above it,
        // which ends at 20.9.
        cairo_arc(cr, w / 2.0, h * 0.85, r * 0.55, M_PI, 2 * M_PI);
        cairo_fill(cr);
    }
}

// One colour per month, so stand-in cards can be told apart at a glance.
const double kMonthColor[13][3] = {
    {0.85, 0.30, 0.30}, {0.80, 0.45, 0.60}, {0.95, 0.60, 0.70}, {0.60, 0.45, 0.80}, {0.35, 0.45, 0.85},
    {0.85, 0.35, 0.55}, {0.70, 0.30, 0.25}, {0.90, 0.85, 0.85}, {0.95, 0.75, 0.20}, {0.30, 0.60, 0.45},
    {0.55, 0.35, 0.25}, {0.35, 0.35, 0.40}, {0.80, 0.80, 0.80}};

}  // namespace

SDL_Surface* SurfaceFromCairo(cairo_surface_t* surface) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out || !src) return out;
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(src + y * stride);
        // Rows are addressed separately on both sides, since Cairo's stride and SDL's pitch may
        // differ.
        auto* o = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = in[x];
            std::uint32_t a = p >> 24;
            // Alpha 0 would divide by zero below, and opaque pixels are the same in both forms.
            if (a == 0 || a == 255) {
                o[x] = a == 0 ? 0 : p;
                continue;
            }
            // Undoes the premultiplication, rounding to nearest: a = 128 and c = 64 give (64 * 255
            // + 64) / 128 = 128. The cap keeps a channel from spilling into its neighbour when c
            // is larger than a.
            auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
            o[x] = (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
        }
    }
    return out;
}

namespace {

template <class Fn>
SDL_Surface* WithCairo(int w, int h, Fn draw) {
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    // The context is finished before the pixels are copied, and the Cairo surface is released only
    // after the copy.
    cairo_destroy(cr);
    SDL_Surface* out = SurfaceFromCairo(s);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace

SDL_Surface* DrawTablePicture(int id, int w, int h) {
    switch (id) {
        case kPicBackground: return WithCairo(w, h, [&](cairo_t* cr) { Felt(cr, w, h); });
        case kPicHintPlayable: return WithCairo(w, h, [&](cairo_t* cr) { HintMark(cr, w, h, true); });
        case kPicHintNone: return WithCairo(w, h, [&](cairo_t* cr) { HintMark(cr, w, h, false); });
        case kPicIconPlayer: return WithCairo(w, h, [&](cairo_t* cr) { Icon(cr, w, h, true); });
        case kPicIconEmptySlot: return WithCairo(w, h, [&](cairo_t* cr) { Icon(cr, w, h, false); });
        default: return nullptr;
    }
}

SDL_Surface* DrawStandInCard(int id, int w, int h) {
    // Rejects ids outside the card range before MonthOf is used to index the colour table.
    if (id < 0 || id > kCardBack) return nullptr;
    return WithCairo(w, h, [&](cairo_t* cr) {
        double r = w * 0.08;
        RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
        if (id == kCardBack) {
            cairo_set_source_rgb(cr, 0.62, 0.10, 0.12);
        } else {
            const double* c = kMonthColor[MonthOf(id)];
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        }
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (id == kCardBack) return;
        std::string label = std::to_string(id);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, h * 0.3);
        cairo_text_extents_t e;
        cairo_text_extents(cr, label.c_str(), &e);
        // The extents describe the inked box relative to the text origin, so the bearings are
        // subtracted to centre the ink itself: w = 100, ink width 30 and bearing 2 put the origin
        // at 33 and the ink at 35.
        cairo_move_to(cr, (w - e.width) / 2 - e.x_bearing, (h - e.height) / 2 - e.y_bearing);
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        cairo_show_text(cr, label.c_str());
    });
}

}  // namespace pelmora::sdl
