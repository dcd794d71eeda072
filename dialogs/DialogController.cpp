/*
 * Shows and hides a dialog's window through two overridable coroutines, started by Show and Close,
 * that each switch the window and then run the callback.
 */
#include "dialogs/DialogController.h"

#include <utility>

#include "dialogs/DialogManager.h"

namespace pelmora {

DialogController::~DialogController() { DialogManager::Instance().Forget(this); }

bool DialogController::IsVisible() const { return window && window->ActiveInHierarchy(); }

void DialogController::SetVisible(bool visible) {
    if (window) window->SetActive(visible);
}

void DialogController::Build(DialogData*) {}

void DialogController::Show(std::function<void()> callback) { StartRoutine(OnEnter(std::move(callback))); }

void DialogController::Close(std::function<void()> callback) { StartRoutine(OnExit(std::move(callback))); }

// Taken by value, so the callback lives in the coroutine frame, independent of the caller's copy.
Routine DialogController::OnEnter(std::function<void()> callback) {
    SetVisible(true);
    if (callback) callback();
    co_return;
}

Routine DialogController::OnExit(std::function<void()> callback) {
    SetVisible(false);
    // IsVisible is already false when the callback runs.
    if (callback) callback();
    co_return;
}

}  // namespace pelmora
