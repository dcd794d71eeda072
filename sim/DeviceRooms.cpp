/*
 * Puts a wrapper around each view's receiver so that calls can wait in one queue shared by the
 * views, until Release delivers or drops them in order of arrival.
 */
#include "sim/DeviceRooms.h"

namespace pelmora {

void DeviceRooms::SetViewHandler(int view, RpcHandler handler) {
    if (!handler) {
        handlers_.erase(view);
        inner_.SetViewHandler(view, {});
        return;
    }
    handlers_[view] = handler;
    inner_.SetViewHandler(view, [this, view](const std::string& method, const std::vector<RpcArg>& args, int sender) {
        // Once one call waits, later ones queue behind it, whatever their method, so none
        // overtakes it.
        if (!held_.empty() || (method == "PutXyRPC" && !ready_())) {
            held_.push_back({view, method, args, sender});
            return;
        }
        if (auto it = handlers_.find(view); it != handlers_.end()) it->second(method, args, sender);
    });
}

void DeviceRooms::Release(bool drop) {
    if (drop) {
        held_.clear();
        return;
    }
    // Stops at a PutXyRPC while ready_ is false, leaving it first.
    while (!held_.empty() && (held_.front().method != "PutXyRPC" || ready_())) {
        Call call = std::move(held_.front());
        held_.pop_front();
        // A receiver is copied out: a handler may replace it.
        auto it = handlers_.find(call.view);
        if (it == handlers_.end()) continue;
        RpcHandler h = it->second;
        h(call.method, call.args, call.sender);
    }
}

}  // namespace pelmora
