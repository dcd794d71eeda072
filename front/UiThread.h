#pragma once
// The host's UI thread, where toasts are shown. By default work posted here runs at once on the
// calling thread; the desktop front end installs a poster that queues it for its own UI loop.
#include <functional>

namespace pelmora {

using UiThreadPoster = std::function<void(std::function<void()>)>;

void PostToUiThread(std::function<void()> work);
// An empty poster goes back to running posted work at once.
void SetUiThreadPoster(UiThreadPoster poster);

}  // namespace pelmora
