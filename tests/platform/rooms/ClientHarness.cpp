/*
 * Drives a room service frame by frame and turns every callback into a line of text that tests can
 * wait for and compare. Until() repeats Frame(), which runs Service(); the callbacks fired in
 * there go through Write(), which checks thread and timing and appends to one ordered list. The
 * query methods then search that list by prefix, so the wording of the lines is what the tests
 * rely on. Nothing is received unless frames are run, and calls on a view are recorded only after
 * Receive() has been called for it.
 */
#include "tests/platform/rooms/ClientHarness.h"

#include <algorithm>
#include <variant>

namespace pelmora::testing {

// The arguments 2 and "a" become 2,"a" with the quotes kept, so the number 2 and the text "2" stay
// distinct. An empty text still writes its two quotes, which is why a non-empty `out` reliably
// means that a comma is due.
std::string ArgsText(const std::vector<RpcArg>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ",";
        if (const int* i = std::get_if<int>(&a)) out += std::to_string(*i);
        else out += "\"" + std::get<std::string>(a) + "\"";
    }
    return out;
}

std::string PropsText(const Properties& props) {
    std::string out;
    for (const auto& [key, value] : props) {
        if (!out.empty()) out += ",";
        // Wraps the value in a list of one, so it is written just as an argument would be: a
        // property k with the value 5 gives {k=5}, and no properties give {}.
        out += key + "=" + ArgsText({value});
    }
    return "{" + out + "}";
}

ClientHarness::ClientHarness(const std::string& address, std::string nickname, std::string version,
                             rooms::SocketOptions options)
    : service_(address, options) {
    // Set before any Connect(), because the hello carries both the nickname and the version.
    service_.SetNickname(nickname);
    service_.SetGameVersion(version);
    // The service keeps `this`, here and in the handlers below, so the harness must stay at one
    // address for as long as it lives.
    service_.AddCallbackTarget(this);
    service_.SetInstantiateHandler([this](const NetObject& o) {
        Write("instantiated " + std::to_string(o.view) + " " + o.templateName + " by " + std::to_string(o.owner));
    });
    service_.SetDestroyHandler([this](int view) { Write("destroyed " + std::to_string(view)); });
}

// The body runs before the members are destroyed, so the target is removed while service_ is still
// whole.
ClientHarness::~ClientHarness() { service_.RemoveCallbackTarget(this); }

void ClientHarness::Frame() {
    inService_ = true;
    service_.Service();
    inService_ = false;
    const ClientState now = service_.State();
    // Samples once per frame and skips repeats. A state entered and left within a single Service()
    // call doesn't appear in the list.
    if (states_.empty() || states_.back() != now) states_.push_back(now);
}

bool ClientHarness::Until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        Frame();
        // Checked after the frame and before the deadline, so even a deadline of zero runs one
        // frame and tests the condition once.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Gives the network time to deliver between frames instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ClientHarness::UntilLine(const std::string& prefix, std::chrono::milliseconds deadline) {
    return Until([&] { return HasLine(prefix); }, deadline);
}

bool ClientHarness::HasLine(const std::string& prefix) const { return CountLines(prefix) > 0; }

int ClientHarness::CountLines(const std::string& prefix) const {
    // rfind with position 0 tries only the start of the line, so "connected" doesn't match
    // "disconnected ServerTimeout". A prefix can still match more than was meant: "rpc 1" also
    // finds "rpc 12".
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::vector<std::string> ClientHarness::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

bool ClientHarness::ConnectAndWait() {
    // Counts taken beforehand let this be called again on the same harness: only lines that are
    // new since this call decide the result.
    const int before = CountLines("connected");
    const int failed = CountLines("disconnected");
    if (!service_.Connect()) return false;
    // A new "disconnected" line ends the wait too, so a failed attempt returns early instead of
    // using up the deadline. The checks that follow tell which of the two happened.
    return Until([&] { return CountLines("connected") > before || CountLines("disconnected") > failed; }) &&
           CountLines("connected") > before && service_.IsConnected();
}

void ClientHarness::Receive(int view) {
    service_.SetViewHandler(view, [this, view](const std::string& method, const std::vector<RpcArg>& args, int sender) {
        Write("rpc " + std::to_string(view) + " " + method + "(" + ArgsText(args) + ") from " + std::to_string(sender));
    });
}

void ClientHarness::Write(std::string line) {
    // Catches both a call from another thread and one made on the right thread but outside
    // Frame(), for example from inside Connect(). The line is recorded either way, so the test's
    // own checks still see it.
    if (std::this_thread::get_id() != frameThread_ || !inService_) {
        ++misplaced_;
        ADD_FAILURE() << "called outside Service() or off the frame thread: " << line;
    }
    lines_.push_back(std::move(line));
}

void ClientHarness::OnConnectedToMaster() { Write("connected"); }
void ClientHarness::OnJoinRandomFailed(int code, const std::string& message) {
    Write("joinRandomFailed " + std::to_string(code) + " " + message);
}
void ClientHarness::OnCreatedRoom() { Write("created"); }
void ClientHarness::OnCreateRoomFailed(int code, const std::string& message) {
    Write("createFailed " + std::to_string(code) + " " + message);
}
// Asks the service for the actor during the callback, so the line also shows that LocalActor() is
// already set when OnJoinedRoom runs.
void ClientHarness::OnJoinedRoom() { Write("joined " + std::to_string(service_.LocalActor())); }
void ClientHarness::OnLeftRoom() { Write("leftRoom"); }
void ClientHarness::OnDisconnected(DisconnectCause cause) { Write("disconnected " + std::string(ToString(cause))); }
void ClientHarness::OnPlayerEnteredRoom(const RoomPlayer& player) {
    Write("entered " + std::to_string(player.actor) + " " + player.nickname);
}
void ClientHarness::OnPlayerLeftRoom(const RoomPlayer& player) {
    Write("playerLeft " + std::to_string(player.actor) + " " + player.nickname);
}
void ClientHarness::OnMasterClientSwitched(const RoomPlayer& newMaster) {
    Write("master " + std::to_string(newMaster.actor));
}
void ClientHarness::OnPlayerPropertiesUpdate(const RoomPlayer& player, const Properties& changed) {
    Write("playerProps " + std::to_string(player.actor) + " " + PropsText(changed));
}
void ClientHarness::OnRoomPropertiesUpdate(const Properties& changed) { Write("roomProps " + PropsText(changed)); }
// std::to_string promotes the 8-bit code to an integer, so code 65 is written as 65 and not as the
// letter A.
void ClientHarness::OnEvent(std::uint8_t code, const std::vector<RpcArg>& data, int sender) {
    Write("event " + std::to_string(code) + " [" + ArgsText(data) + "] from " + std::to_string(sender));
}

}  // namespace pelmora::testing
