/*
 * Routes the remote calls of one view to handlers looked up by method name. On fills calls_,
 * Observe hooks the view up to the room service, and Receive checks a call before running it. The
 * handlers are not tied to a view number, so they stay when another view is observed.
 */
#include "online/NetworkView.h"

#include "platform/engine/Log.h"
#include "online/OnlineTypes.h"

namespace pelmora {

namespace {
// An int and a string give "(int, text)"; no arguments give "()".
std::string ArgTypes(const std::vector<RpcArg>& args) {
    std::string s;
    for (const RpcArg& a : args) s += (s.empty() ? "" : ", ") + std::string(std::holds_alternative<int>(a) ? "int" : "text");
    return "(" + s + ")";
}
}  // namespace

NetworkView::~NetworkView() = default;

void NetworkView::Observe(int view) {
    StopObserving();
    view_ = view;
    // The service keeps the handler; it does nothing once this view is gone.
    Rooms().SetViewHandler(view, [w = std::weak_ptr<int>(life_), this](const std::string& method,
                                                                        const std::vector<RpcArg>& args, int sender) {
        if (w.lock()) Receive(method, args, sender);
    });
}

void NetworkView::StopObserving() {
    // 0 stands for no view, so there is nothing to unhook.
    if (view_ != 0) Rooms().SetViewHandler(view_, {});
    view_ = 0;
}

void NetworkView::Receive(const std::string& method, const std::vector<RpcArg>& args, int sender) {
    auto it = calls_.find(method);
    if (it == calls_.end()) {
        Log::Warning("Remote call " + LogText(method, 64) + " on view " + std::to_string(view_) +
                     " from actor " + std::to_string(sender) + " dropped: no such call here");
        return;
    }
    // Without this check std::get in Call would throw on an argument of the wrong type.
    if (!it->second.matches(args)) {
        Log::Warning("Remote call " + LogText(method, 64) + " from actor " + std::to_string(sender) + " dropped: it takes " +
                     it->second.types + ", it came with " + ArgTypes(args));
        return;
    }
    auto call = it->second.call;  // a handler may register calls anew
    call(args, sender);
}

void NetworkView::OnDestroy() { StopObserving(); }

}  // namespace pelmora
