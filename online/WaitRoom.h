#pragma once
// The waiting room: four table slots, one per matchmaking level, opened by the player's online
// points, and the player's own panel with name, record and points. Choosing a slot starts
// matchmaking at that level.
#include <array>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace pelmora {

class Button;
class Image;
class TextLabel;
class GameObject;
class GameManager;

struct WaitSlot {
    int check = 0;  // 1 while the slot shows a player
    Button* button = nullptr;
    Image* Icon = nullptr;
    TextLabel* User = nullptr;
    TextLabel* Rank = nullptr;  // wins " - " losses " - " guarded-game count
    TextLabel* Gold = nullptr;  // online points
};

// The points a slot needs: 0, 1000, 5000, 10000.
int SlotThreshold(int slot);

class WaitRoom : public Component {
public:
    bool isActivated = false;
    int myCheck = -1;
    std::array<Vec3, 4> waitPosition{};
    GameObject* go_BaseUI = nullptr;
    WaitSlot myinfo;
    std::array<WaitSlot, 4> waitslot;
    static WaitRoom* m_Instance;

    ~WaitRoom() override;
    static WaitRoom* GetI();

    void SlotClick(int slot);
    void SlotInfo(int num, int icon, const std::string& name, const std::string& rank, const std::string& gold);
    void MySlotInfo(int icon, const std::string& name, const std::string& rank, const std::string& gold);
    void SlotEmpty(int num);
    void SlotEmpty();
    void SlotDisable();
    void SlotEnable(int gold);
    void SlotEnable();
    void OpenWindow();
    void CloseWindow();
    void Window();

    // The table's step while it is in the waiting room (mode 0): the window open, the slots by
    // the state of the cloud load, the own panel from the table's statistics.
    void TableStep();
    // Whether TableStep has anything to do: the cloud load is still to be taken over, or what
    // the own panel shows has changed.
    bool TableStepPending() const;

    // Follows the table from now on while it stays in the waiting room.
    void BeginFollowing(GameManager& table);

private:
    Routine Follow();
    RoutineId following_ = 0;
    GameManager* table_ = nullptr;
    int stepLoadState_ = -99;  // the cloud load's state at the last step
    // What the own panel shows.
    std::string shownName_, shownRecord_;
    int shownPoints_ = -1;
};

}  // namespace pelmora
