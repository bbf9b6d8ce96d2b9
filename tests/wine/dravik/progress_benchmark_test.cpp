// Figures of the progress window during long jobs (run by scripts/bench-progress.sh): Dravik's
// own CPU time while our archiver works for at least 20 seconds, and the delay from a line
// written by the archiver to its display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// FILETIME counts 100-ns units, so dividing by 1e7 gives seconds: 25,000,000 units are 2.5 s.
double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
    return static_cast<double>(value.QuadPart) / 1e7;
}

// Kernel plus user time of this test process only; the archiver is a separate process, so the
// difference taken around a job is the CPU of the in-process Dravik code.
double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// The performance counter's ticks divided by its ticks per second give seconds on a monotonic
// clock.
double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class ProgressWindowBenchmark : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        // The main form is created before any job, and CurrentFilePath points at the work folder
        // the jobs use.
        form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
        ASSERT_TRUE(form_->Create());
        CurrentFilePath = work_.Path();
    }
};

// Our archiver at its best mode over hard links of one text file, as many as make the job last
// at least 20 seconds.
TEST_F(ProgressWindowBenchmark, DISABLED_CpuOfDravikDuringALongJob) {
    UHARCExePath = BinDir() + L"UHARC.EXE";
    const std::wstring source = work_.Path() + L"data\\";
    CreateDirectoryW(source.c_str(), nullptr);
    std::string text;
    unsigned seed = 12345;
    // Builds 32u << 20 = 33,554,432 bytes of text from a linear congruential generator; the fixed
    // seed makes every run compress the same data.
    while (text.size() < (32u << 20)) {
        seed = seed * 1103515245u + 12345u;
        text += "record " + std::to_string(seed % 1000003) + " value " + std::to_string((seed >> 8) % 977) + "\r\n";
    }
    WriteBytes(source + L"part0.txt", text);
    WriteBytes(work_.Path() + L"files.lst", "\"data\\*.*\"\r\n");

    int copies = 1;
    double wall = 0, cpu = 0;
    std::size_t lines = 0;
    // Round 0 archives the single file; each later round first adds hard links part<copies> to
    // part<2*copies-1>, doubling the count: 1, 2, 4, 8, 16, 32. For example, round 2 adds part2
    // and part3, taking copies from 2 to 4. The loop stops at the first round that lasts 20 s.
    for (int round = 0; round < 6; ++round) {
        for (int i = copies; i < copies * 2 && round > 0; ++i)
            CreateHardLinkW((source + L"part" + std::to_wstring(i) + L".txt").c_str(), (source + L"part0.txt").c_str(),
                            nullptr);
        if (round > 0)
            copies *= 2;
        const std::wstring archive = work_.Path() + L"long" + std::to_wstring(round) + L".uha";
        std::optional<ArchiverCommand> add = AddCommand(L"a -r+ -m3", archive, work_.Path() + L"files.lst");
        ASSERT_TRUE(add);
        double cpuBefore = ProcessCpuSeconds();
        double start = Now();
        // The job has ended when this returns, as the closed-window check below requires, so wall
        // and cpu cover the whole job.
        RunArchiverJob(0, add->text, ppNormal);
        wall = Now() - start;
        cpu = ProcessCpuSeconds() - cpuBefore;
        // Each round's archive is deleted so that only the last round's job is left on disk.
        DeleteFileW(archive.c_str());
        ASSERT_TRUE(FormProgress->Closed());
        ASSERT_EQ(FormProgress->Text(), L"Dravik is Adding . . . 100%");
        lines = static_cast<std::size_t>(copies);
        if (wall >= 20)
            break;
    }
    std::printf("job: %zu x 32 MB at -m3 in %.1f s wall\n", lines, wall);
    std::printf("Dravik's CPU during the job: %.2f s = %.2f%% of one core (goal: under 2%%)\n", cpu,
                100.0 * cpu / wall);
    // Even 32 copies may finish in under 20 s; the figure is then printed but the test fails.
    EXPECT_GE(wall, 20.0) << "the job did not last 20 s; the figure covers a shorter job";
}

// A child writing a stamped progress line every 200 ms for 20 s; each display of Label1 is
// measured against the stamp it shows.
std::vector<double>* g_delays = nullptr;

// Reads a "t=<ticks>" text set on Label1 as a performance-counter value and records the delay in
// ms as (now - stamp) * 1000 / frequency; 50,000 ticks at 10 MHz gives 5 ms. Every message still
// goes to DefSubclassProc, so the label is updated as usual.
LRESULT CALLBACK StampWatcher(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_SETTEXT && g_delays && lParam) {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        if (wcsncmp(text, L"t=", 2) == 0) {
            long long stamp = _wtoi64(text + 2);
            LARGE_INTEGER now, frequency;
            QueryPerformanceCounter(&now);
            QueryPerformanceFrequency(&frequency);
            g_delays->push_back(static_cast<double>(now.QuadPart - stamp) * 1000.0 /
                                static_cast<double>(frequency.QuadPart));
        }
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Fires every 10 ms until the progress form and Label1 exist, then subclasses the label once and
// kills its own timer.
void CALLBACK WatchLabel1(HWND, UINT, UINT_PTR id, DWORD) {
    if (FormProgress && FormProgress->Label1.Handle()) {
        SetWindowSubclass(FormProgress->Label1.Handle(), StampWatcher, 1, 0);
        KillTimer(nullptr, id);
    }
}

TEST_F(ProgressWindowBenchmark, DISABLED_DelayFromALineToItsDisplay) {
    UHARCExePath = TestDir() + L"child_script.exe";
    std::vector<double> delays;
    g_delays = &delays;
    // Subclassed as soon as the window exists, from inside its modal loop.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, WatchLabel1);
    double cpuBefore = ProcessCpuSeconds();
    double start = Now();
    // The child writes the header, then the stamped lines (100 of them, 200 ms apart, which fill
    // the 20 s), then the completion line.
    RunArchiverJob(0, L" " + Quote(L"out:Adding 100 items (100000 bytes)              pct   processed      packed  ratio\\r\\n") +
                          L" stamp:100:200 " +
                          Quote(L"out:Completed 100 items                          100%      100000       50000  50.0%\\r\\n"),
                   ppNormal);
    double wall = Now() - start;
    double cpu = ProcessCpuSeconds() - cpuBefore;
    // The timer is killed and g_delays reset before delays leaves scope, so no later WM_SETTEXT
    // writes into it.
    KillTimer(nullptr, timer);
    g_delays = nullptr;
    // An empty list means the subclass never got in or no stamped line was shown; the label's text
    // helps tell which.
    ASSERT_FALSE(delays.empty()) << "Label1 shows: " << std::string(FormProgress->Label1.Text().begin(), FormProgress->Label1.Text().end())
                                 << " after " << wall << " s";
    // Sorting puts the median at the middle index and the maximum last; with 99 delays the median
    // is delays[49].
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    std::printf("%zu displays in %.1f s: delay from write to display median %.1f ms, mean %.1f ms, max %.1f ms "
                "(goal: under 100 ms)\n",
                delays.size(), wall, delays[delays.size() / 2], sum / static_cast<double>(delays.size()),
                delays.back());
    std::printf("Dravik's CPU meanwhile: %.2f%% of one core\n", 100.0 * cpu / wall);
}

} // namespace
