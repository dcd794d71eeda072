/*
 * Works out where scene objects lie on the screen, the order in which widgets are drawn, and which
 * widget is under a point. Drawing order and touch share one tree walk, so what is drawn last is
 * hit first. A shown dialog's window and its companions form a modal group that comes after
 * everything else and, while it is there, is the only place searched for touches.
 */
#include "platform/sdl/render/SceneQuery.h"

#include <string_view>

namespace pelmora::sdl {

// Screen y grows downwards, so the origin's y minus that of the point one unit up is positive.
float PixelsPerUnit(const Engine& engine) {
    // From the camera's own mapping: one unit up is this many pixels up.
    return engine.WorldToScreen({0, 0, 0}).y - engine.WorldToScreen({0, 1, 0}).y;
}

// The object's position is the centre: at x = 100 with a width of 40 pixels the rectangle starts
// at 80. Rotation is not taken into account.
ScreenRect RectOf(const Engine& engine, const GameObject& object, Vec2 size) {
    Vec2 c = engine.WorldToScreen(object.Position());
    Vec3 s = object.WorldScale();
    float ppu = PixelsPerUnit(engine);
    float w = size.x * s.x * ppu, h = size.y * s.y * ppu;
    return {c.x - w / 2, c.y - h / 2, w, h};
}

bool OnWidget(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->Parent())
        if (o->GetComponent<Widget>()) return true;
    return false;
}

// If several windows are active, the last one in tree order wins.
GameObject* ShownDialogWindow(const Engine& engine) {
    GameObject* shown = nullptr;
    for (GameObject* root : engine.Roots()) {
        if (root->Name() != "Canvas" || !root->ActiveInHierarchy()) continue;
        for (GameObject* dialog : root->Children()) {
            if (std::string_view(dialog->Name()).rfind("Dialog", 0) != 0) continue;
            GameObject* window = dialog->Find("Window");
            if (window && window->ActiveInHierarchy()) shown = window;
        }
    }
    return shown;
}

namespace {

// Being local to the function, the list is created at first use, whatever the start-up order of
// other statics.
std::vector<std::string>& Companions() {
    static std::vector<std::string> paths;
    return paths;
}

}  // namespace

void SetDialogCompanions(std::vector<std::string> paths) { Companions() = std::move(paths); }

std::vector<GameObject*> ModalObjects(const Engine& engine) {
    GameObject* window = ShownDialogWindow(engine);
    if (!window) return {};
    std::vector<GameObject*> out;
    for (const std::string& path : Companions())
        if (GameObject* o = engine.Find(path); o && o != window) out.push_back(o);
    // The window goes last, so it is drawn over its companions and tested for touches before them.
    out.push_back(window);
    return out;
}

namespace {

bool DrawnInWidgetPass(const GameObject& o) {
    if (o.GetComponent<Widget>() || o.GetComponent<TextLabel>()) return true;
    return o.GetComponent<SpriteRenderer>() && OnWidget(o);
}

// Lists a parent before its children, so children are drawn on top. An inactive or skipped object
// takes its whole subtree out.
void Walk(GameObject* o, const std::vector<GameObject*>& skip, std::vector<GameObject*>& out) {
    if (!o->ActiveSelf()) return;
    for (GameObject* s : skip)
        if (o == s) return;
    if (DrawnInWidgetPass(*o)) out.push_back(o);
    for (GameObject* child : o->Children()) Walk(child, skip, out);
}

}  // namespace

std::vector<GameObject*> WidgetPassOrder(const Engine& engine, std::size_t* modalFrom) {
    std::vector<GameObject*> out;
    std::vector<GameObject*> modal = ModalObjects(engine);
    for (GameObject* root : engine.Roots()) Walk(root, modal, out);
    // Everything from this index on is modal; with no dialog shown it equals the length of the
    // list.
    if (modalFrom) *modalFrom = out.size();
    for (GameObject* m : modal) Walk(m, {}, out);
    return out;
}

Widget* TopWidgetAt(const Engine& engine, Vec2 p) {
    std::vector<GameObject*> modal = ModalObjects(engine);
    std::vector<GameObject*> order;
    // With a dialog up, a point that misses the modal group finds nothing, even if a widget lies
    // behind it.
    if (!modal.empty())
        for (GameObject* m : modal) Walk(m, {}, order);
    else
        order = WidgetPassOrder(engine);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        for (auto& c : (*it)->Components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (!w || w->IsDestroyed() || !w->AcceptsTouch(p)) continue;
            if (RectOf(engine, *(*it), w->size).Contains(p)) return w;
        }
    }
    return nullptr;
}

ScreenRect DropdownRowRect(const Engine& engine, const Dropdown& d, int row) {
    ScreenRect box = RectOf(engine, *d.gameObject(), d.size);
    float rows = static_cast<float>(d.options.size());
    // The list opens upwards when the box and its rows would pass the bottom edge. On a screen
    // 1080 high, a box at 900 of height 40 with 5 rows would reach 900 + 40 * 6 = 1140, so row 0
    // starts at 900 - 200 = 700 and row 4 at 860, just above the box.
    bool up = box.y + box.h * (1 + rows) > static_cast<float>(engine.Screen().height);
    float y = up ? box.y - box.h * (rows - static_cast<float>(row)) : box.y + box.h * static_cast<float>(row + 1);
    return {box.x, y, box.w, box.h};
}

// The closed box itself is not a row, so a point on it gives -1.
int DropdownRowAt(const Engine& engine, const Dropdown& d, Vec2 p) {
    for (int i = 0; i < static_cast<int>(d.options.size()); ++i)
        if (DropdownRowRect(engine, d, i).Contains(p)) return i;
    return -1;
}

}  // namespace pelmora::sdl
