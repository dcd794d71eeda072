#pragma once
// The base of the on-screen dialog controllers: a scene component holding the dialog's window.
// The dialog is on screen exactly while the window object is shown.
//
// Hooks, in slot order: Awake when the component is created (nothing to do in any kind), Start
// when its scene starts (every kind registers itself with the queue there), and Build, which fills
// the window from a record. Show and Close run the enter and exit sequences as routines; neither
// waits, so a dialog is up when Push returns and gone when Pop returns.
#include <functional>

#include "dialogs/DialogData.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"

namespace pelmora {

class DialogController : public Component {
public:
    DialogController() = default;
    // A controller that goes away with its scene no longer counts as registered or on screen.
    ~DialogController() override;

    GameObject* window = nullptr;

    // Visible: whether the window is shown; setting it shows or hides the window.
    bool IsVisible() const;
    void SetVisible(bool visible);

    // Fills the labels from a record; a record of another kind is refused.
    virtual void Build(DialogData* data);

    // Start the enter / exit sequence; callback (may be empty) runs when it has finished.
    void Show(std::function<void()> callback);
    void Close(std::function<void()> callback);

    virtual Routine OnEnter(std::function<void()> callback);
    virtual Routine OnExit(std::function<void()> callback);
};

}  // namespace pelmora
