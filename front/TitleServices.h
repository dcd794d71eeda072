#pragma once
// What the title screen needs of the game-services controller: the sign-in state, the user's
// name, signing in and out, the hand-over counters and the leaderboard screen. The installed
// services controller implements it; until one is installed the title screen works signed out.
#include <string>

namespace pelmora {

class TitleServices {
public:
    virtual ~TitleServices() = default;
    virtual bool Authenticated() const = 0;
    virtual std::string UserName() const = 0;
    // Starts a sign-in; it may throw, and the title screen logs the failure and goes on.
    virtual void LogIn() = 0;
    virtual void LogOut() = 0;
    // 0 signed out, 1 a sign-in has just succeeded, 2 the title screen has taken it over.
    virtual int LoginState() const = 0;
    virtual void SetLoginState(int state) = 0;
    virtual void SetLoadState(int state) = 0;
    // 0 the online ranking, any other value the single-player ranking.
    virtual void ShowLeaderboard(int board) = 0;
};

// Nobody signed in, and no sign-in ever completes: the state of a host without game services.
class SignedOutTitleServices : public TitleServices {
public:
    bool Authenticated() const override { return false; }
    std::string UserName() const override { return ""; }
    void LogIn() override {}
    void LogOut() override {}
    int LoginState() const override { return loginState_; }
    void SetLoginState(int state) override { loginState_ = state; }
    void SetLoadState(int state) override { loadState_ = state; }
    int LoadState() const { return loadState_; }
    void ShowLeaderboard(int) override {}

private:
    int loginState_ = 0;
    int loadState_ = 0;
};

// The installed services (not owned); the signed-out default when none is installed.
TitleServices& GetTitleServices();
void SetTitleServices(TitleServices* services);

}  // namespace pelmora
