/*
 * Renders a described picture into straight-alpha pixels and can save the results as PNG files.
 * Render asks RenderRows for all the rows; that checks the request, draws on a Cairo surface and
 * converts it with FromSurface. Faces and the back are drawn in a 100 x 160 space scaled to the
 * box, the table's pictures directly in pixels. The PNG writers take the opposite way, through
 * ToSurface. The two font faces are loaded in the constructor, shared by the card drawings and
 * released in the destructor.
 */
#include "platform/sdl/art/CardArt.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/sdl/art/ArtDraw.h"

namespace pelmora {

using namespace art;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kFontDir = "/usr/share/fonts/truetype/nanum/";

// FreeType's library handle lives for the whole run: Cairo may keep a face past our own objects.
FT_Library FreeType() {
    // Set up once, even with several threads arriving together. A failed start stays null for the
    // rest of the run, and LoadFace then returns null for every file.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Cairo tells user data apart by the key's address, so this must be one object with static
// lifetime; its contents do not matter.
const cairo_user_data_key_t kFaceKey{};

// Returns a reference the caller must destroy, or null if FreeType or the file cannot be opened.
cairo_font_face_t* LoadFace(const std::string& file) {
    FT_Library lib = FreeType();
    if (!lib) return nullptr;
    FT_Face face = nullptr;
    static std::mutex mu;  // FT_New_Face on one library is not safe from two threads
    {
        std::lock_guard<std::mutex> lock(mu);
        if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) return nullptr;
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    // Cairo does not take over the FT_Face. Tying it to the Cairo face frees it when the last
    // reference goes, which may be later than our own destroy call.
    if (cairo_font_face_set_user_data(cf, &kFaceKey, face,
                                      [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) != CAIRO_STATUS_SUCCESS) {
        // Nothing is attached at this point, so both are released by hand, the Cairo face first
        // because it refers to the other.
        cairo_font_face_destroy(cf);
        FT_Done_Face(face);
        return nullptr;
    }
    return cf;
}

// Cairo's image words are premultiplied; ours are straight, as SDL's blending expects.
CardImage FromSurface(cairo_surface_t* s) {
    // Drawing may still be pending inside Cairo; the flush makes the pixel memory current before
    // it is read directly.
    cairo_surface_flush(s);
    CardImage img;
    img.width = cairo_image_surface_get_width(s);
    img.height = cairo_image_surface_get_height(s);
    // A row may be longer than width * 4 bytes, so rows are found by the stride; the output has no
    // padding.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    for (int y = 0; y < img.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t* out = img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width);
        for (int x = 0; x < img.width; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = p >> 24;
            // Opaque pixels are the same in both forms, and alpha 0 has to be kept away from the
            // division below.
            if (a == 255 || a == 0) {
                out[x] = a == 0 ? 0 : p;
                continue;
            }
            // Divides the alpha out with rounding: colour 64 at alpha 128 becomes (16320 + 64) /
            // 128 = 128. The cap keeps a rounded-up result from spilling into the next channel.
            auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
            out[x] = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
        }
    }
    return img;
}

// The inverse of FromSurface. The caller destroys the result in either case, as a failed creation
// also returns a surface object, with the error in its status.
cairo_surface_t* ToSurface(const CardImage& img) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            std::uint32_t p = img.At(x, y);
            std::uint32_t a = p >> 24;
            // Premultiplies with rounding: 128 at alpha 128 gives 16511 / 255 = 64, which
            // FromSurface turns back into 128.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
        }
    }
    // Tells Cairo that the pixels were changed without it, so that it does not use stale contents.
    cairo_surface_mark_dirty(s);
    return s;
}

// ---------------------------------------------------------------- the table's other pictures
// These draw in pixels of the requested box.

void DrawHint(cairo_t* cr, int w, int h, bool playable) {
    // The glow ends at 1.15 r, about 0.48 of the shorter side, so it fades out inside the box: in
    // a box of 100 r is 42 and the glow ends at 48.3. Past that the gradient continues its last,
    // fully transparent stop, which is why painting the whole surface is enough.
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.42;
    if (playable) {
        // A bright upward chevron in a glowing disc: "this card can be played".
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.2, cx, cy, r * 1.15);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.86, 0.28, 0.85);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.86, 0.28, 0.0);
        cairo_set_source(cr, glow);
        cairo_paint(cr);
        cairo_pattern_destroy(glow);
        // The second, smaller disc leaves 0.12 r of the first showing as a darker rim.
        FillCircle(cr, cx, cy, r * 0.78, Hex(0xF4B400));
        FillCircle(cr, cx, cy, r * 0.66, Hex(0xFFD54A));
        cairo_move_to(cr, cx - r * 0.4, cy + r * 0.18);
        cairo_line_to(cr, cx, cy - r * 0.26);
        cairo_line_to(cr, cx + r * 0.4, cy + r * 0.18);
        cairo_set_line_width(cr, r * 0.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetColor(cr, Hex(0x7A3E00));
        cairo_stroke(cr);
    } else {
        // A muted grey ring with a bar: "nothing on the floor matches".
        FillCircle(cr, cx, cy, r * 0.7, Hex(0x2A2A2A), 0.45);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r * 0.62, 0, 2 * kPi);
        cairo_set_line_width(cr, r * 0.12);
        SetColor(cr, Hex(0xB8B8B8), 0.85);
        cairo_stroke(cr);
        StrokeLine(cr, cx - r * 0.32, cy, cx + r * 0.32, cy, r * 0.14, Hex(0xB8B8B8), 0.85);
    }
}

void DrawPlayerIcon(cairo_t* cr, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.46;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.36, 0.62, 0.95);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.3, 0.66);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr, g);
    // The path is kept for the white rim stroked below.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, std::max(1.0, r * 0.08));
    SetColor(cr, {1, 1, 1}, 0.95);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_new_sub_path(cr);
    // The shoulders' ellipse reaches 1.22 r below the centre and is cut to the disc here. At 0.94
    // r the clip stays inside the rim, whose stroke starts at 0.96 r when it is wider than its
    // one-pixel minimum. A clip can only shrink, so the restore is what lifts it.
    cairo_arc(cr, cx, cy, r * 0.94, 0, 2 * kPi);
    cairo_clip(cr);
    FillCircle(cr, cx, cy - r * 0.22, r * 0.34, Hex(0xF4F1EA));
    FillEllipse(cr, cx, cy + r * 0.72, r * 0.62, r * 0.5, 0, Hex(0xF4F1EA));
    cairo_restore(cr);
}

void DrawEmptySlot(cairo_t* cr, int w, int h) {
    const double m = std::min(w, h) * 0.08;
    RoundedRect(cr, m, m, w - 2 * m, h - 2 * m, std::min(w, h) * 0.14);
    SetColor(cr, {1, 1, 1}, 0.08);
    cairo_fill_preserve(cr);
    // Dash and gap lengths: 8 and 5 pixels for a shorter side of 100, and no less than 2 so that
    // small slots still look dashed.
    const double dash[] = {std::max(2.0, std::min(w, h) * 0.08), std::max(2.0, std::min(w, h) * 0.05)};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, std::max(1.0, std::min(w, h) * 0.035));
    SetColor(cr, {1, 1, 1}, 0.55);
    cairo_stroke(cr);
    // StrokeLine does not set the dash itself; without this reset the plus sign would be dashed
    // too.
    cairo_set_dash(cr, nullptr, 0, 0);
    const double cx = w / 2.0, cy = h / 2.0, a = std::min(w, h) * 0.16;
    StrokeLine(cr, cx - a, cy, cx + a, cy, std::max(1.0, a * 0.3), {1, 1, 1}, 0.5);
    StrokeLine(cr, cx, cy - a, cx, cy + a, std::max(1.0, a * 0.3), {1, 1, 1}, 0.5);
}

// The felt: a green cloth lit from the centre, with a fine weave of grain. The grain is computed
// per pixel from the pixel's own position, so the felt is the same at every run and every size.
// The surface holds the felt's rows from `row0` on (a band of a w x h felt drawn in parts).
void DrawFelt(cairo_surface_t* s, cairo_t* cr, int w, int h, int row0) {
    // The gradient is laid out for the whole w x h felt, even when the surface holds a band; the
    // caller's translation brings the right part into view. R is the distance to a corner, where
    // the last colour is reached. The surface must be w pixels wide.
    const double cx = w / 2.0, cy = h / 2.0, R = std::hypot(cx, cy);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy * 0.9, R * 0.05, cx, cy, R);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.17, 0.47, 0.28);
    cairo_pattern_add_color_stop_rgb(g, 0.65, 0.11, 0.36, 0.21);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.05, 0.2, 0.12);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // The gradient has to be in memory before the loop changes the pixels.
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int rows = cairo_image_surface_get_height(s);
    // y counts rows of the whole felt and y - row0 those of the surface. The grain is hashed from
    // y, so a band starting at row 100 gets the same grain as row 100 of a full drawing and bands
    // join without a seam.
    for (int y = row0; y < row0 + rows; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y - row0) * stride);
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps by definition, so the hash gives the same grain on any
            // platform.
            std::uint32_t k = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
            k ^= k >> 13;
            k *= 0x5bd1e995u;
            k ^= k >> 15;
            // The low four bits give -8..7, and one pixel in four along a row gets 3 more, which
            // forms the diagonal weave; the total lies in -8..10. One n serves all three channels,
            // so the grain changes brightness more than hue.
            int n = static_cast<int>(k & 15) - 8 + (((x + y) & 3) == 0 ? 3 : 0);
            std::uint32_t p = row[x];
            // Signed on purpose: channel 5 with n = -8 is -3 and is clamped to 0 instead of
            // wrapping to a huge value.
            auto ch = [n](std::uint32_t c) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(c) + n, 0, 255)); };
            row[x] = 0xff000000u | (ch((p >> 16) & 0xff) << 16) | (ch((p >> 8) & 0xff) << 8) | ch(p & 0xff);
        }
    }
    cairo_surface_mark_dirty(s);
}

}  // namespace

// ---------------------------------------------------------------- CardArt

CardArt::CardArt() : fonts_(new Fonts) {
    fonts_->gothic = LoadFace(std::string(kFontDir) + "NanumGothicBold.ttf");
    fonts_->myeongjo = LoadFace(std::string(kFontDir) + "NanumMyeongjoBold.ttf");
    // Ribbon writing falls back to the label font. The extra reference is needed because the
    // destructor releases both pointers, even when they are the same face.
    if (!fonts_->myeongjo) fonts_->myeongjo = fonts_->gothic ? cairo_font_face_reference(fonts_->gothic) : nullptr;
    // Only the label font counts: a missing ribbon font alone gives no warning.
    fonts_->loaded = fonts_->gothic != nullptr;
    if (!fonts_->loaded) {
        // Shared by all CardArt objects, so the warning is logged once per run.
        static std::once_flag once;
        std::call_once(once, [] {
            Log::Warning(std::string("CardArt: the Nanum fonts are missing in ") + kFontDir +
                         ", card labels use the system's sans-serif face");
        });
    }
}

CardArt::~CardArt() {
    if (fonts_->gothic) cairo_font_face_destroy(fonts_->gothic);
    if (fonts_->myeongjo) cairo_font_face_destroy(fonts_->myeongjo);
    delete fonts_;
}

bool CardArt::FontsLoaded() const { return fonts_->loaded; }

// Checks the ranges of month and place; `kind` is not looked at, nor whether it suits the month.
bool CardArt::Draws(const art::Picture& picture) {
    if (const auto* face = std::get_if<CardFace>(&picture))
        return face->month >= 0 && face->month <= kBonusMonth && face->place >= 0 && face->place <= 3;
    const TableArt t = std::get<TableArt>(picture);
    // Relies on CardBack being the first TableArt and Felt the last. A new picture has to go
    // between them, or this test must change, and it needs a case in RenderRows.
    return t >= TableArt::CardBack && t <= TableArt::Felt;
}

CardImage CardArt::Render(const art::Picture& picture, int widthPx, int heightPx) const {
    return RenderRows(picture, widthPx, heightPx, 0, heightPx);
}

// Rows run from rowBegin up to but not including rowEnd, so 40 to 80 gives 40 rows. A picture,
// size or range that is not accepted gives an empty image.
CardImage CardArt::RenderRows(const art::Picture& picture, int widthPx, int heightPx, int rowBegin, int rowEnd) const {
    if (!Draws(picture) || widthPx < 1 || heightPx < 1 || widthPx > kMaxSide || heightPx > kMaxSide) return {};
    if (rowBegin < 0 || rowEnd > heightPx || rowBegin >= rowEnd) return {};
    // Only the felt is drawn a band at a time (pixel by pixel from its own position); the other
    // pictures are small, and their glyphs would not land on quite the same pixels moved up, so
    // their rows are cut from the whole picture.
    const bool felt = std::holds_alternative<TableArt>(picture) && std::get<TableArt>(picture) == TableArt::Felt;
    // The inner call asks for all rows, so it does not come back here. Each band costs a drawing
    // of the whole picture.
    if (!felt && (rowBegin > 0 || rowEnd < heightPx)) {
        CardImage whole = RenderRows(picture, widthPx, heightPx, 0, heightPx);
        if (whole.Empty()) return whole;
        CardImage band;
        band.width = whole.width;
        band.height = rowEnd - rowBegin;
        // Pixels are stored row after row without padding: at width 100, rows 40 to 80 are the
        // 4000 pixels from index 4000.
        const auto from = whole.pixels.begin() + static_cast<std::ptrdiff_t>(rowBegin) * whole.width;
        band.pixels.assign(from, from + static_cast<std::ptrdiff_t>(band.height) * whole.width);
        return band;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPx, rowEnd - rowBegin);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // A surface in an error state is still an object that must be destroyed.
        cairo_surface_destroy(s);
        Log::Error("CardArt: cannot make a " + std::to_string(widthPx) + "x" + std::to_string(heightPx) + " surface");
        return {};
    }
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Grey smoothing gives a glyph pixel one coverage value, so no coloured fringes end up in the
    // picture.
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    // A band of rows is the whole picture moved up by its first row: the same pixels.
    if (rowBegin > 0) cairo_translate(cr, 0, -rowBegin);
    // The two axes scale separately: 200 x 320 doubles the card, and a box that is not 5:8
    // stretches it.
    if (IsCardShaped(picture)) cairo_scale(cr, widthPx / 100.0, heightPx / 160.0);
    if (const auto* face = std::get_if<CardFace>(&picture)) {
        DrawFace(cr, *fonts_, *face);
    } else {
        switch (std::get<TableArt>(picture)) {
            case TableArt::CardBack: DrawBack(cr, *fonts_); break;
            case TableArt::HintPlayable: DrawHint(cr, widthPx, heightPx, true); break;
            case TableArt::HintNone: DrawHint(cr, widthPx, heightPx, false); break;
            case TableArt::IconPlayer: DrawPlayerIcon(cr, widthPx, heightPx); break;
            case TableArt::IconEmptySlot: DrawEmptySlot(cr, widthPx, heightPx); break;
            case TableArt::Felt: DrawFelt(s, cr, widthPx, heightPx, rowBegin); break;
        }
    }
    // A failure is logged, but the surface is still converted and returned as it stands.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        Log::Error(std::string("CardArt: drawing a ") + std::to_string(widthPx) + "x" + std::to_string(rowEnd - rowBegin) +
                   " picture failed: " +
                   cairo_status_to_string(cairo_status(cr)));
    cairo_destroy(cr);
    CardImage img = FromSurface(s);
    cairo_surface_destroy(s);
    return img;
}

bool WritePng(const CardImage& image, const std::string& path) {
    if (image.Empty()) {
        Log::Error("WritePng: empty image for " + path);
        return false;
    }
    cairo_surface_t* s = ToSurface(image);
    cairo_status_t st = cairo_surface_status(s);
    // Skipped when the surface could not be made, so the message below reports that first error.
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        Log::Error("WritePng: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

// Saves one PNG per picture under its name, then contact_sheet.png with all but the felts. A
// failed picture does not stop the others; it makes the result false. Names should differ, since a
// later file replaces an earlier one of the same name, and the sheet is written last.
bool CardArt::WritePictures(const std::string& dir, const std::vector<NamedPicture>& pictures, int widthPx,
                            int heightPx) const {
    if (widthPx < 1 || heightPx < 1 || widthPx > kMaxSide || heightPx > kMaxSide) return false;
    bool ok = true;
    auto isFelt = [](const art::Picture& p) {
        return std::holds_alternative<TableArt>(p) && std::get<TableArt>(p) == TableArt::Felt;
    };
    const int onSheet = static_cast<int>(std::count_if(pictures.begin(), pictures.end(),
                                                       [&](const NamedPicture& n) { return !isFelt(n.picture); }));
    // The sheet: 13 pictures a row on the felt, in the order given.
    const int gap = std::max(4, widthPx / 10), cols = 13, rows = std::max(1, (onSheet + cols - 1) / cols);
    // For 30 cards of 100 x 160 the gap is 10 and there are (30 + 12) / 13 = 3 rows, so the sheet
    // is 1440 x 520.
    const int sheetW = cols * (widthPx + gap) + gap, sheetH = rows * (heightPx + gap) + gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW, sheetH);
    cairo_t* cr = cairo_create(sheet);
    {
        CardImage felt = Render(TableArt::Felt, sheetW, sheetH);
        cairo_surface_t* fs = ToSurface(felt);
        cairo_set_source_surface(cr, fs, 0, 0);
        cairo_paint(cr);
        // The context keeps its own reference to its source, so ours can go at once.
        cairo_surface_destroy(fs);
    }
    int slot = 0;
    for (const NamedPicture& named : pictures) {
        const bool card = IsCardShaped(named.picture), felt = isFelt(named.picture);
        // The felt is saved at 4:3 (133 x 100 for a width of 100), cards at the full size, and
        // hints and icons as squares of the shorter side.
        const int w = felt ? widthPx * 4 / 3 : card ? widthPx : std::min(widthPx, heightPx);
        const int h = felt ? widthPx : card ? heightPx : std::min(widthPx, heightPx);
        CardImage img = Render(named.picture, w, h);
        // WritePng stands first so that an earlier failure does not short-circuit the write.
        ok = WritePng(img, dir + "/" + named.name + ".png") && ok;
        // Leaving before the slot is counted means that a picture that could not be drawn leaves
        // no hole in the sheet.
        if (felt || img.Empty()) continue;
        const int col = slot % cols, row = slot / cols;
        ++slot;
        cairo_surface_t* is = ToSurface(img);
        // With the sizes above, slot 14 is column 1 of row 1 and lands at 120, 180. Squares sit at
        // the top left of their cell.
        cairo_set_source_surface(cr, is, gap + col * (widthPx + gap), gap + row * (heightPx + gap));
        cairo_paint(cr);
        cairo_surface_destroy(is);
    }
    cairo_destroy(cr);
    const std::string sheetPath = dir + "/contact_sheet.png";
    if (cairo_surface_write_to_png(sheet, sheetPath.c_str()) != CAIRO_STATUS_SUCCESS) {
        Log::Error("WritePictures: cannot write " + sheetPath);
        ok = false;
    }
    cairo_surface_destroy(sheet);
    return ok;
}

}  // namespace pelmora
