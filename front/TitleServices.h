#pragma once
// What the title screen needs of the game-services controller: the sign-in state, the user's
// name, signing in and out, the hand-over counters and the leaderboard screen. By default the
// title screen talks to the services controller (GPGSManager), which works signed out while no
// game services are installed; tests may set their own.
//
// The title screen sleeps between events: it looks at LoginState when LoginStateChanged is raised,
// so whatever changes the state (a sign-in result above all) raises it.
#include <functional>
#include <string>

#include "platform/engine/Signal.h"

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
    // Changes the state; a change raises LoginStateChanged.
    virtual void SetLoginState(int state) = 0;
    // Raised when LoginState has changed; it lives as long as these services.
    virtual const Signal& LoginStateChanged() const = 0;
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
    void SetLoginState(int state) override {
        if (state == loginState_) return;
        loginState_ = state;
        loginStateChanged_.Raise();
    }
    const Signal& LoginStateChanged() const override { return loginStateChanged_; }
    void SetLoadState(int state) override { loadState_ = state; }
    int LoadState() const { return loadState_; }
    void ShowLeaderboard(int) override {}

private:
    int loginState_ = 0;
    int loadState_ = 0;
    Signal loginStateChanged_;
};

// The services controller behind the title screen: sign-in and sign-out through LogIn / LogOut,
// the counters of the controller (LoginStateChanged is the controller's, raised by its sign-in
// results), and the leaderboard screen (SetLeaderboardUI with the board, then ShowLeaderboardUI).
// Without a current engine it is signed out and does nothing.
class ControllerTitleServices : public TitleServices {
public:
    bool Authenticated() const override;
    std::string UserName() const override;
    void LogIn() override;
    void LogOut() override;
    int LoginState() const override;
    void SetLoginState(int state) override;
    const Signal& LoginStateChanged() const override;
    void SetLoadState(int state) override;
    void ShowLeaderboard(int board) override;
};

// The services set with SetTitleServices (not owned); the controller's when none is set.
TitleServices& GetTitleServices();
void SetTitleServices(TitleServices* services);

// Opens the game's store page (the update offer of the title screen). The desktop front
// end installs an opener; without one the address is only logged.
using StorePageOpener = std::function<void(const std::string& url)>;
void SetStorePageOpener(StorePageOpener opener);
void OpenStorePage(const std::string& url);

}  // namespace pelmora
