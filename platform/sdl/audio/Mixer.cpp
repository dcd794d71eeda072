/*
 * Sums the playing voices into one 16-bit stream. Play files a clip under its key, and Mix
 * advances each voice by the samples it used, then erases those that have ended. One mutex guards
 * the voice list, so a call from another thread waits while a block is mixed.
 */
#include "platform/sdl/audio/Mixer.h"

#include <algorithm>

namespace pelmora {

void Mixer::Play(const void* key, PcmPtr pcm, float gain) {
    const float g = std::clamp(gain, 0.0f, 1.0f);
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [key](const Voice& v) { return v.key == key; });
    // Null and empty clips are never stored, so Mix can dereference pcm without a check.
    if (!pcm || pcm->empty()) {
        if (it != voices_.end()) voices_.erase(it);
        return;
    }
    Voice v{key, std::move(pcm), 0, static_cast<std::int32_t>(g * 32768.0f)};
    if (it != voices_.end())
        *it = std::move(v);
    else
        voices_.push_back(std::move(v));
}

void Mixer::Stop(const void* key) { Play(key, nullptr); }

void Mixer::StopAll() {
    std::lock_guard<std::mutex> lock(mu_);
    voices_.clear();
}

bool Mixer::Playing(const void* key) const {
    std::lock_guard<std::mutex> lock(mu_);
    return std::any_of(voices_.begin(), voices_.end(), [key](const Voice& v) { return v.key == key; });
}

int Mixer::ActiveVoices() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(voices_.size());
}

void Mixer::Mix(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    const std::size_t n = static_cast<std::size_t>(frames);
    std::lock_guard<std::mutex> lock(mu_);
    // The sum is kept in a buffer of our own, grown once, so the device's thread never allocates
    // after the first callbacks.
    if (acc_.size() < n) acc_.resize(n);
    std::fill(acc_.begin(), acc_.begin() + static_cast<std::ptrdiff_t>(n), 0);
    for (Voice& v : voices_) {
        const Pcm& p = *v.pcm;
        // Ended voices are erased after each block, so pos is below the size here and the
        // subtraction cannot wrap.
        const std::size_t m = std::min(n, p.size() - v.pos);
        // The product fits 32 bits because gainQ15 is at most 32768. At gain 0.5 it is 16384, and
        // a sample of 1000 adds 500.
        for (std::size_t i = 0; i < m; ++i) acc_[i] += (static_cast<std::int32_t>(p[v.pos + i]) * v.gainQ15) >> 15;
        v.pos += m;
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.pos >= v.pcm->size(); }),
                  voices_.end());
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(acc_[i], -32768, 32767));
}

}  // namespace pelmora
