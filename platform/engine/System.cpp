/*
 * Answers which language the locale asks for, and builds a repeatable identifier by hashing a
 * machine id together with the user id.
 */
#include "platform/engine/System.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <unistd.h>

namespace pelmora::System {

Language SystemLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset; the first non-empty one decides alone, so
        // LC_ALL=de_DE gives Other even when LANG is ko_KR.
        if (!v || !*v) continue;
        std::string_view s(v);
        if (s.substr(0, 2) == "ko") return Language::Korean;
        if (s.substr(0, 2) == "en" || s == "C" || s.substr(0, 2) == "C." || s == "POSIX") return Language::English;
        return Language::Other;
    }
    return Language::English;
}

std::string DeviceUniqueIdentifier() {
    std::string seed;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        if (in && std::getline(in, seed) && !seed.empty()) break;
    }
    seed += ":" + std::to_string(getuid());
    // FNV-1a, twice with different offsets, for 128 bits of hex.
    auto fnv = [&](std::uint64_t h) {
        for (unsigned char c : seed) h = (h ^ c) * 0x100000001b3ULL;
        return h;
    };
    // Two zero-padded 64-bit halves of 16 hex digits each, plus the terminating NUL, make 33.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(fnv(0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv(0x84222325cbf29ce4ULL)));
    return buf;
}

}  // namespace pelmora::System
