// The questions the table asks the local player, and the notice shown while the peer decides.
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "table/GameManager.h"

namespace pelmora {

// A question holds card play and runs the turn timer from zero, so that the table answers it for
// the user after ten seconds.
void GameManager::AskCommon(const OpenQuestion& open) {
    SetTimeStop(false);
    SetDialog(1);
    question_ = open;
}

template <class Record>
Reply<bool> GameManager::Push(const OpenQuestion& open, const std::string& title, const std::string& message,
                              std::shared_ptr<DialogData>* keep) {
    AskCommon(open);
    Reply<bool> reply;
    auto record = std::make_shared<Record>(title, message, Alive([this, reply](bool ok) {
                                               Answered(ok);
                                               reply.Deliver(ok);
                                           }));
    if (keep) *keep = record;
    DialogManager::Instance().Push(record);
    return reply;
}

void GameManager::Answered(bool ok) {
    Log::Info(ok ? "OK Pressed" : "Cancel Pressed");
    question_.reset();
    SetDialog(0);
}

Reply<bool> GameManager::Ask(const GoQuestion& q) {
    ResetTurnTimer();
    return Push<DialogDataGo>({"DialogGo", false, false}, q.title, q.message, &GoWindow);
}

Reply<bool> GameManager::Ask(const CardChoice& q) {
    // The dialog pictures the slot's second card first: OK takes it.
    if (SelectCard1) SelectCard1->sprite = q.second->cSprite[static_cast<std::size_t>(q.second->Index)];
    if (SelectCard2) SelectCard2->sprite = q.first->cSprite[static_cast<std::size_t>(q.first->Index)];
    ConfigData* cfg = ConfigData::GetI();
    if (m_Speech) Speak(cfg ? cfg->ProSelect : std::string("Select Card"));
    return Push<DialogDataSelect>({"DialogSelect", false, false}, "-  Select Card -", "");
}

Reply<bool> GameManager::Ask(const KukjinQuestion&) {
    return Push<DialogDataKukjin>({"DialogKukjin", false, false}, "Select  Postion", "");
}

void GameManager::ShowNotice(const PeerDecidingNotice& notice) {
    ResetTurnTimer();
    AskCommon({"DialogInfo", true, true});
    InfoWindow = std::make_shared<DialogDataInfo>(notice.title, notice.message, Alive([this] {
                                                      question_.reset();
                                                      SetDialog(0);
                                                      SetTimeStop(true);
                                                  }));
    DialogManager::Instance().Push(InfoWindow);
}

void GameManager::CloseNotice() {
    if (question_ && question_->notice) PressDialogButton("DialogInfo", true);
    question_.reset();
    SetDialog(0);
}

}  // namespace pelmora
