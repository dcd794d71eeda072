/*
 * Keeps one line of text up to date on a terminal. Update builds the text through Text, writes it
 * over the old line and remembers its width and time for the next round; Finish blanks it out, and
 * the destructor calls it too.
 */
#include "sim/Progress.h"

#include <unistd.h>

#include <cmath>

namespace pelmora {

ProgressLine::ProgressLine(std::FILE* out, int total) : out_(out), total_(total), start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Finish(); }

std::string ProgressLine::Text(int done, int total, double elapsed) {
    std::string text = "games " + std::to_string(done) + " of " + std::to_string(total);
    // Without a finished game or elapsed time there is no rate, and the division below would be by
    // zero.
    if (elapsed <= 0 || done <= 0) return text;
    const double rate = done / elapsed;
    text += ", " + std::to_string(static_cast<long long>(std::llround(rate))) + " games/s";
    // 50 of 200 games in 2 s make 25 games/s, so the 150 left take 6 s.
    const double left = (total - done) / rate;
    if (left >= 3600)
        text += ", " + std::to_string(static_cast<long long>(left / 3600)) + " h " +
                std::to_string(static_cast<long long>(std::fmod(left, 3600) / 60)) + " min left";
    else if (left >= 60)
        text += ", " + std::to_string(static_cast<long long>(left / 60)) + " min " +
                std::to_string(static_cast<long long>(std::fmod(left, 60))) + " s left";
    else
        text += ", " + std::to_string(static_cast<long long>(std::ceil(left))) + " s left";
    return text;
}

void ProgressLine::Update(int done, Clock::time_point now) {
    if (!out_) return;
    // The first drawing and the one for the last game are not held back.
    if (drawn_ && done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    const std::string text = Text(done, total_, std::chrono::duration<double>(now - start_).count());
    // Over the old line: back to its start, the new text, blanks over what is left of the old one.
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    width_ = text.size();
    last_ = now;
    drawn_ = true;
    ++redraws_;
}

void ProgressLine::Finish() {
    if (!out_ || !drawn_) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
    // After this a second Finish does nothing, and a later Update draws at once.
    drawn_ = false;
}

bool WantsProgress(std::FILE* stream, bool quiet) { return !quiet && stream && isatty(fileno(stream)); }

}  // namespace pelmora
