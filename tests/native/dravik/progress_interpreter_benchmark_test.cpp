// The progress interpreter's speed: a million adding progress lines, fed as the redirector hands
// them over. Prints figures; run it on purpose, in an optimised build without sanitizers:
//   scripts/bench-progress.sh     (or dravik_native_tests --gtest_also_run_disabled_tests
//                                  --gtest_filter=ProgressInterpreterBenchmark.*)
// DRAVIK_BENCH_LINES sets the number of lines (1000000).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jobs/ProgressInterpreter.h"

namespace {
std::size_t LineCount() {
    const char* text = std::getenv("DRAVIK_BENCH_LINES");
    return text ? std::strtoull(text, nullptr, 10) : 1000000;
}

// Lines as our archiver writes them, each ending in a lone CR; names and numbers vary.
std::string ProgressLines(std::size_t count) {
    std::string text;
    text.reserve(count * 80);
    char line[128];
    const unsigned long long total = 15666901ULL * 1000;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned long long processed = total / count * i;
        unsigned long long packed = processed / 3;
        int percent = static_cast<int>(i * 100 / count);
        std::snprintf(line, sizeof line, "Adding %-32s      %3d%%%11llu %11llu  %04.1f%%\r",
                      ("folder\\file" + std::to_string(i % 5000) + ".dat").c_str(), percent, processed, packed,
                      33.3 + static_cast<double>(i % 100) / 10);
        text += line;
    }
    return text;
}

struct Timing {
    double seconds;
    std::uint64_t displays;
};

// Feeds every line as a chunk of its own (the archiver writes a line at a time), with the elapsed
// second moving on every linesPerSecond lines.
Timing FeedByLine(const std::string& text, std::size_t linesPerSecond) {
    TProgressInterpreter interpreter(TJobKind::Adding, 15666901000LL, L"Dravik");
    std::string header = "Adding 5000 items (15666901000 bytes)        pct   processed      packed  ratio\r\n";
    interpreter.Feed(header.data(), header.size(), 0);
    auto start = std::chrono::steady_clock::now();
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\r', at) + 1;
        interpreter.Feed(text.data() + at, end - at, static_cast<std::int32_t>(1 + line / linesPerSecond));
        ++line;
        at = end;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), interpreter.Display().Revision};
}

// Feeds the text in chunks of the redirector's pipe size, one second per chunk.
Timing FeedByChunk(const std::string& text, std::size_t chunk) {
    TProgressInterpreter interpreter(TJobKind::Adding, 15666901000LL, L"Dravik");
    auto start = std::chrono::steady_clock::now();
    std::int32_t second = 1;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        interpreter.Feed(text.data() + at, std::min(chunk, text.size() - at), second++);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), interpreter.Display().Revision};
}

void Report(const char* what, std::size_t lines, const Timing& run) {
    std::printf("%-58s %10.0f lines/s  (%zu lines in %.3f s, %llu displays)\n", what,
                static_cast<double>(lines) / run.seconds, lines, run.seconds,
                static_cast<unsigned long long>(run.displays));
}

TEST(ProgressInterpreterBenchmark, DISABLED_MillionProgressLines) {
    std::size_t lines = LineCount();
    std::string text = ProgressLines(lines);
    // Warm the caches once.
    FeedByLine(text, 1000);

    Report("one line per chunk, 1000 lines per second", lines, FeedByLine(text, 1000));
    Timing allShown = FeedByLine(text, 1);
    Report("one line per chunk, every line in a new second (all shown)", lines, allShown);
    EXPECT_EQ(allShown.displays, lines);
    Report("4096-byte chunks, one second per chunk", lines, FeedByChunk(text, 4096));
    Timing run = FeedByChunk(text, 65536);
    Report("65536-byte chunks, one second per chunk", lines, run);
    EXPECT_GT(run.displays, 0u);
}
} // namespace
