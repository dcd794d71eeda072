/*
 * Builds shapes and text out of Cairo paths. RoundedRect, EllipsePath and StarPath append to the
 * context's path and leave it for the caller to fill or stroke, while the fill and stroke helpers
 * use up whatever path is pending, so one left over is drawn with the next shape. Those helpers
 * also leave their colour, line width and cap set on the context; Leaf, Blossom and the text
 * functions restore the caller's state.
 */
#include "platform/sdl/art/ArtDraw.h"

#include <cmath>

namespace pelmora::art {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Lighter(Rgb c, double t) { return Mix(c, {1, 1, 1}, t); }
Rgb Darker(Rgb c, double t) { return Mix(c, {0, 0, 0}, t); }

void SetColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Only the corner arcs are added: Cairo joins one arc's end to the next one's start with a
// straight line, and those lines are the sides. r must not exceed half the shorter side, or the
// arcs overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A unit circle drawn under a scaled matrix. The matrix is restored while the path stays, so a
// later stroke has an even pen width all round. rx and ry must not be zero: Cairo cannot invert
// such a matrix and the context goes into an error state.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double angle) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void FillEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle, Rgb c, double alpha) {
    EllipsePath(cr, cx, cy, rx, ry, angle);
    SetColor(cr, c, alpha);
    cairo_fill(cr);
}

void FillCircle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha) {
    // cairo_show_text leaves a current point that cairo_restore does not undo; without the new
    // sub-path a line would run from there to the circle.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    SetColor(cr, c, alpha);
    cairo_fill(cr);
}

void StrokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c, double alpha) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, c, alpha);
    cairo_stroke(cr);
}

void StrokeCurve(cairo_t* cr, double x0, double y0, double cx, double cy, double x1, double y1, double width, Rgb c,
                 double alpha) {
    // The quadratic through the control point, as the cubic Cairo draws.
    cairo_move_to(cr, x0, y0);
    // Each cubic control point lies two thirds of the way from its end to the quadratic's: with x
    // at 0, 30 and 60 they fall at 20 and 40.
    cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x1 + 2.0 / 3.0 * (cx - x1),
                   y1 + 2.0 / 3.0 * (cy - y1), x1, y1);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColor(cr, c, alpha);
    cairo_stroke(cr);
}

// `width` places the curves' control points and is not the leaf's real breadth: halfway along,
// each side bulges 0.375 * (1 + 0.8) = 0.675 of it.
void Leaf(cairo_t* cr, double x, double y, double length, double width, double angle, Rgb c, bool vein) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, length * 0.25, -width, length * 0.7, -width * 0.8, length, 0);
    cairo_curve_to(cr, length * 0.7, width * 0.8, length * 0.25, width, 0, 0);
    cairo_close_path(cr);
    SetColor(cr, c);
    cairo_fill(cr);
    if (vein) {
        cairo_move_to(cr, length * 0.05, 0);
        cairo_line_to(cr, length * 0.85, 0);
        cairo_set_line_width(cr, std::max(0.35, width * 0.12));
        SetColor(cr, Lighter(c, 0.35), 0.8);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void Blossom(cairo_t* cr, double cx, double cy, double r, double rotation, Rgb petal, Rgb centre, bool notched) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rotation);
    for (int i = 0; i < 5; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, i * 2 * kPi / 5);
        if (notched) {
            // A petal narrow at the heart, wide at the tip, split by a small notch.
            cairo_move_to(cr, 0, 0);
            cairo_curve_to(cr, -r * 0.55, -r * 0.35, -r * 0.6, -r * 0.95, -r * 0.22, -r * 1.0);
            cairo_line_to(cr, 0, -r * 0.82);
            cairo_line_to(cr, r * 0.22, -r * 1.0);
            cairo_curve_to(cr, r * 0.6, -r * 0.95, r * 0.55, -r * 0.35, 0, 0);
            cairo_close_path(cr);
        } else {
            // Reaches from 0.05 r to 1.05 r above the centre; the heart drawn later covers the
            // petals' inner ends.
            EllipsePath(cr, 0, -r * 0.55, r * 0.45, r * 0.5, 0);
        }
        SetColor(cr, petal);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, std::max(0.25, r * 0.06));
        SetColor(cr, Darker(petal, 0.25), 0.7);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    FillCircle(cr, 0, 0, r * 0.26, centre);
    for (int i = 0; i < 5; ++i) {
        // The dots sit 18 degrees off the petals' axes, on a ring from 0.30 r to 0.46 r, clear of
        // the heart's 0.26 r.
        double a = i * 2 * kPi / 5 + kPi / 5;
        FillCircle(cr, std::cos(a) * r * 0.38, std::sin(a) * r * 0.38, r * 0.08, Darker(centre, 0.3));
    }
    cairo_restore(cr);
}

void StarPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points, double rotation) {
    for (int i = 0; i < points * 2; ++i) {
        // Tips are the even steps and the first points up: 5 points make 10 corners, 36 degrees
        // apart.
        double a = rotation - kPi / 2 + i * kPi / points;
        double r = (i % 2 == 0) ? rOuter : rInner;
        double x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

static void PlaceText(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double x, double y, double size,
                      Align align) {
    if (face)
        cairo_set_font_face(cr, face);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    double left = align == Align::Left ? x : align == Align::Right ? x - ext.x_advance : x - ext.x_advance / 2;
    // Centres the ink, not the font's line: with y = 50, a bearing of -14 and a height of 14 the
    // baseline is 57 and the ink spans 43 to 57. Strings with and without descenders therefore get
    // different baselines at the same y.
    double baseline = y - (ext.y_bearing + ext.height / 2);
    cairo_move_to(cr, left, baseline);
}

void Text(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double x, double y, double size, Rgb c,
          Align align, double alpha) {
    cairo_save(cr);
    PlaceText(cr, face, text, x, y, size, align);
    SetColor(cr, c, alpha);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void OutlinedText(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double x, double y, double size,
                  Rgb fill, Rgb outline, double outlineWidth, Align align) {
    cairo_save(cr);
    PlaceText(cr, face, text, x, y, size, align);
    cairo_text_path(cr, text.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The pen is centred on the glyph edge and the fill then covers its inner half, so a width of
    // 1.5 needs a pen of 3 to show 1.5 outside.
    cairo_set_line_width(cr, outlineWidth * 2);
    SetColor(cr, outline, 0.9);
    cairo_stroke_preserve(cr);
    SetColor(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Uses the same fallback face and the same advance as PlaceText, so the width agrees with where
// Text aligns.
double TextWidth(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double size) {
    cairo_save(cr);
    if (face)
        cairo_set_font_face(cr, face);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_restore(cr);
    return ext.x_advance;
}

double Jitter::Next() {
    // Steps modulo 2^32 by unsigned wrap. The top 24 bits are returned, since the low bits of such
    // a generator repeat quickly; the result stays below 1. Adding or removing a call shifts the
    // later values from the same seed.
    s_ = s_ * 1664525u + 1013904223u;
    return static_cast<double>(s_ >> 8) / static_cast<double>(1u << 24);
}

}  // namespace pelmora::art
