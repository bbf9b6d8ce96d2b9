// The redirector with real child processes (tests/wine/tools/child_script.cpp).
#include <gtest/gtest.h>

#include "jobs/Redirect_win.h"
#include "wine/dravik/redirector_helpers.h"
#include "wine/support/WineTest.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace winetest;

namespace {

// Each child here runs child_script.exe from the test directory, whose arguments are a list of
// steps separated by blanks.
std::wstring ChildPath() {
    return TestDir() + L"child_script.exe";
}

// What a redirector reported, in order.
struct Recorder {
    // Standard output and standard error are kept separately, as raw bytes in arrival order, so a
    // single string comparison checks both order and content.
    std::string out;
    std::string err;
    int outChunks = 0;
    int terminated = 0;
    // Set when any data or end-of-child event arrives after an end-of-child event, so a second end
    // also sets it.
    bool dataAfterEnd = false;
    bool offMainThread = false;
    // Starts at a value no test here expects, so a missing end-of-child event can't pass as a real
    // exit code.
    DWORD exitCode = 12345;
    // Filled by OnReaderError, which doesn't call Note, so these reports are not checked for the
    // thread they arrive on.
    std::vector<std::wstring> readerErrors;

    // Replaces all four handlers. Each handler captures this, so the Recorder must keep its
    // address for as long as the redirector can fire.
    void Bind(TRedirector& redirector) {
        // Taken at Bind, so Bind must run on the thread that later pumps messages, or every event
        // would count as off the main thread.
        DWORD mainThread = GetCurrentThreadId();
        redirector.OnData = [this, mainThread](TRedirector&, const char* buffer, DWORD size) {
            Note(mainThread);
            out.append(buffer, size);
            ++outChunks;
        };
        redirector.OnErrorData = [this, mainThread](TRedirector&, const char* buffer, DWORD size) {
            Note(mainThread);
            err.append(buffer, size);
        };
        redirector.OnTerminated = [this, mainThread](TRedirector& sender) {
            Note(mainThread);
            ++terminated;
            // Read inside the handler because ProcessHandle is nullptr once the end-of-child step
            // has finished, as the first test checks.
            GetExitCodeProcess(sender.ProcessHandle(), &exitCode);
        };
        redirector.OnReaderError = [this](TRedirector&, const std::wstring& message) {
            readerErrors.push_back(message);
        };
    }
    // Note runs before terminated is incremented, so the end-of-child event that sets terminated
    // does not flag itself.
    void Note(DWORD mainThread) {
        if (terminated)
            dataAfterEnd = true;
        if (GetCurrentThreadId() != mainThread)
            offMainThread = true;
    }
};

// Built on the heap so a test can destroy the redirector from inside its own handlers through
// reset().
std::unique_ptr<TRedirector> Child(const std::wstring& steps) {
    auto redirector = std::make_unique<TRedirector>();
    redirector->SetExecutable(ChildPath());
    // As Dravik does: the command line begins with a blank, ahead of the first argument.
    redirector->SetCommandline(L" " + steps);
    return redirector;
}

// Only ERedirector is caught, so any other exception still fails the test. "(no error)" is what
// comes back when the action throws nothing.
std::wstring ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERedirector& error) {
        return error.Message();
    }
    return L"(no error)";
}

// Letters a to z repeated. Pattern(28) is the alphabet followed by "ab". Tests compare a child's
// burst output against this.
std::string Pattern(size_t size) {
    std::string result;
    for (size_t i = 0; i < size; ++i)
        result.push_back(static_cast<char>('a' + i % 26));
    return result;
}

} // namespace

TEST(Redirector, DeliversEveryChunkInOrderAndEndsOnce) {
    auto redirector =
        Child(LR"(out:one\r out:two\n out:three\r\n err:warn\n burst:200000:4096 sleep:300 out:tail err:last exit:3)");
    Recorder seen;
    seen.Bind(*redirector);
    EXPECT_FALSE(redirector->Active());
    redirector->Execute();
    EXPECT_TRUE(redirector->Active());
    EXPECT_NE(redirector->ProcessHandle(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    // Any event arriving late in this extra pumping would show in dataAfterEnd or in terminated
    // being 2.
    PumpFor(300);
    EXPECT_EQ(seen.out, "one\rtwo\nthree\r\n" + Pattern(200000) + "tail");
    EXPECT_EQ(seen.err, "warn\nlast");
    EXPECT_EQ(seen.terminated, 1);
    EXPECT_EQ(seen.exitCode, 3u);
    EXPECT_FALSE(seen.dataAfterEnd);
    EXPECT_FALSE(seen.offMainThread);
    EXPECT_FALSE(redirector->Active());
    EXPECT_EQ(redirector->ProcessHandle(), nullptr);
}

TEST(Redirector, SilentChildEndsOnceWithoutData) {
    auto redirector = Child(L"exit:5");
    Recorder seen;
    seen.Bind(*redirector);
    int polls = 0;
    // The poll event fires even though the child writes nothing.
    redirector->OnPoll = [&](TRedirector&) { ++polls; };
    redirector->Execute();
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    PumpFor(300);
    EXPECT_EQ(seen.terminated, 1);
    EXPECT_EQ(seen.exitCode, 5u);
    EXPECT_TRUE(seen.out.empty());
    EXPECT_TRUE(seen.err.empty());
    EXPECT_GT(polls, 0);
    EXPECT_FALSE(redirector->Active());
}

TEST(Redirector, StepsRunOnlyWhileTheMainThreadProcessesMessages) {
    auto redirector = Child(L"out:x");
    Recorder seen;
    seen.Bind(*redirector);
    // Clearing the queue first means the posted message the next wait sees can only come from this
    // redirector's reader.
    ServePending(); // anything posted before belongs to no reader of this test
    redirector->Execute();
    // The child has written and ended, and the reader has asked this thread for a step; nobody
    // serves it.
    ASSERT_EQ(WaitForSingleObject(redirector->ProcessHandle(), kWaitMs), WAIT_OBJECT_0);
    // Nothing dispatches the message, so no handler may have run and the redirector still counts
    // as active.
    ASSERT_TRUE(WaitForPostedMessage(kWaitMs)) << "the reader never asked this thread for a step";
    EXPECT_TRUE(seen.out.empty());
    EXPECT_EQ(seen.terminated, 0);
    EXPECT_TRUE(redirector->Active());
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    EXPECT_EQ(seen.out, "x");
}

// A modal dialog's own message loop serves the hand-overs, as Dravik's progress window does.
TEST(Redirector, ModalDialogLoopServesTheHandOvers) {
    // DLGTEMPLATE must start on a DWORD boundary. The three zero WORDs after it mean no menu, the
    // default dialog class and an empty title.
    struct alignas(4) Template {
        DLGTEMPLATE dialog;
        WORD menu, windowClass, title;
    } dialogTemplate{{WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 100, 50}, 0, 0, 0};
    auto redirector = Child(LR"(out:first\n sleep:200 err:second\n out:third)");
    Recorder seen;
    seen.Bind(*redirector);
    // Static because the dialog procedure is a lambda with no captures, which is what lets it
    // convert to a function pointer. Both it and OnTerminated reach the window through this
    // variable.
    static HWND dialog = nullptr;
    redirector->OnTerminated = [&](TRedirector&) {
        ++seen.terminated;
        // Ending the dialog here with IDOK is what the result check tells apart from the timer's
        // IDCANCEL.
        EndDialog(dialog, IDOK);
    };
    redirector->Execute();
    INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), &dialogTemplate.dialog, nullptr,
        [](HWND window, UINT message, WPARAM, LPARAM) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                dialog = window;
                SetTimer(window, 1, kWaitMs, nullptr); // never left waiting
                return TRUE;
            }
            if (message == WM_TIMER) {
                // After kWaitMs the dialog ends with IDCANCEL, so a missing end-of-child event
                // fails the test instead of hanging it.
                EndDialog(window, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        },
        0);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.out, "first\nthird");
    EXPECT_EQ(seen.err, "second\n");
    EXPECT_EQ(seen.terminated, 1);
}

TEST(Redirector, ChildSeesItsPriorityForEveryValue) {
    struct Case {
        ProcessPriority value;
        DWORD atStart;
        DWORD afterSetPriority;
    };
    // ppDefault is expected to leave the child at the normal class.
    const Case cases[] = {{ppDefault, NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
                          {ppIdle, IDLE_PRIORITY_CLASS, IDLE_PRIORITY_CLASS},
                          {ppNormal, NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS},
                          {ppHigh, HIGH_PRIORITY_CLASS, HIGH_PRIORITY_CLASS},
                          {ppRealTime, REALTIME_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS}};
    char line[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        auto redirector = Child(L"priority");
        Recorder seen;
        seen.Bind(*redirector);
        redirector->SetInititalPriority(c.value);
        redirector->Execute();
        ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
        // For NORMAL_PRIORITY_CLASS (0x20) the expected output is "priority=0x20\n".
        snprintf(line, sizeof(line), "priority=0x%lx\n", static_cast<unsigned long>(c.atStart));
        EXPECT_EQ(seen.out, line);

        // Changed while running: start from a class the change must move away from.
        wchar_t steps[64];
        swprintf(steps, 64, L"waitpriority:0x%lx:20000", static_cast<unsigned long>(c.afterSetPriority));
        auto running = Child(steps);
        Recorder later;
        later.Bind(*running);
        // The start class always differs from the target: high when the target is idle, idle
        // otherwise. A child that reports the target therefore proves SetPriority changed it.
        running->SetInititalPriority(c.value == ppIdle ? ppHigh : ppIdle);
        running->Execute();
        // Called right after Execute while the child still waits, which is why the child's step
        // waits for the wanted class instead of reading it once.
        running->SetPriority(c.value);
        ASSERT_TRUE(PumpUntil([&] { return later.terminated > 0; }));
        snprintf(line, sizeof(line), "priority=0x%lx\n", static_cast<unsigned long>(c.afterSetPriority));
        EXPECT_EQ(later.out, line);
    }
}

TEST(Redirector, ErrorsWhileIdle) {
    TRedirector redirector;
    EXPECT_EQ(ErrorOf([&] { redirector.Terminate(0); }), L"Cannot Terminate an inactive process");
    EXPECT_EQ(ErrorOf([&] { redirector.SetPriority(ppHigh); }), L"Process is NOT active!");
    EXPECT_EQ(ErrorOf([&] { redirector.Execute(); }), L"No commandline to run");
    // A command line of blanks counts as no command line.
    redirector.SetCommandline(L"   ");
    EXPECT_EQ(ErrorOf([&] { redirector.Execute(); }), L"No commandline to run");

    TempFolder folder;
    redirector.SetExecutable(folder.Path() + L"missing.exe");
    // The full line is the executable, one separating blank, then the command line as given:
    // "missing.exe" plus a blank plus three blanks.
    EXPECT_EQ(redirector.FullCommandLine(), folder.Path() + L"missing.exe    ");
    // 2 is the Windows error number for a file that isn't found.
    EXPECT_EQ(ErrorOf([&] { redirector.Execute(); }), L"Error creating process : 2");
    EXPECT_FALSE(redirector.Active());

    // Nothing was left half-made: the same redirector still runs a child.
    Recorder seen;
    seen.Bind(redirector);
    redirector.SetExecutable(ChildPath());
    redirector.SetCommandline(L" out:fine");
    redirector.Execute();
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    EXPECT_EQ(seen.out, "fine");
}

TEST(Redirector, ActiveChildRefusesChangesUntilItsEnd) {
    TempFolder folder;
    // With a step that reads standard input, the child never ends on its own, which keeps the
    // redirector active for the checks below.
    auto redirector = Child(L"stdin");
    redirector->SetDirectory(folder.Path());
    Recorder seen;
    seen.Bind(*redirector);
    redirector->Execute();

    // Standard input is a pipe nobody writes: the child waits for ever.
    PumpFor(500);
    EXPECT_TRUE(redirector->Active());
    EXPECT_EQ(seen.terminated, 0);
    EXPECT_TRUE(seen.out.empty());

    std::wstring executable = redirector->Executable();
    std::wstring full = redirector->FullCommandLine();
    EXPECT_EQ(ErrorOf([&] { redirector->SetExecutable(L"C:\\other.exe"); }),
              L"Cannot change Executable while process is active");
    EXPECT_EQ(ErrorOf([&] { redirector->SetCommandline(L" stdin"); }),
              L"Cannot change Commandline while process is active");
    EXPECT_EQ(ErrorOf([&] { redirector->SetDirectory(L"C:\\"); }), L"Cannot change Directory while process is active");
    EXPECT_EQ(ErrorOf([&] { redirector->SetInititalPriority(ppHigh); }),
              L"Cannot change InititalPriority while process is active");
    EXPECT_EQ(ErrorOf([&] { redirector->Execute(); }), L"Process is already active");

    // The same text in other letters is accepted (Commandline compares with the full line).
    std::wstring upper = executable;
    CharUpperW(upper.data());
    EXPECT_EQ(ErrorOf([&] { redirector->SetExecutable(upper); }), L"(no error)");
    std::wstring fullLower = full;
    CharLowerW(fullLower.data());
    EXPECT_EQ(ErrorOf([&] { redirector->SetCommandline(fullLower); }), L"(no error)");
    std::wstring folderLower = folder.Path();
    CharLowerW(folderLower.data());
    EXPECT_EQ(ErrorOf([&] { redirector->SetDirectory(folderLower); }), L"(no error)");

    // Killed: still active until the end-of-child step has run.
    redirector->Terminate(7);
    EXPECT_EQ(ErrorOf([&] { redirector->Execute(); }), L"Process is already active");
    EXPECT_TRUE(redirector->Active());
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    EXPECT_EQ(seen.exitCode, 7u);
    EXPECT_FALSE(redirector->Active());

    // And it runs the next child.
    redirector->SetExecutable(ChildPath());
    redirector->SetCommandline(L" out:again");
    // The redirector is reused with a fresh Recorder, and Bind points the handlers at it again.
    seen = Recorder();
    seen.Bind(*redirector);
    redirector->Execute();
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    EXPECT_EQ(seen.out, "again");
    EXPECT_EQ(seen.terminated, 1);
}

TEST(Redirector, CommandLineWithoutExecutableAndWorkingFolder) {
    TempFolder folder;
    TRedirector redirector;
    // With no executable set, the full command line is just the command line, so the program path
    // goes at its front, quoted.
    redirector.SetCommandline(Quote(ChildPath()) + L" cwd");
    redirector.SetDirectory(folder.Path());
    EXPECT_EQ(redirector.FullCommandLine(), redirector.Commandline());
    Recorder seen;
    seen.Bind(redirector);
    redirector.Execute();
    ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
    std::wstring expected = folder.Path();
    // Path() ends in a separator, while the child's reported folder doesn't.
    expected.pop_back();
    std::string narrow(expected.begin(), expected.end());
    // Compared without regard to case. The narrowing copy casts each wide character to char, so it
    // holds only for an ASCII folder path.
    EXPECT_EQ(_stricmp(seen.out.c_str(), ("cwd=" + narrow + "\n").c_str()), 0) << seen.out;
}

TEST(Redirector, EnvironmentBlockReplacesTheInheritedOne) {
    SetEnvironmentVariableW(L"DRAVIK_INHERITED", L"yes");
    // Each entry ends in \0, and the literal's own terminator supplies the second \0 that closes
    // the block.
    const wchar_t block[] = L"DRAVIK_GIVEN=42\0SystemRoot=C:\\windows\0";
    for (bool given : {false, true}) {
        SCOPED_TRACE(given);
        auto redirector = Child(L"env:DRAVIK_GIVEN env:DRAVIK_INHERITED");
        if (given)
            redirector->Environment = block;
        Recorder seen;
        seen.Bind(*redirector);
        redirector->Execute();
        ASSERT_TRUE(PumpUntil([&] { return seen.terminated > 0; }));
        EXPECT_EQ(seen.out,
                  given ? "DRAVIK_GIVEN=42\nDRAVIK_INHERITED unset\n" : "DRAVIK_GIVEN unset\nDRAVIK_INHERITED=yes\n");
    }
    // Removed so later tests in this process don't inherit the variable.
    SetEnvironmentVariableW(L"DRAVIK_INHERITED", nullptr);
}

TEST(Redirector, DestroyWhileRunning) {
    // Killed when asked; left running otherwise. Either way no event fires afterwards.
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill);
        auto redirector = Child(L"out:started stdin");
        redirector->KillOnDestroy = kill;
        Recorder seen;
        seen.Bind(*redirector);
        redirector->Execute();
        ASSERT_TRUE(PumpUntil([&] { return !seen.out.empty(); }));
        // Duplicated so the process can still be waited on after reset closes the redirector's own
        // handle.
        HANDLE process = DuplicateProcess(redirector->ProcessHandle());
        redirector.reset();
        PumpFor(300);
        EXPECT_EQ(seen.terminated, 0);
        // When the child is to be killed, its exit is awaited for up to kWaitMs. Otherwise it must
        // still be running after 300 ms.
        EXPECT_EQ(WaitForSingleObject(process, kill ? kWaitMs : 300), kill ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        // A child that was left running is ended here so it doesn't outlive the test.
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
}

TEST(Redirector, DestroyFromInsideItsOwnEvents) {
    // From a data handler while more output waits, and from the end-of-child handler.
    for (bool fromEnd : {false, true}) {
        SCOPED_TRACE(fromEnd);
        // The burst writes many 500-byte pieces, then sleeps, so more output is waiting when the
        // first data handler destroys the redirector.
        auto redirector = Child(fromEnd ? L"out:x" : L"burst:100000:500 sleep:5000");
        redirector->KillOnDestroy = true;
        int chunks = 0;
        bool ended = false;
        HANDLE process = nullptr;
        redirector->OnData = [&](TRedirector&, const char*, DWORD) {
            ++chunks;
            if (!fromEnd)
                redirector.reset();
        };
        redirector->OnTerminated = [&](TRedirector&) {
            ended = true;
            redirector.reset();
        };
        redirector->Execute();
        // Taken before pumping, since a handler may destroy the redirector and its handle with it.
        process = DuplicateProcess(redirector->ProcessHandle());
        ASSERT_TRUE(PumpUntil([&] { return !redirector; }));
        PumpFor(300);
        // Only one data event, so no piece still waiting was delivered after the redirector was
        // destroyed.
        EXPECT_EQ(chunks, 1);
        EXPECT_EQ(ended, fromEnd);
        EXPECT_EQ(WaitForSingleObject(process, kWaitMs), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST(Redirector, FailingHandlerEndsTheReaderAndIsReported) {
    // The child makes the marker once it has written b.
    TempFolder folder;
    const std::wstring marker = folder.Path() + L"b written";
    // Once the marker exists, b is in the pipe. That out still holds only "a" shows the reader
    // stopped after the handler threw.
    auto redirector = Child(L"out:a sleep:300 out:b " + Quote(L"hold:" + marker) + L" stdin");
    redirector->KillOnDestroy = true;
    Recorder seen;
    seen.Bind(*redirector);
    // Replaces the Recorder's data handler. The first chunk makes it throw, and the message is
    // expected back through OnReaderError.
    redirector->OnData = [&](TRedirector&, const char* buffer, DWORD size) {
        seen.out.append(buffer, size);
        throw std::runtime_error("handler failed");
    };
    redirector->Execute();
    ASSERT_TRUE(PumpUntil([&] { return !seen.readerErrors.empty(); }));
    ASSERT_TRUE(WaitInFolder(folder.Path(), [&] { return Exists(marker); }, kWaitMs));
    PumpFor(800);
    EXPECT_EQ(seen.out, "a");
    ASSERT_EQ(seen.readerErrors.size(), 1u);
    EXPECT_EQ(seen.readerErrors[0], L"handler failed");
    // Nothing more is read, and the child keeps running.
    EXPECT_TRUE(redirector->Active());
    HANDLE process = DuplicateProcess(redirector->ProcessHandle());
    // With KillOnDestroy set, destroying the redirector ends the child, which the wait below
    // confirms.
    redirector.reset();
    EXPECT_EQ(WaitForSingleObject(process, kWaitMs), WAIT_OBJECT_0);
    CloseHandle(process);
}
