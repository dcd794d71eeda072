/*
 * Plays one side of an online game on its own, in virtual time. RunOnlineDevice installs
 * process-wide services, signs in and then loops: it checks the reasons to end, keeps the recorder
 * on the current table, works out what that table is waiting for, slows down to match and steps
 * the engine by one frame. Settled games reach the result through the recorder, and that count
 * ends an ordinary run. The services are reached through globals, so they are installed before the
 * engine is made and taken out after it is gone.
 */
#include "sim/OnlineDevice.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "dialogs/DialogManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/rooms/NetRoomService.h"
#include "platform/speech/HostPlugin.h"
#include "services/ServicesSetup.h"
#include "sim/GameLog.h"
#include "sim/Invariants.h"
#include "sim/SimFiles.h"
#include "online/WaitRoom.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

namespace pelmora {

namespace {

using WallClock = std::chrono::steady_clock;

class DeviceRecorder : public GameLog {
public:
    DeviceRecorder(std::ostream* out, OnlineDeviceResult& result, const OnlineDeviceOptions& opt)
        : GameLog(out), out_(out), result_(result), opt_(opt) {}
    void OnSettle(const GameManager& gm, const SettleRecord& rec) override {
        GameLog::OnSettle(gm, rec);
        // Flushed after each settled game, so the log file holds what was written up to here even
        // if this process is killed later.
        if (out_) out_->flush();
        ++result_.settled;
        for (auto& p : CheckTableInvariants(gm))
            result_.problems.push_back("game " + std::to_string(Game()) + ": " + p);
        if (opt_.onSettled) opt_.onSettled(result_.settled);
    }

private:
    std::ostream* out_;
    OnlineDeviceResult& result_;
    const OnlineDeviceOptions& opt_;
};

// How the table waits on the peer now.
enum class Wait {
    None,     // the table has its own work
    Idle,     // the peer's move, matchmaking, the handshake: no clock of ours runs out meanwhile
    OwnClock  // our move is out and the peer's acknowledgement is awaited while our turn timer runs
};

// Judges the wait from the table's state alone. With no live table, or one in mode 0, it is Idle;
// on the peer's turn it is Idle only until a card is touched, since from then on the table has
// that move to play out.
Wait TableWait(const GameManager* gm) {
    if (!gm || gm->IsDestroyed()) return Wait::Idle;
    if (gm->m_Mode == 0) return Wait::Idle;
    if (gm->m_Mode != 1 || gm->StartGame != 1 || gm->FirstStart != 2) return Wait::None;
    if (gm->CurTurn == PLAYERTURN && gm->PutTurn == 1) return Wait::OwnClock;
    if (gm->CurTurn == OTHERTURN && !gm->TouchedCard) return Wait::Idle;
    return Wait::None;
}

GameManager* LiveTable() {
    GameManager* gm = GameManager::m_Instance;
    return gm && !gm->IsDestroyed() ? gm : nullptr;
}

bool AtLeavingMoment(OnlineDeviceOptions::LeaveAt at, const GameManager* gm, const RoomService& rooms, int settled) {
    using L = OnlineDeviceOptions::LeaveAt;
    switch (at) {
        case L::None: return false;
        // The room is full and the table has not begun its game.
        case L::Handshake: return rooms.InRoom() && rooms.Players().size() == 2 && (!gm || gm->m_Mode == 0);
        // A card of ours is on its way: touched, its move not acknowledged yet.
        case L::Move:
            return gm && gm->m_Mode == 1 && gm->StartGame == 1 && gm->CurTurn == PLAYERTURN && gm->TouchedCard;
        // Our Go or Stop is asked, and the peer waits for it.
        case L::Go: {
            if (!gm || gm->m_Mode != 1 || gm->StartGame != 1) return false;
            const auto& q = gm->QuestionOnScreen();
            return q && !q->notice && std::string_view(q->window) == "DialogGo";
        }
        // A game has been settled here.
        case L::Stop: return settled >= 1;
    }
    return false;
}

// Mode 0 alone does not tell: a table in a full room is in mode 0 too until its game begins. So
// the room must have been left as well, and the waiting room must be live, active and with myCheck
// at -1.
bool BackInWaitingRoom(const GameManager* gm, const RoomService& rooms) {
    if (!gm || gm->m_Mode != 0 || rooms.InRoom()) return false;
    WaitRoom* room = WaitRoom::m_Instance;
    return room && !room->IsDestroyed() && room->isActivated && room->myCheck == -1;
}

}  // namespace

bool ParseLeaveAt(const std::string& text, OnlineDeviceOptions::LeaveAt& out) {
    using L = OnlineDeviceOptions::LeaveAt;
    if (text == "handshake") out = L::Handshake;
    else if (text == "move") out = L::Move;
    else if (text == "go") out = L::Go;
    else if (text == "stop") out = L::Stop;
    else return false;
    return true;
}

OnlineDeviceResult RunOnlineDevice(const OnlineDeviceOptions& opt) {
    OnlineDeviceResult result;
    namespace fs = std::filesystem;
    const auto realStart = WallClock::now();
    const auto deadline = realStart + std::chrono::duration_cast<WallClock::duration>(
                                          std::chrono::duration<double>(opt.deadlineSeconds));

    OutputFile logFile;
    std::ostream* log = nullptr;
    if (!opt.logFile.empty()) {
        std::string why;
        if (!logFile.Open(opt.logFile, why)) {
            result.problems.push_back("cannot write the game log " + Report::Quote(opt.logFile) + ": " + why);
            return result;
        }
        log = &logFile.Stream();
    }
    // The services database of the signed-in player, thrown away at the end.
    std::error_code shm;
    // Prefers the memory file system where there is one; the error_code form keeps a failed
    // look-up from throwing. mkdtemp then writes the final name over the X's in `pattern`.
    fs::path base = fs::is_directory("/dev/shm", shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "pelmora-device-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        result.problems.push_back("cannot make a temporary data directory in " + base.string() + ": " +
                                  std::strerror(errno));
        return result;
    }
    const fs::path dataDir = pattern;
    {
        // The preferences, the host plugin and the room service are locals of this block whose
        // addresses go into globals, so each global is set back to null before the block ends.
        MemoryPreferenceStore prefs;
        SetPrefs(&prefs);
        RecordingHostPlugin host;
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        GameManager::QueuedDeals.clear();
        // The room service outlives the scene: the table's pieces let go of it as they go.
        NetRoomService rooms(opt.server);
        InstallRoomService(&rooms);
        {
            Engine engine(std::make_unique<FixedStepClock>(opt.frameTime), opt.seed);
            engine.Screen().width = 1920;
            engine.Screen().height = 1080;
            SetTableDecorations(false);
            RegisterTableScreen(engine);
            DeviceRecorder recorder(log, result, opt);
            // The player's seed is derived from the engine's, so that the two do not start from
            // the same number: seed 1 gives 7936.
            AutoPlayer player(engine, opt.policy, opt.seed * 7919 + 17);
            player.SetOnlineLevel(opt.level);

            engine.LoadScreen("Login");
            std::string why;
            bool play = SignInHeadless(engine, dataDir, opt.player, Seconds(10), &why);
            // A failed sign-in only skips the loop, so the disconnect and the clean-up below still
            // run.
            if (!play)
                result.problems.push_back("cannot sign in as " + Report::Quote(opt.player) + ": " +
                                          (why.empty() ? "the sign-in failed" : why));
            GameManager* watched = nullptr;
            bool inGame = false;  // a game began at this table since it was last in the waiting room
            Wait waiting = Wait::None;
            WallClock::time_point waitReal{};
            double waitVirtual = 0;
            while (play && (opt.untilWaitingRoom || result.settled < opt.games)) {
                if (opt.stopNow && opt.stopNow()) break;
                GameManager* table = LiveTable();
                if (!result.left && AtLeavingMoment(opt.leaveAt, table, rooms, result.settled)) {
                    result.left = true;
                    if (opt.onLeft) opt.onLeft();
                    break;
                }
                // `joined` is needed because the device stands in the waiting room before its
                // first room as well. Reported once, for the first return.
                if (result.joined && !result.backInWaitingRoom && BackInWaitingRoom(table, rooms)) {
                    result.backInWaitingRoom = true;
                    if (opt.onWaitingRoom) opt.onWaitingRoom();
                    if (opt.untilWaitingRoom) break;
                }
                if (WallClock::now() > deadline) {
                    result.timedOut = true;
                    result.problems.push_back(
                        std::string("the device did not ") +
                        (opt.untilWaitingRoom ? "get back to the waiting room" : "finish " + std::to_string(opt.games) + " games") +
                        " within " + std::to_string(static_cast<int>(opt.deadlineSeconds)) + " s (" +
                        std::to_string(result.settled) + " settled)");
                    break;
                }
                GameManager* gm = GameManager::m_Instance;
                if (gm && gm->IsDestroyed()) gm = nullptr;
                // A table made anew knows nothing of the recorder, so it is set again whenever the
                // instance changes. A table seen gone resets `watched` to null.
                if (gm != watched) {
                    watched = gm;
                    if (gm) gm->SetObserver(&recorder);
                }
                if (!result.joined && rooms.InRoom()) {
                    result.joined = true;
                    if (opt.onJoined) opt.onJoined();
                }
                if (gm && gm->m_Mode == 1) inGame = true;
                // Counts the change from mode 1 to mode 0, not each frame spent there: modes 0, 1,
                // 1, 0, 0 add one.
                if (gm && gm->m_Mode == 0 && inGame) {
                    inGame = false;
                    ++result.returnedToWait;
                }

                Wait now = TableWait(gm);

                // A new kind of wait notes the time on both clocks; while the kind stays the same,
                // the lead is measured from that start.
                if (now != waiting) {
                    waiting = now;
                    waitReal = WallClock::now();
                    waitVirtual = engine.Time();
                }
                if (waiting == Wait::OwnClock) {
                    // Our turn timer may not run ahead of the real time the message takes.
                    double ahead = (engine.Time() - waitVirtual) -
                                   std::chrono::duration<double>(WallClock::now() - waitReal).count();
                    // If 0.5 s of virtual time passed in 0.1 s of real time, the lead is 0.4 s and
                    // this sleeps 0.02 s. The cap keeps the loop coming round to the deadline and
                    // stopNow, and with the default frame of 1/60 s a full nap still outlasts the
                    // 0.0167 s a frame adds, so the lead shrinks.
                    if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(ahead, 0.02)));
                } else if (waiting == Wait::Idle) {
                    // Nothing of ours is due: a breath for the peer and the server.
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                player.BeforeFrame();
                engine.Step();
            }
            // The recorder is declared after the engine and so destroyed before it; a table still
            // standing must not be left pointing at it.
            if (GameManager* gm = GameManager::m_Instance) gm->SetObserver(nullptr);
            // Leave the room as a player who closes the game: the peer hears of it at once.
            rooms.Disconnect();
            // The frames have stopped, so this loop services the connection in their place. It
            // gives up after 600 rounds, a little over 0.6 s, if the server does not answer.
            for (int i = 0; i < 600 && rooms.State() != ClientState::Disconnected &&
                            rooms.State() != ClientState::PeerCreated;
                 ++i) {
                rooms.Service();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        InstallRoomService(nullptr);
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        ResetServicesSetup();
        SetPrefs(nullptr);
    }
    // Writes can fail as late as the closing, so only here is it known whether the log is whole.
    if (logFile.IsOpen() && !logFile.Close())
        result.problems.push_back("the game log " + Report::Quote(opt.logFile) + " could not be written: " +
                                  logFile.Error());
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    return result;
}

}  // namespace pelmora
