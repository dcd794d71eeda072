#pragma once
// Drawing helpers shared by the card faces and the table's pictures. Everything here draws with
// Cairo into whatever user space the caller has set up (the faces use a 100 x 160 card).
#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/sdl/art/CardArt.h"

namespace pelmora {

struct CardArt::Fonts {
    cairo_font_face_t* gothic = nullptr;    // labels, 光, 壽
    cairo_font_face_t* myeongjo = nullptr;  // the writing on the ribbons
    bool loaded = false;
};

namespace art {

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(std::uint32_t v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Lighter(Rgb c, double t);  // towards white
Rgb Darker(Rgb c, double t);   // towards black

void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0);
void FillEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle, Rgb c, double alpha = 1.0);
void FillCircle(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha = 1.0);
void StrokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c, double alpha = 1.0);
// A smooth stroke through three points (a quadratic curve), round caps.
void StrokeCurve(cairo_t* cr, double x0, double y0, double cx, double cy, double x1, double y1, double width, Rgb c,
                 double alpha = 1.0);
// A pointed leaf from its base along `angle` (radians, 0 = right, y grows down), with a midrib.
void Leaf(cairo_t* cr, double x, double y, double length, double width, double angle, Rgb c, bool vein = true);
// A five-petal blossom; `notched` gives the cherry's split petal tips.
void Blossom(cairo_t* cr, double cx, double cy, double r, double rotation, Rgb petal, Rgb centre, bool notched);
// A star polygon with `points` tips between radii rOuter and rInner.
void StarPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points, double rotation);

enum class Align { Left, Centre, Right };
// Draws text with its visual centre at y (ink box), horizontally aligned at x.
void Text(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double x, double y, double size, Rgb c,
          Align align = Align::Centre, double alpha = 1.0);
// The same text with a soft outline around the glyphs (legible on busy ground).
void OutlinedText(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double x, double y, double size,
                  Rgb fill, Rgb outline, double outlineWidth, Align align = Align::Centre);
double TextWidth(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double size);

// A small deterministic generator, so that jittered motifs look the same every run.
class Jitter {
public:
    explicit Jitter(std::uint32_t seed) : s_(seed * 2654435761u + 0x9e3779b9u) {}
    double Next();                    // 0..1
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

private:
    std::uint32_t s_;
};

// A card face into a 100 x 160 user space.
void DrawFace(cairo_t* cr, const CardArt::Fonts& fonts, const CardFace& face);
// The back of every card, same space.
void DrawBack(cairo_t* cr, const CardArt::Fonts& fonts);

}  // namespace art
}  // namespace pelmora
