/*
 * Hands work to the installed poster, or runs it before returning when there is none; empty work
 * is dropped either way.
 */
#include "front/UiThread.h"

#include <utility>

namespace pelmora {
namespace {
UiThreadPoster& Poster() {
    static UiThreadPoster poster;
    return poster;
}
}  // namespace

void PostToUiThread(std::function<void()> work) {
    if (!work) return;
    if (UiThreadPoster& poster = Poster())
        poster(std::move(work));
    else
        work();
}

void SetUiThreadPoster(UiThreadPoster poster) { Poster() = std::move(poster); }

}  // namespace pelmora
