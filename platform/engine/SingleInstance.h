#pragma once
// The single-instance lookup of the screen controllers: find the component by type on first
// use and cache it; when there is none, log "<Class> Null Val : " and give none.
// Each class clears its cache in its destructor, so a destroyed instance is looked up again.
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace pelmora {

template <class T>
[[gnu::noinline]] T* LookUpInstanceSlow(T*& cache, const char* nullLogPrefix) {
    cache = nullptr;
    if (Engine* e = Engine::Current()) cache = e->FindObjectOfType<T>();
    if (!cache && nullLogPrefix) Log::Error(std::string(nullLogPrefix) + " Null Val : ");
    return cache;
}

template <class T>
inline T* LookUpInstance(T*& cache, const char* nullLogPrefix) {
    if (cache && !cache->IsDestroyed()) return cache;
    return LookUpInstanceSlow(cache, nullLogPrefix);
}

}  // namespace pelmora
