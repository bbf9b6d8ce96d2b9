// The core's Win32 helpers under Wine: temporary names, folder listings, processes, the shell, mail.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <fstream>
#include <iterator>

#include "base/Win32_win.h"
#include "core/FunzioniGenerali_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"
#include "wine/uharc/UharcHarness.h"

using namespace winetest;

namespace {
// The helper program these tests start. Its first word (write, print) and the CORE_CHILD_MARKER
// variable choose what it does, as the cases below use them.
std::wstring Child() {
    return TestDir() + L"core_child.exe";
}

// GetTempFolder must name an existing directory and end with a backslash. Each NewTempFileName
// call must already create its file empty, with a different name each time.
TEST(TempFileName, NewNamesAreFreshEmptyXteFilesInTheTempFolder) {
    std::wstring folder = GetTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    DWORD attributes = GetFileAttributesW(folder.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

    std::wstring first = NewTempFileName();
    std::wstring second = NewTempFileName();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    for (const std::wstring& name : {first, second}) {
        // rfind with position 0 tests only whether the name starts with the temp folder.
        EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
        std::wstring file = name.substr(folder.size());
        // The last argument TRUE makes both comparisons ignore case, so "XTE" at the start or
        // ".TMP" at the end would also pass. The suffix check looks at the last four characters
        // only.
        EXPECT_EQ(CompareStringOrdinal(file.c_str(), 3, L"xte", 3, TRUE), CSTR_EQUAL) << file;
        EXPECT_EQ(CompareStringOrdinal(file.c_str() + file.size() - 4, 4, L".tmp", 4, TRUE), CSTR_EQUAL) << file;
        EXPECT_TRUE(Exists(name));
        EXPECT_EQ(ReadBytes(name), "");
        // Each probe file is deleted so the test leaves nothing in the shared temp folder.
        EXPECT_TRUE(DeleteFileW(name.c_str()));
    }
}

// Hidden and system folders must still be listed, sorted without regard to case: Alpha, beta,
// Delta, gamma. The extension may be given with or without its dot and the folder with or without
// a final backslash. "a.$$$x" does not match "$$$", because the whole extension has to match. ".*"
// takes every file. A missing folder and an empty path both give an empty list.
TEST(FolderListing, HiddenAndSystemEntriesSortedWithoutCase) {
    TempFolder temp;
    const std::wstring& root = temp.Path();
    for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"Delta"})
        ASSERT_TRUE(CreateDirectoryW((root + name).c_str(), nullptr));
    SetFileAttributesW((root + L"gamma").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((root + L"Delta").c_str(), FILE_ATTRIBUTE_SYSTEM);
    for (const wchar_t* name : {L"x.$$$", L"Y.$$$", L"z.txt", L"a.$$$x"})
        WriteBytes(root + name, "x");
    SetFileAttributesW((root + L"Y.$$$").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    using Names = std::vector<std::wstring>;
    EXPECT_EQ(ListSubfolders(root), (Names{L"Alpha", L"beta", L"Delta", L"gamma"}));
    std::wstring noBackslash = root.substr(0, root.size() - 1);
    EXPECT_EQ(ListSubfolders(noBackslash), (Names{L"Alpha", L"beta", L"Delta", L"gamma"}));
    EXPECT_EQ(ListFilesWithExtension(root, L"$$$"), (Names{L"x.$$$", L"Y.$$$"}));
    EXPECT_EQ(ListFilesWithExtension(noBackslash, L".$$$"), (Names{L"x.$$$", L"Y.$$$"}));
    EXPECT_EQ(ListFilesWithExtension(root, L".*"), (Names{L"a.$$$x", L"x.$$$", L"Y.$$$", L"z.txt"}));
    EXPECT_EQ(ListSubfolders(root + L"missing"), Names{});
    EXPECT_EQ(ListFilesWithExtension(root + L"missing", L"txt"), Names{});
    EXPECT_EQ(ListSubfolders(L""), Names{});
    // The attributes of the hidden and system file are reset before the temp folder is removed.
    SetFileAttributesW((root + L"Y.$$$").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(RunAndWait, WaitsForAHiddenChildAndReportsAFailedStart) {
    TempFolder temp;
    std::wstring marker = temp.Path() + L"written.txt";
    // With an empty first argument the program comes from the command line. A program that cannot
    // be started makes the call return false.
    ASSERT_TRUE(RunAndWait(L"", Quote(Child()) + L" write " + Quote(marker) + L" done", SW_HIDE));
    // The child writes only after a pause: the file is there because the call waited.
    EXPECT_EQ(ReadBytes(marker), "done");
    EXPECT_FALSE(RunAndWait(L"", Quote(temp.Path() + L"no such program.exe"), SW_HIDE));
}

TEST(RunAndWait, ToFileCapturesStandardOutputAndTheExitCode) {
    TempFolder temp;
    std::wstring output = temp.Path() + L"out.txt";
    // The file is filled first with longer text. The exact expected output shows the capture
    // replaces it instead of writing over its start.
    WriteBytes(output, "an older and much longer content that must go away");
    DWORD code = 0;
    ASSERT_TRUE(RunAndWaitToFile(Child(), Quote(Child()) + L" print one \"two words\" 7", output, &code));
    // Standard input is the null device: the child reads nothing and adds nothing to its code.
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ReadBytes(output), "one\r\ntwo words\r\n");
    // The file can be deleted at once (Wine closes the child's handles a moment after the wait ends).
    EXPECT_TRUE(DeleteFileW(output.c_str())) << GetLastError();
    // A missing program must give false even when an output file is named.
    EXPECT_FALSE(RunAndWaitToFile(temp.Path() + L"missing.exe", L"\"missing.exe\"", output, &code));
}

TEST(ShellOpen, RunsTheTargetWithTheDefaultVerb) {
    TempFolder temp;
    std::wstring marker = temp.Path() + L"opened.txt";
    // The child finds the marker path in this variable, which it inherits when ShellOpen starts
    // it. The variable is cleared afterwards so later children do not see it.
    SetEnvironmentVariableW(L"CORE_CHILD_MARKER", marker.c_str());
    ShellOpen(Child());
    // Nothing here assumes ShellOpen waits for the child. The test polls the folder for the
    // marker, up to kWaitMs.
    WaitInFolder(temp.Path(), [&] { return !ReadBytes(marker).empty(); }, kWaitMs);
    SetEnvironmentVariableW(L"CORE_CHILD_MARKER", nullptr);
    EXPECT_EQ(ReadBytes(marker), "opened");
    ShellOpen(temp.Path() + L"nothing here.xyz"); // silent
}

// A folder must get a type name and an icon index of at least 0. For a missing file the name is
// empty and the icon 0, even though the previous call had filled info. So each call resets the
// structure rather than leaving earlier values behind.
TEST(ShellInfo, TypeNamesAndIconsWithoutLeftovers) {
    SHFILEINFOW info{};
    GetShellFileInfo(GetTempFolder(), false, false, info);
    EXPECT_NE(info.szTypeName[0], L'\0');
    EXPECT_GE(info.iIcon, 0);

    TempFolder temp;
    WriteBytes(temp.Path() + L"note.txt", "x");
    GetShellFileInfo(temp.Path() + L"note.txt", false, false, info);
    std::wstring fileType = info.szTypeName;
    EXPECT_FALSE(fileType.empty());

    GetShellFileInfo(temp.Path() + L"missing.txt", false, false, info);
    EXPECT_EQ(info.szTypeName[0], L'\0');
    EXPECT_EQ(info.iIcon, 0);

    // The list of xte temporary files taken here must match the one taken after all the extension
    // queries. The .txt answer must equal the type the real note.txt got.
    std::vector<std::wstring> before = TempXteFiles();
    GetExtensionShellInfo(L".txt", info);
    EXPECT_EQ(std::wstring(info.szTypeName), fileType);
    GetExtensionShellInfo(L".uha", info);
    EXPECT_NE(info.szTypeName[0], L'\0');
    // Extensions of hostile archive entries: no file type, and no probe left behind.
    for (const wchar_t* extension : {L".a:b", L".x\\y", L".a*", L".t\tx"}) {
        GetExtensionShellInfo(extension, info);
        EXPECT_EQ(info.szTypeName[0], L'\0');
    }
    EXPECT_EQ(TempXteFiles(), before);
}

// What the compression dialog's OK relies on: a folder made with its parents (and nothing of it left
// when a part cannot be made), and a probe of whether a folder takes a new file that leaves nothing.
TEST(FolderHelpers, MakingAFolderTreeAndProbingAFolder) {
    TempFolder temp;
    DWORD error = 0;
    // One call makes three new levels. Calling it again on part of that tree, with a trailing
    // backslash, must still succeed.
    EXPECT_TRUE(CreateFolderTree(temp.Path() + L"a\\b\\c", error));
    EXPECT_TRUE(base::IsFolder(temp.Path() + L"a\\b\\c"));
    EXPECT_TRUE(CreateFolderTree(temp.Path() + L"a\\b\\", error));
    // The last part is not a valid name. The call fails and sets error, and "new", which it would
    // have made as a parent, must not be left behind.
    EXPECT_FALSE(CreateFolderTree(temp.Path() + L"new\\deeper\\bad*name", error));
    EXPECT_NE(error, 0u);
    EXPECT_FALSE(Exists(temp.Path() + L"new"));
    WriteBytes(temp.Path() + L"file", "a file");
    error = 0;
    // A part that is an existing file makes the call fail and must leave the file's content alone.
    EXPECT_FALSE(CreateFolderTree(temp.Path() + L"file\\sub", error));
    EXPECT_NE(error, 0u);
    EXPECT_EQ(ReadBytes(temp.Path() + L"file"), "a file");

    // Snapshot records the folder's contents. Comparing it after two successful probes shows that
    // CanCreateFileIn leaves no file behind.
    const std::map<std::wstring, std::string> before = uharctest::Snapshot(temp.Path());
    EXPECT_TRUE(CanCreateFileIn(temp.Path(), error));
    EXPECT_TRUE(CanCreateFileIn(temp.Path() + L"a", error));
    EXPECT_EQ(uharctest::Snapshot(temp.Path()), before);
    // Each of these folders must be refused with a nonzero error. error is reset before each one
    // so a leftover value cannot pass.
    for (const std::wstring& folder : {temp.Path() + L"missing", std::wstring(L"Z:\\proc")}) {
        error = 0;
        EXPECT_FALSE(CanCreateFileIn(folder, error)) << testing::PrintToString(folder);
        EXPECT_NE(error, 0u);
    }
    // CanWriteFile must succeed on an existing writable file without changing its bytes. It must
    // fail for a missing file and for a read-only one. The attribute is reset afterwards.
    EXPECT_TRUE(CanWriteFile(temp.Path() + L"file", error));
    EXPECT_EQ(ReadBytes(temp.Path() + L"file"), "a file");
    EXPECT_FALSE(CanWriteFile(temp.Path() + L"missing.uha", error));
    SetFileAttributesW((temp.Path() + L"file").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(CanWriteFile(temp.Path() + L"file", error));
    SetFileAttributesW((temp.Path() + L"file").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ShellInfo, ListViewGetsTheSharedSystemSmallIcons) {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    // The small image list must be attached and LVS_SHAREIMAGELISTS set, so destroying the list
    // view does not destroy the system's list.
    UseSystemSmallIcons(list);
    EXPECT_NE(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_SHAREIMAGELISTS);
    DestroyWindow(list);
    // The system's list survives the list view.
    SHFILEINFOW info{};
    EXPECT_NE(SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON), 0u);
}

TEST(SendMail, ThroughTheSeam) {
    ScriptedModals modals;
    // The third argument of Answer is the scripted result code. With 0, SendMail returns 0 and
    // records one mail box whose text is the attachment path.
    modals.Answer(true, L"", 0);
    EXPECT_EQ(SendMail(nullptr, L"", L"", L"C:\\Out\\New.uha", L"", L"", L"", L""), 0);
    ASSERT_EQ(modals.Shown().size(), 1u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::SendMail);
    EXPECT_EQ(modals.Shown()[0].text, L"C:\\Out\\New.uha");

    modals.Clear();
    // With code 1 the call returns that code and records the mail box and then an error box with
    // the code in its text, so there are two records after Clear.
    modals.Answer(false, L"", 1);
    EXPECT_EQ(SendMail(nullptr, L"", L"", L"C:\\Out\\New.uha", L"", L"", L"", L""), 1);
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[1].kind, ModalKind::ErrorBox);
    EXPECT_EQ(modals.Shown()[1].text, L"Error sending mail (1).");
}

TEST(SendMail, RealLoadsFromTheSystemFolderOnly) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The library path must be built from the system directory. A copy of MAPI32.DLL somewhere
    // else is not used.
    EXPECT_EQ(MailLibraryPath(), std::wstring(system) + L"\\MAPI32.DLL");

    ScriptedModals modals;
    TempFolder temp;
    // No library there: -1, reported.
    EXPECT_EQ(SendMailWithLibrary(temp.Path() + L"MAPI32.DLL", nullptr, L"", L"", L"", L"", L"", L"", L""), -1);
    // A library without the entry point: 1.
    EXPECT_EQ(SendMailWithLibrary(std::wstring(system) + L"\\version.dll", nullptr, L"", L"", L"", L"", L"", L"", L""),
              1);
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[0].text, L"Error sending mail (-1).");
    EXPECT_EQ(modals.Shown()[1].text, L"Error sending mail (1).");
    EXPECT_EQ(modals.Shown()[1].caption, ApplicationTitle());

    // The system's own library (Wine's reports success and sends nothing), and released after.
    modals.Clear();
    WriteBytes(temp.Path() + L"New.uha", "archive");
    EXPECT_EQ(SendMailWithLibrary(MailLibraryPath(), nullptr, L"Subject", L"Body", temp.Path() + L"New.uha", L"",
                                  L"me@example.org", L"", L"you@example.org"),
              0);
    EXPECT_TRUE(modals.Shown().empty());
}

TEST(DecimalSeparator, FollowsTheUsersSetting) {
    // The user's separator is saved, set to a comma, and restored before any EXPECT runs, so a
    // failed check cannot leave the locale changed. 1234567 bytes / 1048576 is about 1.1774, shown
    // as "1,177 Mb" with the user's comma.
    wchar_t saved[8] = {};
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8), 0);
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
    wchar_t separator = UserDecimalSeparator();
    std::wstring size = SizeToText(1234567);
    std::wstring cut = TruncDecimals(1.17737483978271, 3);
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
    EXPECT_EQ(separator, L',');
    EXPECT_EQ(size, L"1,177 Mb");
    EXPECT_EQ(cut, L"1,177");
    // After the restore the separator must match the saved setting again, so it is read afresh on
    // each call rather than kept.
    EXPECT_EQ(UserDecimalSeparator(), saved[0]);
}
} // namespace
