/*
 * Keeps the waiting-room window in step with a table that is in mode 0. BeginFollowing starts the
 * Follow routine, which alternates TableStep with a wait on TableStepPending, so both must agree
 * on what is already shown. LoadState steers the step: 0 and -1 lock the slots, 1 copies the cloud
 * statistics into the table and unlocks slots by points, 2 redraws the own panel. A slot click
 * copies that panel into the slot, locks the buttons and connects.
 */
#include "online/WaitRoom.h"

#include "front/ConfigData.h"
#include "online/OnlineTypes.h"
#include "online/UIManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/SingleInstance.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

WaitRoom* WaitRoom::m_Instance = nullptr;

WaitRoom::~WaitRoom() {
    // Another WaitRoom may be registered by now; its pointer must survive this one's destruction.
    if (m_Instance == this) m_Instance = nullptr;
}

WaitRoom* WaitRoom::GetI() { return LookUpInstance(m_Instance, "WaitRoom"); }

int SlotThreshold(int slot) {
    static constexpr int kNeeded[4] = {0, 1000, 5000, 10000};
    return slot >= 0 && slot < 4 ? kNeeded[slot] : 0;
}

namespace {
// A null widget is passed over. The check flag and the button are left to the callers.
void SetSlot(WaitSlot& s, int icon, const std::string& name, const std::string& rank, const std::string& gold) {
    if (s.Icon) s.Icon->sprite = icon;
    // A name is the player's own text: shown as typed, never as markup.
    if (s.User) s.User->text = name.empty() ? std::string() : PlainText(name);
    if (s.Rank) s.Rank->text = rank;
    if (s.Gold) s.Gold->text = gold;
}
int EmptyIcon() {
    GameManager* gm = GameManager::m_Instance;
    return gm ? gm->cEmpty[5] : kPicIconEmptySlot;
}
}  // namespace

void WaitRoom::SlotClick(int slot) {
    if (slot < 0 || slot >= 4) return;
    myCheck = slot;
    // The name comes from shownName_, not from the label: the label's text has been through
    // PlainText already, and SetSlot applies it again.
    SlotInfo(slot, myinfo.Icon ? myinfo.Icon->sprite : -1, shownName_, myinfo.Rank ? myinfo.Rank->text : "",
             myinfo.Gold ? myinfo.Gold->text : "");
    SlotDisable();
    if (UIManager* ui = UIManager::GetI()) ui->OnConnect(static_cast<Level>(slot));
}

void WaitRoom::SlotInfo(int num, int icon, const std::string& name, const std::string& rank, const std::string& gold) {
    if (num < 0 || num >= 4) return;
    WaitSlot& s = waitslot[static_cast<std::size_t>(num)];
    s.check = 1;
    SetSlot(s, icon, name, rank, gold);
}

void WaitRoom::MySlotInfo(int icon, const std::string& name, const std::string& rank, const std::string& gold) {
    shownName_ = name;
    SetSlot(myinfo, icon, name, rank, gold);
}

void WaitRoom::SlotEmpty(int num) {
    if (num < 0 || num >= 4) return;
    WaitSlot& s = waitslot[static_cast<std::size_t>(num)];
    s.check = 0;
    SetSlot(s, EmptyIcon(), "", "", "");
}

void WaitRoom::SlotEmpty() {
    for (int i = 0; i < 4; ++i) SlotEmpty(i);
    myCheck = -1;
}

void WaitRoom::SlotDisable() {
    for (WaitSlot& s : waitslot)
        if (s.button) s.button->interactable = false;
}

void WaitRoom::SlotEnable(int gold) {
    Log::Info("SlotEnable " + std::to_string(gold));
    // With 5000 points slots 0 to 2 open and slot 3 locks. A negative value locks even slot 0,
    // which needs 0.
    for (int i = 0; i < 4; ++i)
        if (Button* b = waitslot[static_cast<std::size_t>(i)].button) b->interactable = gold >= SlotThreshold(i);
}

void WaitRoom::SlotEnable() {
    GPGSManager* g = GPGSManager::GetI();
    int points = g ? g->GamePoint : 0;
    Log::Info("Slotgold " + std::to_string(points));
    SlotEnable(points);
}

void WaitRoom::OpenWindow() {
    if (isActivated) return;
    isActivated = true;
    if (go_BaseUI) go_BaseUI->SetActive(true);
}

void WaitRoom::CloseWindow() {
    isActivated = false;
    if (go_BaseUI) go_BaseUI->SetActive(false);
}

void WaitRoom::Window() {
    if (isActivated)
        CloseWindow();
    else
        OpenWindow();
}

// ---------------------------------------------------------------- the table's waiting room

void WaitRoom::BeginFollowing(GameManager& table) {
    // Set before the routine starts, because Follow reads it. The table is not owned and must
    // outlive the following.
    table_ = &table;
    StopRoutine(following_);
    following_ = StartRoutine(Follow());
}

namespace {
std::string RecordText(const GameManager& gm) {
    return std::to_string(gm.GameWin1) + " - " + std::to_string(gm.GameLose1) + " - " + std::to_string(gm.GameTotal1);
}
std::string OwnName() {
    ConfigData* cfg = ConfigData::GetI();
    return cfg ? cfg->config_ID : std::string();
}
}  // namespace

bool WaitRoom::TableStepPending() const {
    GameManager* gm = table_;
    if (!gm || gm->m_Mode != 0) return false;
    if (!isActivated) return true;
    GPGSManager* g = GPGSManager::GetI();
    int load = g ? g->LoadState : 0;
    // State 1 counts as pending by itself, since its statistics still have to be taken over. The
    // initial -99 matches no handled state, so the first look is a change.
    if (load != stepLoadState_ || load == 1) return true;
    if (load == 2) return shownName_ != OwnName() || shownRecord_ != RecordText(*gm) || shownPoints_ != gm->GamePoint1;
    return false;
}

void WaitRoom::TableStep() {
    GameManager* gm = table_;
    if (!gm || gm->m_Mode != 0) return;
    // 1.
    OpenWindow();
    // 2.
    GPGSManager* g = GPGSManager::GetI();
    int load = g ? g->LoadState : 0;
    if (load == 0 || load == -1) {
        SlotDisable();
    } else if (load == 1) {
        // A load of 1 can only have come from g, so g is not null here.
        gm->GameTotal1 = g->GameTotal;
        gm->GameLose1 = g->GameLose;
        gm->GameWin1 = g->GameWin;
        gm->GamePoint1 = g->GamePoint;
        SlotEnable(gm->GamePoint1);
        // Marks the statistics as taken. Left at 1, TableStepPending would stay true and the copy
        // would repeat every frame.
        g->LoadState = 2;
        load = 2;
    }
    if (load == 2) {
        // These two and the name MySlotInfo stores are what TableStepPending compares; a value
        // drawn but not remembered would keep the step pending.
        shownRecord_ = RecordText(*gm);
        shownPoints_ = gm->GamePoint1;
        MySlotInfo(gm->cEmpty[3], OwnName(), shownRecord_, std::to_string(gm->GamePoint1));
    }
    // After a takeover this is 2, matching the LoadState just written, so the takeover itself does
    // not look like a new change.
    stepLoadState_ = load;
}

// The cloud load reports to nobody (the services controller only sets LoadState): while the table
// is in the waiting room, the room looks at it each frame, and does something only on a change.
Routine WaitRoom::Follow() {
    for (;;) {
        GameManager* gm = table_;
        if (!gm || gm->m_Mode != 0) break;
        TableStep();
        // The mode is tested too, so that the wait also ends when the table leaves the waiting
        // room and the loop can break.
        co_await PollUntil([this, gm] { return gm->m_Mode != 0 || TableStepPending(); });
    }
    following_ = 0;
}

}  // namespace pelmora
