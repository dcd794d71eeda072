/*
 * Draws one frame of the scene and computes a number that stands for how that frame would look.
 * Draw lays down the layers in a fixed order: sorted pictures outside widgets, then widgets and
 * labels in tree order, with the overlay and the dialog shade just before the modal objects, then
 * an open drop-down list, the toasts and the banner. Sizes come from table units through RectOf
 * and are rounded to pixels by Snap. Fingerprint draws nothing; it walks the same tree and hashes
 * what the drawing reads, so the two have to change together. Finished button pictures are kept
 * between frames in buttons_, aged by frames_.
 */
#include "platform/sdl/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <tuple>

#include "platform/engine/Translate.h"
#include "platform/sdl/render/Primitives.h"

namespace pelmora::sdl {
namespace {

// Gives null for a component of a derived type as well, so a subclass of Button, for example, is
// neither drawn by DrawObject nor counted by HashObject until it gets a branch of its own there.
template <class T>
const T* Exactly(const Component* c) {
    // The scene's own presentation types are used as they are, never derived from: a type key
    // comparison is all it takes (a dynamic_cast per component would cost more than the rest).
    return c->ExactType() == ComponentTypeKey<T>() ? static_cast<const T*>(c) : nullptr;
}

// Rounds the edges, not the width, so rectangles that touch in table units still touch in pixels.
// With x = 10.4 and w = 5.3 the edges are 10 and 16, and a neighbour starting at 15.7 begins at 16
// too. The price is that the same width can come out a pixel different at another place: from x =
// 10.0 it is 5, not 6.
SDL_Rect Snap(const ScreenRect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.w)), y1 = static_cast<int>(std::lround(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

// The widgets' own colours: a neutral grey panel that a button's colour block tints, light text.
constexpr Color kPanelTop{0.55f, 0.55f, 0.57f, 1};
constexpr Color kPanelBottom{0.38f, 0.38f, 0.40f, 1};
constexpr Color kFieldFill{0.10f, 0.11f, 0.13f, 0.92f};
constexpr Color kFieldBorder{0.55f, 0.58f, 0.62f, 1};
constexpr Color kAccent{1.0f, 0.83f, 0.18f, 1};
constexpr Color kCaption{0.97f, 0.97f, 0.97f, 1};
constexpr Color kPlaceholder{0.55f, 0.57f, 0.60f, 1};
constexpr float kPadUnits = 0.12f;  // inner margin of a widget's text

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, PictureCache& pictures, TextRenderer& text)
    : renderer_(renderer), pictures_(pictures), text_(text) {}

// Only the button pictures are destroyed here. This has to happen while the SDL renderer still
// exists, because SDL frees a renderer's textures together with it.
SceneRenderer::~SceneRenderer() {
    for (auto& [key, b] : buttons_) SDL_DestroyTexture(b.texture);
}

// A lower rank is drawn earlier, so it lies underneath. A layer name not listed here gets rank 1,
// between "Back" and "Card".
int SceneRenderer::LayerRank(const std::string& layer) {
    if (layer == "Back") return 0;
    if (layer == "Card") return 2;
    if (layer == "Hint") return 3;
    return 1;
}

// The result is in window pixels, as it includes the viewport's offset, so it must be drawn with
// the viewport reset. For a table 1080 high the banner is 77 x 492 (height by width) and goes into
// the bar below if that bar is at least 77 high; otherwise a smaller one is laid over the table.
SDL_Rect SceneRenderer::BannerRect(const Viewport& v, int windowW, int windowH) {
    // The banner keeps the 32:5 shape of the ad networks' 320 x 50 banner, a fourteenth of the
    // table's height tall (at least 24 pixels).
    int h = std::max(24, v.h / 14);
    int w = h * 32 / 5;
    int barBelow = windowH - (v.y + v.h);
    if (barBelow >= h) return {(windowW - w) / 2, v.y + v.h + (barBelow - h) / 2, w, h};
    // Bottom-left corner of the table: left of the hand and below the captured pile.
    int ch = std::max(16, v.h * 2 / 45);
    // A sixth of the table's width is the upper limit. On a 1920 x 1080 table ch is 48 and cw is
    // min(307, 320) = 307.
    int cw = std::min(ch * 32 / 5, v.w * 16 / 96);
    return {v.x + v.w / 96, v.y + v.h - ch - v.h / 108, cw, ch};
}

// The result is relative to the viewport, unlike BannerRect. The toast's x and y are offsets from
// the centre, in pixels of a table 1080 high: at a height of 720, k is 2/3, so y = 300 becomes 200
// and the box is centred on 560.
SDL_Rect SceneRenderer::ToastRect(const Viewport& v, const ToastView& t, int w, int h) {
    float k = static_cast<float>(v.h) / 1080.f;
    int cx = v.w / 2 + static_cast<int>(std::lround(static_cast<float>(t.x) * k));
    int cy = v.h / 2 + static_cast<int>(std::lround(static_cast<float>(t.y) * k));
    int margin = std::max(4, v.h / 90);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A toast wider than the table therefore starts at the margin and runs out on the
    // right.
    int x = std::clamp(cx - w / 2, margin, std::max(margin, v.w - w - margin));
    int y = std::clamp(cy - h / 2, margin, std::max(margin, v.h - h - margin));
    return {x, y, w, h};
}

// The label's size is in table units, and only the vertical world scale counts. The result is at
// least 6 pixels, however small the label is scaled.
int SceneRenderer::LabelPixelHeight(const Engine& engine, const TextLabel& label) {
    float px = label.size * label.gameObject()->WorldScale().y * PixelsPerUnit(engine);
    return std::max(6, static_cast<int>(std::lround(px)));
}

// Places a text already measured as w x h. First an anchor point (ax, ay) is found, then the
// alignment says which part of the text lies on it; vertically the text is centred on the anchor.
SDL_Rect SceneRenderer::LabelRect(const Engine& engine, const TextLabel& label, int w, int h) {
    const GameObject& o = *label.gameObject();
    float ax, ay;
    const GameObject* parent = o.Parent();
    const Widget* host = parent ? parent->GetComponent<Widget>() : nullptr;
    TextLabel::Align align = label.align;
    Vec3 local = o.LocalPosition();
    // A label counts as a button's caption only if its parent carries a widget other than an
    // Image, it has no widget itself, and it sits within a thousandth of a unit of the parent's
    // origin. Moving such a label a little further makes it an ordinary label placed by its own
    // position.
    bool caption = host && !dynamic_cast<const Image*>(host) && !o.GetComponent<Widget>() &&
                   std::fabs(local.x) < 1e-3f && std::fabs(local.y) < 1e-3f;
    if (caption) {
        // The text of a button (a label at the button's own place) lies inside the button,
        // aligned as it says; a panel's labels keep their own places.
        ScreenRect r = RectOf(engine, *parent, host->size);
        float pad = kPadUnits * PixelsPerUnit(engine);
        ax = align == TextLabel::Align::Left ? r.x + pad : align == TextLabel::Align::Right ? r.x + r.w - pad
                                                                                           : r.x + r.w / 2;
        ay = r.y + r.h / 2;
    } else {
        Vec2 p = engine.WorldToScreen(o.Position());
        ax = p.x;
        ay = p.y;
    }
    // With an anchor at 100 and a text 40 wide, the left edge is 100 for left, 60 for right and 80
    // for centred text.
    float x = align == TextLabel::Align::Left ? ax : align == TextLabel::Align::Right ? ax - static_cast<float>(w)
                                                                                     : ax - static_cast<float>(w) / 2;
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(ay - static_cast<float>(h) / 2)), w, h};
}

// Finds the rectangle a label's text may fill, trying in turn the button it sits on, the nearest
// panel above it in the tree, and the whole screen less a margin. The sizes are kept at 1 or more,
// so a tiny plate or panel never yields an empty or negative area.
SDL_Rect SceneRenderer::LabelArea(const Engine& engine, const TextLabel& label) {
    const float ppu = PixelsPerUnit(engine);
    const int margin = std::max(2, static_cast<int>(std::lround(0.08f * ppu)));
    // The text of a plate (a button with its label as a child) stays on the plate.
    if (const GameObject* parent = label.gameObject()->Parent())
        if (auto* plate = parent->GetComponent<Button>(); plate && !label.gameObject()->GetComponent<Widget>()) {
            SDL_Rect r = Snap(RectOf(engine, *parent, plate->size));
            return {r.x + 1, r.y, std::max(1, r.w - 2), std::max(1, r.h)};
        }
    // Starts at the parent, so an Image on the label's own object is not taken as its panel, and
    // stops at the first one found. With 100 pixels per unit the pad is 12, and a panel of 300 x
    // 100 leaves 276 x 88.
    for (const GameObject* o = label.gameObject()->Parent(); o; o = o->Parent()) {
        if (auto* panel = o->GetComponent<Image>()) {
            SDL_Rect r = Snap(RectOf(engine, *o, panel->size));
            const int pad = std::max(margin, static_cast<int>(std::lround(kPadUnits * ppu)));
            return {r.x + pad, r.y + pad / 2, std::max(1, r.w - 2 * pad), std::max(1, r.h - pad)};
        }
    }
    return {margin, margin, std::max(1, engine.Screen().width - 2 * margin),
            std::max(1, engine.Screen().height - 2 * margin)};
}

// Assumes the text's size grows in proportion to the font height. For px = 40, a text of 300 x 40
// and room for 200 x 50, k is 2/3 and the result is floor(26.7) = 26. The floor of 6 wins over
// fitting, so a very long text can still stick out.
int SceneRenderer::ShrinkToFit(int px, int w, int h, int maxW, int maxH) {
    if (w <= maxW && h <= maxH) return px;
    // A zero width or height sets no limit, which also avoids dividing by zero.
    double k = std::min(w > 0 ? static_cast<double>(maxW) / w : 1.0, h > 0 ? static_cast<double>(maxH) / h : 1.0);
    return std::max(6, std::min(px, static_cast<int>(std::floor(px * k))));
}

// The order of the tests is the precedence: a disabled button shows no press or hover, and a
// pressed one keeps its pressed colour while the pointer is over it.
Color SceneRenderer::ButtonFill(const Button& b, bool pressed, bool hovered) {
    const ColorBlock& c = b.colors;
    if (!b.interactable) return c.disabledColor;
    if (pressed) return c.pressedColor;
    if (hovered) return c.highlightedColor;
    return c.normalColor;
}

// ---------------------------------------------------------------- primitives

void SceneRenderer::Fill(const SDL_Rect& r, Color c) { FillRect(renderer_, r, c); }

void SceneRenderer::Gradient(const SDL_Rect& r, Color top, Color bottom) { GradientRect(renderer_, r, top, bottom); }

void SceneRenderer::Outline(const SDL_Rect& r, Color c) { OutlineRect(renderer_, r, c); }

// x is the left edge, the middle or the right edge of the text depending on the alignment; y is
// always its vertical middle. When there is no texture for the text, nothing is drawn.
void SceneRenderer::Text(const std::string& text, int px, Color c, int x, int y, TextAlign align, bool bold,
                         bool rich) {
    TextRenderer::Drawn d = text_.Get(text, px, c, bold, align, rich);
    if (!d.texture) return;
    int left = align == TextAlign::Left ? x : align == TextAlign::Right ? x - d.w : x - d.w / 2;
    SDL_Rect dst{left, y - d.h / 2, d.w, d.h};
    SDL_RenderCopy(renderer_, d.texture, nullptr, &dst);
}

// ---------------------------------------------------------------- the frame

void SceneRenderer::Draw(const Engine& engine, const FrameInput& frame) {
    // A frame without UI state is drawn from a default one, so the methods below can take a
    // reference and need no null checks.
    static const UiState kNoUi;
    const UiState& ui = frame.ui ? *frame.ui : kNoUi;
    SDL_RenderSetViewport(renderer_, nullptr);
    const SDL_Rect vp{frame.viewport.x, frame.viewport.y, frame.viewport.w, frame.viewport.h};
    // The bars of the letterbox are black; a window of the table's shape has none to clear.
    if (vp.x > 0 || vp.y > 0 || vp.w < frame.windowW || vp.h < frame.windowH) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    // From here on coordinates count from the table's top-left corner and drawing is cut off at
    // its edges, until the viewport is reset for the banner.
    SDL_RenderSetViewport(renderer_, &vp);
    // The screen's colour under the pictures, unless the first of them covers it all (the felt).
    DrawWorld(engine, vp);

    std::size_t modalFrom = 0;
    std::vector<GameObject*> order = WidgetPassOrder(engine, &modalFrom);
    bool modal = ShownDialogWindow(engine) != nullptr;
    // The callback may set a viewport or clip of its own, so both are put back before the
    // remaining widgets are drawn. Other renderer state it changes is not restored here.
    auto overlay = [&] {
        if (!frame.overlay) return;
        frame.overlay();
        SDL_RenderSetViewport(renderer_, &vp);
        SDL_RenderSetClipRect(renderer_, nullptr);
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The overlay and the shade go in just before the first modal object, so they cover the
        // ordinary widgets but not the dialog and its companions.
        if (i == modalFrom) {
            overlay();
            if (modal) Fill({0, 0, vp.w, vp.h}, kModalShade);
        }
        DrawObject(engine, *order[i], ui);
    }
    // With no modal objects the loop never meets modalFrom, and the overlay is drawn here, after
    // the last widget. One of the two places runs in a frame, not both.
    if (modalFrom >= order.size()) {
        overlay();
        if (modal) Fill({0, 0, vp.w, vp.h}, kModalShade);
    }
    // The list is drawn after all widgets so that none covers its rows. The open drop-down is
    // looked up by address among the objects just drawn, so its pointer is not followed if the box
    // is no longer on screen.
    if (ui.openDropdown)
        for (GameObject* o : order)
            if (auto* d = o->GetComponent<Dropdown>(); d && d == ui.openDropdown) DrawDropdownList(engine, *d, ui.dropdownHover);

    DrawToasts(frame);
    // BannerRect counts from the window's corner, and the banner may lie in the bar outside the
    // table, where the table's viewport would cut it off.
    SDL_RenderSetViewport(renderer_, nullptr);
    if (frame.banner) {
        SDL_Rect b = BannerRect(frame.viewport, frame.windowW, frame.windowH);
        Fill(b, {0, 0, 0, 0.35f});
        Outline(b, {1, 1, 1, 0.22f});
    }
    text_.EndFrame();
    // Button pictures not shown for a while (another screen's, an old size) are let go.
    ++frames_;
    // A button drawn in this frame carries the count from before the increment, so its age here is
    // 1. A picture goes when its age first exceeds kButtonKeepFrames; erase returns the next
    // entry, which keeps the loop valid.
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        if (frames_ - it->second.lastUsed > kButtonKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = buttons_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// FNV-1a over the bytes of what is drawn.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    // Each step depends on the hash so far, so the same values added in another order give another
    // result. The multiplication wraps around, which is well defined for unsigned numbers.
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    // Hashes the bytes of the value in memory, so it suits plain numbers, flags and pointers. A
    // struct with padding needs an overload that adds its fields one by one, or equal values could
    // hash differently. A pointer counts by address, not by what it points to.
    template <class T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
    // The length keeps neighbouring strings apart: "ab" then "c" would otherwise feed the same
    // bytes as "a" then "bc".
    void Add(const std::string& s) {
        Bytes(s.data(), s.size());
        Add(s.size());
    }
    // A colour change too small to alter a byte leaves the hash alone, so a slow fade does not
    // count as a change at every tiny step.
    void Add(Color c) {
        // As the renderer sees them: bytes.
        for (float v : {c.r, c.g, c.b, c.a}) Add(ColorByte(v));
    }
    void Add(Vec2 v) {
        Add(v.x);
        Add(v.y);
    }
};


// Adds what the draw methods read from the object's components. A field that starts to affect the
// drawing must be added here too, or changing it leaves the fingerprint the same. The letter
// before each group keeps components of different types with equal fields apart.
void HashObject(Hasher& h, const Engine& engine, const GameObject& o) {
    bool drawn = false;
    for (const auto& c : o.Components()) {
        const Component* comp = c.get();
        // The same test as in DrawObject: what is not drawn does not count.
        if (comp->IsDestroyed() || !comp->Enabled()) continue;
        if (auto* sp = Exactly<SpriteRenderer>(comp)) {
            h.Add('s');
            h.Add(sp->sprite);
            h.Add(sp->order);
            h.Add(sp->color);
            h.Add(sp->layer);
            h.Add(sp->size);
            h.Add(sp->visible);
        } else if (auto* l = Exactly<TextLabel>(comp)) {
            h.Add('t');
            h.Add(l->text);
            h.Add(l->color);
            h.Add(l->size);
            h.Add(static_cast<int>(l->align));
        } else if (auto* b = Exactly<Button>(comp)) {
            h.Add('b');
            h.Add(b->size);
            h.Add(b->interactable);
            h.Add(b->caption);
            for (Color k : {b->colors.normalColor, b->colors.highlightedColor, b->colors.pressedColor,
                            b->colors.disabledColor})
                h.Add(k);
        } else if (auto* t = Exactly<Toggle>(comp)) {
            h.Add('g');
            h.Add(t->size);
            h.Add(t->interactable);
            h.Add(t->caption);
            h.Add(t->isOn);
        } else if (auto* d = Exactly<Dropdown>(comp)) {
            h.Add('d');
            h.Add(d->size);
            h.Add(d->interactable);
            for (const std::string& opt : d->options) h.Add(opt);
            h.Add(d->value);
        } else if (auto* f = Exactly<InputField>(comp)) {
            h.Add('i');
            h.Add(f->size);
            h.Add(f->interactable);
            h.Add(f->text);
            h.Add(f->placeholder);
        } else if (auto* im = Exactly<Image>(comp)) {
            h.Add('m');
            h.Add(im->size);
            h.Add(im->sprite);
            h.Add(im->color);
        } else {
            // Skips the drawn mark below, so an object with only other components adds neither its
            // place nor its scale.
            continue;
        }
        drawn = true;
    }
    // Where it is matters only for what it draws (a holder's place shows in its cards').
    if (!drawn) return;
    // The world position and scale already include the ancestors, so moving a holder changes the
    // hash of what is drawn under it.
    Vec3 p = o.Position();
    Vec3 s = o.WorldScale();
    h.Add(p.x);
    h.Add(p.y);
    h.Add(p.z);
    h.Add(s.x);
    h.Add(s.y);
    // DrawSprite picks its scaling mode by this, so the end of a movement changes the look even if
    // the position stays the same.
    h.Add(engine.IsTweening(&o));
}

}  // namespace

// Two frames with the same content give the same number, whereas a different number says that
// something the drawing depends on has changed. Being a hash, it can in principle repeat for
// different frames.
std::uint64_t SceneRenderer::Fingerprint(const Engine& engine, const FrameInput& frame) {
    Hasher h;
    h.Add(frame.viewport.x);
    h.Add(frame.viewport.y);
    h.Add(frame.viewport.w);
    h.Add(frame.viewport.h);
    h.Add(frame.windowW);
    h.Add(frame.windowH);
    h.Add(frame.banner);
    h.Add(translate::Language());  // the same texts in another language
    for (const ToastView& t : frame.toasts) {
        h.Add(t.text);
        h.Add(t.x);
        h.Add(t.y);
        h.Add(ColorByte(t.alpha));
    }
    if (const UiState* ui = frame.ui) {
        h.Add(ui->hovered);
        h.Add(ui->pressed);
        h.Add(ui->focused);
        h.Add(ui->composition);
        h.Add(ui->openDropdown);
        h.Add(ui->dropdownHover);
        // The caret of a focused field blinks.
        if (ui->focused) h.Add((SDL_GetTicks() / 530) % 2);
    }
    // The camera: where the world lands on the screen.
    h.Add(engine.WorldToScreen({0, 0, 0}));
    // A second point is needed because the origin alone shows a shift of the camera but not a zoom
    // around it.
    h.Add(engine.WorldToScreen({1, 1, 0}));
    // Walks the tree depth-first with its own stack. Roots and children are pushed last to first
    // so that they come off in their own order, and a change of order among siblings therefore
    // changes the number.
    std::vector<const GameObject*> stack;
    auto roots = engine.Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;  // nothing under it is drawn
        // The object's address counts even if it draws nothing, so replacing an object with an
        // equal one also changes the result.
        h.Add(o);
        HashObject(h, engine, *o);
        const auto& kids = o->Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
        // Closes the object's own record, not its subtree: the children have only been pushed and
        // are hashed after this mark.
        h.Add('}');
    }
    return h.h;
}

// Draws the pictures that do not sit on widgets, in four steps: collect them from the tree, sort
// them, mark those hidden under an identical one, and fill the background only if the lowest
// remaining picture does not cover the table.
void SceneRenderer::DrawWorld(const Engine& engine, const SDL_Rect& vp) {
    struct Item {
        int layer, order;
        float z;
        std::size_t seq;
        const GameObject* object;
        const SpriteRenderer* sprite;
    };
    std::vector<Item> items;
    // Numbers the pictures in tree order. As no two share a number, the sort has no ties and gives
    // the same order in each frame, although std::sort does not preserve the order of equals.
    std::size_t seq = 0;
    // Every active object; Roots() and Children() give creation and sibling order.
    std::vector<const GameObject*> stack;
    auto roots = engine.Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;
        if (o->GetComponent<Widget>()) continue;  // a widget and everything on it belong to the widget pass
        if (auto* s = o->GetComponent<SpriteRenderer>(); s && s->Enabled() && s->visible && s->sprite >= 0)
            items.push_back({LayerRank(s->layer), s->order, o->Position().z, seq++, o, s});
        const auto& kids = o->Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Farther (larger z, the camera looks along +z) first; then the order of the tree.
        return std::tie(a.layer, a.order, b.z, a.seq) < std::tie(b.layer, b.order, a.z, b.seq);
    });
    // A picture drawn again later at the very same place with the same look hides this one
    // completely (the deck is a stack of identical backs a fraction of a pixel apart).
    std::vector<bool> hidden(items.size(), false);
    std::vector<std::tuple<int, int, int, int, int, Uint32>> above;
    // Goes from the topmost picture down, so of several identical ones the last drawn is kept and
    // the earlier ones are marked. Testing before the decrement lets the unsigned index reach 0
    // and handles an empty list.
    for (std::size_t k = items.size(); k-- > 0;) {
        const Item& i = items[k];
        SDL_Rect r = Snap(RectOf(engine, *i.object, i.sprite->size));
        SDL_Color c = ToSdl(i.sprite->color);
        // The key uses rounded pixels and colour bytes, so two deck cards at x = 100.2 and 100.4
        // match if the rest is equal.
        auto key = std::make_tuple(i.sprite->sprite, r.x, r.y, r.w, r.h,
                                   (Uint32(c.r) << 24) | (Uint32(c.g) << 16) | (Uint32(c.b) << 8) | c.a);
        if (std::find(above.begin(), above.end(), key) != above.end())
            hidden[k] = true;
        else
            above.push_back(key);
    }
    std::size_t first = 0;
    while (first < items.size() && hidden[first]) ++first;
    bool covered = false;
    if (first < items.size()) {
        const Item& i = items[first];
        const SDL_Rect r = Snap(RectOf(engine, *i.object, i.sprite->size));
        const PictureCache::Pick pick = pictures_.Choose(i.sprite->sprite, r.w, r.h);
        // The fill is skipped only if the picture is opaque, is drawn with full alpha and reaches
        // all four edges of the viewport. If one of these fails, the previous frame's pixels could
        // show through.
        covered = pick.opaque && ToSdl(i.sprite->color).a == 255 && r.x <= 0 && r.y <= 0 && r.x + r.w >= vp.w &&
                  r.y + r.h >= vp.h;
    }
    if (!covered) Fill({0, 0, vp.w, vp.h}, kScreenClear);
    for (std::size_t k = first; k < items.size(); ++k)
        if (!hidden[k]) DrawSprite(engine, *items[k].object, *items[k].sprite);
}

// Draws the object's components in the order they are held, with the label last. Pictures here
// follow that order and the tree; their layer and order fields are not looked at, unlike in
// DrawWorld.
void SceneRenderer::DrawObject(const Engine& engine, const GameObject& o, const UiState& ui) {
    for (auto& c : o.Components()) {
        Component* comp = c.get();
        if (comp->IsDestroyed() || !comp->Enabled()) continue;
        if (auto* b = Exactly<Button>(comp)) DrawButton(engine, *b, ui);
        else if (auto* t = Exactly<Toggle>(comp)) DrawToggle(engine, *t);
        else if (auto* d = Exactly<Dropdown>(comp)) DrawDropdown(engine, *d);
        else if (auto* f = Exactly<InputField>(comp)) DrawInput(engine, *f, ui);
        else if (auto* im = Exactly<Image>(comp)) DrawImage(engine, *im);
        else if (auto* s = Exactly<SpriteRenderer>(comp)) {
            if (s->visible && s->sprite >= 0) DrawSprite(engine, o, *s);
        }
    }
    // Text goes over the object's own widget.
    if (auto* l = o.GetComponent<TextLabel>(); l && l->Enabled()) DrawLabel(engine, *l);
}

void SceneRenderer::DrawSprite(const Engine& engine, const GameObject& o, const SpriteRenderer& s) {
    SDL_Rect r = Snap(RectOf(engine, o, s.size));
    if (r.w <= 0 || r.h <= 0) return;
    PictureCache::Pick pick = pictures_.Choose(s.sprite, r.w, r.h);
    SDL_Texture* t = pick.texture;
    if (!t) return;
    // A picture drawn for this size but a pixel off after rounding is shown as drawn, not
    // rescaled by one pixel (which would blur the whole card).
    if (std::abs(pick.w - r.w) <= 1 && std::abs(pick.h - r.h) <= 1) {
        // Only the size changes; the top-left corner stays. A rectangle of 121 x 170 with a
        // picture of 120 x 170 is drawn 120 wide and so counts as unscaled below.
        r.w = pick.w;
        r.h = pick.h;
    }
    SDL_Color c = ToSdl(s.color);
    bool tinted = c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255;
    // A picture that is moving and being scaled is drawn with the quick nearest-pixel scaling;
    // at rest it is smoothed (a card in a pile is shown a little smaller than it is drawn).
    bool scaled = r.w != pick.w || r.h != pick.h;
    SDL_ScaleMode mode = scaled && engine.IsTweening(&o) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    if (tinted) {
        // If no tinted copy can be had, the drawing falls through and tints the plain texture
        // while copying it.
        if (SDL_Texture* baked = pictures_.Tinted(pick, c)) {
            SDL_SetTextureScaleMode(baked, mode);
            SDL_RenderCopy(renderer_, baked, nullptr, &r);
            return;
        }
    }
    SDL_SetTextureScaleMode(t, mode);
    // SDL keeps these settings on the texture, and the same texture can serve other objects, so
    // they are set at each draw, also for an untinted picture. Otherwise the last tint would carry
    // over.
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    // Blending costs most in software; an opaque picture drawn opaque is a plain copy.
    SDL_SetTextureBlendMode(t, pick.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, t, nullptr, &r);
}

void SceneRenderer::DrawLabel(const Engine& engine, const TextLabel& label) {
    if (label.text.empty()) return;
    TextAlign align = label.align == TextLabel::Align::Left    ? TextAlign::Left
                      : label.align == TextLabel::Align::Right ? TextAlign::Right
                                                               : TextAlign::Center;
    FittedLabel fit = FitLabel(
        engine, label, [&](const std::string& t, int px) { return text_.Measure(t, px); }, &TrShown(label.text));
    TextRenderer::Drawn d = text_.Get(fit.text, fit.px, label.color, false, align);
    if (!d.texture) return;
    // Takes the place from the fitted rectangle but the size from the texture itself, so the text
    // is never stretched.
    SDL_Rect dst{fit.rect.x, fit.rect.y, d.w, d.h};
    SDL_RenderCopy(renderer_, d.texture, nullptr, &dst);
}

void SceneRenderer::DrawButton(const Engine& engine, const Button& b, const UiState& ui) {
    SDL_Rect r = Snap(RectOf(engine, *b.gameObject(), b.size));
    if (r.w <= 0 || r.h <= 0) return;
    Color tint = ButtonFill(b, ui.pressed == &b, ui.hovered == &b);
    // The font is 45 percent of the button's height, at least 8: a button 40 high starts with 18
    // pixels.
    int px = std::max(8, r.h * 9 / 20);
    if (!b.caption.empty()) {
        // A long caption (a card's name) is made smaller to stay on its button.
        const int room = r.w - 2 * std::max(2, static_cast<int>(kPadUnits * PixelsPerUnit(engine)));
        // Measured in bold and translated, just as it is painted below; measuring it another way
        // would give a wrong fit.
        SDL_Point size = text_.Measure(TrShown(b.caption), px, true);
        px = ShrinkToFit(px, size.x, size.y, room, r.h);
    }
    const Color caption = WithAlpha(kCaption, b.interactable ? 1.f : 0.55f);
    // Takes the corner as a parameter so that the same painting can go straight to the screen at
    // the button's place or into a texture at 0, 0.
    auto paint = [&](int x, int y) {
        SDL_Rect at{x, y, r.w, r.h};
        Gradient(at, Mul(kPanelTop, tint), Mul(kPanelBottom, tint));
        Outline(at, WithAlpha(Shade(Mul(kPanelBottom, tint), 0.55f), tint.a));
        if (!b.caption.empty()) Text(TrShown(b.caption), px, caption, x + r.w / 2, y + r.h / 2, TextAlign::Center, true);
    };
    // An opaque button is drawn once into a picture of its own and copied from then on; one that
    // lets the table through (a card's clear face) is drawn as it is.
    if (tint.a < 1.f) {
        paint(r.x, r.y);
        return;
    }
    SDL_Color t = ToSdl(tint);
    // The key must hold everything the painted button depends on, or a stale picture would be
    // shown. A white button of 120 x 40 gives "120x40/255,255,255/18/on/" and its caption. Alpha
    // is left out because only opaque buttons get here, and the translated caption gives each
    // language its own picture.
    std::string key = std::to_string(r.w) + "x" + std::to_string(r.h) + "/" + std::to_string(t.r) + "," +
                      std::to_string(t.g) + "," + std::to_string(t.b) + "/" + std::to_string(px) +
                      (b.interactable ? "/on/" : "/off/") + TrShown(b.caption);
    auto it = buttons_.find(key);
    if (it == buttons_.end()) {
        SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, r.w, r.h);
        // If the texture cannot be made, the button is painted directly and nothing is stored, so
        // the next frame tries again.
        if (!tex) {
            paint(r.x, r.y);
            return;
        }
        // The target and viewport in use are read and put back afterwards, as the frame is only
        // half drawn at this point and its remaining widgets rely on both.
        SDL_Rect viewport;
        SDL_RenderGetViewport(renderer_, &viewport);
        SDL_Texture* target = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, tex);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        // A new target texture has undefined contents, so it is cleared to transparent before
        // painting.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        paint(0, 0);
        SDL_SetRenderTarget(renderer_, target);
        SDL_RenderSetViewport(renderer_, &viewport);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        it = buttons_.emplace(std::move(key), CachedButton{tex, 0}).first;
    }
    // Set for new and old entries alike; without it Draw would drop pictures that are still being
    // shown.
    it->second.lastUsed = frames_;
    SDL_RenderCopy(renderer_, it->second.texture, nullptr, &r);
}

// All measures follow the height. At 40 the box is 28 wide and starts 6 from the left, the mark is
// inset by 5 and so 18 wide, and the caption begins 10 after the box. Unlike a button's, the
// caption is not shrunk to fit.
void SceneRenderer::DrawToggle(const Engine& engine, const Toggle& t) {
    SDL_Rect r = Snap(RectOf(engine, *t.gameObject(), t.size));
    int box = r.h * 7 / 10;
    SDL_Rect b{r.x + r.h / 6, r.y + (r.h - box) / 2, box, box};
    Fill(b, kFieldFill);
    Outline(b, t.interactable ? kFieldBorder : Shade(kFieldBorder, 0.6f));
    if (t.isOn) {
        int inset = std::max(2, box / 5);
        Fill({b.x + inset, b.y + inset, box - 2 * inset, box - 2 * inset}, kAccent);
    }
    if (!t.caption.empty())
        Text(TrShown(t.caption), std::max(8, r.h / 2), WithAlpha(kCaption, t.interactable ? 1.f : 0.55f), b.x + box + r.h / 4,
             r.y + r.h / 2, TextAlign::Left);
}

// Draws only the closed box. The open list comes from DrawDropdownList, later in the frame.
void SceneRenderer::DrawDropdown(const Engine& engine, const Dropdown& d) {
    SDL_Rect r = Snap(RectOf(engine, *d.gameObject(), d.size));
    Fill(r, kFieldFill);
    Outline(r, kFieldBorder);
    int pad = static_cast<int>(kPadUnits * PixelsPerUnit(engine));
    // A value outside the options is allowed and leaves the box without text.
    if (d.value >= 0 && d.value < static_cast<int>(d.options.size()))
        Text(TrShown(d.options[static_cast<std::size_t>(d.value)]), std::max(8, r.h / 2), kCaption, r.x + pad, r.y + r.h / 2,
             TextAlign::Left);
    // The arrow that says "this opens".
    float s = static_cast<float>(r.h) / 5, cx = static_cast<float>(r.x + r.w - pad) - s, cy = static_cast<float>(r.y) + static_cast<float>(r.h) / 2;
    SDL_Color a = ToSdl(kCaption);
    // Three corners of a triangle pointing down, 2s wide and s high: 16 x 8 pixels in a box 40
    // high. The texture coordinates are unused, as no texture is given.
    SDL_Vertex v[3] = {{{cx - s, cy - s / 2}, a, {0, 0}}, {{cx + s, cy - s / 2}, a, {0, 0}}, {{cx, cy + s / 2}, a, {0, 0}}};
    SDL_RenderGeometry(renderer_, nullptr, v, 3, nullptr, 0);
}

// A hover index or a value that matches no row simply leaves every row without the highlight or
// the marker.
void SceneRenderer::DrawDropdownList(const Engine& engine, const Dropdown& d, int hover) {
    int pad = static_cast<int>(kPadUnits * PixelsPerUnit(engine));
    for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
        SDL_Rect r = Snap(DropdownRowRect(engine, d, i));
        Fill(r, i == hover ? Color(0.25f, 0.30f, 0.36f, 1) : Color(0.14f, 0.16f, 0.19f, 1));
        Outline(r, Shade(kFieldBorder, 0.7f));
        if (i == d.value) Fill({r.x + 2, r.y + 2, std::max(2, pad / 3), r.h - 4}, kAccent);
        Text(TrShown(d.options[static_cast<std::size_t>(i)]), std::max(8, r.h / 2), kCaption, r.x + pad, r.y + r.h / 2,
             TextAlign::Left);
    }
}

// Shows the stored text followed, while focused, by the input method's unfinished composition.
// Both are clipped to one pixel inside the border, so a long text cannot run over it.
void SceneRenderer::DrawInput(const Engine& engine, const InputField& f, const UiState& ui) {
    SDL_Rect r = Snap(RectOf(engine, *f.gameObject(), f.size));
    bool focused = ui.focused == &f;
    Fill(r, f.interactable ? kFieldFill : WithAlpha(kFieldFill, 0.6f));
    Outline(r, focused ? kAccent : f.interactable ? kFieldBorder : Shade(kFieldBorder, 0.6f));
    int pad = static_cast<int>(kPadUnits * PixelsPerUnit(engine));
    int px = std::max(8, r.h / 2);
    std::string shown = f.text;
    if (focused) shown += ui.composition;
    SDL_Rect clip{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    SDL_RenderSetClipRect(renderer_, &clip);
    // The width decides how far the text is shifted left. In a field 200 wide with a pad of 12
    // there is room for 176, so a text of 250 moves left by 74 and ends at the right pad. It is
    // measured without rich text, as it is drawn, or the caret would sit in the wrong place.
    int textW = shown.empty() ? 0 : text_.Measure(shown, px, false, false).x;
    // Keep the end of a long text, where the typing happens, in sight.
    int x = r.x + pad - std::max(0, textW - (r.w - 2 * pad));
    if (!shown.empty()) {
        // Rich-text tags typed by the player are his text, not colours: draw the text as typed.
        Text(f.text, px, f.interactable ? kCaption : Shade(kCaption, 0.7f), x, r.y + r.h / 2, TextAlign::Left, false,
             false);
        // The composition is drawn separately, right after the stored text, in the accent colour
        // with a line one pixel high beneath it.
        if (focused && !ui.composition.empty()) {
            int before = f.text.empty() ? 0 : text_.Measure(f.text, px, false, false).x;
            Text(ui.composition, px, kAccent, x + before, r.y + r.h / 2, TextAlign::Left, false, false);
            int cw = text_.Measure(ui.composition, px, false, false).x;
            Fill({x + before, r.y + r.h / 2 + px / 2, cw, 1}, kAccent);
        }
    } else if (!f.placeholder.empty() && !focused) {
        Text(TrShown(f.placeholder), px, kPlaceholder, x, r.y + r.h / 2, TextAlign::Left);
    }
    // On for 530 milliseconds, then off for as long. Fingerprint uses the same expression, so a
    // change of interval has to be made in both. In an empty field textW is 0 and the caret stands
    // at the left pad.
    if (focused && (SDL_GetTicks() / 530) % 2 == 0) Fill({x + textW + 1, r.y + r.h / 5, 2, r.h * 3 / 5}, kCaption);
    // The clip stays set on the renderer until it is lifted, and would cut off whatever is drawn
    // next.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneRenderer::DrawImage(const Engine& engine, const Image& image) {
    const GameObject& o = *image.gameObject();
    SDL_Rect r = Snap(RectOf(engine, o, image.size));
    if (image.sprite >= 0) {
        if (SDL_Texture* t = pictures_.Get(image.sprite, r.w, r.h)) {
            SDL_Color c = ToSdl(image.color);
            SDL_SetTextureColorMod(t, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(t, c.a);
            SDL_RenderCopy(renderer_, t, nullptr, &r);
        }
        // An image with a picture number never falls back to the plain panel: if its texture is
        // not available, nothing is drawn.
        return;
    }
    Fill(r, image.color);
    // The edge is the fill lightened by 0.25 per channel, capped at 1, with the same alpha so that
    // a see-through panel keeps a see-through edge.
    Color edge{std::min(1.f, image.color.r + 0.25f), std::min(1.f, image.color.g + 0.25f),
               std::min(1.f, image.color.b + 0.25f), image.color.a};
    Outline(r, edge);
}

// The font is 3 percent of the table's height, at least 10. At 1080 it is 32, so a text of 200 x
// 40 gets a box of 264 x 72. Later toasts are drawn over earlier ones where they overlap.
void SceneRenderer::DrawToasts(const FrameInput& frame) {
    int px = std::max(10, frame.viewport.h * 3 / 100);
    for (const ToastView& t : frame.toasts) {
        if (t.text.empty() || t.alpha <= 0) continue;
        SDL_Point size = text_.Measure(t.text, px);
        int padX = px, padY = px / 2;
        SDL_Rect box = ToastRect(frame.viewport, t, size.x + 2 * padX, size.y + 2 * padY);
        // Box, edge and text are all multiplied by the toast's alpha, so they fade together.
        Fill(box, {0.12f, 0.12f, 0.12f, 0.86f * t.alpha});
        Outline(box, {1, 1, 1, 0.3f * t.alpha});
        Text(t.text, px, {1, 1, 1, t.alpha}, box.x + box.w / 2, box.y + box.h / 2, TextAlign::Center);
    }
}

}  // namespace pelmora::sdl
