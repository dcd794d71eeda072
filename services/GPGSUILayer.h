#pragma once
// The services test panel: a development screen that works the services controller by hand
// (sign-in and sign-out, a leaderboard page, an achievement page, a save/load page). No flow of
// the game opens it; a screen layout binds its widgets and buttons to the handlers below. The
// handlers use the live controller (GPGSManager::GetI).
#include <optional>
#include <string>

#include "platform/engine/Component.h"

namespace pelmora {

class Button;
class GameObject;
class InputField;
class TextLabel;

class GPGSUILayer : public Component {
public:
    Button* LoginBTN = nullptr;
    Button* LogoutBTN = nullptr;
    TextLabel* UserInfoLabel = nullptr;
    GameObject* LeaderBoardTrans = nullptr;
    InputField* Score1Input = nullptr;
    InputField* Score2Input = nullptr;
    GameObject* AchievementTrans = nullptr;
    InputField* AchievementInput = nullptr;
    GameObject* CloudSaveNLoadTrans = nullptr;

    // ---- pages: showing one hides the other two
    void _On_ShowLayer_LeardBoard();
    void _On_ShowLayer_Achievement();
    void _On_ShowLayer_SaveNLoad();

    // ---- sign-in
    void _On_GooglePlayLogin();
    void _On_GooglePlayLogout();

    // ---- leaderboards
    void _On_ShowLeaderboard();
    void _On_LeaderScoreClick();    // Score1Input to the online ranking
    void _On_ShowLeader2board();    // the single ranking's screen
    void _On_Leader2ScroreClick();  // Score2Input to the single ranking

    // ---- achievements
    void _On_ShowAchieveUI();
    void _On_LoadAchieveDataClick();
    void _On_UnlockAchievement(const std::string& id);
    void _On_DirectUnLockAchievement(const std::string& id);  // AchievementInput in percent
    void _On_IncrementAchievement();       // sends the pending increments
    void _On_AddIncrementAchievement();    // one pending step of the level achievement
    void _On_AddIncrement2Achievement();   // one pending step of the dan-level achievement

    // ---- save and load
    void _On_SaveGameData();
    void _On_LoadGameData();
    void _On_SelectSaveGameData();
    void _On_SelectLoadGameData();

    // ---- the information label
    void UpdateLoginDatas(bool success, const std::string& message);
    void UpdateLoginBTN();

    // The text of an input field as a 64-bit integer / a decimal number; nullopt when it is not one.
    static std::optional<long long> ReadInt64(const InputField* field);
    static std::optional<float> ReadFloat(const InputField* field);

private:
    void ShowPage(GameObject* page);
};

}  // namespace pelmora
