/*
 * Collects log lines through a listener that is registered for the object's lifetime, so that a
 * test can search or print them afterwards. The mutex guards the list, because lines may arrive on
 * one thread while another reads.
 */
#pragma once
// The log lines written while it lives (from any thread).
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace pelmora::testing {

class LogLines {
public:
    LogLines() {
        id_ = Log::AddListener([this](Log::Level, std::string_view line) {
            std::lock_guard lock(mutex_);
            // Copied into a string, as a string_view does not own its text.
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { Log::RemoveListener(id_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    int Count(const std::string& part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    std::vector<std::string> All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pelmora::testing
