#pragma once
// The progress line of a long run: one line on a terminal, redrawn in place at most ten times a
// second ("games 1234 of 100000, 6812 games/s, 14 s left"), and erased before the summary.
#include <chrono>
#include <cstdio>
#include <string>

namespace pelmora {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `out` (a terminal); nothing is drawn when `out` is null.
    ProgressLine(std::FILE* out, int total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` games of the total are played; redraws when a tenth of a second has passed since
    // the last drawing (or at once for the last game).
    void Update(int done) { Update(done, Clock::now()); }
    void Update(int done, Clock::time_point now);
    // Erases the line, so what comes after starts on a clean line.
    void Finish();

    int Redraws() const { return redraws_; }
    // The text of the line for `done` games after `elapsed` seconds.
    static std::string Text(int done, int total, double elapsed);

private:
    std::FILE* out_;
    int total_;
    Clock::time_point start_;
    Clock::time_point last_{};
    bool drawn_ = false;
    int redraws_ = 0;
    std::size_t width_ = 0;
};

// Whether a progress line belongs on this stream: a terminal, and the user did not ask for quiet.
bool WantsProgress(std::FILE* stream, bool quiet);

}  // namespace pelmora
