// Memory over many games in one process: one simulator run of N complete games (rule policy,
// 1/60 s frames), sampling the resident set every K games, to show that memory stays flat.
//
//   bench_memory [--games N] [--every K] [--seed S] [--no-invariants]
//
// Prints one line per sample ("games <n> rss_kib <current> peak_kib <peak>"), then one JSON line
// with the totals and the growth. The samples are taken from inside the run: the simulator writes
// one verbose line per settled game, and the stream given to it counts those lines.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "sim/Simulation.h"

namespace {

long CurrentRssKib() {
    std::ifstream statm("/proc/self/statm");
    long pagesTotal = 0, pagesResident = 0;
    if (!(statm >> pagesTotal >> pagesResident)) return -1;
    return pagesResident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The kernel's high-water mark of the resident set ("VmHWM"); getrusage's ru_maxrss as a fallback.
long PeakRssKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 20, '\n');
    }
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss;  // KiB on Linux
}

struct Sample {
    long games, rss, peak;
};

// Counts the simulator's verbose lines (one per settled game) and samples memory every K games.
class SettleCounter : public std::streambuf {
public:
    SettleCounter(long every, std::vector<Sample>& samples) : every_(every), samples_(samples) {}

protected:
    int_type overflow(int_type c) override {
        if (c == '\n') Line();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i)
            if (s[i] == '\n') Line();
        return n;
    }

private:
    void Line() {
        ++games_;
        if (games_ == 1 || games_ % every_ == 0) {
            Sample s{games_, CurrentRssKib(), PeakRssKib()};
            samples_.push_back(s);
            std::printf("games %ld rss_kib %ld peak_kib %ld\n", s.games, s.rss, s.peak);
            std::fflush(stdout);
        }
    }
    long every_;
    long games_ = 0;
    std::vector<Sample>& samples_;
};

// Least-squares slope of rss over games, in KiB per 1,000 games.
double SlopePer1000(const std::vector<Sample>& s, std::size_t from) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        double x = static_cast<double>(s[i].games) / 1000.0, y = static_cast<double>(s[i].rss);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

int Usage(const char* why) {
    std::fprintf(stderr, "bench_memory: %s\nusage: bench_memory [--games N] [--every K] [--seed S] [--no-invariants]\n",
                 why);
    return 2;
}

bool ParseCount(const char* text, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 1) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long games = 100000, every = 1000, seed = 1;
    bool invariants = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long& out) { return i + 1 < argc && ParseCount(argv[++i], out); };
        if (a == "--games") {
            if (!value(games)) return Usage("--games takes a count of at least 1");
        } else if (a == "--every") {
            if (!value(every)) return Usage("--every takes a count of at least 1");
        } else if (a == "--seed") {
            if (!value(seed)) return Usage("--seed takes a number of at least 1");
        } else if (a == "--no-invariants") {
            invariants = false;
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (games > 2000000000L) return Usage("--games is too large");

    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(games / every + 2));
    SettleCounter counter(every, samples);
    std::ostream settled(&counter);

    pelmora::SimOptions opt;
    opt.games = static_cast<int>(games);
    opt.seed = static_cast<std::uint64_t>(seed);
    opt.policy = pelmora::AutoPlayer::Policy::Rule;
    opt.checkInvariants = invariants;
    std::printf("games 0 rss_kib %ld peak_kib %ld\n", CurrentRssKib(), PeakRssKib());
    pelmora::SimSummary sum = pelmora::RunSimulation(opt, &settled);

    for (const std::string& p : sum.problems) std::fprintf(stderr, "problem: %s\n", p.c_str());
    // Growth is judged after the first sample past game 1: the first games warm the allocator.
    const Sample* base = samples.size() > 1 ? &samples[1] : samples.empty() ? nullptr : &samples[0];
    const Sample* last = samples.empty() ? nullptr : &samples.back();
    long growth = base && last ? last->rss - base->rss : 0;
    std::size_t half = samples.size() / 2;
    std::printf(
        "{\"games\":%d,\"frames\":%llu,\"wall_s\":%.3f,\"games_per_s\":%.1f,\"rss_first_kib\":%ld,"
        "\"rss_base_kib\":%ld,\"rss_last_kib\":%ld,\"peak_kib\":%ld,\"growth_kib\":%ld,"
        "\"slope_kib_per_1000_games_second_half\":%.3f,\"problems\":%zu}\n",
        sum.games, static_cast<unsigned long long>(sum.frames), sum.wallSeconds,
        sum.wallSeconds > 0 ? sum.games / sum.wallSeconds : 0.0, samples.empty() ? -1L : samples[0].rss,
        base ? base->rss : -1L, last ? last->rss : -1L, PeakRssKib(), growth, SlopePer1000(samples, half),
        sum.problems.size());
    return sum.problems.empty() && sum.games == opt.games ? 0 : 1;
}
