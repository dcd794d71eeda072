#pragma once
// The services controller: the game's one gateway to sign-in, leaderboards and saved games.
// It lives for the whole run beside the settings object and holds the signed-in player's online
// statistics and the hand-over counters LoginState and LoadState.
#include <string>

#include "platform/engine/Component.h"

namespace pelmora {

class GPGSManager : public Component {
public:
    int LoginState = 0;
    int LoadState = 0;
    int GameTotal = 0;
    int GameWin = 0;
    int GameLose = 0;
    int GamePoint = 0;
    static GPGSManager* m_Instance;

    ~GPGSManager() override;
    // The live controller; when there is none, a new object "ConfigData" carrying one.
    static GPGSManager* GetI();
    void Start() override;

    bool Authenticated() const;
    std::string UserName() const;  // the signed-in player's name, "" when signed out

    // Saved online statistics and the single-player leaderboard.
    void AutoSaveData();
    void AutoLoadData();
    void SetReportScore_Single(int score);
};

}  // namespace pelmora
