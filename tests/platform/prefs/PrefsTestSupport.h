#pragma once
// Small helpers shared by the preference store tests: a temp dir per test, a log recorder and a
// recorder of what the player is told.
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TempDir.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"

namespace pelmora::test {

using pelmora::testing::TempDir;

// Records every log line while it lives.
class LogRecorder {
public:
    struct Line {
        Log::Level level;
        std::string text;
    };
    LogRecorder() {
        id_ = Log::AddListener([this](Log::Level level, std::string_view text) {
            lines_.push_back({level, std::string(text)});
        });
    }
    ~LogRecorder() { Log::RemoveListener(id_); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<std::string> Lines(Log::Level level) const {
        std::vector<std::string> out;
        for (const auto& line : lines_)
            if (line.level == level) out.push_back(line.text);
        return out;
    }
    std::vector<std::string> Errors() const { return Lines(Log::Level::Error); }
    // True when some error line names `needle` (usually the file's path).
    bool ErrorMentions(const std::string& needle) const {
        for (const auto& text : Errors())
            if (text.find(needle) != std::string::npos) return true;
        return false;
    }
    void Clear() { lines_.clear(); }

private:
    int id_ = 0;
    std::vector<Line> lines_;
};

// Records every report while it lives, from a fresh start (lines said by earlier tests may be
// said again), and keeps them off stderr.
class ReportRecorder {
public:
    ReportRecorder() {
        Report::Reset();
        Report::SetStderr(false);
        id_ = Report::AddListener([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~ReportRecorder() {
        Report::RemoveListener(id_);
        Report::SetStderr(true);
        Report::Reset();
    }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    // How many lines hold every one of `parts`.
    int Count(std::initializer_list<std::string> parts) const {
        int n = 0;
        for (const auto& line : lines_) {
            bool all = true;
            for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    }

private:
    int id_ = 0;
    std::vector<std::string> lines_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pelmora::test
