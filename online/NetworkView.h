#pragma once
// The receiving end of a networked object: the remote calls that come in on its view are handed,
// by method name, to the handler registered for that name, with their arguments checked first.
// A call whose name has no handler here, or whose arguments are not what the handler takes (their
// number and types), is dropped with a log line: whatever the peer sends, a handler only ever
// sees arguments of its own types.
//
//     view->On<int, int>("GoRPC", [gm](int sender, int goDlg, int go) { gm->GoRPC(goDlg, go); });
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/rooms/RoomService.h"

namespace pelmora {

class NetworkView : public Component {
public:
    ~NetworkView() override;

    // Starts receiving the calls on `view` from the room service (the table's view, or a board's).
    void Observe(int view);
    int ViewID() const { return view_; }

    // The handler of `method`, taking the sender's actor and arguments of the types A (int or
    // std::string), in order.
    template <class... A, class F>
    void On(const std::string& method, F handler) {
        static_assert(((std::is_same_v<A, int> || std::is_same_v<A, std::string>) && ...),
                      "remote-call arguments are ints or texts");
        Entry e;
        e.types = TypeList<A...>();
        e.matches = [](const std::vector<RpcArg>& args) { return Matches<A...>(args, std::index_sequence_for<A...>{}); };
        e.call = [handler](const std::vector<RpcArg>& args, int sender) {
            Call<A...>(handler, args, sender, std::index_sequence_for<A...>{});
        };
        calls_[method] = std::move(e);
    }

    // A call that has come in (the room service's view handler lands here).
    void Receive(const std::string& method, const std::vector<RpcArg>& args, int sender);

    void OnDestroy() override;

private:
    struct Entry {
        std::string types;  // for the log: "(int, text)"
        std::function<bool(const std::vector<RpcArg>&)> matches;
        std::function<void(const std::vector<RpcArg>&, int)> call;
    };
    template <class... A>
    static std::string TypeList() {
        std::string s;
        ((s += (s.empty() ? "" : ", ") + std::string(std::is_same_v<A, int> ? "int" : "text")), ...);
        return "(" + s + ")";
    }
    template <class... A, std::size_t... I>
    static bool Matches(const std::vector<RpcArg>& args, std::index_sequence<I...>) {
        return args.size() == sizeof...(A) && (std::holds_alternative<A>(args[I]) && ...);
    }
    template <class... A, class F, std::size_t... I>
    static void Call(F& handler, const std::vector<RpcArg>& args, int sender, std::index_sequence<I...>) {
        handler(sender, std::get<A>(args[I])...);
    }
    void StopObserving();

    int view_ = 0;
    std::map<std::string, Entry, std::less<>> calls_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelmora
