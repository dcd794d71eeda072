/*
 * Turns presses on the services test panel into calls on the controller and writes the sign-in
 * state back into a label. Each handler that needs the controller fetches it anew through GetI and
 * does nothing when it gets null, which can happen without a current engine. Handlers that take a
 * number parse their input field first and drop the press when the text is not a complete number.
 * Results don't come back through the handlers: UpdateLoginDatas and UpdateLoginBTN read the
 * player's profile from the controller when they are called.
 */
#include "services/GPGSUILayer.h"

#include <charconv>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSIds.h"
#include "services/GPGSManager.h"

namespace pelmora {

// Accepts the text only if the parse uses up all of it: "120" gives 120 and "-5" gives -5, while
// "12a" stops at the "a" and gives nullopt. Leading blanks, a plus sign, an empty field and a
// value too large for long long are refused too.
std::optional<long long> GPGSUILayer::ReadInt64(const InputField* field) {
    if (!field) return std::nullopt;
    const std::string& t = field->text;
    long long v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// More lenient than ReadInt64, since ParseDecimal allows blanks around the number and a fraction.
std::optional<float> GPGSUILayer::ReadFloat(const InputField* field) {
    if (!field) return std::nullopt;
    return ParseDecimal(field->text);
}

// Keeps at most one page visible by switching all three in one pass. Pages that are not set are
// skipped, and a null argument hides every page that is set.
void GPGSUILayer::ShowPage(GameObject* page) {
    for (GameObject* p : {LeaderBoardTrans, AchievementTrans, CloudSaveNLoadTrans})
        if (p) p->SetActive(p == page);
}

void GPGSUILayer::_On_ShowLayer_LeardBoard() { ShowPage(LeaderBoardTrans); }
void GPGSUILayer::_On_ShowLayer_Achievement() { ShowPage(AchievementTrans); }
void GPGSUILayer::_On_ShowLayer_SaveNLoad() { ShowPage(CloudSaveNLoadTrans); }

void GPGSUILayer::_On_GooglePlayLogin() {
    if (GPGSManager* g = GPGSManager::GetI()) g->LogIn();
}

void GPGSUILayer::_On_GooglePlayLogout() {
    if (GPGSManager* g = GPGSManager::GetI()) g->LogOut();
}

void GPGSUILayer::_On_ShowLeaderboard() {
    GPGSManager* g = GPGSManager::GetI();
    if (g && g->Authenticated()) g->ShowLeaderboardUI();
}

void GPGSUILayer::_On_LeaderScoreClick() {
    GPGSManager* g = GPGSManager::GetI();
    // The field is parsed before the test, so a score is sent only when there is both a controller
    // and a valid number; 0 is a valid score, because the test is on the optional and not on its
    // value.
    if (std::optional<long long> score = ReadInt64(Score1Input); g && score) g->SetReportScore(*score);
}

void GPGSUILayer::_On_ShowLeader2board() {
    GPGSManager* g = GPGSManager::GetI();
    if (g && g->Authenticated()) g->ShowLeaderboardUI(GPGSIds::leaderboard_single_ranking);
}

void GPGSUILayer::_On_Leader2ScroreClick() {
    GPGSManager* g = GPGSManager::GetI();
    if (std::optional<long long> score = ReadInt64(Score2Input); g && score) g->SetReportScore_Single(*score);
}

void GPGSUILayer::_On_ShowAchieveUI() {
    GPGSManager* g = GPGSManager::GetI();
    if (g && g->Authenticated()) g->ShowAchievementsUI();
}

void GPGSUILayer::_On_LoadAchieveDataClick() {
    if (GPGSManager* g = GPGSManager::GetI()) g->LoadAchievement();
}

void GPGSUILayer::_On_UnlockAchievement(const std::string& id) {
    if (GPGSManager* g = GPGSManager::GetI()) g->UnlockAchievement(id);
}

void GPGSUILayer::_On_DirectUnLockAchievement(const std::string& id) {
    GPGSManager* g = GPGSManager::GetI();
    if (std::optional<float> value = ReadFloat(AchievementInput); g && value) g->DirectAchievementData(id, *value);
}

// Sends the steps that the two handlers below have collected; until this runs, their presses only
// add to the controller's pending increments.
void GPGSUILayer::_On_IncrementAchievement() {
    if (GPGSManager* g = GPGSManager::GetI()) g->FlushAchievements();
}

void GPGSUILayer::_On_AddIncrementAchievement() {
    if (GPGSManager* g = GPGSManager::GetI()) g->IncrementAchievement(GPGSIds::achievement_level, 1);
}

void GPGSUILayer::_On_AddIncrement2Achievement() {
    if (GPGSManager* g = GPGSManager::GetI()) g->IncrementAchievement(GPGSIds::achievement_danlevel, 1);
}

void GPGSUILayer::_On_SaveGameData() {
    if (GPGSManager* g = GPGSManager::GetI()) g->AutoSaveData();
}

void GPGSUILayer::_On_LoadGameData() {
    if (GPGSManager* g = GPGSManager::GetI()) g->AutoLoadData();
}

void GPGSUILayer::_On_SelectSaveGameData() {
    if (GPGSManager* g = GPGSManager::GetI()) g->SaveToCloud("");
}

void GPGSUILayer::_On_SelectLoadGameData() {
    if (GPGSManager* g = GPGSManager::GetI()) g->LoadSelectFromCloud();
}

// The message is ignored. On success without a profile the label keeps its previous text and only
// the log shows the problem.
void GPGSUILayer::UpdateLoginDatas(bool success, const std::string&) {
    if (!success) {
        if (UserInfoLabel) UserInfoLabel->text = "Not Login";
        return;
    }
    GPGSManager* g = GPGSManager::GetI();
    std::optional<UserProfile> user = g ? g->GetUserInfoData() : std::nullopt;
    if (!user) {
        Log::Error("!! Error Null MainPlayer Data : ");
        return;
    }
    if (UserInfoLabel) UserInfoLabel->text = "UserData : " + user->userName;
}

// Signed out is tested first, so a missing profile after that is logged as an error and leaves the
// label as it was.
void GPGSUILayer::UpdateLoginBTN() {
    GPGSManager* g = GPGSManager::GetI();
    if (!g || !g->Authenticated()) {
        if (UserInfoLabel) UserInfoLabel->text = "Logout";
        return;
    }
    std::optional<UserProfile> user = g->GetUserInfoData();
    if (!user) {
        Log::Error("UpdateLoginBTN Null MainPlayer Data : ");
        return;
    }
    // An id "p1" named "Ann" with 3 friends and image "a.png" reads "UserData : p1, Ann, 3,
    // a.png".
    if (UserInfoLabel)
        UserInfoLabel->text = "UserData : " + user->id + ", " + user->userName + ", " +
                              std::to_string(user->friends.size()) + ", " + user->imageName;
}

}  // namespace pelmora
