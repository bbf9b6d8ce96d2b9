// The browser on a big folder: how long the window is blocked, how long until the items show,
// and how long a message waits while the folder is read. Prints figures; run it on purpose:
//   dravik_wine_tests.exe --gtest_also_run_disabled_tests --gtest_filter=ShellBrowserBenchmark.*
// DRAVIK_BENCH_FOLDER may name a folder already holding file0.dat, file1.txt ... file19999.txt
// (making them through Wine takes minutes).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "core/FunzioniGenerali_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

class ShellBrowserBenchmark : public DravikFormTest {};

TEST_F(ShellBrowserBenchmark, DISABLED_TwentyThousandFiles) {
    constexpr int kFiles = 20000;
    std::wstring path = work_.Path();
    wchar_t given[MAX_PATH] = L"";
    bool prepared = GetEnvironmentVariableW(L"DRAVIK_BENCH_FOLDER", given, MAX_PATH) > 0;
    if (prepared)
        path = given;
    LARGE_INTEGER start = Now();
    for (int i = 0; i < kFiles && !prepared; ++i) {
        std::wstring name = path + L"file" + std::to_wstring(i) + (i % 3 ? L".txt" : L".dat");
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    std::printf("made %d files in %.0f ms\n", kFiles, Milliseconds(start, Now()));

    TFormMain& form = MakeForm();
    form.Show();

    // The window's thread: how long SetRoot holds it, and the longest wait of a message posted
    // to it every 10 ms while the folder is read.
    start = Now();
    form.ShellListView1.SetRoot(path);
    LARGE_INTEGER returned = Now();
    double longestWait = 0;
    while (form.ShellListView1.Loading()) {
        LARGE_INTEGER posted = Now();
        PostMessageW(form.Handle(), WM_NULL, 0, 0);
        MSG message;
        bool seen = false;
        while (!seen && GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == form.Handle() && message.message == WM_NULL)
                seen = true;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        double wait = Milliseconds(posted, Now());
        if (wait > longestWait)
            longestWait = wait;
        Sleep(10);
    }
    LARGE_INTEGER loaded = Now();
    UpdateWindow(form.ShellListView1.Handle());
    LARGE_INTEGER painted = Now();
    std::printf("SetRoot returned after %.1f ms\n", Milliseconds(start, returned));
    std::printf("items loaded after %.0f ms, painted after %.0f ms\n", Milliseconds(start, loaded),
                Milliseconds(start, painted));
    std::printf("longest wait of a message while loading: %.1f ms\n", longestWait);

    start = Now();
    form.ShellListView1.SelectAll(true);
    std::printf("select all: %.0f ms\n", Milliseconds(start, Now()));
    start = Now();
    form.TimerDebugInfoEvent();
    std::printf("status bar update: %.1f ms\n", Milliseconds(start, Now()));
    EXPECT_EQ(form.ShellListView1.ItemCount(), kFiles);
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 20000");
    EXPECT_EQ(form.ShellListView1.Item(0).name, L"file0.dat");
    EXPECT_EQ(form.ShellListView1.Item(1).name, L"file1.txt");
    EXPECT_EQ(form.ShellListView1.Item(kFiles - 1).name, L"file19999.txt");
}

} // namespace
