// The archive view on a big catalogue: parsing the listing, showing the root, entering a folder
// and going back, the simple view of every entry, sorting by each column, memory per entry; and
// opening a real archive made by UHARC.EXE end to end. Prints figures; run it on purpose:
//   scripts/bench-archiveview.sh     (or dravik_wine_tests.exe --gtest_also_run_disabled_tests
//                                     --gtest_filter=ArchiveViewBenchmark.*)
// DRAVIK_BENCH_ENTRIES and DRAVIK_BENCH_FOLDERS size the synthetic listing (1000000 and 10000),
// DRAVIK_BENCH_REAL_FILES the real archive (2000 files), or DRAVIK_BENCH_ARCHIVE names one made already.
#include <gtest/gtest.h>

// Defined before psapi.h so its functions resolve to the K32 entry points in kernel32, which
// PrivateBytes calls by that name.
#define PSAPI_VERSION 2
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/ArchiveView_win.h"
#include "catalogue/ListingRun_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// Turns two performance-counter readings into milliseconds by dividing the tick difference by the
// counter frequency; e.g. a frequency of 10,000,000 ticks per second and a difference of
// 25,000,000 ticks gives 2500 ms.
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

// An unset variable gives the fallback, but one that is set and not a number reads as 0 through
// wcstoll.
long long Setting(const wchar_t* name, long long fallback) {
    wchar_t text[32] = L"";
    if (GetEnvironmentVariableW(name, text, 32) == 0)
        return fallback;
    return std::wcstoll(text, nullptr, 10);
}

// The process's private commit in bytes, as a double so the per-entry figures can divide it
// directly.
double PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    // The cast is valid because PROCESS_MEMORY_COUNTERS_EX begins with the fields of
    // PROCESS_MEMORY_COUNTERS; cb asks for the extended form, which adds PrivateUsage.
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters));
    // Wine leaves PrivateUsage at 0; the commit charge is the same figure on Windows.
    return static_cast<double>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage);
}

// Pumps what is waiting, then paints what is invalid: "shown" means painted.
void Settle(HWND window) {
    MSG message;
    // Drains every queued message without blocking, so each timing ends only after the work the
    // step posted has run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A WM_QUIT is dropped rather than dispatched, so the loop keeps pumping whatever else is
        // waiting.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UpdateWindow(window);
}

// A listing as UHARC writes it: entries spread over folders Fxx\Gyy\ (two levels), names with a
// few extensions, sizes and dates that vary.
bool WriteListing(const std::wstring& path, long long entries, long long folders) {
    // CREATE_ALWAYS truncates a listing left from an earlier run.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The banner and column heading end with the row of equals signs; each entry after it takes
    // two lines, a path line and a details line.
    std::string text = "UHARC.EXE 1.0 - the UHA archiver of Dravik (container format 2)\r\nbench\r\n\r\n\r\n\r\n"
                       "Processing archive C:\\bench.uha\r\nUHA format 1\r\nName / Size  Date  Time  Attributes  "
                       "CRC  Method  Packed\r\n========\r\n";
    const char* extensions[] = {".txt", ".dat", ".cpp", ".h", ".png", "", ".doc", ".xml"};
    const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // outer becomes the smallest number whose square is at least folders, so each folder index
    // splits into two parts below outer; with 10000 folders, outer is 100 and folder 1234 is
    // written F012\G034.
    long long outer = 1;
    while (outer * outer < folders)
        ++outer;
    char line[256];
    DWORD written = 0;
    for (long long i = 0; i < entries; ++i) {
        // Spreads entries evenly over the folders in ascending order; with 1000000 entries and
        // 10000 folders each folder holds 100 consecutive entries, e.g. i = 250 falls in folder 2.
        long long folder = i * folders / entries;
        // i % 8 cycles through the extensions, and index 5 gives a name with none.
        std::snprintf(line, sizeof line, "  F%03lld\\G%03lld\\file%07lld%s\r\n", folder / outer, folder % outer, i,
                      extensions[i % 8]);
        text += line;
        // Every field varies with i so that sorting by any column has work to do; e.g. i = 3 gives
        // size 23757, date 04-APR-1993, time 03:03:00 and packed size 23757.
        std::snprintf(line, sizeof line,
                      "  %12lld %02lld-%s-%04lld %02lld:%02lld:%02lld ---A %08llX Deflate-6 %lld\r\n",
                      (i * 7919) % 1000000, 1 + i % 28, months[i % 12], 1990 + i % 30, i % 24, i % 60, (i / 7) % 60,
                      (i * 2654435761LL) & 0xFFFFFFFF, (i * 7919) % 500000);
        text += line;
        // Writes the text out each time it passes 4 MiB (1 << 22 bytes), so a million-entry
        // listing is never held whole in memory.
        if (text.size() > (1 << 22)) {
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            text.clear();
        }
    }
    text += "------------------------------------------------------------\r\n"
            "1 files, 1 bytes\r\n123456 bytes (Deflate-6), ratio 50.0%\r\n";
    // This last write carries what remains after the final flush, together with the footer.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return true;
}

class ArchiveViewBenchmark : public DravikFormTest {};

} // namespace

// The steps run in order on shared globals (CurrentUHAList, currentUHApath, SimpleView), and each
// is timed from Now() until after Settle, so painting is part of each figure; only the entry count
// is asserted.
TEST_F(ArchiveViewBenchmark, DISABLED_SyntheticCatalogue) {
    long long entries = Setting(L"DRAVIK_BENCH_ENTRIES", 1000000);
    long long folders = Setting(L"DRAVIK_BENCH_FOLDERS", 10000);
    TempFolder temp;
    std::wstring listing = temp.Path() + L"listing.txt";
    LARGE_INTEGER start = Now();
    ASSERT_TRUE(WriteListing(listing, entries, folders));
    std::printf("listing of %lld entries in %lld folders written in %.0f ms\n", entries, folders,
                Milliseconds(start, Now()));

    ui::Owned<TFormMain> form(DravikResources());
    ASSERT_TRUE(form.Create());
    form.Show();
    form.SetListView1FillsClient(true);
    Settle(form.Handle());
    HWND list = form.ListView1.Handle();
    // The baseline is taken after the form is shown and before anything is loaded, so the
    // per-entry figures count only what the catalogue and its views add.
    double before = PrivateBytes();

    start = Now();
    CurrentUHAList.Clear();
    ASSERT_TRUE(CurrentUHAList.LoadListing(listing));
    LARGE_INTEGER parsed = Now();
    // A catalogue holding anything besides this listing would fail this count, which is why it is
    // cleared first.
    ASSERT_EQ(CurrentUHAList.Count(), static_cast<std::size_t>(entries));
    std::printf("listing parsed into the catalogue: %.0f ms\n", Milliseconds(start, parsed));

    start = Now();
    // Indexing is timed on its own, apart from filling and painting the root.
    IndexCatalogue(CurrentUHAList);
    LARGE_INTEGER indexed = Now();
    CurrentOpenUHAFile = L"C:\\bench.uha";
    FillTreeView(CurrentUHAList, L"", list);
    Settle(form.Handle());
    std::printf("root shown (folder index %.0f ms, fill and paint %.0f ms): %.0f ms, %d rows\n",
                Milliseconds(start, indexed), Milliseconds(indexed, Now()), Milliseconds(start, Now()),
                ListView_GetItemCount(list));

    // Into the first folder and its first subfolder, and back up twice.
    const wchar_t* walk[] = {L"F000", L"F000\\G001", L"F000", L""};
    // Each path, "" being the root, is filled and painted, with the fill and paint times also
    // printed separately.
    for (const wchar_t* folder : walk) {
        start = Now();
        currentUHApath = folder;
        FillTreeView(CurrentUHAList, currentUHApath, list);
        LARGE_INTEGER filled = Now();
        Settle(form.Handle());
        std::printf("folder \"%ls\" shown: %.1f ms (fill %.1f ms, paint %.1f ms), %d rows\n", folder,
                    Milliseconds(start, Now()), Milliseconds(start, filled), Milliseconds(filled, Now()),
                    ListView_GetItemCount(list));
    }
    double afterTree = PrivateBytes();

    start = Now();
    SimpleView = true;
    FillSimpleView(CurrentUHAList, list);
    Settle(form.Handle());
    std::printf("simple view of every entry shown: %.0f ms, %d rows\n", Milliseconds(start, Now()),
                ListView_GetItemCount(list));
    double afterSimple = PrivateBytes();

    // Clicks go through the form, so each figure covers the sort and the repaint of the whole
    // list.
    for (int column = 0; column < 5; ++column) {
        start = Now();
        form.ListView1ColumnClick(column);
        Settle(form.Handle());
        std::printf("simple view sorted by column %d: %.0f ms\n", column, Milliseconds(start, Now()));
    }
    double afterSorts = PrivateBytes();
    start = Now();
    start = Now();
    form.SelectAll1Click();
    Settle(form.Handle());
    std::printf("simple view, select all over %d rows: %.0f ms (goal under 200 ms), %zu selected\n",
                ListView_GetItemCount(list), Milliseconds(start, Now()), SelectedArchiveRowCount(list));
    start = Now();
    form.DeselectAll1Click();
    Settle(form.Handle());
    std::printf("simple view, deselect all over %d rows: %.0f ms (goal under 200 ms), %zu selected\n",
                ListView_GetItemCount(list), Milliseconds(start, Now()), SelectedArchiveRowCount(list));
    for (int column = 0; column < 5; ++column) {
        // ArchiveRows is sorted directly to time the comparison alone, with no list view involved.
        bool flags[5] = {};
        start = Now();
        ArchiveRows.Sort(CurrentUHAList, column, flags);
        std::printf("rows alone sorted by column %d (no paint): %.0f ms\n", column, Milliseconds(start, Now()));
    }
    // Each difference from the baseline is divided by the entry count; e.g. 120,000,000 bytes over
    // 1,000,000 entries prints 120.
    std::printf("memory per entry: catalogue, index and tree view %.0f bytes; with the simple view %.0f; after "
                "the sorts %.0f\n",
                (afterTree - before) / static_cast<double>(entries),
                (afterSimple - before) / static_cast<double>(entries),
                (afterSorts - before) / static_cast<double>(entries));
    // No modal box may have appeared during any step.
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(ArchiveViewBenchmark, DISABLED_RealArchive) {
    long long files = Setting(L"DRAVIK_BENCH_REAL_FILES", 2000);
    TempFolder temp;
    wchar_t given[MAX_PATH] = L"";
    // A non-empty DRAVIK_BENCH_ARCHIVE skips building the source files and the archive, and that
    // archive is opened instead.
    bool prepared = GetEnvironmentVariableW(L"DRAVIK_BENCH_ARCHIVE", given, MAX_PATH) > 0;
    std::wstring source = temp.Path() + L"src\\";
    CreateDirectoryW(source.c_str(), nullptr);
    LARGE_INTEGER start = Now();
    // Files go round-robin into 50 folders d0 to d49 by i % 50, one byte each; CREATE_NEW can
    // succeed because the temporary folder starts empty.
    for (long long i = 0; i < files && !prepared; ++i) {
        std::wstring folder = source + L"d" + std::to_wstring(i % 50) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        HANDLE file = CreateFileW((folder + L"f" + std::to_wstring(i) + L".txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "x", 1, &written, nullptr);
        CloseHandle(file);
    }
    std::wstring archive = prepared ? std::wstring(given) : temp.Path() + L"real.uha";
    if (!prepared) {
        // Runs in the source folder so that "*" names the files relatively, with the same switches
        // the archive tests use.
        RunResult made =
            RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -pr -y " + Quote(archive) + L" *", source, 600000);
        ASSERT_EQ(made.exitCode, 0u);
        std::printf("real archive of %lld files made in %.0f ms\n", files, Milliseconds(start, Now()));
    }

    ui::Owned<TFormMain> form(DravikResources());
    ASSERT_TRUE(form.Create());
    form.Show();
    Settle(form.Handle());
    // Set after the form is created, as in OpenEndToEnd below, where the form's own setting comes
    // first.
    UHARCExePath = BinDir() + L"UHARC.EXE";
    start = Now();
    // The figure covers the listing run, the parse and the root shown, up to the end of painting.
    form.OpenFileUHA(archive);
    Settle(form.Handle());
    ASSERT_EQ(CurrentOpenUHAFile, archive);
    std::printf("real archive opened (listing run, parse, root shown): %.0f ms, %zu entries\n",
                Milliseconds(start, Now()), CurrentUHAList.Count());
    // ToolButton5 is Close, so the archive is shut before the test ends.
    form.ToolButton5Click();
    EXPECT_TRUE(modals_.Shown().empty());
}

// Opening real archives end to end (DRAVIK_BENCH_OPEN: Windows paths separated by ';', such as
// the script's archives of 100,000 and 1,000,000 entries), with where the time goes: the
// archiver's listing alone (into a file), the listing read through the pipe and parsed as it comes
// (no window), the folder index and the root shown.
TEST_F(ArchiveViewBenchmark, DISABLED_OpenEndToEnd) {
    wchar_t given[4096] = L"";
    if (GetEnvironmentVariableW(L"DRAVIK_BENCH_OPEN", given, 4096) == 0)
        GTEST_SKIP() << "DRAVIK_BENCH_OPEN names no archive";
    std::vector<std::wstring> archives;
    // Splits at each ';'; e.g. "C:\a.uha;D:\b.uha" gives two paths, and a trailing ';' adds no
    // empty path because the loop stops when nothing is left.
    for (std::wstring rest = given; !rest.empty();) {
        std::size_t cut = rest.find(L';');
        archives.push_back(rest.substr(0, cut));
        rest = cut == std::wstring::npos ? L"" : rest.substr(cut + 1);
    }
    ui::Owned<TFormMain> form(DravikResources());
    ASSERT_TRUE(form.Create());
    form.Show();
    Settle(form.Handle());
    // After the form, which points it beside its own program.
    UHARCExePath = BinDir() + L"UHARC.EXE";
    // Built once, so the run into a file and the piped run both start the archiver with the same
    // environment.
    std::wstring environment = ArchiverEnvironmentBlock();
    for (const std::wstring& archive : archives) {
        std::optional<ArchiverCommand> command = ListCommand(archive, L"");
        ASSERT_TRUE(command);
        std::wstring line = FullCommandLine(UHARCExePath, *command);
        TempFolder temp;
        LARGE_INTEGER start = Now();
        // First figure: the archiver writes its listing into a file, with no parsing.
        ASSERT_TRUE(RunAndWaitToFile(UHARCExePath, line, temp.Path() + L"listing.txt", nullptr, environment.c_str()));
        double alone = Milliseconds(start, Now());

        // A local catalogue, so the streamed parse leaves CurrentUHAList and the form untouched.
        TListaUHA list;
        start = Now();
        {
            TListingRun run;
            ASSERT_TRUE(run.Start(UHARCExePath, line, environment.c_str(), list));
            // Waits without limit for the run to finish; Loaded then says whether the listing was
            // read.
            WaitForSingleObject(run.DoneEvent(), INFINITE);
            ASSERT_TRUE(run.Loaded());
        }
        double streamed = Milliseconds(start, Now());
        std::size_t entries = list.Count();

        std::vector<double> opens;
        double index = 0, root = 0;
        // Each round closes first so every open starts from the file browser; index and root keep
        // the last round's values only.
        for (int round = 0; round < 3; ++round) {
            form.ToolButton5Click();
            Settle(form.Handle());
            start = Now();
            form.OpenFileUHA(archive);
            Settle(form.Handle());
            opens.push_back(Milliseconds(start, Now()));
            ASSERT_EQ(CurrentOpenUHAFile, archive);
            ASSERT_EQ(CurrentUHAList.Count(), entries);
            start = Now();
            // The open already shows the root; indexing and filling are timed again on their own
            // to show their share.
            IndexCatalogue(CurrentUHAList);
            LARGE_INTEGER indexed = Now();
            FillTreeView(CurrentUHAList, L"", form.ListView1.Handle());
            Settle(form.Handle());
            index = Milliseconds(start, indexed);
            root = Milliseconds(indexed, Now());
        }
        std::sort(opens.begin(), opens.end());
        std::printf("open end to end, %zu entries: %.0f ms (median of 3, best %.0f; goal under %d ms)\n", entries,
                    opens[1], opens[0], entries <= 100000 ? 500 : 2000);
        std::printf("  of which: archiver's listing alone into a file %.0f ms; listing piped and parsed %.0f ms; folder index "
                    "%.0f ms; root shown %.0f ms\n",
                    alone, streamed, index, root);
    }
    form.ToolButton5Click();
    EXPECT_TRUE(modals_.Shown().empty());
}
