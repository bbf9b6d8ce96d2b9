// Stopping a job and the end-of-run clean-up, with real processes and the real temporary folder.
#include <gtest/gtest.h>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "jobs/Redirect_win.h"
#include "jobs/JobCleanup_win.h"
#include "base/TempFileName_win.h"
#include "wine/dravik/redirector_helpers.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/WineTest.h"

#include <string>

using namespace winetest;

namespace {

void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

void MakeOld(const std::wstring& path, int hours) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{{now.dwLowDateTime, now.dwHighDateTime}};
    value.QuadPart -= static_cast<unsigned long long>(hours) * 60 * 60 * 10000000ULL;
    FILETIME old{value.LowPart, value.HighPart};
    SetFileTime(file, &old, &old, &old);
    CloseHandle(file);
}

// Starts the archiver stand-in as the current job, working in folder.
void StartJob(const std::wstring& folder, const std::wstring& steps) {
    CurrentRedirector = std::make_unique<TRedirector>();
    CurrentRedirector->SetExecutable(TestDir() + L"child_script.exe");
    CurrentRedirector->SetDirectory(folder);
    CurrentRedirector->SetCommandline(L" " + steps);
    CurrentRedirector->KillOnDestroy = true;
    CurrentRedirector->Execute();
}

class Cleanup : public SharedStateTest {};

} // namespace

TEST_F(Cleanup, StopKillsTheJobWaitsAndDeletesOnlyItsWorkFiles) {
    TempFolder folder;
    const std::wstring base = folder.Path();
    for (const wchar_t* name : {L"xuhay.$$$", L"other.$$$", L"UHAnote.txt", L"uha.$$$x"})
        Touch(base + name);
    CreateDirectoryW((base + L"UHAdir.$$$").c_str(), nullptr);
    // The archiver holds its work file open until it ends: deleting it needs the wait.
    StartJob(base, L"hold:" + Quote(base + L"UHA00001.$$$") + L" out:ready stdin");
    std::string out;
    CurrentRedirector->OnData = [&](TRedirector&, const char* buffer, DWORD size) { out.append(buffer, size); };
    ASSERT_TRUE(PumpUntil([&] { return out == "ready"; }, 30000));
    HANDLE process = DuplicateProcess(CurrentRedirector->ProcessHandle());

    CurrentFilePath = base.substr(0, base.size() - 1); // without the trailing backslash
    StopJobAndCleanUp();
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
    EXPECT_FALSE(Exists(base + L"UHA00001.$$$"));
    EXPECT_FALSE(Exists(base + L"xuhay.$$$"));
    EXPECT_TRUE(Exists(base + L"other.$$$"));
    EXPECT_TRUE(Exists(base + L"UHAnote.txt"));
    EXPECT_TRUE(Exists(base + L"uha.$$$x"));
    EXPECT_TRUE(Exists(base + L"UHAdir.$$$"));

    // The end-of-child step still comes when messages are served.
    ASSERT_TRUE(PumpUntil([&] { return !CurrentRedirector->Active(); }, 30000));
}

TEST_F(Cleanup, StopDoesNothingWithoutARunningJob) {
    TempFolder folder;
    Touch(folder.Path() + L"UHA1.$$$");
    CurrentFilePath = folder.Path();
    StopJobAndCleanUp(); // no redirector at all
    StartJob(folder.Path(), L"exit:0");
    ASSERT_TRUE(PumpUntil([&] { return !CurrentRedirector->Active(); }, 30000));
    StopJobAndCleanUp(); // one that has ended
    EXPECT_TRUE(Exists(folder.Path() + L"UHA1.$$$"));
}

TEST_F(Cleanup, StopWithoutAWorkingFolderStillKillsTheJob) {
    TempFolder folder;
    StartJob(folder.Path(), L"stdin");
    HANDLE process = DuplicateProcess(CurrentRedirector->ProcessHandle());
    CurrentFilePath = folder.Path() + L"gone\\";
    StopJobAndCleanUp();
    EXPECT_EQ(WaitForSingleObject(process, 15000), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST_F(Cleanup, DeleteTempFilesLeavesOtherRunsFilesAlone) {
    const std::wstring temp = GetTempFolder();
    ASSERT_FALSE(temp.empty());
    std::wstring mine = NewRunTempFileName();
    FileListTemp = NewTempFileName();
    std::wstring stale = NewTempFileName();
    MakeOld(stale, 48);
    std::wstring recent = NewTempFileName(); // from a long run that still works
    MakeOld(recent, 23);
    std::wstring otherPrefix = temp + L"XTEcase-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    Touch(otherPrefix);
    MakeOld(otherPrefix, 72);

    // A second process that made its own temporary file and still runs.
    TRedirector second;
    second.SetExecutable(TestDir() + L"child_script.exe");
    second.SetCommandline(L" tempfile stdin");
    second.KillOnDestroy = true;
    std::string out;
    second.OnData = [&](TRedirector&, const char* buffer, DWORD size) { out.append(buffer, size); };
    second.Execute();
    ASSERT_TRUE(PumpUntil([&] { return out.find('\n') != std::string::npos; }, 30000));
    ASSERT_EQ(out.rfind("tempfile=", 0), 0u) << out;
    std::wstring theirs(out.begin() + 9, out.end() - 1);
    ASSERT_TRUE(Exists(theirs));

    DeleteTempFiles();
    EXPECT_FALSE(Exists(mine));
    EXPECT_FALSE(Exists(FileListTemp));
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(recent));
    EXPECT_TRUE(Exists(theirs));
    EXPECT_TRUE(Exists(otherPrefix));

    for (const std::wstring& path : {recent, theirs, otherPrefix})
        DeleteFileW(path.c_str());
}

// A temporary file the run deleted once done with is forgotten: its name, which the system may give
// to another process, is not deleted again at the end. One still open when the run was done with it
// is deleted at the end.
TEST_F(Cleanup, TheEndOfARunDeletesOnlyTheTemporaryFilesItStillHas) {
    std::wstring done = NewRunTempFileName();
    ASSERT_TRUE(Exists(done));
    DeleteRunTempFile(done);
    EXPECT_FALSE(Exists(done));
    Touch(done); // the same name, drawn again by another process
    std::wstring held = NewRunTempFileName();
    HANDLE open = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    DeleteRunTempFile(held);
    EXPECT_TRUE(Exists(held));
    CloseHandle(open);
    std::wstring kept = NewRunTempFileName();

    DeleteTempFilesFor({});
    EXPECT_TRUE(Exists(done));
    EXPECT_FALSE(Exists(held));
    EXPECT_FALSE(Exists(kept));
    DeleteFileW(done.c_str());
}

TEST_F(Cleanup, SelectionListFileIsDeletedOnlyUnderAnAddingSwitchAndOnlyFromTheTemporaryFolder) {
    TempFolder folder;
    const std::wstring own = folder.Path() + L"xte1234.tmp"; // a user's file of the same form
    Touch(own);
    struct Case {
        std::wstring file;
        const wchar_t* option;
        bool deleted;
    };
    const Case cases[] = {
        {NewTempFileName(), L"-AddTo", true},
        {NewTempFileName(), L"-MailToName", true},
        {NewTempFileName(), L"-ExtractHere", false},
        {own, L"-AddTo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file + L" " + c.option));
        ASSERT_TRUE(Exists(c.file));
        DeleteTempFilesFor({c.file, c.option});
        EXPECT_EQ(Exists(c.file), !c.deleted);
        DeleteFileW(c.file.c_str());
    }
}
