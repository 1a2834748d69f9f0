#pragma once

// Small helpers of the benchmark: timing, medians, resident memory, the printed figures.

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Milliseconds one call of `f` takes.
inline double timeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The medians of the program's path and of its baseline, in milliseconds, and the median of
// the rounds' own ratios: a round's two timings lie next to each other in time and share the
// machine's noise, so the ratio of each round is steadier than the ratio of the medians.
struct Pair {
    double program = 0;
    double baseline = 0;
    double roundRatio = 0; // 0: not known (then the medians' ratio is used)
    double ratio() const {
        if (roundRatio > 0)
            return roundRatio;
        return baseline > 0 ? program / baseline : 0;
    }
};

// Medians of `program`, of `baseline` and of program[i] / baseline[i].
inline Pair pairOf(const std::vector<double>& program, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < program.size() && i < baseline.size(); ++i)
        if (baseline[i] > 0)
            ratios.push_back(program[i] / baseline[i]);
    return {median(program), median(baseline), median(ratios)};
}

// Runs `program` and `baseline` `rounds` times each, interleaved and in alternating order, so
// that the machine's noise falls on both alike. `prepare`, when given, runs before every
// timed call and is not timed (it puts the state back, e.g. empties the list).
inline Pair interleave(int rounds, const std::function<void()>& program,
                       const std::function<void()>& baseline,
                       const std::function<void()>& prepare = {}) {
    std::vector<double> p, b;
    const auto timed = [&](const std::function<void()>& f, std::vector<double>& into) {
        if (prepare)
            prepare();
        into.push_back(timeMs(f));
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            timed(baseline, b);
            timed(program, p);
        } else {
            timed(program, p);
            timed(baseline, b);
        }
    }
    return pairOf(p, b);
}

// The process's resident memory in bytes (from /proc/self/statm).
std::int64_t residentBytes();

// The resident memory after freed heap memory has been handed back to the system
// (malloc_trim), so that two readings differ by what is really held in between.
std::int64_t trimmedResidentBytes();

// Prints `name: value` on standard output at once and counts the figure.
void figure(const char* name, double value, int decimals = 3);
int figureCount();

// A note on standard error (progress of the run, limits missed); never mixed into the figures.
void note(const QString& text);

// Keeps a value alive so that the compiler cannot drop the work that produced it.
void sink(std::uint64_t value);

} // namespace bench
