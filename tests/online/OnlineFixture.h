#pragma once
// One device on the table screen in online mode, against a scripted peer in a scripted room.
// The helpers walk the table through matchmaking and the start handshake the way a player and
// the peer would: a slot chosen, the room joined or created, the boards made, the opening sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/GameInitializer.h"
#include "online/MultiplayerGameController.h"
#include "online/MultiplayerBoard.h"
#include "online/TandemManager.h"
#include "online/UIManager.h"
#include "online/WaitRoom.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSManager.h"
#include "tests/flow/FlowFixture.h"
#include "tests/online/ScriptedRoom.h"

namespace pelmora::testing {

class OnlineFixture : public FlowFixture {
protected:
    ScriptedRoom room;
    LogLines log;
    std::vector<SettleRecord> onlineSettled;

    void SetUp() override {
        FlowFixture::SetUp();
        InstallRoomService(&room);
    }
    void TearDown() override {
        FlowFixture::TearDown();
        InstallRoomService(nullptr);
    }

    // Opens the table screen in online mode as player "alice"; the cloud load has not come yet.
    void EnterOnline(std::uint64_t seed = 7) {
        engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60), seed);
        engine->Screen().width = 1920;
        engine->Screen().height = 1080;
        RegisterTableScreen(*engine);
        engine->LoadScreen("Login");
        engine->Step();
        ConfigData* cfg = ConfigData::GetI();
        ASSERT_NE(cfg, nullptr);
        cfg->config_ID = "alice";
        cfg->config_Mode = 0;
        engine->LoadScreen("Pelmora");
        engine->Step();
        Table();
        ASSERT_EQ(gm->m_Mode, 0);
    }
    // The live table (a table that goes back to the waiting room opens the screen anew).
    GameManager* Table() {
        gm = engine->FindObjectOfType<GameManager>();
        if (gm) gm->SetObserver(&watch);
        return gm;
    }

    // The cloud load of the online statistics has come.
    void CloudLoaded(int points, int total = 7, int wins = 4, int losses = 3) {
        GPGSManager* g = GPGSManager::GetI();
        ASSERT_NE(g, nullptr);
        g->GamePoint = points;
        g->GameTotal = total;
        g->GameWin = wins;
        g->GameLose = losses;
        g->LoadState = 1;
        ASSERT_TRUE(RunUntil([g] { return g->LoadState == 2; }, 2_s));
    }

    WaitRoom& Room() { return *WaitRoom::GetI(); }
    UIManager& Ui() { return *UIManager::GetI(); }
    std::vector<bool> Clickable() {
        std::vector<bool> out;
        for (auto& s : Room().waitslot) out.push_back(s.button->interactable);
        return out;
    }
    bool ShownOnScreen(GameObject* o) const { return o && o->ActiveInHierarchy(); }

    // A slot chosen; the room is found (the peer waits in it as its master) or created.
    void ChooseSlot(int slot) { Room().waitslot[static_cast<std::size_t>(slot)].button->Press(); }
    void JoinAsJoiner(int slot = 0) {
        room.openRoomWaiting = true;
        ChooseSlot(slot);
        ASSERT_TRUE(RunUntil([&] { return room.InRoom(); }, 5_s));
    }
    void JoinAsMaster(int slot = 0) {
        room.openRoomWaiting = false;
        ChooseSlot(slot);
        ASSERT_TRUE(RunUntil([&] { return room.InRoom(); }, 5_s));
    }

    // Everything up to the opening the master sends: this device joins the peer's room (side 0),
    // both boards exist, the start call has gone out and come back.
    void ToOpeningAsJoiner() {
        JoinAsJoiner();
        ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 5_s));
        peerBoard = room.PeerInstantiates("Player1");
        ASSERT_TRUE(RunUntil([&] { return room.Last("RPC_GameStart") != nullptr; }, 5_s));
        ASSERT_TRUE(RunUntil([&] { return log.Has("########Game Start"); }, 2_s));
    }
    // The master's side up to its opening: the room created, the peer in, both boards, the
    // peer's start call through its board.
    void ToOpeningAsMaster() {
        JoinAsMaster();
        room.PeerJoins();
        ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 5_s));
        peerBoard = room.PeerInstantiates("Player2");
        ASSERT_TRUE(RunUntil([&] { return room.HasView(peerBoard); }, 2_s));
        room.PeerCalls(peerBoard, "RPC_GameStart", {});
        ASSERT_TRUE(RunUntil([&] { return room.Last("GameStat") != nullptr; }, 2_s));
    }

    // An online game under way on this device with `deal` as its deal order as this device sees
    // it. As the joiner this device moves first.
    void PlayingAsJoiner(const Deal& deal, const std::string& peerStats = "120:7:4:3:") {
        ToOpeningAsJoiner();
        GameManager::QueuedDeals.push_back(deal.Table());
        room.PeerCalls("GameStat", {0, room.peerName, peerStats});
        ASSERT_TRUE(RunUntil([&] { return gm->FirstStart == 2; }, 30_s));
    }

    // The deal order `t` as the other device sees it.
    static std::vector<int> Exchanged(std::vector<int> t) {
        for (std::size_t k = 0; k < 5; ++k) {
            std::swap(t[22 + k], t[27 + k]);
            std::swap(t[36 + k], t[41 + k]);
        }
        return t;
    }
    static std::string DealOrderText(const std::vector<int>& t) {
        std::string s;
        for (int id : t) s += std::to_string(id) + ":";
        return s;
    }

    // Back in the waiting room: disconnected, the table in online waiting mode, the connect
    // screen up and no slot chosen.
    bool BackInTheWaitingRoom() {
        bool back = RunUntil(
            [&] {
                GameManager* now = engine->FindObjectOfType<GameManager>();
                UIManager* ui = UIManager::m_Instance ? UIManager::m_Instance : engine->FindObjectOfType<UIManager>();
                WaitRoom* w = engine->FindObjectOfType<WaitRoom>();
                return now && now->m_Mode == 0 && !room.IsConnected() && ui && ShownOnScreen(ui->ConnectScreen) &&
                       w && w->myCheck == -1;
            },
            10_s);
        Table();
        return back;
    }

    int peerBoard = 0;
    int deals = 0;

    struct Watch : TableObserver {
        OnlineFixture* f = nullptr;
        void OnSettle(const GameManager&, const SettleRecord& r) override {
            f->onlineSettled.push_back(r);
            f->told.push_back("settle");
        }
        void OnDeal(const GameManager&) override {
            ++f->deals;
            f->told.push_back("deal");
        }
        void OnScore(int side, int) override { f->told.push_back("score " + std::to_string(side)); }
    } watch;
    std::vector<std::string> told;  // what the table told its observer, in order

public:
    OnlineFixture() { watch.f = this; }
};

}  // namespace pelmora::testing
