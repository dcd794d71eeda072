#pragma once
// What the renderer and the input share about the scene: where an object lies on the screen,
// the order in which the screen widgets are drawn (and so which one is on top), the dialog window
// that is shown modally, and the list of an open drop-down.
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Presentation.h"

namespace pelmora::sdl {

// A rectangle in the engine's screen pixels (y down).
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    Vec2 Center() const { return {x + w / 2, y + h / 2}; }
};

// Screen pixels per table unit.
float PixelsPerUnit(const Engine& engine);
// The rectangle of `size` table units (times the object's world scale) centred on the object.
ScreenRect RectOf(const Engine& engine, const GameObject& object, Vec2 size);

// Whether an object sits on a screen widget (itself or an ancestor carries one): such objects are
// drawn with the widgets, in the order of the tree, not by drawing layer.
bool OnWidget(const GameObject& object);

// The window of the dialog on screen: an active "Window" child of an object named "Dialog..."
// under a root "Canvas". nullptr when no dialog is shown.
GameObject* ShownDialogWindow(const Engine& engine);

// Objects that belong with a dialog while it is shown although they lie outside its window (the
// title screen's phrase fields, edited while its language dialog asks whether to keep them), by
// path. While a dialog is shown they are drawn above the dimmed screen and take clicks with it.
void SetDialogCompanions(std::vector<std::string> paths);
// The shown dialog's window and its active companions, in drawing order (the window last);
// empty when no dialog is shown.
std::vector<GameObject*> ModalObjects(const Engine& engine);

// The active objects drawn in the widget pass, in drawing order (depth-first over the roots in
// creation order, parents before children): objects with a widget or a text label, and pictures on
// widgets. The modal objects (ModalObjects) come last, as they are drawn over everything;
// `modalFrom` (when given) receives the index where they start.
std::vector<GameObject*> WidgetPassOrder(const Engine& engine, std::size_t* modalFrom = nullptr);

// The topmost widget at the point that takes touches (its raycast filter lets the point through).
// While a dialog is shown only the modal objects' widgets can be hit. Widgets that are not clickable
// are still hit: they hold the touch, as a panel does, but do nothing with it.
Widget* TopWidgetAt(const Engine& engine, Vec2 screenPoint);

// An open drop-down's list: one row per option, below the box (above it when there is no room).
ScreenRect DropdownRowRect(const Engine& engine, const Dropdown& dropdown, int row);
int DropdownRowAt(const Engine& engine, const Dropdown& dropdown, Vec2 screenPoint);

}  // namespace pelmora::sdl
