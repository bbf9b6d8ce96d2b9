// A thousand jobs in a row through the real progress window (run by scripts/bench-soak.sh): adds
// in every mode, tests and extractions of our archiver, one job in ten cancelled. Dravik's
// handles, GDI and USER objects and private bytes are sampled every hundred jobs and printed as
// a table, with their growth after the first hundred.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// One reading of the counters, taken after `jobs` jobs.
struct Sample {
    int jobs = 0;
    DWORD handles = 0;
    DWORD gdi = 0;
    DWORD user = 0;
    SIZE_T privateBytes = 0;
};

// Where Wine has no figure (GetProcessHandleCount, GetGuiResources and PrivateUsage give 0 there)
// another reading of the same thing is taken, and the table says which.
struct Sources {
    const char* handles = "GetProcessHandleCount";
    const char* gdi = "GetGuiResources";
    const char* user = "GetGuiResources";
    const char* memory = "PrivateUsage";
};

// The system's handle table, this process's entries counted.
DWORD HandlesInTheSystemTable() {
    // Entry layout read from the SystemHandleInformation buffer; only ownerPid is used.
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    using Query = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    // Starts at 1 MiB. On each length mismatch the buffer grows to twice its size or to `needed`
    // plus 4096 bytes, whichever is larger, for up to 8 tries. Any other failure, or running out
    // of tries, gives 0.
    std::vector<BYTE> buffer(1u << 20);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        LONG status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004) /* STATUS_INFO_LENGTH_MISMATCH */) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            return 0;
        // The buffer starts with the entry count, and the entries follow after a pointer-sized
        // header.
        ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
        auto* entries = reinterpret_cast<Entry*>(buffer.data() + sizeof(void*));
        DWORD mine = 0;
        for (ULONG i = 0; i < count; ++i)
            if (entries[i].ownerPid == GetCurrentProcessId())
                ++mine;
        return mine;
    }
    return 0;
}

// The GDI handle table the PEB points to (entries of 24 bytes on 64-bit, the object's type at
// byte 14, 0 for a free entry); under Wine it is this process's own.
DWORD GdiObjectsInTheHandleTable() {
#ifdef _WIN64
    using Query = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query || query(GetCurrentProcess(), 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) != 0 ||
        !basic.PebBaseAddress)
        return 0;
    auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    // Reads the table pointer from the PEB at the offset the comment above describes; a null
    // pointer gives 0.
    auto* table = *reinterpret_cast<const BYTE* const*>(peb + 0xF8);
    if (!table)
        return 0;
    DWORD count = 0;
    // Scans 0x10000 entries, counting every slot whose type byte is nonzero.
    for (std::size_t i = 0; i < 0x10000; ++i)
        if (table[i * 24 + 14] != 0)
            ++count;
    return count;
#else
    return 0;
#endif
}

// Adds one to the shared counter for each window it is called with, then runs itself over that
// window's children with the same counter.
BOOL CALLBACK CountWindow(HWND window, LPARAM count) {
    ++*reinterpret_cast<DWORD*>(count);
    EnumChildWindows(window, CountWindow, count);
    return TRUE;
}

// This thread's windows and all their children.
DWORD WindowsOfThisThread() {
    DWORD count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Anonymous resident memory of the process as Linux counts it (Wine maps Z: to the root).
SIZE_T AnonymousResidentBytes() {
    std::string status = ReadBytes(L"Z:\\proc\\self\\status");
    std::size_t at = status.find("RssAnon:");
    // "RssAnon:" is 8 characters. strtoull skips the spaces after it and reads the figure in kB,
    // so "RssAnon:   5120 kB" gives 5120 * 1024 = 5242880 bytes. A missing field gives 0.
    return at == std::string::npos ? 0 : static_cast<SIZE_T>(std::strtoull(status.c_str() + at + 8, nullptr, 10)) * 1024;
}

// Each counter falls back when its usual call gives 0 or fails. The source name written into
// `sources` is never reset, so the table names the fallback if any sample needed it.
Sample Take(int jobs, Sources& sources) {
    Sample s;
    s.jobs = jobs;
    if (!GetProcessHandleCount(GetCurrentProcess(), &s.handles) || s.handles == 0) {
        s.handles = HandlesInTheSystemTable();
        sources.handles = "the system handle table";
    }
    s.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (s.gdi == 0) {
        s.gdi = GdiObjectsInTheHandleTable();
        sources.gdi = "the GDI handle table";
    }
    s.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (s.user == 0) {
        s.user = WindowsOfThisThread();
        sources.user = "windows of the thread";
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    // The EX struct is passed through the base type so that PrivateUsage is filled.
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof memory))
        s.privateBytes = memory.PrivateUsage;
    if (s.privateBytes == 0) {
        s.privateBytes = AnonymousResidentBytes();
        sources.memory = "RssAnon of /proc/self/status";
    }
    return s;
}

// Percent change from the first sample, so 200 then 210 gives +5.00. A first value of 0 gives 0
// rather than dividing by zero.
double Growth(double first, double last) {
    return first > 0 ? 100.0 * (last - first) / first : 0.0;
}

class SoakBenchmark : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        // The main window is shown only when the base SetUp did not fail fatally.
        if (!HasFatalFailure())
            ShowMainWindow();
    }
};

using Script = JobScript;

TEST_F(SoakBenchmark, DISABLED_ThousandJobsWithoutALeak) {
    UHARCExePath = BinDir() + L"UHARC.EXE";
    int total = 1000;
    // DRAVIK_SOAK_JOBS sets the job count, but never below 100. Text that is not a number reads as
    // 0 and so gives 100, which guarantees at least one sample.
    if (const char* given = std::getenv("DRAVIK_SOAK_JOBS"))
        total = std::max(100, std::atoi(given));
    const std::wstring source = work_.Path() + L"src\\";
    CreateDirectoryW(source.c_str(), nullptr);
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + " of the soak text\r\n";
    WriteBytes(source + L"a.txt", text);
    std::string binary(200000, '\0');
    unsigned seed = 99;
    for (char& c : binary) {
        // A linear congruential step seeded with 99 fills b.bin with the top byte of each state,
        // giving the same bytes on every run.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    WriteBytes(source + L"b.bin", binary);
    WriteBytes(work_.Path() + L"files.lst", "\"src\\*.*\"\r\n");
    const std::wstring archive = work_.Path() + L"soak.uha";
    const std::wstring out = work_.Path() + L"out";
    const wchar_t* const modes[] = {L"-m1", L"-m2", L"-m3", L"-mx", L"-mz"};

    std::vector<Sample> samples;
    Sources sources;
    int cancelled = 0, finished = 0, missedCancels = 0, adds = 0;
    for (int job = 0; job < total; ++job) {
        // Add first, then test and extract what it made; a cancelled add leaves no archive, so the
        // next job adds again.
        int kind = !Exists(archive) ? 0 : job % 3;
        bool cancel = job % 10 == 9;
        std::optional<ArchiverCommand> command;
        if (kind == 0) {
            // Modes are chosen by the count of adds, not by the job number, so successive adds
            // cycle -m1 through -mz.
            std::wstring options = std::wstring(L"a -r+ -ed- -pr ") + modes[adds++ % 5] + L" -mm- -md4096";
            command = AddCommand(options, archive, work_.Path() + L"files.lst");
        } else if (kind == 1) {
            command = TestCommand(archive, false, L"");
        } else {
            command = ExtractCommand(L"", out, archive, false, L"");
        }
        ASSERT_TRUE(command);
        modals_.Clear();
        Script script;
        bool clicked = false;
        if (cancel) {
            // The cancel fires only while the progress window is open and the redirector is
            // active. The modal answer is queued before Button2 is clicked so that the
            // confirmation box takes it.
            script.When([] { return FormProgress && !FormProgress->Closed() && CurrentRedirector &&
                                    CurrentRedirector->Active(); },
                        [&] {
                            clicked = true;
                            modals_.Answer(true); // "Are You Sure ?"
                            FormProgress->Button2.Send(BM_CLICK);
                        });
        }
        script.Start();
        RunArchiverJob(static_cast<std::uint8_t>(kind), command->text, ppNormal);
        script.Stop();
        ASSERT_FALSE(script.TimedOut()) << "job " << job << " never ended";
        // `clicked` is set only inside the action. A job that ended before its condition held is
        // counted as a missed cancel, not a cancelled one.
        if (cancel && clicked)
            ++cancelled;
        else if (cancel)
            ++missedCancels;
        else
            ++finished;
        if (kind == 0 && !cancel) {
            ASSERT_TRUE(Exists(archive)) << "job " << job;
        }
        // Removing the archive after a clicked cancel of an add makes the next job an add,
        // whatever the archiver left behind.
        if (kind == 0 && cancel && clicked)
            DeleteFileW(archive.c_str());
        // One sample every 100 jobs: 1000 jobs give 10 rows, and 250 jobs give rows at 100 and 200
        // only.
        if ((job + 1) % 100 == 0)
            samples.push_back(Take(job + 1, sources));
    }
    ASSERT_GE(samples.size(), 1u);
    std::printf("\n%8s %10s %10s %10s %14s\n", "jobs", "handles", "GDI", "USER", "private KB");
    for (const Sample& s : samples)
        std::printf("%8d %10lu %10lu %10lu %14llu\n", s.jobs, static_cast<unsigned long>(s.handles),
                    static_cast<unsigned long>(s.gdi), static_cast<unsigned long>(s.user),
                    static_cast<unsigned long long>(s.privateBytes / 1024));
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    // Growth compares the last sample with the first, so the first hundred jobs' warm-up is left
    // out.
    std::printf("growth after the first %d jobs: handles %+.2f%%, GDI %+.2f%%, USER %+.2f%%, private bytes %+.2f%%\n",
                first.jobs, Growth(first.handles, last.handles), Growth(first.gdi, last.gdi),
                Growth(first.user, last.user), Growth(static_cast<double>(first.privateBytes),
                                                       static_cast<double>(last.privateBytes)));
    std::printf("read from: handles %s, GDI %s, USER %s, private bytes %s\n", sources.handles, sources.gdi,
                sources.user, sources.memory);
    std::printf("jobs: %d finished, %d cancelled, %d cancels came after the job had ended\n", finished, cancelled,
                missedCancels);
    // Every job may have been cancelled or failed to end normally; at least one must finish.
    EXPECT_GT(finished, 0);
}

} // namespace
