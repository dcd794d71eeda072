#pragma once
// The process-wide dialog queue. One dialog is on screen at a time; records are shown in the
// order they were pushed, each by the controller registered for its kind. The manager is a plain
// object that outlives every screen; controllers register when their screen starts and drop out
// on their own when their screen is unloaded.
#include <deque>
#include <map>
#include <memory>

#include "dialogs/DialogData.h"

namespace pelmora {

class DialogController;

class DialogManager {
public:
    static DialogManager& Instance();

    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // The controller of a kind, replacing any earlier one (nullptr removes the kind). A record
    // left waiting because its kind had no live controller is shown once one registers.
    void Regist(DialogType type, DialogController* controller);
    // Queues a record and shows it at once when no dialog is on screen.
    void Push(std::shared_ptr<DialogData> data);
    // Closes the dialog on screen and shows the next queued record; nothing when none is up.
    void Pop();
    // Shows the first queued record. When its kind has no live controller nothing is shown and
    // the record stays first in the queue.
    void ShowNext();
    bool IsShowing() const;
    // The same as Pop: queued records stay queued and are shown in turn.
    void DialogClear();

    // Read-only views for the table and the tests.
    const std::deque<std::shared_ptr<DialogData>>& DialogQueue() const { return _dialogQueue; }
    DialogController* CurrentDialog() const;                 // none when nothing is on screen
    DialogController* ControllerFor(DialogType type) const;  // none when no live controller

    // Drops every queued record and registration, for a fresh engine (tests, a restart of the app).
    void Reset();

private:
    friend class DialogController;
    DialogManager() = default;
    ~DialogManager() = default;
    // Called by a controller on its way out.
    void Forget(const DialogController* controller);

    std::deque<std::shared_ptr<DialogData>> _dialogQueue;
    std::map<DialogType, DialogController*> _dialogMap;
    DialogController* _currentDialog = nullptr;
};

}  // namespace pelmora
