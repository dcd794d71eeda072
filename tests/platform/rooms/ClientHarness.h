#pragma once
// A room client as the game holds it: a NetRoomService driven by a frame loop the test runs, with
// every callback and handler written down as a line of text. Each one checks that it runs on the
// test's thread and inside Service().
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/NetRoomService.h"

namespace pelmora::testing {

std::string ArgsText(const std::vector<RpcArg>& args);
std::string PropsText(const Properties& props);

class ClientHarness : public RoomCallbacks {
public:
    explicit ClientHarness(const std::string& address, std::string nickname = "Hana", std::string version = "30",
                           rooms::SocketOptions options = {});
    ~ClientHarness() override;

    NetRoomService& Service() { return service_; }
    NetRoomService* operator->() { return &service_; }

    // One frame.
    void Frame();
    // Frames until `done` holds; false after the deadline (generous: the machine may be loaded).
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Frames until a line starting with `prefix` has been written; false after the deadline.
    bool UntilLine(const std::string& prefix, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool HasLine(const std::string& prefix) const;
    int CountLines(const std::string& prefix) const;
    // The lines starting with `prefix`, in order.
    std::vector<std::string> Lines(const std::string& prefix) const;
    const std::vector<std::string>& AllLines() const { return lines_; }

    // Connects and waits for OnConnectedToMaster.
    bool ConnectAndWait();
    // Receives the calls on `view` as lines "rpc <view> <method>(<args>) from <sender>".
    void Receive(int view);

    // Every state State() has shown at the end of a frame, each change once.
    const std::vector<ClientState>& StatesSeen() const { return states_; }
    // Callbacks or handlers that ran outside Service() or on another thread.
    int Misplaced() const { return misplaced_; }

    void OnConnectedToMaster() override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnPlayerEnteredRoom(const RoomPlayer& player) override;
    void OnPlayerLeftRoom(const RoomPlayer& player) override;
    void OnMasterClientSwitched(const RoomPlayer& newMaster) override;
    void OnPlayerPropertiesUpdate(const RoomPlayer& player, const Properties& changed) override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;
    void OnEvent(std::uint8_t code, const std::vector<RpcArg>& data, int sender) override;

private:
    void Write(std::string line);

    NetRoomService service_;
    std::thread::id frameThread_ = std::this_thread::get_id();
    bool inService_ = false;
    int misplaced_ = 0;
    std::vector<std::string> lines_;
    std::vector<ClientState> states_;
};

}  // namespace pelmora::testing
