// The faces and the back. Every face is a 100 x 160 card: an ivory rim, a field tinted in the
// month's own colour with the month's plant, the card's subject (a Light with its 光 mark, an
// animal, a ribbon, a double-Skin badge), and the month and kind in two corner badges, top left
// and bottom right, so that a card half hidden in a fan or a stack still tells what it is.
#include <atomic>
#include <cmath>
#include <string>

#include "platform/sdl/art/ArtDraw.h"

namespace pelmora::art {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Units of everything drawn below. Neither DrawFace nor DrawBack sets a scale, so the context must
// already map a 100 by 160 area onto the target. Many shapes write 100 and 160 as plain numbers,
// so changing these two constants alone would not resize the art.
constexpr double W = 100, H = 160;
// The coloured field leaves a 5 unit rim on all four sides: 5 + 90 = 95 across and 5 + 150 = 155
// down. Plants and scenery run past these edges on purpose, and the clip in DrawFace cuts them
// off.
constexpr double kFieldX = 5, kFieldY = 5, kFieldW = 90, kFieldH = 150;

const Rgb kIvory = Hex(0xFBF6EA);
const Rgb kInk = Hex(0x2A2018);
const Rgb kWhite = {1, 1, 1};
const Rgb kLightRed = Hex(0xD7262E);
const Rgb kRibbonRed = Hex(0xD42A2F);
const Rgb kRibbonBlue = Hex(0x2754C5);
const Rgb kGold = Hex(0xF2C14E);

using Kind = FaceKind;

// The month's colours: the field's two gradient ends and the accent of its badges and border.
struct Palette {
    Rgb top, bottom, accent;
};

// Indexed directly by a face's month with no range check, so the order must match the cases in
// Subject: 0 is January, 11 is December and 12 the bonus cards. A month outside 0 to 12 would read
// past the table.
const Palette kPalettes[13] = {
    {Hex(0xDCEED3), Hex(0x98C98A), Hex(0x1F6B35)},  // January, pine: green
    {Hex(0xFBE0E3), Hex(0xEDA1AC), Hex(0xB3172F)},  // February, plum: rose red
    {Hex(0xFEF3F8), Hex(0xF7CCE2), Hex(0xD4478A)},  // March, cherry: pink
    {Hex(0xEDE3F5), Hex(0xC8B0E2), Hex(0x5E2E91)},  // April, wisteria: purple
    {Hex(0xDDEAF8), Hex(0xA6C4EA), Hex(0x274F9E)},  // May, iris: blue
    {Hex(0xF0F6DA), Hex(0xC9DE8E), Hex(0x6E8B1E)},  // June, peony: leaf lime
    {Hex(0xF3D6EE), Hex(0xD493C8), Hex(0x8E1F6E)},  // July, bush clover: magenta
    {Hex(0x44568A), Hex(0x1E2746), Hex(0x1B2240)},  // August, pampas and moon: night
    {Hex(0xFFF4C8), Hex(0xF6D25A), Hex(0xC08A0B)},  // September, chrysanthemum: yellow
    {Hex(0xFDE2C6), Hex(0xF09A4E), Hex(0xC4470F)},  // October, maple: orange
    {Hex(0xDDF2EC), Hex(0x98D3C3), Hex(0x0D6B5C)},  // November, paulownia: teal
    {Hex(0xD3D9DF), Hex(0x7F8C98), Hex(0x3C4853)},  // December, willow and rain: slate
    {Hex(0xFFFFFF), Hex(0xD5DBE6), Hex(0x9E1B1B)},  // the bonus cards: pearl
};

// What the drawing helpers need to know about one face, filled in once by DrawFace and passed down
// by reference. It owns nothing: the context, the fonts and the palette belong to others, so a
// Face must not outlive the DrawFace call that made it.
struct Face {
    cairo_t* cr;
    const CardArt::Fonts& fonts;
    int seed;  // month * 4 + place: where the face's jittered motifs start
    int month;
    int place;
    Kind kind;
    // Set for a face that counts as its own kind and as a double Skin as well. The kind keeps
    // deciding the picture and the corner label; this flag adds the combined badge in Subject and
    // the extra D in KindLetterBadge.
    bool doubleSkinToo;
    const Palette& pal;
};

// Mirrors what follows left to right (for the second Skin of a month).
void Mirror(cairo_t* cr) {
    // A point at x lands at 100 - x, so 30 goes to 70. The shift has to come before the flip, or
    // the drawing would end up left of the card. Writing would come out reversed too, which is why
    // Subject undoes this before it adds marks and badges.
    cairo_translate(cr, W, 0);
    cairo_scale(cr, -1, 1);
}

// ---------------------------------------------------------------- shared subjects

void LightMark(const Face& f) {
    cairo_t* cr = f.cr;
    // The top right of the field, because the corner badges take the top left and the bottom
    // right. With its white ring the mark spans 65.2 to 92.8 across and 7.2 to 34.8 down, which
    // stays within the field.
    const double cx = 79, cy = 21, r = 12.5;
    FillCircle(cr, cx + 0.6, cy + 0.9, r + 0.6, kInk, 0.25);
    FillCircle(cr, cx, cy, r + 1.3, kWhite);
    FillCircle(cr, cx, cy, r, kLightRed);
    // cairo_arc joins an existing current point to the start of the arc with a straight line;
    // starting a new sub-path first keeps such a line out of the ring.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r - 1.6, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.7);
    SetColor(cr, kGold, 0.9);
    cairo_stroke(cr);
    Text(cr, f.fonts.gothic, "光", cx, cy + 0.3, 15, kWhite);
}

// A ribbon hanging from a knot near the top, slightly tilted; the red poem ribbons carry writing.
void Ribbon(const Face& f, double cx, double top, double length, double tilt) {
    cairo_t* cr = f.cr;
    // The plain ribbon shares the red of the poem ribbons here; the grass ribbon gets its own
    // slightly different red on the next line. The other colours of the ribbon are shades of this
    // base.
    Rgb base = f.kind == Kind::BlueRibbon ? kRibbonBlue : kRibbonRed;
    if (f.kind == Kind::GrassRibbon) base = Hex(0xC8322B);
    const double w = 19;
    cairo_save(cr);
    // From here the origin is the knot and y runs down the ribbon, so the writing, bands and
    // diamonds tilt with the cloth. Their places are fractions of the length and move when it
    // changes.
    cairo_translate(cr, cx, top);
    cairo_rotate(cr, tilt);
    // The band: a slight waist, tails cut in a V.
    auto band = [&] {
        cairo_move_to(cr, -w / 2, 0);
        cairo_curve_to(cr, -w / 2 + 1.5, length * 0.35, -w / 2 - 1, length * 0.7, -w / 2 + 0.5, length);
        cairo_line_to(cr, 0, length - 7);
        cairo_line_to(cr, w / 2 + 0.5, length);
        cairo_curve_to(cr, w / 2 + 1, length * 0.7, w / 2 - 1.5, length * 0.35, w / 2, 0);
        cairo_close_path(cr);
    };
    // The shadow is the same outline moved by 1.3 and 1.5. The inner save and restore keep that
    // shift from the ribbon itself, and since cairo_fill uses up the path, band() is called again
    // afterwards for the cloth.
    cairo_save(cr);
    cairo_translate(cr, 1.3, 1.5);
    band();
    SetColor(cr, kInk, 0.28);
    cairo_fill(cr);
    cairo_restore(cr);
    band();
    // The shading runs across the 19 unit width, dark at both edges and lightest a little left of
    // the middle, which makes the flat band look rounded.
    cairo_pattern_t* g = cairo_pattern_create_linear(-w / 2, 0, w / 2, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, Darker(base, 0.22).r, Darker(base, 0.22).g, Darker(base, 0.22).b);
    cairo_pattern_add_color_stop_rgb(g, 0.45, Lighter(base, 0.12).r, Lighter(base, 0.12).g, Lighter(base, 0.12).b);
    cairo_pattern_add_color_stop_rgb(g, 1, Darker(base, 0.3).r, Darker(base, 0.3).g, Darker(base, 0.3).b);
    cairo_set_source(cr, g);
    // Keeps the outline after filling, so the stroke below edges the same path. The pattern can be
    // released at once because the context holds its own reference to its source.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 0.8);
    SetColor(cr, Darker(base, 0.5));
    cairo_stroke(cr);
    // Fine edge lines along the band.
    StrokeLine(cr, -w / 2 + 2.2, 3, -w / 2 + 2.2, length - 5, 0.5, Lighter(base, 0.5), 0.7);
    StrokeLine(cr, w / 2 - 2.2, 3, w / 2 - 2.2, length - 5, 0.5, Lighter(base, 0.5), 0.7);
    if (f.kind == Kind::PlainRibbon) {
        // The willow's ribbon: plain, crossed by dark bands.
        for (int i = 0; i < 4; ++i) {
            // For the length of 92 that Subject passes, the four bands start at about 18.4, 35,
            // 51.5 and 68.1, which leaves the knot and the cut tails free.
            double y = length * (0.2 + 0.18 * i);
            cairo_rectangle(cr, -w / 2 + 0.6, y, w - 1.2, 3.2);
            SetColor(cr, Darker(base, 0.55), 0.85);
            cairo_fill(cr);
        }
    }
    // The knot.
    FillEllipse(cr, 0, 0, w / 2 + 2, 3.6, 0, Darker(base, 0.35));
    // A lighter ellipse raised by 0.6 over the dark one gives the knot a lit upper side. Both come
    // after the band, so they hide its straight top edge.
    FillEllipse(cr, 0, -0.6, w / 2 + 0.5, 2.4, 0, Lighter(base, 0.1));
    if (f.kind == Kind::RedRibbon) {
        // The two syllables stand one under the other, 15 units apart: at length 92 they are
        // centred at about 31.3 and 46.3 below the knot.
        OutlinedText(cr, f.fonts.myeongjo, "홍", 0, length * 0.34, 13, kInk, Hex(0xF7D9A8), 0.7);
        OutlinedText(cr, f.fonts.myeongjo, "단", 0, length * 0.34 + 15, 13, kInk, Hex(0xF7D9A8), 0.7);
    } else if (f.kind == Kind::BlueRibbon) {
        // A pale diamond lattice marks the blue ribbons.
        for (int i = 0; i < 3; ++i) {
            double y = length * (0.3 + 0.18 * i);
            StarPath(cr, 0, y, 4.2, 1.8, 4, 0);
            SetColor(cr, Lighter(base, 0.7), 0.9);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// A pill 38 wide, centred on the card from x 31 to 69 and from y 132 to 147, so it clears the
// bottom right corner badge that starts at x 78.5. The place is fixed whatever the text, so a
// longer text needs a smaller size or a wider pill.
void DoubleSkinBadge(const Face& f, const char* text) {
    cairo_t* cr = f.cr;
    const double bw = 38, bh = 15, x = 50 - bw / 2, y = 132;
    RoundedRect(cr, x + 0.8, y + 1, bw, bh, 7.5);
    SetColor(cr, kInk, 0.3);
    cairo_fill(cr);
    RoundedRect(cr, x, y, bw, bh, 7.5);
    SetColor(cr, Hex(0x8E1616));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, kGold);
    cairo_stroke(cr);
    Text(cr, f.fonts.gothic, text, 50, y + bh / 2, 10.5, kWhite);
}

// ---------------------------------------------------------------- plants

// A fan of pine needles opening upwards.
void PineTuft(cairo_t* cr, double cx, double cy, double r, double angle) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    // The dark dome behind the needles. Its control points lie 1.15 r up, but a cubic curve with
    // level ends rises to three quarters of that, about 0.86 r, so the middle needle, 0.82 r high,
    // still ends inside it.
    cairo_move_to(cr, -r, 0);
    cairo_curve_to(cr, -r, -r * 1.15, r, -r * 1.15, r, 0);
    cairo_curve_to(cr, r * 0.5, r * 0.18, -r * 0.5, r * 0.18, -r, 0);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x1C4F2A));
    cairo_fill(cr);
    for (int i = 0; i <= 12; ++i) {
        // Thirteen needles, 15 degrees apart, from pointing left (pi) round to pointing right (2
        // pi). The sine is negative in between, and since y grows downwards that means the fan
        // opens upwards.
        double a = kPi + i * kPi / 12;
        StrokeLine(cr, 0, r * 0.05, std::cos(a) * r * 0.92, std::sin(a) * r * 0.82, 0.7, Hex(0x5FA463), 0.9);
    }
    cairo_restore(cr);
}

// Draws the ground, then the trunk, then the tufts over the branch ends. The January Light passes
// full as false, which leaves out the two extra tufts and the upper branch and so gives the sun
// and the crane room; the other January faces pass true.
void Pine(const Face& f, bool full) {
    cairo_t* cr = f.cr;
    // Ground.
    cairo_move_to(cr, 0, 142);
    cairo_curve_to(cr, 30, 128, 70, 150, 100, 134);
    cairo_line_to(cr, 100, 160);
    cairo_line_to(cr, 0, 160);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x5B7F3A), 0.85);
    cairo_fill(cr);
    // Trunk and branches.
    StrokeCurve(cr, 22, 160, 30, 118, 58, 96, 6, Hex(0x6B4A2E));
    StrokeCurve(cr, 58, 96, 74, 84, 86, 62, 4, Hex(0x6B4A2E));
    StrokeCurve(cr, 40, 110, 30, 96, 20, 88, 2.5, Hex(0x6B4A2E));
    StrokeCurve(cr, 62, 94, 74, 104, 84, 108, 2.5, Hex(0x6B4A2E));
    PineTuft(cr, 20, 90, 13, -0.2);
    PineTuft(cr, 86, 64, 12, 0.25);
    PineTuft(cr, 84, 110, 11, 0.1);
    PineTuft(cr, 58, 95, 15, 0);
    if (full) {
        PineTuft(cr, 45, 62, 14, -0.1);
        PineTuft(cr, 30, 128, 12, 0);
        StrokeCurve(cr, 52, 96, 48, 80, 45, 64, 2.2, Hex(0x6B4A2E));
    }
}

// Painted from back to front in fixed card coordinates: legs and tail first so that the body hides
// where they join, then the wing, then the neck and head. Changing the order would show the
// joints.
void Crane(cairo_t* cr) {
    const Rgb black = Hex(0x1E1E1E);
    // Legs.
    StrokeLine(cr, 50, 118, 44, 146, 1.3, Hex(0x6A5A50));
    StrokeLine(cr, 55, 118, 58, 146, 1.3, Hex(0x6A5A50));
    // Tail plumes.
    cairo_move_to(cr, 36, 104);
    cairo_curve_to(cr, 24, 110, 20, 118, 24, 124);
    cairo_curve_to(cr, 32, 120, 38, 114, 42, 110);
    cairo_close_path(cr);
    SetColor(cr, black);
    cairo_fill(cr);
    // Body.
    FillEllipse(cr, 50, 106, 17, 11, -0.35, Hex(0xF8F8F4));
    EllipsePath(cr, 50, 106, 17, 11, -0.35);
    cairo_set_line_width(cr, 0.7);
    SetColor(cr, Hex(0x8C8C86));
    cairo_stroke(cr);
    // Wing.
    cairo_move_to(cr, 40, 104);
    cairo_curve_to(cr, 48, 92, 62, 92, 66, 100);
    cairo_curve_to(cr, 58, 104, 50, 110, 40, 104);
    SetColor(cr, Hex(0xE4E4DE));
    cairo_fill(cr);
    // Neck: white, then black near the head.
    StrokeCurve(cr, 60, 100, 70, 86, 64, 70, 5, Hex(0xF8F8F4));
    // The black part lies over the upper end of the white neck. Both strokes finish at (64, 70),
    // where the head circle drawn next covers the join.
    StrokeCurve(cr, 66, 82, 67, 76, 64, 70, 4.5, black);
    FillCircle(cr, 64, 68, 4.2, Hex(0xF8F8F4));
    FillCircle(cr, 63.5, 65.6, 2.2, Hex(0xD01E1E));  // crown
    FillCircle(cr, 65.2, 68, 0.7, black);
    cairo_move_to(cr, 67.5, 67.5);
    cairo_line_to(cr, 78, 71);
    cairo_line_to(cr, 67.5, 70);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x8A7A50));
    cairo_fill(cr);
}

void PlumBranch(const Face& f) {
    cairo_t* cr = f.cr;
    const Rgb bark = Hex(0x4A2F25);
    StrokeCurve(cr, 4, 146, 40, 126, 56, 92, 5, bark);
    StrokeCurve(cr, 56, 92, 68, 66, 92, 48, 3.5, bark);
    StrokeCurve(cr, 48, 108, 30, 90, 26, 62, 2.5, bark);
    StrokeCurve(cr, 64, 74, 76, 80, 90, 82, 2, bark);
    StrokeCurve(cr, 26, 62, 30, 50, 40, 42, 1.6, bark);
    const Rgb petal = Hex(0xC81E3C), centre = Hex(0xF7D35A);
    // Each row is the centre and the radius of one blossom. The blossoms come after the branches,
    // so they cover the twig ends they sit on.
    const double pts[][3] = {{30, 128, 7}, {56, 92, 7.5}, {26, 62, 7}, {40, 42, 6}, {78, 58, 7},
                             {90, 82, 6.5}, {42, 110, 5.5}, {68, 74, 5}, {92, 46, 5.5}};
    int n = 0;
    for (const auto& p : pts) {
        // The term 0.3 * n steps from 0 for the first blossom to 2.4 for the ninth, so no two of
        // them get the same value and the row looks less stamped.
        Blossom(cr, p[0], p[1], p[2], 0.3 * n, petal, centre, false);
        ++n;
    }
    FillCircle(cr, 18, 136, 2.2, petal);
    FillCircle(cr, 35, 52, 2, petal);
    FillCircle(cr, 84, 52, 2, petal);
}

// Placed in fixed coordinates over the plum branch, so Subject must draw the branch first. The
// tail precedes the body and the wing follows it, which hides the root of the tail and keeps the
// wing in front.
void WarblerBird(cairo_t* cr) {
    const Rgb body = Hex(0x9BA83A), dark = Hex(0x5C6A1E), belly = Hex(0xE6DC8A);
    // Tail.
    cairo_move_to(cr, 38, 104);
    cairo_line_to(cr, 22, 116);
    cairo_line_to(cr, 26, 119);
    cairo_line_to(cr, 42, 108);
    cairo_close_path(cr);
    SetColor(cr, dark);
    cairo_fill(cr);
    FillEllipse(cr, 50, 100, 14, 9, -0.3, body);
    FillEllipse(cr, 52, 104, 9, 5, -0.3, belly);
    // Wing.
    cairo_move_to(cr, 40, 98);
    cairo_curve_to(cr, 46, 90, 56, 92, 58, 98);
    cairo_curve_to(cr, 52, 104, 44, 104, 40, 98);
    SetColor(cr, dark);
    cairo_fill(cr);
    FillCircle(cr, 62, 91, 6.5, body);
    FillCircle(cr, 64, 90, 1.3, Hex(0x1A1A1A));
    FillCircle(cr, 64.3, 89.6, 0.4, kWhite);
    cairo_move_to(cr, 67.5, 90);
    cairo_line_to(cr, 73, 92);
    cairo_line_to(cr, 67.5, 93);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x3A3020));
    cairo_fill(cr);
    StrokeLine(cr, 50, 108, 48, 114, 1, Hex(0x5A4030));
    StrokeLine(cr, 54, 108, 54, 114, 1, Hex(0x5A4030));
}

// The March Light passes lowToo as false: its curtain covers the card from y 82 down, and the
// lower blossoms, centred between y 92 and 124, would vanish behind it.
void CherryBlossoms(const Face& f, bool lowToo) {
    cairo_t* cr = f.cr;
    const Rgb bark = Hex(0x5A3A2A);
    StrokeCurve(cr, 0, 40, 40, 30, 100, 52, 2.5, bark);
    StrokeCurve(cr, 30, 34, 44, 50, 50, 70, 1.8, bark);
    const Rgb petal = Hex(0xF9C9DA), centre = Hex(0xE0527F);
    const double top[][3] = {{18, 44, 8}, {36, 30, 8}, {58, 40, 8.5}, {80, 48, 8}, {50, 66, 7.5}, {70, 24, 7},
                             {92, 34, 6.5}, {10, 24, 6}, {30, 56, 6.5}};
    int n = 0;
    for (const auto& p : top) Blossom(cr, p[0], p[1], p[2], 0.5 * n++, petal, centre, true);
    if (lowToo) {
        StrokeCurve(cr, 100, 120, 70, 110, 40, 124, 2, bark);
        const double low[][3] = {{62, 112, 8}, {40, 124, 7}, {84, 116, 7}, {24, 98, 7}, {74, 92, 7}, {50, 94, 6.5}};
        // The counter runs on from the first list, so the tenth blossom starts at 0.7 * 9 = 6.3
        // instead of going through the first list's values again.
        for (const auto& p : low) Blossom(cr, p[0], p[1], p[2], 0.7 * n++, petal, centre, true);
    }
}

void Curtain(cairo_t* cr) {
    // The cloth is opaque from here to the foot of the card, so the curtain has to be drawn after
    // the blossoms and hides whatever lies below its rod.
    const double top = 86;
    // Rod and the cloth in red and white panels, with folds.
    for (int i = 0; i < 5; ++i) {
        double x0 = i * 20;
        cairo_move_to(cr, x0, top);
        cairo_line_to(cr, x0 + 20, top);
        cairo_line_to(cr, x0 + 20, 160);
        cairo_line_to(cr, x0, 160);
        cairo_close_path(cr);
        // Panels 0, 2 and 4 are red and 1 and 3 pale. Five panels of 20 units fill the 100
        // exactly, and the red middle one, from x 40 to 60, carries the crest.
        Rgb c = (i % 2 == 0) ? Hex(0xC62828) : Hex(0xF5EFE6);
        // A separate gradient for each panel, darker at both sides, makes the seams look like
        // folds. Its coordinates are the panel's own, so it has to be built inside the loop.
        cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x0 + 20, 0);
        cairo_pattern_add_color_stop_rgb(g, 0, Darker(c, 0.18).r, Darker(c, 0.18).g, Darker(c, 0.18).b);
        cairo_pattern_add_color_stop_rgb(g, 0.5, c.r, c.g, c.b);
        cairo_pattern_add_color_stop_rgb(g, 1, Darker(c, 0.12).r, Darker(c, 0.12).g, Darker(c, 0.12).b);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    // A crest of the cherry on the middle panel.
    FillCircle(cr, 50, 120, 11, Hex(0xC62828));
    Blossom(cr, 50, 120, 8, 0, Hex(0xF5EFE6), Hex(0xE0A030), true);
    // The rod runs from y 82 to 87 and is painted after the panels, so it covers their upper edge
    // at y 86.
    cairo_rectangle(cr, 0, top - 4, 100, 5);
    SetColor(cr, Hex(0x6A4426));
    cairo_fill(cr);
    // Cords and tassels.
    StrokeCurve(cr, 18, top, 30, top + 12, 42, top + 2, 1.4, kGold);
    StrokeCurve(cr, 58, top + 2, 70, top + 12, 82, top, 1.4, kGold);
    FillEllipse(cr, 30, top + 14, 2, 4, 0, kGold);
    FillEllipse(cr, 70, top + 14, 2, 4, 0, kGold);
}

// Wisteria strands hanging from the top, in black-purple leaves with small violet flowers.
void Wisteria(const Face& f, int strands) {
    cairo_t* cr = f.cr;
    // The seed depends only on the face's month and place, so a face comes out the same at each
    // drawing while the faces of a month differ. Adding, removing or moving a draw from j changes
    // the strands that follow it.
    Jitter j(static_cast<std::uint32_t>(f.seed * 7 + 3));
    const Rgb leaf = Hex(0x2A1838), flower = Hex(0x8A4FB8);
    for (int s = 0; s < strands; ++s) {
        // Spreads the strands evenly from x 12 to 88: four stand 25.3 apart and five stand 19
        // apart. The max keeps a single strand from dividing by zero and puts it at x 12.
        double x0 = 12 + s * (76.0 / std::max(1, strands - 1));
        double len = 70 + j.Range(0, 45);
        double sway = j.Range(-10, 10);
        StrokeCurve(cr, x0, 0, x0 + sway, len * 0.5, x0 + sway * 0.3, len, 0.9, Darker(leaf, 0.2));
        for (double t = 0.12; t < 1.0; t += 0.11) {
            // The same quadratic curve as the stalk stroked above, so the leaves sit on it. With a
            // sway of 10, the middle of the strand (t = 0.5) lies 5 + 0.75 = 5.75 to the side. The
            // height reduces to len * t because the control point is at half the length.
            double x = x0 + sway * (2 * t * (1 - t)) + sway * 0.3 * t * t;
            double y = len * t;
            // Leaves shrink towards the tip, from about 7.4 at t = 0.12 to about 4.2 at t = 0.89.
            double sz = 7.5 * (1.05 - t * 0.55);
            // One leaf at 45 degrees and one at 135, each jittered a little. Since y grows
            // downwards, both hang down, one to either side of the stalk.
            Leaf(cr, x, y, sz, sz * 0.38, kPi * 0.25 + j.Range(-0.2, 0.2), leaf, false);
            Leaf(cr, x, y, sz, sz * 0.38, kPi * 0.75 + j.Range(-0.2, 0.2), leaf, false);
            if (j.Next() < 0.45) FillCircle(cr, x + j.Range(-2, 2), y + 2.5, 1.5, flower);
        }
        FillCircle(cr, x0 + sway * 0.3, len + 2, 1.6, flower);
    }
}

// A point on the quadratic curve p0, c, p1.
double Quad(double p0, double c, double p1, double t) { return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * c + t * t * p1; }

// Bush clover: thin sprays arching up from the lower left and bending over, with small paired
// leaves and clusters of magenta flowers towards the tips.
void BushClover(const Face& f, int sprays) {
    cairo_t* cr = f.cr;
    Jitter j(static_cast<std::uint32_t>(f.seed * 17 + 9));
    const Rgb stem = Hex(0x6A3A2A), leaf = Hex(0x5E7A34), flower = Hex(0xD6336C);
    for (int s = 0; s < sprays; ++s) {
        // Sprays from the upper left arch over and hang down to the right.
        const double bx = 0, by = 12 + s * (sprays >= 5 ? 20 : 14) + j.Range(-3, 3);
        // The control point lies about 22 above the start and the end about 44 below it, so the
        // spray rises first and then droops. Three sprays start near y 12, 26 and 40, high enough
        // to leave the boar the lower part of the card; five start 20 apart and reach further
        // down.
        const double cx = 48 + j.Range(-6, 6), cy = by - 22 + j.Range(-4, 4);
        const double ex = 84 + j.Range(-8, 8), ey = by + 44 + j.Range(-6, 10);
        StrokeCurve(cr, bx, by, cx, cy, ex, ey, 1.1, stem);
        for (double t = 0.15; t < 1.0; t += 0.075) {
            double x = Quad(bx, cx, ex, t), y = Quad(by, cy, ey, t);
            // The direction of the stem, taken from a point a hundredth further along the curve.
            // The leaf pair needs it to stand at 1.2 radians, about 69 degrees, to either side of
            // the stem wherever it bends.
            double dx = Quad(bx, cx, ex, t + 0.01) - x, dy = Quad(by, cy, ey, t + 0.01) - y;
            double a = std::atan2(dy, dx);
            double sz = 6.5 - t * 2;
            FillEllipse(cr, x + std::cos(a + 1.2) * sz * 0.7, y + std::sin(a + 1.2) * sz * 0.7, sz * 0.6, sz * 0.34, a + 1.2, leaf);
            FillEllipse(cr, x + std::cos(a - 1.2) * sz * 0.7, y + std::sin(a - 1.2) * sz * 0.7, sz * 0.6, sz * 0.34, a - 1.2, Darker(leaf, 0.15));
            // Flowers begin a good third of the way along, so the base of the spray carries leaves
            // alone.
            if (t > 0.35)
                for (int k = 0; k < 3; ++k)
                    FillEllipse(cr, x + j.Range(-2.5, 2.5), y + j.Range(0, 4), 1.8, 1.2, j.Range(0, kPi), Lighter(flower, j.Range(0, 0.3)));
        }
        for (int k = 0; k < 6; ++k) FillEllipse(cr, ex + j.Range(-3, 3), ey + j.Range(-1, 6), 2, 1.3, j.Range(0, kPi), flower);
    }
}

// A crescent: the disc less an offset disc, cut out so the sky's gradient shows through.
void CrescentMoon(cairo_t* cr, double cx, double cy, double r) {
    // The save and restore matter here, because both the clip and the even-odd rule set below
    // would otherwise affect what is drawn after the moon.
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    // Clipping uses up the path, so the disc is added again below. The clip is needed because
    // even-odd paints whatever lies in just one circle, including the part of the second that
    // sticks out: for r = 11 that circle reaches about 15.3 from the moon's centre.
    cairo_clip(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 0.45, cy - r * 0.25, r * 0.88, 0, 2 * kPi);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetColor(cr, Hex(0xF5D35A));
    cairo_fill(cr);
    cairo_restore(cr);
}

void Cuckoo(cairo_t* cr) {
    const Rgb body = Hex(0x3B3B4A), light = Hex(0x8E8EA0);
    cairo_save(cr);
    // The bird is drawn around its own middle and then moved and tilted as a whole. Subject draws
    // the wisteria and the moon first, so the bird flies in front of them.
    cairo_translate(cr, 50, 118);
    cairo_rotate(cr, -0.25);
    // Wings spread.
    cairo_move_to(cr, -4, -2);
    cairo_curve_to(cr, -14, -20, -28, -24, -38, -18);
    cairo_curve_to(cr, -26, -12, -18, -4, -6, 4);
    cairo_close_path(cr);
    SetColor(cr, body);
    cairo_fill(cr);
    cairo_move_to(cr, 4, -2);
    cairo_curve_to(cr, 12, -22, 24, -30, 34, -28);
    cairo_curve_to(cr, 24, -16, 16, -4, 6, 4);
    cairo_close_path(cr);
    // Sets no colour: the body colour chosen for the first wing is still the source. A colour
    // change put between the two wings would recolour this one.
    cairo_fill(cr);
    FillEllipse(cr, 0, 2, 15, 6, 0, body);
    // Barred belly.
    for (int i = 0; i < 4; ++i) StrokeLine(cr, -6 + i * 4, 4, -7 + i * 4, 7, 0.6, light);
    // Tail.
    cairo_move_to(cr, -13, 2);
    cairo_line_to(cr, -28, 8);
    cairo_line_to(cr, -27, 11);
    cairo_line_to(cr, -12, 5);
    cairo_close_path(cr);
    SetColor(cr, body);
    cairo_fill(cr);
    FillCircle(cr, 15, -1, 4.5, body);
    FillCircle(cr, 16.5, -2, 1, Hex(0xF5D35A));
    cairo_move_to(cr, 19, -2);
    cairo_line_to(cr, 25, 0);
    cairo_line_to(cr, 19, 1);
    cairo_close_path(cr);
    SetColor(cr, Hex(0xE0A030));
    cairo_fill(cr);
    cairo_restore(cr);
}

void IrisBed(const Face& f, bool flowers) {
    cairo_t* cr = f.cr;
    const Rgb leaf = Hex(0x2E7D4F);
    const double leaves[][4] = {{30, 160, -1.75, 95}, {40, 160, -1.62, 120}, {50, 160, -1.52, 100},
                                {60, 160, -1.45, 125}, {70, 160, -1.35, 92},  {22, 160, -1.95, 70},
                                {80, 160, -1.2, 75}};
    // The rows hold x, y, angle and length, while Leaf takes the length before the angle, hence
    // l[3] ahead of l[2]. An angle of -pi/2, about -1.57, is upright: -1.75 leans left and -1.35
    // right. The two leaves longer than 100 are darkened so that they seem to stand further back.
    for (const auto& l : leaves) Leaf(cr, l[0], l[1], l[3], 3.4, l[2], Darker(leaf, (l[3] > 100) ? 0.15 : 0.0), true);
    if (!flowers) return;
    // Here (x, y) is the heart of the flower and s its scale. With y growing downwards, positive
    // angles droop and negative ones stand up; 0.38 pi and 0.62 pi lie equally far to either side
    // of straight down.
    auto iris = [&](double x, double y, double s) {
        const Rgb violet = Hex(0x4B2C91), pale = Hex(0x8F6AD6);
        // Three falls drooping, three standards upright.
        Leaf(cr, x, y, 10 * s, 4 * s, kPi * 0.62, violet, false);
        Leaf(cr, x, y, 10 * s, 4 * s, kPi * 0.38, violet, false);
        Leaf(cr, x, y, 8 * s, 3.5 * s, kPi * 0.5, Darker(violet, 0.15), false);
        Leaf(cr, x, y, 9 * s, 3 * s, -kPi * 0.62, pale, false);
        Leaf(cr, x, y, 9 * s, 3 * s, -kPi * 0.38, pale, false);
        StrokeLine(cr, x - 3 * s, y + 3 * s, x - 5 * s, y + 6 * s, 1.1 * s, Hex(0xF2D04A));
        StrokeLine(cr, x + 3 * s, y + 3 * s, x + 5 * s, y + 6 * s, 1.1 * s, Hex(0xF2D04A));
        StrokeLine(cr, x, y, x, y + 22 * s, 1.2, leaf);
    };
    iris(36, 48, 1.1);
    iris(66, 40, 1.2);
    iris(52, 72, 1.0);
}

void PlankBridge(cairo_t* cr) {
    const Rgb wood = Hex(0x8D6A48), dark = Hex(0x5A4029);
    // Water beneath.
    cairo_rectangle(cr, 0, 118, 100, 42);
    // Painted over the feet of the iris leaves at 55 percent opacity, so they still show through
    // the water.
    SetColor(cr, Hex(0x6E9CC9), 0.55);
    cairo_fill(cr);
    for (int i = 0; i < 4; ++i) StrokeCurve(cr, 6 + i * 22, 132 + (i % 2) * 10, 14 + i * 22, 128 + (i % 2) * 10, 22 + i * 22, 132 + (i % 2) * 10, 0.8, kWhite, 0.8);
    // Three planks in a zigzag, with their posts.
    const double planks[][4] = {{4, 112, 46, 94}, {44, 94, 86, 112}, {64, 130, 100, 118}};
    for (const auto& p : planks) {
        // The posts start 4 units below the plank's upper edge and are drawn before it, so the 7
        // unit thick plank hides their tops. Each row of the table gives the two ends of one
        // plank.
        StrokeLine(cr, p[0] + 4, p[1] + 4, p[0] + 4, p[1] + 20, 1.6, dark);
        StrokeLine(cr, p[2] - 4, p[3] + 4, p[2] - 4, p[3] + 20, 1.6, dark);
        cairo_move_to(cr, p[0], p[1]);
        cairo_line_to(cr, p[2], p[3]);
        cairo_line_to(cr, p[2], p[3] + 7);
        cairo_line_to(cr, p[0], p[1] + 7);
        cairo_close_path(cr);
        SetColor(cr, wood);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.8);
        SetColor(cr, dark);
        cairo_stroke(cr);
        StrokeLine(cr, p[0] + 2, p[1] + 2.5, p[2] - 2, p[3] + 2.5, 0.5, Lighter(wood, 0.4));
    }
}

void Peony(cairo_t* cr, double cx, double cy, double r) {
    const Rgb outer = Hex(0xC2183F), inner = Hex(0xE44A6B);
    for (int i = 0; i < 9; ++i) {
        double a = i * 2 * kPi / 9;
        // Nine petals whose long axis points away from the centre. They sit 0.55 r out and are 0.5
        // r long to either side, so the bloom reaches about 1.05 r: a little over 27 for r = 26.
        // Heights use a slightly smaller factor, which flattens the flower a little.
        FillEllipse(cr, cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.5, r * 0.5, r * 0.36, a, outer);
    }
    for (int i = 0; i < 7; ++i) {
        // The turn of 0.3 radians keeps the inner petals from lining up with the outer ring, which
        // they partly cover.
        double a = i * 2 * kPi / 7 + 0.3;
        FillEllipse(cr, cx + std::cos(a) * r * 0.3, cy + std::sin(a) * r * 0.28, r * 0.36, r * 0.26, a, inner);
    }
    FillCircle(cr, cx, cy, r * 0.22, Hex(0xF6CF4A));
    for (int i = 0; i < 9; ++i) {
        double a = i * 2 * kPi / 9;
        // Creases along the same nine angles as the outer petals, drawn last so that they show on
        // both rings.
        StrokeLine(cr, cx + std::cos(a) * r * 0.3, cy + std::sin(a) * r * 0.28, cx + std::cos(a) * r * 0.8,
                   cy + std::sin(a) * r * 0.74, 0.5, Darker(outer, 0.35), 0.6);
    }
}

void PeonyPlant(const Face& f, bool big) {
    cairo_t* cr = f.cr;
    const Rgb leaf = Hex(0x2F6B2A);
    // A middle leaf with a shorter, differently shaded one 0.6 radians to either side of it,
    // sharing one root at (x, y).
    auto trio = [&](double x, double y, double a, double s) {
        Leaf(cr, x, y, 18 * s, 6 * s, a, leaf);
        Leaf(cr, x, y, 14 * s, 5 * s, a - 0.6, Darker(leaf, 0.1));
        Leaf(cr, x, y, 14 * s, 5 * s, a + 0.6, Lighter(leaf, 0.1));
    };
    StrokeCurve(cr, 50, 160, 48, 130, 52, 100, 2, Hex(0x3E5A22));
    trio(48, 140, -2.6, 1.2);
    trio(52, 132, -0.5, 1.2);
    trio(30, 112, -2.2, 1.0);
    trio(70, 108, -0.9, 1.0);
    // Big gives one dominant bloom and a small one. The June animal card asks for the other
    // layout, whose two middling blooms leave the upper left and the lower right to the
    // butterflies. Both layouts come after the stem and leaves and cover them.
    if (big) {
        Peony(cr, 50, 92, 26);
        Peony(cr, 78, 58, 12);
    } else {
        Peony(cr, 40, 86, 18);
        Peony(cr, 68, 64, 15);
    }
}

void Butterfly(cairo_t* cr, double cx, double cy, double s, double angle, Rgb wing) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    // Scales line widths along with the shapes: at s = 1.3 the 1.2 wing outline comes out 1.56
    // wide.
    cairo_scale(cr, s, s);
    // One side of wings drawn twice. Multiplying both the x offsets and the angles by side, -1 and
    // then +1, makes the left half a true mirror of the right; a new part that leaves out the
    // factor would break the symmetry.
    for (int side = -1; side <= 1; side += 2) {
        FillEllipse(cr, side * 7, -5, 7.5, 5.5, side * 0.5, wing);
        FillEllipse(cr, side * 5.5, 5, 5, 4, -side * 0.4, Darker(wing, 0.15));
        EllipsePath(cr, side * 7, -5, 7.5, 5.5, side * 0.5);
        cairo_set_line_width(cr, 1.2);
        SetColor(cr, Hex(0x1A1A1A));
        cairo_stroke(cr);
        FillCircle(cr, side * 8, -6, 1.6, Hex(0x1A1A1A));
        FillCircle(cr, side * 5.5, 5, 1.2, kWhite);
    }
    FillEllipse(cr, 0, 0, 1.4, 7, 0, Hex(0x1A1A1A));
    StrokeCurve(cr, 0, -6, -2, -10, -4, -12, 0.5, Hex(0x1A1A1A));
    StrokeCurve(cr, 0, -6, 2, -10, 4, -12, 0.5, Hex(0x1A1A1A));
    cairo_restore(cr);
}

void Boar(cairo_t* cr) {
    const Rgb hide = Hex(0x5A3A2E), dark = Hex(0x2B1D19);
    // Legs, the far pair darker.
    StrokeLine(cr, 36, 118, 33, 140, 3.4, Darker(hide, 0.4));
    StrokeLine(cr, 74, 118, 78, 140, 3.4, Darker(hide, 0.4));
    StrokeLine(cr, 42, 118, 44, 142, 3.8, dark);
    StrokeLine(cr, 68, 118, 66, 142, 3.8, dark);
    // A hump-backed body charging to the left.
    cairo_move_to(cr, 14, 104);
    cairo_curve_to(cr, 18, 96, 26, 90, 34, 88);
    cairo_curve_to(cr, 46, 80, 66, 80, 80, 88);
    cairo_curve_to(cr, 90, 94, 94, 108, 86, 118);
    cairo_curve_to(cr, 70, 126, 44, 126, 30, 118);
    cairo_curve_to(cr, 24, 116, 16, 112, 12, 108);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 82, 0, 124);
    cairo_pattern_add_color_stop_rgb(g, 0, Darker(hide, 0.35).r, Darker(hide, 0.35).g, Darker(hide, 0.35).b);
    cairo_pattern_add_color_stop_rgb(g, 1, Lighter(hide, 0.12).r, Lighter(hide, 0.12).g, Lighter(hide, 0.12).b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Bristles along the back.
    for (int i = 0; i < 14; ++i) {
        // Runs from 0 to 1 over the fourteen bristles; the 13.0 keeps the division from being done
        // in integers, which would give 0 until the last one.
        double t = i / 13.0;
        // Follows the arch of the back: the curve from (34, 88) to (80, 88) peaks at y 82, and 88
        // - 6 does the same in the middle. If the back is reshaped, this line has to change with
        // it.
        double x = 32 + t * 50, y = 88 - std::sin(t * kPi) * 6;
        StrokeLine(cr, x, y + 1, x + 3, y - 3.5, 1.0, dark);
    }
    // Snout, tusk, eye, ear, tail.
    FillEllipse(cr, 12, 106, 2.6, 3.4, 0.2, Hex(0x8A5A50));
    FillCircle(cr, 11.5, 105, 0.6, dark);
    StrokeCurve(cr, 19, 110, 15, 107, 17, 101, 1.5, Hex(0xF2EEE0));
    FillCircle(cr, 24, 98, 1.3, Hex(0xF2D04A));
    FillCircle(cr, 24, 98, 0.5, dark);
    cairo_move_to(cr, 30, 92);
    cairo_line_to(cr, 33, 83);
    cairo_line_to(cr, 37, 91);
    cairo_close_path(cr);
    SetColor(cr, dark);
    cairo_fill(cr);
    StrokeCurve(cr, 88, 100, 94, 96, 92, 90, 1.2, dark);
}

void PampasHill(const Face& f, double hillTop) {
    cairo_t* cr = f.cr;
    // The stars, the hill's grass and the plumes draw from this one sequence in turn, so a
    // different number of stars would also move the grass.
    Jitter j(static_cast<std::uint32_t>(f.seed * 11 + 1));
    // A few stars in the night sky.
    for (int i = 0; i < 9; ++i) FillCircle(cr, j.Range(8, 92), j.Range(40, hillTop - 8), j.Range(0.4, 0.9), Hex(0xF5F0DA), 0.8);
    cairo_move_to(cr, 0, hillTop + 12);
    cairo_curve_to(cr, 25, hillTop - 6, 60, hillTop - 8, 100, hillTop + 6);
    cairo_line_to(cr, 100, 160);
    cairo_line_to(cr, 0, 160);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, hillTop, 0, 160);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.13, 0.13, 0.14);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.05, 0.05, 0.06);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Pampas grass along the ridge: pale blades and plumes.
    for (int i = 0; i < 34; ++i) {
        double x = j.Range(0, 100);
        double t = x / 100.0;
        // The height of the hill's upper edge, from the same cubic as the path above, so the two
        // must be changed together. With hillTop 100, the middle comes to 14 + 35.25 + 34.5 +
        // 13.25 = 97. Taking x / 100 as the curve's parameter is close but not exact.
        double ridge = (1 - t) * (1 - t) * (1 - t) * (hillTop + 12) + 3 * (1 - t) * (1 - t) * t * (hillTop - 6) +
                       3 * (1 - t) * t * t * (hillTop - 8) + t * t * t * (hillTop + 6);
        double h = j.Range(10, 26);
        double lean = j.Range(-6, 6);
        // Blades start 4 units below the computed ridge, inside the dark hill, so their roots meet
        // it even where the estimate is slightly off.
        StrokeCurve(cr, x, ridge + 4, x + lean * 0.3, ridge - h * 0.5, x + lean, ridge - h, 0.7, Hex(0xE8DFC0), 0.9);
        if (i % 3 == 0) FillEllipse(cr, x + lean, ridge - h, 1.4, 4, lean * 0.05, Hex(0xF5EED8), 0.9);
    }
}

void FullMoon(cairo_t* cr) {
    // The glow fades from half opacity at radius 20 to nothing at 44. The disc of radius 26 covers
    // its inner part, so what shows begins at about 0.375 opacity.
    cairo_pattern_t* glow = cairo_pattern_create_radial(50, 62, 20, 50, 62, 44);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.8, 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.95, 0.8, 0);
    cairo_set_source(cr, glow);
    // Paints the whole clipped field and not just a circle. That works because a Cairo gradient
    // continues its end colour outwards, and that colour is fully transparent here.
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    FillCircle(cr, 50, 62, 26, Hex(0xFFF3CF));
    FillCircle(cr, 42, 56, 4, Hex(0xF0E2B4), 0.7);
    FillCircle(cr, 57, 70, 5.5, Hex(0xF0E2B4), 0.6);
    FillCircle(cr, 58, 52, 2.5, Hex(0xF0E2B4), 0.7);
}

void Goose(cairo_t* cr, double cx, double cy, double s) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Drawn around its own middle with wings about 40 units across, so the sizes of 0.85 to 1.05
    // used for the flock give birds roughly 34 to 42 wide.
    cairo_scale(cr, s, s);
    const Rgb grey = Hex(0xE6E2D6), dark = Hex(0x55534C);
    cairo_move_to(cr, -2, 0);
    cairo_curve_to(cr, -8, -8, -14, -10, -20, -8);
    cairo_curve_to(cr, -14, -4, -8, 0, -2, 4);
    cairo_close_path(cr);
    SetColor(cr, grey);
    cairo_fill(cr);
    cairo_move_to(cr, 2, 0);
    cairo_curve_to(cr, 8, -10, 14, -14, 20, -13);
    cairo_curve_to(cr, 14, -6, 8, 0, 2, 4);
    cairo_close_path(cr);
    SetColor(cr, Darker(grey, 0.1));
    cairo_fill(cr);
    FillEllipse(cr, 0, 2, 8, 3, -0.1, grey);
    StrokeLine(cr, 6, 1, 11, -1, 1.8, dark);
    FillCircle(cr, 11.5, -1.2, 1.5, dark);
    StrokeLine(cr, 13, -1.3, 15, -0.8, 0.8, Hex(0xE0A030));
    cairo_restore(cr);
}

void Chrysanthemum(cairo_t* cr, double cx, double cy, double r, Rgb petal) {
    // The outer ring comes first, 22 petals at full size, then 16 lighter ones at 0.68 of it on
    // top. For r = 17 they reach about 17.2 and 11.7. The 0.12 turn sets the inner ring off from
    // the outer.
    for (int ring = 0; ring < 2; ++ring) {
        int n = ring == 0 ? 22 : 16;
        double rr = ring == 0 ? r : r * 0.68;
        Rgb c = ring == 0 ? petal : Lighter(petal, 0.25);
        for (int i = 0; i < n; ++i) {
            double a = i * 2 * kPi / n + ring * 0.12;
            FillEllipse(cr, cx + std::cos(a) * rr * 0.55, cy + std::sin(a) * rr * 0.55, rr * 0.46, rr * 0.1, a, c);
            FillEllipse(cr, cx + std::cos(a) * rr * 0.55, cy + std::sin(a) * rr * 0.55, rr * 0.46, rr * 0.04, a,
                        Darker(c, 0.2), 0.6);
        }
    }
    FillCircle(cr, cx, cy, r * 0.22, Hex(0xD9731A));
    FillCircle(cr, cx, cy, r * 0.12, Hex(0xB3520E));
}

// With upper set, the blooms move up so that the sake cup, whose rim begins near y 97, has room in
// front of the plant; the other September faces use the lower, more spread layout.
void ChrysanthemumPlant(const Face& f, bool upper) {
    cairo_t* cr = f.cr;
    const Rgb leaf = Hex(0x3F6B2A);
    StrokeCurve(cr, 40, 160, 44, 120, 38, 84, 1.8, leaf);
    StrokeCurve(cr, 62, 160, 58, 110, 70, 74, 1.8, leaf);
    for (int i = 0; i < 4; ++i) {
        // Adding 1.8 radians on odd steps swings the leaf from pointing up and left (-2.5) to up
        // and right (-0.7), so the leaves alternate along the stem. The other stem does the same
        // in the opposite order.
        Leaf(cr, 42, 150 - i * 16, 14, 5, -2.5 + (i % 2) * 1.8, leaf);
        Leaf(cr, 60, 146 - i * 16, 14, 5, -0.6 - (i % 2) * 1.8, Darker(leaf, 0.1));
    }
    if (upper) {
        Chrysanthemum(cr, 36, 50, 17, Hex(0xF3B825));
        Chrysanthemum(cr, 72, 68, 14, Hex(0xF6E2A8));
        Chrysanthemum(cr, 40, 90, 12, Hex(0xE98A2A));
    } else {
        Chrysanthemum(cr, 36, 82, 18, Hex(0xF3B825));
        Chrysanthemum(cr, 68, 60, 15, Hex(0xF6E2A8));
        Chrysanthemum(cr, 66, 110, 12, Hex(0xE98A2A));
    }
}

void SakeCup(const Face& f) {
    cairo_t* cr = f.cr;
    const Rgb lacquer = Hex(0xB71C1C);
    // Foot, bowl, rim.
    cairo_move_to(cr, 40, 140);
    cairo_line_to(cr, 60, 140);
    cairo_line_to(cr, 56, 128);
    cairo_line_to(cr, 44, 128);
    cairo_close_path(cr);
    SetColor(cr, Darker(lacquer, 0.3));
    cairo_fill(cr);
    cairo_move_to(cr, 18, 104);
    cairo_curve_to(cr, 22, 124, 38, 132, 50, 132);
    cairo_curve_to(cr, 62, 132, 78, 124, 82, 104);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(18, 0, 82, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, Darker(lacquer, 0.35).r, Darker(lacquer, 0.35).g, Darker(lacquer, 0.35).b);
    cairo_pattern_add_color_stop_rgb(g, 0.4, Lighter(lacquer, 0.15).r, Lighter(lacquer, 0.15).g, Lighter(lacquer, 0.15).b);
    cairo_pattern_add_color_stop_rgb(g, 1, Darker(lacquer, 0.4).r, Darker(lacquer, 0.4).g, Darker(lacquer, 0.4).b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // As wide as the bowl, from x 18 to 82, so it hides the straight edge that closes the bowl's
    // path at y 104. The paler drink is 3 units narrower at each side, which leaves a lip of
    // lacquer.
    FillEllipse(cr, 50, 104, 32, 7, 0, Darker(lacquer, 0.15));
    FillEllipse(cr, 50, 104, 29, 5.5, 0, Hex(0xF4D98A));
    EllipsePath(cr, 50, 104, 32, 7, 0);
    cairo_set_line_width(cr, 1.2);
    SetColor(cr, kGold);
    cairo_stroke(cr);
    OutlinedText(cr, f.fonts.gothic, "壽", 50, 118, 13, kGold, Darker(lacquer, 0.5), 0.8);
}

void MapleLeaf(cairo_t* cr, double cx, double cy, double r, double angle, Rgb c) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    // Five pointed lobes, the middle one longest, each with small teeth.
    const double lobes[5][2] = {{-kPi / 2, 1.0}, {-kPi / 2 - 0.95, 0.85}, {-kPi / 2 + 0.95, 0.85},
                                {-kPi / 2 - 1.9, 0.55}, {-kPi / 2 + 1.9, 0.55}};
    for (const auto& l : lobes) {
        double a = l[0], len = r * l[1];
        // The vector (ca, sa) points along the lobe and (px, py) across it. The outline goes out
        // on the plus side and returns on the minus side, so both edges match. For a lobe of
        // length 10 the half width is 2.8 at 3, 2 at 6.2 and 1 at 7, before the tip at 10.
        double ca = std::cos(a), sa = std::sin(a), px = -sa, py = ca;
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, ca * len * 0.3 + px * len * 0.28, sa * len * 0.3 + py * len * 0.28);
        cairo_line_to(cr, ca * len * 0.62 + px * len * 0.2, sa * len * 0.62 + py * len * 0.2);
        cairo_line_to(cr, ca * len * 0.7 + px * len * 0.1, sa * len * 0.7 + py * len * 0.1);
        cairo_line_to(cr, ca * len, sa * len);
        cairo_line_to(cr, ca * len * 0.7 - px * len * 0.1, sa * len * 0.7 - py * len * 0.1);
        cairo_line_to(cr, ca * len * 0.62 - px * len * 0.2, sa * len * 0.62 - py * len * 0.2);
        cairo_line_to(cr, ca * len * 0.3 - px * len * 0.28, sa * len * 0.3 - py * len * 0.28);
        cairo_close_path(cr);
        SetColor(cr, c);
        cairo_fill(cr);
        StrokeLine(cr, 0, 0, ca * len * 0.85, sa * len * 0.85, 0.4, Darker(c, 0.3), 0.8);
    }
    StrokeLine(cr, 0, 0, 0, r * 0.45, 0.8, Darker(c, 0.35));
    cairo_restore(cr);
}

// Upper keeps the leaves high, down to about y 82, for the cards where the deer or a ribbon is the
// subject. The plain October faces spread eight leaves over most of the field instead.
void MapleBranch(const Face& f, bool upper) {
    cairo_t* cr = f.cr;
    const Rgb twig = Hex(0x4A2C1E);
    const Rgb reds[] = {Hex(0xD32F2F), Hex(0xE8641B), Hex(0xB71C1C), Hex(0xF09A1A)};
    if (upper) {
        StrokeCurve(cr, 0, 30, 50, 40, 100, 24, 2, twig);
        StrokeCurve(cr, 40, 38, 50, 56, 46, 76, 1.4, twig);
        const double lv[][4] = {{16, 42, 13, 0.4}, {40, 56, 14, -0.2}, {66, 40, 13, 0.3}, {88, 38, 12, -0.4},
                                {48, 82, 12, 0.1}, {28, 68, 10, 0.6},  {76, 62, 10, -0.6}};
        int i = 0;
        // The rows hold x, y, size and turn. The four colours repeat in order, so the fifth leaf
        // has the same red as the first.
        for (const auto& l : lv) MapleLeaf(cr, l[0], l[1], l[2], l[3], reds[i++ % 4]);
    } else {
        StrokeCurve(cr, 0, 60, 40, 90, 100, 70, 2, twig);
        StrokeCurve(cr, 50, 82, 60, 110, 40, 140, 1.6, twig);
        const double lv[][4] = {{18, 76, 14, 0.4}, {46, 98, 15, -0.2}, {78, 82, 14, 0.3}, {40, 138, 13, 0.1},
                                {70, 118, 13, -0.5}, {24, 116, 12, 0.6}, {84, 56, 12, -0.4}, {50, 62, 11, 0.2}};
        int i = 0;
        for (const auto& l : lv) MapleLeaf(cr, l[0], l[1], l[2], l[3], reds[i++ % 4]);
    }
}

void Deer(cairo_t* cr) {
    const Rgb coat = Hex(0xA0602E), dark = Hex(0x5E3418);
    // The two left legs slant 2 units to the left and the two right ones 2 to the right, which
    // widens the stance. They come before the body, which covers their tops.
    for (double x : {34.0, 40.0, 62.0, 68.0}) StrokeLine(cr, x, 124, x + (x < 50 ? -2 : 2), 150, 2.2, dark);
    FillEllipse(cr, 51, 116, 22, 11, -0.05, coat);
    for (int i = 0; i < 7; ++i) FillCircle(cr, 38 + i * 4.2, 110 + (i % 2) * 4, 1.2, Hex(0xF5E6C8));
    // Neck and head turned back over the shoulder.
    cairo_move_to(cr, 62, 112);
    cairo_curve_to(cr, 66, 100, 70, 92, 72, 84);
    cairo_line_to(cr, 78, 86);
    cairo_curve_to(cr, 76, 96, 74, 106, 72, 116);
    cairo_close_path(cr);
    SetColor(cr, coat);
    cairo_fill(cr);
    FillEllipse(cr, 76, 82, 7, 4.5, 0.5, coat);
    FillCircle(cr, 77, 80, 1, Hex(0x1A1A1A));
    FillEllipse(cr, 81, 85, 2, 1.5, 0.5, Hex(0x2A1A10));
    FillEllipse(cr, 70, 76, 3.5, 1.6, -0.7, dark);
    // Antlers.
    StrokeCurve(cr, 74, 78, 70, 64, 62, 58, 1.4, dark);
    StrokeLine(cr, 70, 66, 76, 60, 1.1, dark);
    StrokeLine(cr, 66, 61, 66, 54, 1.1, dark);
    StrokeCurve(cr, 77, 78, 82, 66, 88, 62, 1.4, dark);
    StrokeLine(cr, 82, 68, 88, 70, 1.1, dark);
    FillEllipse(cr, 30, 110, 3, 2, 0.6, Hex(0xF5E6C8));  // tail
}

// Gild swaps the leaf, vein and bud colours for a dark and gold set without changing any shape.
// Subject sets it for the double Skin of November and leaves it off for the month's other faces.
void PaulowniaLeaves(const Face& f, bool gild) {
    cairo_t* cr = f.cr;
    const Rgb leaf = gild ? Hex(0x2E2418) : Hex(0x1B2A22);
    const Rgb vein = gild ? Hex(0xE0B040) : Hex(0x6E9C84);
    auto bigLeaf = [&](double x, double y, double r, double a) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, a);
        // A broad heart.
        cairo_move_to(cr, 0, r * 0.9);
        // The point of the heart is at 0.9 r below the middle and its notch at 0.45 r above, so a
        // leaf hangs point down before it is turned.
        cairo_curve_to(cr, -r * 1.3, r * 0.2, -r * 0.9, -r * 0.9, 0, -r * 0.45);
        cairo_curve_to(cr, r * 0.9, -r * 0.9, r * 1.3, r * 0.2, 0, r * 0.9);
        cairo_close_path(cr);
        SetColor(cr, leaf);
        cairo_fill(cr);
        StrokeLine(cr, 0, -r * 0.4, 0, r * 0.8, 0.8, vein, 0.9);
        for (int s = -1; s <= 1; s += 2)
            for (int i = 0; i < 3; ++i)
                StrokeLine(cr, 0, -r * 0.2 + i * r * 0.3, s * r * 0.6, -r * 0.45 + i * r * 0.3, 0.6, vein, 0.8);
        cairo_restore(cr);
    };
    bigLeaf(30, 132, 24, 0.35);
    bigLeaf(74, 128, 22, -0.4);
    bigLeaf(52, 146, 20, 0);
    // The flower stalk: an upright panicle, buds clustered on short side stems.
    const Rgb stem = Hex(0x4A3A20);
    const Rgb bud = gild ? Hex(0xE0452F) : Hex(0xF1D98C), tip = gild ? kGold : Hex(0xC98A3A);
    StrokeLine(cr, 52, 128, 52, 58, 1.8, stem);
    Jitter j(static_cast<std::uint32_t>(f.seed + 5));
    // Counts down so that the panicle is painted from its broad foot to its narrow top: row 5 lies
    // at y 114 and spreads 22 to either side, row 0 at y 64 and spreads 5. Higher buds therefore
    // overlap lower ones.
    for (int row = 5; row >= 0; --row) {
        const double y = 64 + row * 10, spread = 5 + row * 3.4;
        for (int side = -1; side <= 1; side += 2) {
            const double x = 52 + side * spread;
            StrokeLine(cr, 52, y + 4, x, y, 1.0, stem);
            for (int k = 0; k < 3; ++k) {
                const double bx = x + (k - 1) * 2.6 + j.Range(-0.5, 0.5), by = y - (k == 1 ? 2.5 : 0);
                FillEllipse(cr, bx, by, 2.5, 3.4, 0, bud);
                FillEllipse(cr, bx, by - 2.2, 1.2, 1.0, 0, tip);
            }
        }
    }
    // Three buds around x 52 that close the top of the stalk, the middle one 2 units higher.
    // Without them the bare end of the stem at y 58 would show.
    for (int k = 0; k < 3; ++k) {
        FillEllipse(cr, 50 + k * 2, 58 - (k == 1 ? 2 : 0), 2.5, 3.4, 0, bud);
        FillEllipse(cr, 50 + k * 2, 55.8 - (k == 1 ? 2 : 0), 1.2, 1.0, 0, tip);
    }
}

void Phoenix(cairo_t* cr) {
    // The tail first: long plumes sweeping down to the right.
    const Rgb plumes[] = {Hex(0x2E8B57), Hex(0xD32F2F), Hex(0xF2B01E), Hex(0x3366CC), Hex(0x8E24AA)};
    for (int i = 0; i < 5; ++i) {
        // The plume ends step down and to the right, from (60, 128) to (92, 148), while the
        // strokes thin from 5.5 to 3.9.
        double ex = 60 + i * 8, ey = 128 + i * 5;
        StrokeCurve(cr, 44, 92, 40 + i * 6, 128 - i * 2, ex, ey, 5.5 - i * 0.4, plumes[i]);
        // The eye of a plume takes the colour two places further on, wrapping round at five, so it
        // never matches its own plume: plume 3 gets colour 0.
        FillCircle(cr, ex, ey, 3.4, plumes[(i + 2) % 5]);
        FillCircle(cr, ex, ey, 1.5, kGold);
    }
    // Wings.
    cairo_move_to(cr, 40, 84);
    cairo_curve_to(cr, 52, 60, 78, 54, 92, 62);
    cairo_curve_to(cr, 78, 70, 64, 82, 50, 96);
    cairo_close_path(cr);
    // Spans x 40 to 92, the same width as the wing, so all three colours show on it.
    cairo_pattern_t* g = cairo_pattern_create_linear(40, 0, 92, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.2, 0.15);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.95, 0.65, 0.1);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.55, 0.35);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    for (int i = 0; i < 5; ++i) StrokeLine(cr, 52 + i * 7, 76 - i * 2, 60 + i * 7, 66 - i * 1.5, 0.6, Hex(0x6A1A10), 0.7);
    // Body, neck and crested head.
    FillEllipse(cr, 42, 90, 10, 7, -0.6, Hex(0xD84315));
    StrokeCurve(cr, 38, 86, 30, 72, 34, 58, 4, Hex(0xE65A28));
    FillCircle(cr, 35, 56, 4.5, Hex(0xE65A28));
    FillCircle(cr, 36.5, 55, 1.1, Hex(0x1A1A1A));
    cairo_move_to(cr, 39, 56);
    cairo_line_to(cr, 45, 58);
    cairo_line_to(cr, 39, 59);
    cairo_close_path(cr);
    SetColor(cr, kGold);
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) StrokeCurve(cr, 34, 52, 30 - i * 2, 46, 26 - i * 4, 46 + i * 2, 1.1, Hex(0x2E8B57));
    StrokeCurve(cr, 34, 62, 32, 66, 30, 70, 1.5, Hex(0xD32F2F));  // wattle
}

void WillowAndRain(const Face& f, bool rain, int strands) {
    cairo_t* cr = f.cr;
    // Shared by the rain and the strands. Because the rain draws from it first, a face without
    // rain, or with another number of drops, would also get different strands.
    Jitter j(static_cast<std::uint32_t>(f.seed * 13 + 7));
    if (rain)
        for (int i = 0; i < 26; ++i) {
            // Starts left of the card because a streak slants 4 units to the right as it falls;
            // the field's clip removes what lies outside.
            double x = j.Range(-10, 100), y = j.Range(0, 150);
            StrokeLine(cr, x, y, x + 4, y + 12, 0.45, Hex(0xF4F7FA), 0.75);
        }
    const Rgb willow = Hex(0x5E8C32);
    for (int s = 0; s < strands; ++s) {
        // Even spacing from x 8 to 92 with up to 3 units of jitter: four strands stand 28 apart
        // and six stand 16.8 apart. The max guards a single strand against division by zero, as in
        // Wisteria.
        double x0 = 8 + s * (84.0 / std::max(1, strands - 1)) + j.Range(-3, 3);
        double len = j.Range(60, 120);
        double sway = j.Range(4, 14);
        StrokeCurve(cr, x0, 0, x0 + sway, len * 0.5, x0 + sway * 0.4, len, 0.8, Darker(willow, 0.3));
        for (double t = 0.1; t < 1.0; t += 0.08) {
            // The leaves follow the stroked curve as in Wisteria, with an end offset of 0.4 of the
            // sway here. The two factors of 0.4 belong together, or the leaves would drift off the
            // strand.
            double x = x0 + sway * (2 * t * (1 - t)) + sway * 0.4 * t * t, y = len * t;
            Leaf(cr, x, y, 6, 1.6, kPi * (j.Next() < 0.5 ? 0.35 : 0.65), j.Next() < 0.5 ? willow : Lighter(willow, 0.2), false);
        }
    }
}

void RainMan(cairo_t* cr) {
    // A stream at his feet.
    cairo_rectangle(cr, 0, 140, 100, 20);
    SetColor(cr, Hex(0x3E6E96), 0.7);
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) StrokeCurve(cr, 8 + i * 30, 148, 18 + i * 30, 144, 28 + i * 30, 148, 0.8, kWhite, 0.8);
    // Robe.
    cairo_move_to(cr, 44, 88);
    cairo_curve_to(cr, 34, 110, 32, 128, 30, 140);
    cairo_line_to(cr, 64, 140);
    cairo_curve_to(cr, 62, 124, 60, 106, 56, 88);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x23262E));
    cairo_fill(cr);
    StrokeLine(cr, 50, 92, 46, 138, 0.8, Hex(0x7A7F8C));
    FillCircle(cr, 50, 82, 6, Hex(0xF1D3B0));  // face
    StrokeLine(cr, 47, 81, 49, 81, 0.7, Hex(0x1A1A1A));
    // Umbrella held over his head, tilted into the rain.
    StrokeLine(cr, 58, 106, 57, 48, 1.4, Hex(0x5A4030));
    cairo_move_to(cr, 26, 72);
    cairo_curve_to(cr, 30, 44, 72, 34, 88, 60);
    cairo_curve_to(cr, 66, 60, 46, 64, 26, 72);
    // The canopy comes after the pole and hides its upper part, so the pole seems to pass up under
    // the cloth.
    cairo_close_path(cr);
    SetColor(cr, Hex(0xD84B2A));
    cairo_fill(cr);
    // The ribs fan from the top of the pole to points on the straight line between the canopy's
    // corners, (26, 72) and (88, 60), in fifths: 62 / 5 = 12.4 across and 12 / 5 = 2.4 up. The
    // first ends at (38.4, 69.6).
    for (int i = 1; i < 5; ++i) StrokeLine(cr, 57, 47, 26 + i * 12.4, 72 - i * 2.4, 0.6, Hex(0x8A2A14));
    FillCircle(cr, 57, 46, 1.4, Hex(0x5A4030));
    // The frog leaping at the water.
    FillEllipse(cr, 18, 134, 6, 4, -0.4, Hex(0x5A9A2A));
    FillCircle(cr, 22, 130, 1.6, Hex(0x5A9A2A));
    FillCircle(cr, 22.4, 129.6, 0.6, Hex(0x1A1A1A));
    StrokeLine(cr, 13, 137, 8, 142, 1.2, Hex(0x5A9A2A));
}

void Swallow(cairo_t* cr) {
    const Rgb navy = Hex(0x1C2340);
    cairo_save(cr);
    cairo_translate(cr, 52, 104);
    cairo_rotate(cr, 0.35);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, -10, -18, -26, -26, -40, -24);
    cairo_curve_to(cr, -26, -14, -14, -4, -4, 6);
    cairo_close_path(cr);
    SetColor(cr, navy);
    cairo_fill(cr);
    cairo_move_to(cr, 2, 0);
    cairo_curve_to(cr, 14, -16, 30, -20, 40, -14);
    cairo_curve_to(cr, 28, -8, 16, 0, 6, 6);
    cairo_close_path(cr);
    // Uses the navy still set from the first wing, so no colour may be set between the two.
    cairo_fill(cr);
    FillEllipse(cr, 2, 4, 13, 5.5, 0.1, navy);
    FillEllipse(cr, 2, 6.5, 9, 2.8, 0.1, Hex(0xF2F0EA));
    // Forked tail.
    cairo_move_to(cr, -9, 4);
    cairo_line_to(cr, -28, 12);
    cairo_line_to(cr, -16, 7);
    cairo_line_to(cr, -26, 18);
    cairo_line_to(cr, -7, 8);
    cairo_close_path(cr);
    SetColor(cr, navy);
    cairo_fill(cr);
    FillCircle(cr, 15, 2, 4.2, navy);
    FillCircle(cr, 16.5, 4.5, 2.2, Hex(0xC62828));  // throat
    FillCircle(cr, 16.5, 0.8, 0.8, kWhite);
    cairo_move_to(cr, 19, 1);
    cairo_line_to(cr, 23, 2.5);
    cairo_line_to(cr, 19, 3.5);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x3A3020));
    cairo_fill(cr);
    cairo_restore(cr);
}

void Lightning(const Face& f) {
    cairo_t* cr = f.cr;
    // Covers the whole card, so the field's own gradient does not show on this face; the clip set
    // in DrawFace keeps the storm inside the border.
    cairo_rectangle(cr, 0, 0, 100, 160);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 160);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.22, 0.22, 0.3);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.1, 0.16);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Storm clouds.
    for (int i = 0; i < 6; ++i) FillCircle(cr, 10 + i * 17, 26 + (i % 2) * 6, 14, Hex(0x4A4A5C));
    // The thunder drum with its three commas.
    FillCircle(cr, 52, 70, 21, Hex(0x7A1515));
    FillCircle(cr, 52, 70, 17, Hex(0xD32F2F));
    for (int i = 0; i < 3; ++i) {
        double a = i * 2 * kPi / 3;
        cairo_save(cr);
        cairo_translate(cr, 52, 70);
        // Turns the context by a third of a circle around the drum's centre for each comma, so a
        // single shape gives all three. The save and restore inside the loop keep the turns from
        // adding up.
        cairo_rotate(cr, a);
        FillCircle(cr, 0, -7, 4.5, Hex(0x2A0A0A));
        StrokeCurve(cr, 4.2, -6, 6, 2, 0, 7, 2.2, Hex(0x2A0A0A));
        cairo_restore(cr);
    }
    for (int i = 0; i < 8; ++i) {
        double a = i * kPi / 4;
        // Eight studs at radius 19, the middle of the dark band between the inner disc (17) and
        // the drum's edge (21).
        FillCircle(cr, 52 + std::cos(a) * 19, 70 + std::sin(a) * 19, 1.3, kGold);
    }
    // Bolts.
    auto bolt = [&](double x, double y, double s) {
        // The point (x, y) is the upper left corner of the bolt and s its scale; the tip lies 36 s
        // lower. The three calls end near y 123 to 125, just above the double Skin badge that
        // starts at 132.
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - 7 * s, y + 18 * s);
        cairo_line_to(cr, x - 1 * s, y + 18 * s);
        cairo_line_to(cr, x - 8 * s, y + 36 * s);
        cairo_line_to(cr, x + 6 * s, y + 13 * s);
        cairo_line_to(cr, x, y + 13 * s);
        cairo_line_to(cr, x + 5 * s, y);
        cairo_close_path(cr);
        SetColor(cr, Hex(0xFFD54A));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.6);
        SetColor(cr, Hex(0xFFF3C0));
        cairo_stroke(cr);
    };
    bolt(24, 88, 1.0);
    bolt(80, 92, 0.9);
    bolt(50, 98, 0.7);
}

void BonusFace(const Face& f) {
    cairo_t* cr = f.cr;
    // Rays from the centre, a star on a red disc, the word on top.
    cairo_save(cr);
    for (int i = 0; i < 24; ++i) {
        // A ray fills half of its 15 degree step, so rays and gaps alternate evenly.
        double a0 = i * 2 * kPi / 24, a1 = a0 + kPi / 24;
        cairo_move_to(cr, 50, 82);
        // A length of 140 is more than enough: the farthest corner of the card is about 96 from
        // (50, 82). The clip trims the rest.
        cairo_line_to(cr, 50 + std::cos(a0) * 140, 82 + std::sin(a0) * 140);
        cairo_line_to(cr, 50 + std::cos(a1) * 140, 82 + std::sin(a1) * 140);
        cairo_close_path(cr);
        SetColor(cr, kGold, 0.3);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Tells the bonus cards apart by place: 1 is blue, 2 green and the remaining places red.
    const Rgb disc = f.place == 1 ? Hex(0x1E4FA8) : f.place == 2 ? Hex(0x2E7D32) : Hex(0xB71C1C);
    FillCircle(cr, 50, 82, 27, Darker(disc, 0.35));
    FillCircle(cr, 50, 82, 24, disc);
    StarPath(cr, 50, 83, 18, 7.5, 5, 0);
    SetColor(cr, kGold);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.8);
    SetColor(cr, Hex(0xFFF6D0));
    cairo_stroke(cr);
    OutlinedText(cr, f.fonts.gothic, "보너스", 50, 44, 15, Hex(0x8E1616), kWhite, 1.4);
    // The bonus card that counts as a double Skin goes without this word, because Subject puts the
    // badge there from y 132 down and the two would crowd each other.
    if (f.kind == Kind::Bonus) OutlinedText(cr, f.fonts.gothic, "BONUS", 50, 128, 11, Hex(0x8E1616), kWhite, 1.2);
}

// ---------------------------------------------------------------- the face

void Subject(const Face& f) {
    cairo_t* cr = f.cr;
    // Any of the four ribbon kinds. The flag picks the October layout below and adds the ribbon
    // itself after the scenery.
    const bool ribbon = f.kind == Kind::RedRibbon || f.kind == Kind::BlueRibbon || f.kind == Kind::GrassRibbon ||
                        f.kind == Kind::PlainRibbon;
    const bool second = f.place == 3;  // the second plain Skin is the mirror image of the first
    cairo_save(cr);
    // Applies to the whole scene of the month, until the restore after the switch. The other kinds
    // at place 3 are not mirrored.
    if (second && f.kind == Kind::Skin) Mirror(cr);
    // Months count from 0, so case 0 is January. Within a case the order of calls is the order of
    // depth: scenery first, then the animal or figure in front of it.
    switch (f.month) {
        case 0:
            if (f.kind == Kind::Light) {
                FillCircle(cr, 48, 58, 25, Hex(0xE23A2E));
                Pine(f, false);
                Crane(cr);
            } else {
                Pine(f, true);
            }
            break;
        case 1:
            PlumBranch(f);
            if (f.kind == Kind::Animal) WarblerBird(cr);
            break;
        case 2:
            if (f.kind == Kind::Light) {
                CherryBlossoms(f, false);
                Curtain(cr);
            } else {
                CherryBlossoms(f, true);
            }
            break;
        case 3:
            Wisteria(f, f.kind == Kind::Animal ? 4 : 5);
            if (f.kind == Kind::Animal) {
                CrescentMoon(cr, 36, 84, 11);
                Cuckoo(cr);
            }
            break;
        case 4:
            IrisBed(f, true);
            if (f.kind == Kind::Animal) PlankBridge(cr);
            break;
        case 5:
            PeonyPlant(f, f.kind != Kind::Animal);
            if (f.kind == Kind::Animal) {
                Butterfly(cr, 34, 44, 1.3, -0.3, Hex(0xF29A1E));
                Butterfly(cr, 70, 118, 1.0, 0.4, Hex(0xF6D04A));
            }
            break;
        case 6:
            BushClover(f, f.kind == Kind::Animal ? 3 : 5);
            if (f.kind == Kind::Animal) Boar(cr);
            break;
        case 7:
            if (f.kind == Kind::Light) FullMoon(cr);
            if (f.kind == Kind::Animal) {
                Goose(cr, 28, 58, 0.9);
                Goose(cr, 54, 44, 1.05);
                Goose(cr, 74, 70, 0.85);
            }
            // Comes after the moon and the geese, so the hill covers the lower part of the moon's
            // glow. The Light's hill is 4 units higher than that of the other August faces.
            PampasHill(f, f.kind == Kind::Light ? 100 : 104);
            break;
        case 8:
            if (f.kind == Kind::Animal) {
                ChrysanthemumPlant(f, true);
                SakeCup(f);
            } else {
                ChrysanthemumPlant(f, false);
            }
            break;
        case 9:
            MapleBranch(f, f.kind == Kind::Animal || ribbon);
            if (f.kind == Kind::Animal) Deer(cr);
            break;
        case 10:
            if (f.kind == Kind::Light) {
                PaulowniaLeaves(f, false);
                Phoenix(cr);
            } else {
                PaulowniaLeaves(f, f.kind == Kind::DoubleSkin);
            }
            break;
        case 11:
            if (f.kind == Kind::DoubleSkin) {
                Lightning(f);
            } else {
                WillowAndRain(f, true, f.kind == Kind::Light ? 4 : 6);
                if (f.kind == Kind::Light) RainMan(cr);
                if (f.kind == Kind::Animal) Swallow(cr);
            }
            break;
        default:
            BonusFace(f);
            break;
    }
    cairo_restore(cr);
    // From here on the mirror is undone, so marks and writing read the right way on all faces. The
    // ribbon hangs from y 34 to about 126 and leans by 0.08 radians, under 5 degrees, to one side
    // or the other by month.
    if (ribbon) Ribbon(f, 50, 34, 92, f.month % 2 == 0 ? -0.08 : 0.08);
    if (f.kind == Kind::Light) LightMark(f);
    if (f.kind == Kind::DoubleSkin || f.kind == Kind::BonusDoubleSkin) DoubleSkinBadge(f, "쌍피");
    // Uses the same place as the plain double Skin badge, so it is meant for faces of another
    // kind, such as an animal that may also count as a double Skin.
    if (f.doubleSkinToo) DoubleSkinBadge(f, "열 · 쌍피");
}

// The second line of a corner badge. The switch has no default, so a compiler with that warning on
// can point out a kind added to FaceKind but not here; the empty string covers a value outside the
// list. KindLetter is built the same way.
const char* KindLabel(const Face& f) {
    switch (f.kind) {
        case Kind::Light: return "光";
        case Kind::Animal: return "열";
        case Kind::RedRibbon: return "홍";
        case Kind::BlueRibbon: return "청";
        case Kind::GrassRibbon: return "초";
        case Kind::PlainRibbon: return "띠";
        case Kind::Skin: return "피";
        case Kind::DoubleSkin: return "쌍";
        case Kind::BonusDoubleSkin: return "쌍";
        case Kind::Bonus: return "+";
    }
    return "";
}

// Here (x, y) is the upper left corner of a 19 by 33 badge. The month number is centred 10 units
// down and the kind 24.5 units down. DrawFace calls it after lifting the field's clip, because the
// badges overlap the rim.
void CornerBadge(const Face& f, double x, double y) {
    cairo_t* cr = f.cr;
    const double bw = 19, bh = 33;
    RoundedRect(cr, x + 0.6, y + 0.8, bw, bh, 4.5);
    SetColor(cr, kInk, 0.3);
    cairo_fill(cr);
    RoundedRect(cr, x, y, bw, bh, 4.5);
    SetColor(cr, f.pal.accent);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.1);
    SetColor(cr, kWhite, 0.95);
    cairo_stroke(cr);
    const std::string month = f.month == kBonusMonth ? "★" : std::to_string(f.month + 1);
    // October to December have two digits and need a smaller size to fit the 19 unit width. The
    // star of the bonus cards is a single sign and keeps the larger one.
    const double numSize = f.month >= 9 && f.month < kBonusMonth ? 13 : 15.5;
    Text(cr, f.fonts.gothic, month, x + bw / 2, y + 10, numSize, kWhite);
    const Rgb kindColour = f.kind == Kind::Light ? Hex(0xFFD86A) : kWhite;
    Text(cr, f.fonts.gothic, KindLabel(f), x + bw / 2, y + 24.5, 12.5, kindColour);
}

// Coarser than KindLabel: the four ribbons share R, and both double Skins share D.
const char* KindLetter(Kind kind) {
    switch (kind) {
        case Kind::Light: return "L";
        case Kind::Animal: return "A";
        case Kind::RedRibbon:
        case Kind::BlueRibbon:
        case Kind::GrassRibbon:
        case Kind::PlainRibbon: return "R";
        case Kind::Skin: return "S";
        case Kind::DoubleSkin:
        case Kind::BonusDoubleSkin: return "D";
        case Kind::Bonus: return "+";
    }
    return "";
}

// The kind as a letter, black on white, at the foot of the field (high-contrast faces).
void KindLetterBadge(const Face& f) {
    cairo_t* cr = f.cr;
    // Comes to x 35 and y 119, so the square ends at y 149, 6 units above the foot of the field.
    // It overlaps the double Skin badge and the ribbon tails, which is why DrawFace draws it last.
    const double bw = 30, bh = 30, x = W / 2 - bw / 2, y = kFieldY + kFieldH - bh - 6;
    RoundedRect(cr, x, y, bw, bh, 5);
    SetColor(cr, kWhite);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    SetColor(cr, Hex(0x000000));
    cairo_stroke(cr);
    Text(cr, f.fonts.gothic, KindLetter(f.kind), W / 2, y + bh / 2, 22, Hex(0x000000));
    // A face that also counts as a double Skin gets a smaller D to the right of the square,
    // centred at x 74, since its main letter shows the other kind.
    if (f.doubleSkinToo) Text(cr, f.fonts.gothic, "D", x + bw + 9, y + bh / 2, 16, Hex(0x000000));
}

// One setting for the whole process, shared by all CardArt objects. Being atomic, it may be
// changed from another thread while a face is being drawn; DrawFace reads it at the very end, so
// that face goes by the value of that moment.
std::atomic<bool> g_kindLetters{false};

void CardBody(cairo_t* cr, Rgb rim, Rgb edge) {
    // Inset by half of the 1 unit outline, so the outer edge of the stroke falls exactly on the
    // card's border. Nothing is painted outside the rounded corners, which leaves whatever the
    // surface held there.
    RoundedRect(cr, 0.5, 0.5, W - 1, H - 1, 7);
    SetColor(cr, rim);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    SetColor(cr, edge, 0.6);
    cairo_stroke(cr);
}

}  // namespace

// Builds the face from the bottom up: card body, tinted field, the month's scene inside the
// field's clip, border, corner badges and last the optional letter. The month must be within the
// palette table, as it is used as an index unchecked.
void DrawFace(cairo_t* cr, const CardArt::Fonts& fonts, const CardFace& face) {
    // The values go in by position, so they must stay in the order in which Face declares its
    // members. For month 3 and place 2 the seed is 14.
    Face f{cr,        fonts,     face.month * 4 + face.place, face.month, face.place, face.kind, face.doubleSkinToo,
           kPalettes[face.month]};
    CardBody(cr, kIvory, kInk);
    // The field in the month's colour.
    cairo_save(cr);
    RoundedRect(cr, kFieldX, kFieldY, kFieldW, kFieldH, 4.5);
    // Keeps the path after clipping, so the gradient below fills the very same rounded rectangle.
    // The clip stays in force through Subject, and the scenes rely on it to trim whatever they
    // draw past the field.
    cairo_clip_preserve(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, kFieldY, 0, kFieldY + kFieldH);
    cairo_pattern_add_color_stop_rgb(g, 0, f.pal.top.r, f.pal.top.g, f.pal.top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, f.pal.bottom.r, f.pal.bottom.g, f.pal.bottom.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    Subject(f);
    cairo_restore(cr);
    // The fill used up the first outline, so it is built again. The border waits until the clip is
    // lifted, because half of its 1.3 width lies outside the field and would be cut away.
    RoundedRect(cr, kFieldX, kFieldY, kFieldW, kFieldH, 4.5);
    cairo_set_line_width(cr, 1.3);
    SetColor(cr, f.pal.accent);
    cairo_stroke(cr);
    CornerBadge(f, 2.5, 2.5);
    // The 19 and 33 repeat the badge size in CornerBadge and must change with it. They put the
    // second badge at (78.5, 124.5), as far from the lower right corner as the first is from the
    // upper left.
    CornerBadge(f, W - 2.5 - 19, H - 2.5 - 33);
    if (g_kindLetters) KindLetterBadge(f);
}

void SetKindLetters(bool on) { g_kindLetters = on; }
bool KindLetters() { return g_kindLetters; }

// Takes no description of a card, so all cards share one back. The lattice goes under the emblem
// and is clipped to the inner panel, while the two gold frames are drawn after the clip is lifted.
void DrawBack(cairo_t* cr, const CardArt::Fonts& fonts) {
    const Rgb red = Hex(0xA3161C);
    CardBody(cr, red, kInk);
    cairo_save(cr);
    RoundedRect(cr, 6, 6, W - 12, H - 12, 4.5);
    cairo_clip_preserve(cr);
    // The outer radius of 95 is larger than the distance from the centre to the panel's corners,
    // about 86, so the red is still darkening when it reaches them.
    cairo_pattern_t* g = cairo_pattern_create_radial(50, 80, 10, 50, 80, 95);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.13, 0.15);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.5, 0.05, 0.08);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A lattice of small diamonds.
    for (int row = 0; row < 17; ++row)
        for (int col = 0; col < 10; ++col) {
            // Odd rows move half a step to the side, which makes the diagonal pattern. The grid
            // overshoots the panel, with the last row at y 166, and the clip trims the surplus so
            // that no gap is left at the edges.
            double x = 6 + col * 10 + (row % 2) * 5, y = 6 + row * 10;
            StarPath(cr, x, y, 2.4, 1.0, 4, 0);
            SetColor(cr, Hex(0xF2C14E), 0.22);
            cairo_fill(cr);
        }
    cairo_restore(cr);
    RoundedRect(cr, 6, 6, W - 12, H - 12, 4.5);
    cairo_set_line_width(cr, 1.4);
    SetColor(cr, kGold, 0.9);
    cairo_stroke(cr);
    RoundedRect(cr, 9, 9, W - 18, H - 18, 3);
    cairo_set_line_width(cr, 0.6);
    SetColor(cr, kGold, 0.7);
    cairo_stroke(cr);
    // The emblem: a gold ring with a plum blossom and the game's initial.
    FillCircle(cr, 50, 80, 25, Hex(0x5E0A0E));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 50, 80, 25, 0, 2 * kPi);
    cairo_set_line_width(cr, 2);
    SetColor(cr, kGold);
    cairo_stroke(cr);
    Blossom(cr, 50, 80, 19, 0, Hex(0xC8323A), kGold, false);
    // Drawn after the blossom, which would otherwise cover the letter; its dark outline sets it
    // off from the petals.
    OutlinedText(cr, fonts.gothic, "P", 50, 80, 14, kGold, Hex(0x5E0A0E), 1.2);
}

}  // namespace pelmora::art
