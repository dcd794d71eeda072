#include "dialogs/DialogManager.h"

#include <string>

#include "dialogs/DialogController.h"
#include "platform/engine/Log.h"

namespace pelmora {

DialogManager& DialogManager::Instance() {
    // Never destroyed: controllers of a late engine teardown may still check out at exit.
    static DialogManager* manager = new DialogManager();
    return *manager;
}

void DialogManager::Regist(DialogType type, DialogController* controller) {
    if (!controller) {
        _dialogMap.erase(type);
        return;
    }
    _dialogMap[type] = controller;
    // A record pushed while no controller of its kind was alive has been waiting for this one.
    if (!IsShowing() && !_dialogQueue.empty() && _dialogQueue.front()->Type == type) ShowNext();
}

void DialogManager::Push(std::shared_ptr<DialogData> data) {
    if (!data) {
        Log::Error("Invalid dialog data!");
        return;
    }
    _dialogQueue.push_back(std::move(data));
    if (!IsShowing()) ShowNext();
}

void DialogManager::Pop() {
    DialogController* current = CurrentDialog();
    if (!current) {
        _currentDialog = nullptr;
        return;
    }
    current->Close([this] {
        _currentDialog = nullptr;
        if (!_dialogQueue.empty()) ShowNext();
    });
}

void DialogManager::ShowNext() {
    if (_dialogQueue.empty()) return;
    std::shared_ptr<DialogData> record = _dialogQueue.front();
    DialogController* controller = ControllerFor(record->Type);
    if (!controller) {
        Log::Warning("No dialog window for kind " + std::to_string(static_cast<int>(record->Type)));
        return;
    }
    _currentDialog = controller;
    controller->Build(record.get());
    controller->Show({});
    // Only this record leaves the queue, even if something during Build or Show moved the queue on.
    if (!_dialogQueue.empty() && _dialogQueue.front() == record) _dialogQueue.pop_front();
}

bool DialogManager::IsShowing() const { return CurrentDialog() != nullptr; }

void DialogManager::DialogClear() { Pop(); }

DialogController* DialogManager::CurrentDialog() const {
    if (_currentDialog && _currentDialog->IsDestroyed()) return nullptr;
    return _currentDialog;
}

DialogController* DialogManager::ControllerFor(DialogType type) const {
    auto it = _dialogMap.find(type);
    if (it == _dialogMap.end() || it->second->IsDestroyed()) return nullptr;
    return it->second;
}

void DialogManager::Reset() {
    _dialogQueue.clear();
    _dialogMap.clear();
    _currentDialog = nullptr;
}

void DialogManager::Forget(const DialogController* controller) {
    for (auto it = _dialogMap.begin(); it != _dialogMap.end();) {
        if (it->second == controller)
            it = _dialogMap.erase(it);
        else
            ++it;
    }
    if (_currentDialog == controller) _currentDialog = nullptr;
}

}  // namespace pelmora
