// Figures for the record: how fast output reaches the owner through the redirector, for a child
// writing in large and in small pieces. It prints them and checks only that nothing was lost.
#include <gtest/gtest.h>

#include "jobs/Redirect_win.h"
#include "wine/dravik/redirector_helpers.h"
#include "wine/support/WineTest.h"

#include <cstdio>

using namespace winetest;

TEST(RedirectorBenchmark, ThroughputForLargeAndSmallWrites) {
    struct Case {
        const wchar_t* steps;
        size_t bytes;
    };
    const Case cases[] = {{L" burst:8000000:65536", 8000000}, {L" burst:2000000:100", 2000000}};
    for (const Case& c : cases) {
        TRedirector redirector;
        redirector.SetExecutable(TestDir() + L"child_script.exe");
        redirector.SetCommandline(c.steps);
        size_t total = 0;
        int chunks = 0;
        bool ended = false;
        redirector.OnData = [&](TRedirector&, const char*, DWORD size) {
            total += size;
            ++chunks;
        };
        redirector.OnTerminated = [&](TRedirector&) { ended = true; };
        LARGE_INTEGER frequency, start, stop;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        redirector.Execute();
        ASSERT_TRUE(PumpUntil([&] { return ended; }, 120000));
        QueryPerformanceCounter(&stop);
        double seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        std::printf("redirector:%ls: %zu bytes in %d chunks, %.2f s, %.1f MB/s\n", c.steps, total, chunks, seconds,
                    double(total) / 1e6 / seconds);
        EXPECT_EQ(total, c.bytes);
    }
}
