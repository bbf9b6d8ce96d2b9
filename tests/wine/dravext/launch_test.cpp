/*
 * Drives the shell context-menu handler end to end: each test builds a handler for a selection,
 * fills a popup menu through QueryContextMenu, invokes a command by its offset and reads what the
 * started program recorded. The fixture points the Dravik DefaultIcon value at the recording tool
 * and names the record file through DRAVEXT_RECORD, so each launch leaves the program's command
 * line and arguments as text lines. Add commands hand over a list file created in the temp folder.
 * SetUp snapshots those files so NewListFiles sees only new ones, and WaitForRecord deletes the
 * record after reading, so one test can launch several times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "wine/dravext/DravextClient.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
// Passed to QueryContextMenu as the first command id; commands are then invoked by their offset
// from it, not by id.
constexpr UINT kFirst = 100;
constexpr UINT kCanRename = 0x10;

// The first call measures the buffer including the terminating zero because the length is -1;
// pop_back drops that zero. For example, L"ab" gives length 3 and then "ab".
std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), length, nullptr, nullptr);
    result.pop_back();
    return result;
}

// A final piece with no '\n' after it is not returned, so the recorder's last line counts only if
// it ends with a newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// "program" "file" switch, as Dravik should receive it.
std::string ExpectedCommandLine(const std::string& program, const std::string& file, const char* commandSwitch) {
    std::string line;
    for (const std::string& part : {program, file}) {
        line += '"';
        line += part;
        line += "\" ";
    }
    line += commandSwitch;
    return line;
}

void MakeFile(const std::wstring& path) {
    // CREATE_ALWAYS truncates an existing file, so the file is empty whether or not it already
    // existed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
}

// Runs action while a second thread waits for a message box of this thread, reads its text and
// presses OK; the text is empty when action returned without showing one.
std::wstring AnswerBoxDuring(const std::function<void()>& action) {
    std::wstring text;
    {
        // The driver runs on another thread, so action can block inside a modal box while the
        // callback still reads its text and closes it.
        DialogDriver answerer(
            [&](HWND box) {
                wchar_t buffer[1024] = L"";
                GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
                text = buffer;
                // Posting returns at once and never waits for the box's thread, which is the
                // thread currently blocked in action.
                return PostMessageW(box, WM_COMMAND, IDOK, 0) != 0;
            },
            false);
        action();
        // Stopped inside the scope so no callback can still write text after it is returned.
        answerer.Stop();
    }
    return text;
}

// Dravik is played by the recording tool: it writes its command line and arguments to a file.
class DravextLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        // Only S_OK passes, so a thread that already has COM initialised (which gives S_FALSE)
        // fails here instead of being uninitialised twice.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        registration_ = std::make_unique<Registration>();
        ASSERT_TRUE(ClassRegistered());
        icon_ = std::make_unique<SavedValue>(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr);
        program_ = FullPath(TestDir() + L"dravext_recorder.exe");
        // The handler locates the program from this value: ProgramPathWithBlanksIsQuoted replaces
        // it and CommandsThatRunNothingLeaveNothing deletes it to change what starts.
        WriteString(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr, program_ + L",0");
        record_ = temp_.Path() + L"record.txt";
        // The started recorder is a child of this process, so it inherits this variable and writes
        // its record to record_.
        SetEnvironmentVariableW(L"DRAVEXT_RECORD", record_.c_str());
        work_ = temp_.Path() + L"Work\\";
        ASSERT_TRUE(CreateDirectoryW(work_.c_str(), nullptr));
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"Docs.uha"})
            MakeFile(work_ + name);
        // std::set_difference in NewListFiles needs this and the later listing sorted in the same
        // order.
        listsBefore_ = TempListFiles();
    }
    void TearDown() override {
        for (const std::wstring& file : NewListFiles())
            DeleteFileW(file.c_str());
        SetEnvironmentVariableW(L"DRAVEXT_RECORD", nullptr);
        // Released in the reverse of SetUp's order: the icon value first, then the registration.
        icon_.reset();
        registration_.reset();
        CoUninitialize();
    }

    // Builds the menu for names and runs the command at offset; the handler is returned for more.
    Ref<IContextMenu> Run(const std::vector<std::wstring>& names, UINT offset) {
        Ref<IContextMenu> handler = NewMenuHandler(names);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(handler);
        if (!handler)
            return handler;
        HMENU menu = CreatePopupMenu();
        EXPECT_TRUE(SUCCEEDED(handler->QueryContextMenu(menu, 0, kFirst, 0x7FFF, kCanRename)));
        // The menu can go before Invoke because the command is chosen by offset, and
        // EachMenuKeepsItsOwnModeAndName shows the handler keeps its own state from this call.
        DestroyMenu(menu);
        Invoke(handler, offset);
        return handler;
    }
    static void Invoke(const Ref<IContextMenu>& handler, UINT offset) {
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof(info);
        // A pointer whose high word is zero carries the command offset, not a verb string.
        info.lpVerb = MAKEINTRESOURCEA(offset);
        info.nShow = SW_SHOWNORMAL;
        EXPECT_EQ(handler->InvokeCommand(&info), S_OK);
    }

    // The recorder's lines: command line, then each argument; empty when it never ran.
    std::vector<std::string> WaitForRecord(DWORD timeoutMs = kWaitMs) {
        // Polls for the record file to exist, and on timeout returns no lines, so callers can
        // distinguish "nothing started" from a wrong record.
        if (!WaitInFolder(temp_.Path(), [&] { return GetFileAttributesW(record_.c_str()) != INVALID_FILE_ATTRIBUTES; },
                          timeoutMs))
            return {};
        std::vector<std::string> lines = Lines(ReadFileBytes(record_));
        // Deleted so the next wait in the same test cannot read this launch's record again.
        DeleteFileW(record_.c_str());
        return lines;
    }

    std::vector<std::wstring> NewListFiles() const {
        std::vector<std::wstring> now = TempListFiles();
        std::vector<std::wstring> added;
        std::set_difference(now.begin(), now.end(), listsBefore_.begin(), listsBefore_.end(),
                            std::back_inserter(added));
        return added;
    }

    TempFolder temp_;
    std::wstring work_;
    std::wstring program_;
    std::wstring record_;
    std::vector<std::wstring> listsBefore_;
    std::unique_ptr<Registration> registration_;
    std::unique_ptr<SavedValue> icon_;
};
} // namespace

TEST_F(DravextLaunch, ExtractCommandsStartDravikWithTheArchiveAndTheirSwitch) {
    const std::wstring archive = work_ + L"Docs.uha";
    const char* switches[] = {"-ExtractTo", "-ExtractHere", "-ExtractDirName"};
    // Offsets 1 to 3 map in order to switches[0..2]; the archive goes straight onto the command
    // line, with no list.
    for (UINT offset = 1; offset <= 3; ++offset) {
        SCOPED_TRACE(offset);
        Run({archive}, offset);
        std::vector<std::string> record = WaitForRecord();
        ASSERT_EQ(record.size(), 3u);
        EXPECT_EQ(record[0], ExpectedCommandLine(Utf8(program_), Utf8(archive), switches[offset - 1]));
        EXPECT_EQ(record[1], Utf8(archive));
        EXPECT_EQ(record[2], switches[offset - 1]);
    }
    // Checked once after all three launches, so any list written by any extract command fails it.
    EXPECT_TRUE(NewListFiles().empty()) << "extracting needs no list file";
}

TEST_F(DravextLaunch, AddCommandsWriteTheSelectionListAndStartDravikWithIt) {
    const char* switches[] = {"-AddTo", "-AddToName", "-MailTo", "-MailToName"};
    for (UINT offset = 1; offset <= 4; ++offset) {
        SCOPED_TRACE(offset);
        // The same two files each round; offsets 1 to 4 pick the four add and mail switches.
        Run({work_ + L"a.txt", work_ + L"b.txt"}, offset);
        std::vector<std::string> record = WaitForRecord();
        ASSERT_EQ(record.size(), 3u);
        EXPECT_EQ(record[2], switches[offset - 1]);
        // The list's path is known only from the recorded argument, so the expected command line
        // is built around it.
        std::string listFile = record[1];
        EXPECT_EQ(record[0], ExpectedCommandLine(Utf8(program_), listFile, switches[offset - 1]));
        std::vector<std::wstring> lists = NewListFiles();
        // Exactly one new list per round holds because the list is deleted at the end of each
        // round.
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(Utf8(lists[0]), listFile);
        // Each full path ends in CRLF, then a last line "Work.uha": the name is taken from the
        // folder holding the files, since work_ ends in "Work\\".
        EXPECT_EQ(ReadFileBytes(lists[0]), Utf8(work_) + "a.txt\r\n" + Utf8(work_) + "b.txt\r\nWork.uha\r\n");
        DeleteFileW(lists[0].c_str());
    }
}

// Names outside the system code page go to Dravik in UTF-8 after a byte-order mark, the whole
// list so; names that fit keep the code-page form (above) byte for byte.
TEST_F(DravextLaunch, NamesOutsideTheCodePageTravelAsUtf8WithAMark) {
    const std::wstring otchet = work_ + L"\u041e\u0442\u0447\u0451\u0442.txt";
    const std::wstring baogao = work_ + L"\u62a5\u544a.txt";
    const std::wstring resume = work_ + L"r\u00e9sum\u00e9.txt";
    for (const std::wstring& name : {otchet, baogao, resume})
        MakeFile(name);
    // Offset 2 is -AddToName; the Cyrillic and Chinese names cannot be encoded in code page 1252.
    Run({otchet, resume, baogao}, 2);
    std::vector<std::string> record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[2], "-AddToName");
    std::wstring listFile = FullPath(std::wstring(record[1].begin(), record[1].end()));
    // The mark EF BB BF, then every line in UTF-8, including the résumé name that 1252 could hold
    // on its own.
    EXPECT_EQ(ReadFileBytes(listFile),
              "\xEF\xBB\xBF" + Utf8(otchet) + "\r\n" + Utf8(resume) + "\r\n" + Utf8(baogao) + "\r\nWork.uha\r\n");
    // A name of the code page alone: its 8-bit form, as ever.
    ASSERT_EQ(GetACP(), 1252u);
    Run({resume}, 2);
    record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    listFile = FullPath(std::wstring(record[1].begin(), record[1].end()));
    // With one file, the last line is built from that file's own stem, "résumé.uha", not from the
    // folder name.
    EXPECT_EQ(ReadFileBytes(listFile), Utf8(work_) + "r\xE9sum\xE9.txt\r\nr\xE9sum\xE9.uha\r\n");
}

TEST_F(DravextLaunch, LongNamesReachTheListWhole) {
    const std::wstring folder = work_ + std::wstring(200, L'f') + L"\\";
    const std::wstring first = folder + std::wstring(120, L'a') + L".txt";
    const std::wstring second = folder + std::wstring(130, L'b') + L".txt";
    // Guards the point of the test: the first path alone goes beyond MAX_PATH (260) characters.
    ASSERT_GT(first.size(), static_cast<size_t>(MAX_PATH));
    Run({first, second}, 2);
    std::vector<std::string> record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[2], "-AddToName");
    EXPECT_EQ(ReadFileBytes(FullPath(std::wstring(record[1].begin(), record[1].end()))),
              Utf8(first) + "\r\n" + Utf8(second) + "\r\n" + std::string(200, 'f') + ".uha\r\n");
}

TEST_F(DravextLaunch, ProgramPathWithBlanksIsQuoted) {
    std::wstring folder = temp_.Path() + L"Program Files\\Dra vik\\";
    ASSERT_TRUE(CreateDirectoryW((temp_.Path() + L"Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring program = folder + L"Dravik.exe";
    ASSERT_TRUE(CopyFileW(program_.c_str(), program.c_str(), FALSE));
    WriteString(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr, program + L",0");
    const std::wstring archive = work_ + L"Docs.uha";
    Run({archive}, 2);
    std::vector<std::string> record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    // The quotes around the program are the point: without them the path would split at "Program
    // Files".
    EXPECT_EQ(record[0], ExpectedCommandLine(Utf8(program), Utf8(archive), "-ExtractHere"));
    EXPECT_EQ(record[1], Utf8(archive));
}

TEST_F(DravextLaunch, CommandsThatRunNothingLeaveNothing) {
    const std::wstring archive = work_ + L"Docs.uha";
    const std::vector<std::wstring> files = {work_ + L"a.txt", work_ + L"b.txt"};
    // Offsets outside each mode's commands (the archive has 3, files have 4), plus 0 and 0xFFFF;
    // Invoke still expects S_OK for each.
    Run({archive}, 0);
    Run({archive}, 4);
    Run(files, 0);
    Run(files, 5);
    Run(files, 0xFFFF);
    // A verb given as a string is refused.
    Ref<IContextMenu> handler = NewMenuHandler(files);
    ASSERT_TRUE(handler);
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    // Checked on the handler right after NewMenuHandler, with no QueryContextMenu call.
    EXPECT_EQ(handler->InvokeCommand(&info), E_FAIL);
    EXPECT_EQ(handler->InvokeCommand(nullptr), E_INVALIDARG);
    // A name that no text encoding holds (an unpaired surrogate) is never written mangled: the
    // user is told which, every one of them, and nothing starts.
    const std::wstring lone = work_ + L"x" + wchar_t(0xD800) + L".txt";
    const std::wstring lone2 = work_ + L"y" + wchar_t(0xDC00) + L".txt";
    for (const std::vector<std::wstring>& names : {std::vector<std::wstring>{lone, work_ + L"a.txt", lone2},
                                                   std::vector<std::wstring>{work_ + L"a.txt", lone}}) {
        // Offset 1 (-AddTo). The box's text must name each unpaired name in the list: both in the
        // three-name list, and the one in the two-name list.
        std::wstring told = AnswerBoxDuring([&] { Run(names, 1); });
        EXPECT_NE(told.find(lone), std::wstring::npos);
        if (names.size() == 3) {
            EXPECT_NE(told.find(lone2), std::wstring::npos);
        }
        EXPECT_TRUE(WaitForRecord(500).empty());
    }
    const std::wstring foreign = lone;
    // The shell asked for no user interface: nothing is shown, nothing runs.
    Ref<IContextMenu> quiet = NewMenuHandler({foreign});
    ASSERT_TRUE(quiet);
    HMENU menu = CreatePopupMenu();
    EXPECT_TRUE(SUCCEEDED(quiet->QueryContextMenu(menu, 0, kFirst, 0x7FFF, kCanRename)));
    DestroyMenu(menu);
    info.lpVerb = MAKEINTRESOURCEA(1);
    // info is reused from above, so cbSize is already set; with this flag the same unpaired name
    // must produce neither a box nor a launch, while still returning S_OK.
    info.fMask = CMIC_MASK_FLAG_NO_UI;
    EXPECT_EQ(AnswerBoxDuring([&] { EXPECT_EQ(quiet->InvokeCommand(&info), S_OK); }), L"");
    // No program registered: nothing starts and no list is left.
    DeleteValue(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr);
    Run(files, 1);
    Run({archive}, 2);
    EXPECT_TRUE(WaitForRecord(3000).empty());
    EXPECT_TRUE(NewListFiles().empty());
}

TEST_F(DravextLaunch, EachMenuKeepsItsOwnModeAndName) {
    std::wstring other = temp_.Path() + L"Other\\";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    MakeFile(other + L"c.txt");
    MakeFile(other + L"d.txt");
    // Three menus open at once; each command runs with its own menu's state.
    Ref<IContextMenu> extract = NewMenuHandler({work_ + L"Docs.uha"});
    Ref<IContextMenu> add = NewMenuHandler({work_ + L"a.txt", work_ + L"b.txt"});
    // Queried last and never invoked: if handlers shared state, the later invocation of add would
    // list c.txt, d.txt and "Other.uha" instead of its own files.
    Ref<IContextMenu> addOther = NewMenuHandler({other + L"c.txt", other + L"d.txt"});
    ASSERT_TRUE(extract && add && addOther);
    for (auto* handler : {&extract, &add, &addOther}) {
        HMENU menu = CreatePopupMenu();
        EXPECT_TRUE(SUCCEEDED((*handler)->QueryContextMenu(menu, 0, kFirst, 0x7FFF, kCanRename)));
        DestroyMenu(menu);
    }
    Invoke(extract, 2);
    std::vector<std::string> record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[2], "-ExtractHere");
    Invoke(add, 2);
    record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    // add's own two files and "Work.uha" prove that querying addOther afterwards changed nothing
    // for add.
    EXPECT_EQ(ReadFileBytes(FullPath(std::wstring(record[1].begin(), record[1].end()))),
              Utf8(work_) + "a.txt\r\n" + Utf8(work_) + "b.txt\r\nWork.uha\r\n");
}
