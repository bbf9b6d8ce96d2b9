// Opening a member of the open archive: extracted alone into a private folder under the temporary
// folder, opened through the shell's default verb, the folder gone when the archive closes or,
// while something holds it, at the next start.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/OpenMember.h"
#include "jobs/JobCleanup_win.h"
#include "jobs/OpenMember_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ModalScript.h"
#include "wine/support/Screenshots.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

const wchar_t kTestType[] = L".dravikopen";
const wchar_t kTestClass[] = L"DravikOpenTest.File";

void SetKeyValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr), ERROR_SUCCESS);
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Private folders of this temporary folder, by name.
std::vector<std::wstring> PrivateFolders() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((AddBackslash(GetTempFolder()) + L"Dravik-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsOpenMemberFolderName(data.cFileName))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

class OpenMemberTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeForm();
        ASSERT_FALSE(HasFailure());
        UHARCExePath = BinDir() + L"UHARC.EXE";
        // The test type's default verb starts the recorder. Windows reads the user's classes; Wine 8
        // reads only the machine's, so both are written and both removed.
        const std::wstring command = Quote(TestDir() + L"open_recorder.exe") + L" \"%1\"";
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            SetKeyValue(root, std::wstring(L"Software\\Classes\\") + kTestType, kTestClass);
            SetKeyValue(root, std::wstring(L"Software\\Classes\\") + kTestClass + L"\\shell\\open\\command", command);
        }
        record_ = work_.Path() + L"opened.txt";
        SetEnvironmentVariableW(L"DRAVIK_OPEN_RECORD", record_.c_str());
        foldersBefore_ = PrivateFolders();
    }
    void TearDown() override {
        ReleaseOpenMemberFolders();
        SetEnvironmentVariableW(L"DRAVIK_OPEN_RECORD", nullptr);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + kTestType).c_str());
            RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + kTestClass).c_str());
        }
        DravikFormTest::TearDown();
    }

    std::wstring MakeArchive(const std::wstring& name, const std::vector<std::pair<std::wstring, std::string>>& files,
                             const std::wstring& password = L"") {
        std::wstring source = work_.Path() + L"src-" + name + L"\\";
        CreateDirectoryW(source.c_str(), nullptr);
        for (const auto& [file, bytes] : files) {
            for (std::size_t at = file.find(L'\\'); at != std::wstring::npos; at = file.find(L'\\', at + 1))
                CreateDirectoryW((source + file.substr(0, at)).c_str(), nullptr);
            WriteBytes(source + file, bytes);
        }
        std::wstring archive = work_.Path() + name;
        std::wstring words = L" a -r+ -pr -y " + (password.empty() ? L"" : L"-pw" + Quote(password) + L" ") +
                             Quote(archive) + L" *";
        RunResult run = RunProgram(Quote(BinDir() + L"UHARC.EXE") + words, source);
        EXPECT_EQ(run.exitCode, 0u) << run.out;
        return archive;
    }

    HWND List() const { return form_->ListView1.Handle(); }
    void DoubleClick(const std::wstring& caption) {
        for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
            wchar_t text[512] = L"";
            ListView_GetItemText(List(), i, 0, text, 512);
            if (caption == text) {
                ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
                ListView_SetItemState(List(), i, LVIS_SELECTED, LVIS_SELECTED);
                form_->ListView1DblClick();
                return;
            }
        }
        ADD_FAILURE() << "no row " << std::string(caption.begin(), caption.end());
    }
    // The paths the recorder was started with, once it has written count of them.
    std::vector<std::wstring> Opened(std::size_t count) {
        std::vector<std::wstring> lines;
        PumpUntil([&] {
            lines.clear();
            std::string bytes = ReadBytes(record_);
            std::wstring text(bytes.size(), L'\0');
            text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                                     text.data(), static_cast<int>(text.size()))));
            for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
                lines.push_back(text.substr(start, end - start));
            return lines.size() >= count;
        });
        return lines;
    }
    std::vector<std::wstring> NewFolders() const {
        std::vector<std::wstring> added;
        for (const std::wstring& name : PrivateFolders())
            if (std::find(foldersBefore_.begin(), foldersBefore_.end(), name) == foldersBefore_.end())
                added.push_back(name);
        return added;
    }
    // The private folder (with backslash) opened path lies in, checked to be one of ours.
    std::wstring FolderOf(const std::wstring& opened, const std::wstring& entry) {
        std::wstring temp = AddBackslash(GetTempFolder());
        EXPECT_EQ(_wcsnicmp(opened.c_str(), temp.c_str(), temp.size()), 0) << "outside the temporary folder";
        std::wstring rest = opened.substr(std::min(temp.size(), opened.size()));
        std::size_t slash = rest.find(L'\\');
        EXPECT_NE(slash, std::wstring::npos);
        EXPECT_TRUE(IsOpenMemberFolderName(rest.substr(0, slash)));
        EXPECT_EQ(rest.substr(slash + 1), entry);
        return temp + rest.substr(0, slash + 1);
    }

    std::wstring record_;
    std::vector<std::wstring> foldersBefore_;
};

} // namespace

TEST_F(OpenMemberTest, DoubleClickAndEnterOpenTheMemberAndClosingTheArchiveRemovesTheirFolders) {
    // Large enough for the progress window to be seen while it extracts.
    std::string note = "the note's own bytes\r\n\x01\x02";
    for (std::uint32_t seed = 1; note.size() < (6u << 20);) {
        seed = seed * 1103515245u + 12345u;
        note.push_back(static_cast<char>(seed >> 24));
    }
    std::wstring archive = MakeArchive(L"with notes & 100%.uha", {{L"A.TXT", "a"},
                                                                 {L"DOCS\\NOTE.DRAVIKOPEN", note},
                                                                 {L"TOP.DRAVIKOPEN", "top"}});
    form_->OpenFileUHA(archive);
    ASSERT_EQ(CurrentOpenUHAFile, archive);

    // A folder row still enters the folder.
    DoubleClick(L"DOCS");
    EXPECT_EQ(currentUHApath, L"DOCS");
    // The main window stays while a member is extracted, and the progress window comes up only
    // when the job has taken half a second (with a picture of it, when asked for).
    form_->SetVisible(true);
    ModalScript pictures(nullptr);
    bool pictured = false, mainHidden = false;
    DWORD started = GetTickCount(), shownAfter = 0;
    pictures.Watch([&] {
        if (!FormProgress || !FormProgress->Showing())
            return;
        mainHidden = mainHidden || !IsWindowVisible(form_->Handle());
        if (!pictured && IsWindowVisible(FormProgress->Handle())) {
            pictured = true;
            shownAfter = GetTickCount() - started;
            SaveWindowShot(FormProgress->Handle(), L"open-member-progress.bmp");
        }
    });
    pictures.Start();
    DoubleClick(L"NOTE.DRAVIKOPEN");
    pictures.Stop();
    EXPECT_FALSE(mainHidden);
    if (pictured) {
        EXPECT_GE(shownAfter, 480u) << "the progress window came up at once";
    }
    std::vector<std::wstring> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    std::wstring first = FolderOf(opened[0], L"DOCS\\NOTE.DRAVIKOPEN");
    EXPECT_EQ(ReadBytes(opened[0]), note);
    EXPECT_TRUE(modals_.Shown().empty());
    EXPECT_TRUE(FormProgress && FormProgress->JobCompleted());
    EXPECT_EQ(currentUHApath, L"DOCS");

    // Enter on a row of the root: a folder of its own.
    DoubleClick(L"..");
    for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
        wchar_t text[512] = L"";
        ListView_GetItemText(List(), i, 0, text, 512);
        ListView_SetItemState(List(), i, std::wstring(text) == L"TOP.DRAVIKOPEN" ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(List(), WM_CHAR, VK_RETURN, 0);
    opened = Opened(2);
    ASSERT_EQ(opened.size(), 2u);
    std::wstring second = FolderOf(opened[1], L"TOP.DRAVIKOPEN");
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadBytes(opened[1]), "top");
    EXPECT_EQ(NewFolders().size(), 2u);
    EXPECT_TRUE(Exists(first.substr(0, first.size() - 1) + L".open"));
    // The run's file list is gone already.
    EXPECT_TRUE(modals_.Shown().empty());

    form_->ToolButton5Click();
    EXPECT_TRUE(CurrentOpenUHAFile.empty());
    EXPECT_EQ(NewFolders(), std::vector<std::wstring>{});
    EXPECT_FALSE(Exists(first.substr(0, first.size() - 1) + L".open"));
    EXPECT_FALSE(Exists(second.substr(0, second.size() - 1) + L".open"));
    EXPECT_TRUE(OpenMemberFolders().empty());
}

TEST_F(OpenMemberTest, AFolderStillInUseOutlivesTheRunAndTheNextStartRemovesIt) {
    std::wstring archive = MakeArchive(L"held.uha", {{L"HELD.DRAVIKOPEN", "held bytes"}});
    // Look-alikes the sweep must leave: no marker, and a marker beside a file.
    const std::wstring temp = AddBackslash(GetTempFolder());
    const std::wstring stranger = temp + L"Dravik-5EED0001";
    CreateDirectoryW(stranger.c_str(), nullptr);
    WriteBytes(stranger + L"\\mine.txt", "not Dravik's");
    WriteBytes(temp + L"Dravik-5EED0002", "a file");
    WriteBytes(temp + L"Dravik-5EED0002.open", "");

    form_->OpenFileUHA(archive);
    DoubleClick(L"HELD.DRAVIKOPEN");
    std::vector<std::wstring> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    std::wstring folder = FolderOf(opened[0], L"HELD.DRAVIKOPEN");
    std::wstring marker = folder.substr(0, folder.size() - 1) + L".open";
    // An editor holding the file.
    HANDLE held = CreateFileW(opened[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    form_->ToolButton5Click();
    EXPECT_TRUE(Exists(opened[0]));
    EXPECT_EQ(OpenMemberFolders(), std::vector<std::wstring>{folder});
    // While this run lives, a sweep (another Dravik starting) leaves it. (Folders earlier test runs
    // left may go meanwhile: they are Dravik's, with their markers.)
    SweepOpenMemberFolders();
    EXPECT_TRUE(Exists(opened[0]));
    EXPECT_TRUE(Exists(marker));

    // The run ends: what cannot go stays, with its marker, for the next start.
    DeleteTempFiles();
    EXPECT_TRUE(OpenMemberFolders().empty());
    EXPECT_TRUE(Exists(opened[0]));
    EXPECT_TRUE(Exists(marker));
    EXPECT_EQ(SweepOpenMemberFolders(), 0); // still held
    EXPECT_TRUE(Exists(opened[0]));
    EXPECT_TRUE(Exists(marker));

    CloseHandle(held);
    EXPECT_EQ(SweepOpenMemberFolders(), 1);
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(marker));
    EXPECT_EQ(ReadBytes(stranger + L"\\mine.txt"), "not Dravik's");
    EXPECT_EQ(ReadBytes(temp + L"Dravik-5EED0002"), "a file");
    RemoveTree(stranger);
    DeleteFileW((temp + L"Dravik-5EED0002").c_str());
    DeleteFileW((temp + L"Dravik-5EED0002.open").c_str());
}

// In the simple style too, where a row names an entry in any folder.
TEST_F(OpenMemberTest, AProtectedArchiveExtractsWithItsPassword) {
    const std::wstring password = L"se cret %x% & ^";
    std::wstring archive = MakeArchive(L"locked.uha", {{L"SUB\\SECRET.DRAVIKOPEN", "secret bytes"}}, password);
    SimpleView = true;
    modals_.Answer(true, password);
    form_->OpenFileUHA(archive);
    ASSERT_EQ(CurrentOpenUHAFile, archive);
    ASSERT_EQ(CurrentPassword, password);
    modals_.Clear();
    DoubleClick(L"SECRET.DRAVIKOPEN");
    std::vector<std::wstring> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    FolderOf(opened[0], L"SUB\\SECRET.DRAVIKOPEN");
    EXPECT_EQ(ReadBytes(opened[0]), "secret bytes");
    EXPECT_TRUE(modals_.Shown().empty());
}

// Nothing is left behind on failure, and the failure is said.
TEST_F(OpenMemberTest, FailuresAreSaidAndLeaveNoFolder) {
    std::wstring archive = MakeArchive(L"plain.uha", {{L"X.DRAVIKNOPROGRAM", "x"}, {L"Y.DRAVIKOPEN", "y"}});
    form_->OpenFileUHA(archive);
    ASSERT_EQ(CurrentOpenUHAFile, archive);

    // No program for the type.
    DoubleClick(L"X.DRAVIKNOPROGRAM");
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_EQ(modals_.Shown()[0].text, L"No program is set to open files of this type: X.DRAVIKNOPROGRAM");
    EXPECT_EQ(NewFolders(), std::vector<std::wstring>{});
    EXPECT_TRUE(OpenMemberFolders().empty());

    // The archiver fails: gone meanwhile.
    modals_.Clear();
    std::vector<std::wstring> tempsBefore = TempXteFiles();
    ASSERT_TRUE(DeleteFileW(archive.c_str()));
    DoubleClick(L"Y.DRAVIKOPEN");
    ASSERT_GE(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_FALSE(FormProgress && FormProgress->JobCompleted());
    EXPECT_EQ(NewFolders(), std::vector<std::wstring>{});
    EXPECT_TRUE(OpenMemberFolders().empty());
    EXPECT_FALSE(Exists(record_));
    EXPECT_EQ(XteFilesAddedSince(tempsBefore), std::vector<std::wstring>{});
}
