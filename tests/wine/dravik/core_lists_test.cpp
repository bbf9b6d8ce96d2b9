// The list files and the listing under Wine: code-page text in and out, the real file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "catalogue/ListaUHA.h"
#include "core/ArchiverCommands.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SelectionList_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {
// kResume and kResumeBytes are the same name, as wide text and as its code page bytes. kChinese
// has characters no Western single-byte code page holds, so it drives the refusal and UTF-8 cases.
const wchar_t kResume[] = L"r\u00e9sum\u00e9.txt";
const char kResumeBytes[] = "r\xe9sum\xe9.txt"; // in code page 1252
const wchar_t kChinese[] = L"\u6587\u4ef6.txt";

// The bytes below assume Western code page 1252 (what this Wine prefix runs with).
void RequireWesternCodePage() {
    ASSERT_EQ(GetACP(), 1252u) << "these cases are written for code page 1252";
}

// Each entry must be written exactly as given, with its quotes and any leading "!" kept, converted
// to code page 1252. Every line ends in CRLF, the last one included.
TEST(ArchiverFileList, WrittenInTheCodePageWithCrLfAfterEveryLine) {
    RequireWesternCodePage();
    TempFolder temp;
    std::wstring path = temp.Path() + L"list.tmp";
    std::wstring error;
    ASSERT_TRUE(WriteArchiverFileList(
        path, {L"\"a.txt\"", L"\"Docs\\*.*\"", std::wstring(L"\"") + kResume + L"\"", L"!\"Music\\*.*\""}, error));
    EXPECT_EQ(ReadBytes(path),
              std::string("\"a.txt\"\r\n\"Docs\\*.*\"\r\n\"") + kResumeBytes + "\"\r\n!\"Music\\*.*\"\r\n");
}

TEST(ArchiverFileList, ANameTheCodePageCannotHoldIsRefusedAndNothingWritten) {
    RequireWesternCodePage();
    TempFolder temp;
    std::wstring path = temp.Path() + L"list.tmp";
    WriteBytes(path, "");
    std::wstring error;
    // A single name the code page cannot hold makes the whole write fail, and the existing empty
    // file must stay empty. The error names that entry.
    EXPECT_FALSE(WriteArchiverFileList(path, {L"\"a.txt\"", std::wstring(L"\"") + kChinese + L"\""}, error));
    EXPECT_NE(error.find(kChinese), std::wstring::npos) << error.c_str();
    EXPECT_EQ(ReadBytes(path), "");
    // No best-fit stand-in either: a Greek letter has none in 1252 exactly.
    EXPECT_FALSE(WriteArchiverFileList(path, {L"!\"\u03b1lpha\\*.*\""}, error));
    // The error must name the Greek folder without its "\*.*" suffix, so it reports the name
    // itself rather than the raw list entry.
    EXPECT_NE(error.find(L"\u03b1lpha"), std::wstring::npos);
    EXPECT_EQ(error.find(L"\\*.*"), std::wstring::npos);
    EXPECT_EQ(ReadBytes(path), "");

    std::wstring readOnlyFolder = temp.Path() + L"missing\\list.tmp";
    // A list in a folder that does not exist must fail, and the error must contain the full path.
    EXPECT_FALSE(WriteArchiverFileList(readOnlyFolder, {L"\"a.txt\""}, error));
    EXPECT_NE(error.find(readOnlyFolder), std::wstring::npos);
}

// Where a name does not fit the code page the archiver is asked once whether it takes UTF-8; it is
// never asked while every name fits, and the file is then the 8-bit one byte for byte.
TEST(ArchiverFileList, Utf8WithAMarkOnlyWhenANameNeedsItAndTheArchiverTakesIt) {
    RequireWesternCodePage();
    TempFolder temp;
    std::wstring path = temp.Path() + L"list.tmp";
    std::wstring error;
    int asked = 0;
    bool takes = true;
    // This counts how often the writer asks whether the archiver takes UTF-8, and answers with
    // takes.
    auto archiverTakesUtf8 = [&] {
        ++asked;
        return takes;
    };
    ASSERT_TRUE(WriteArchiverFileList(path, {L"\"a.txt\"", std::wstring(L"\"") + kResume + L"\""}, error,
                                      archiverTakesUtf8));
    EXPECT_EQ(ReadBytes(path), std::string("\"a.txt\"\r\n\"") + kResumeBytes + "\"\r\n");
    EXPECT_EQ(asked, 0);

    const std::vector<std::wstring> mixed = {std::wstring(L"\"") + kResume + L"\"",
                                             std::wstring(L"\"") + kChinese + L"\"", L"!\"\u03b1lpha\\*.*\""};
    // Two of the three names do not fit, yet the callback is asked only once. The file then starts
    // with the mark, and every line is UTF-8, including résumé, which would have fit.
    ASSERT_TRUE(WriteArchiverFileList(path, mixed, error, archiverTakesUtf8));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF\"r\xC3\xA9sum\xC3\xA9.txt\"\r\n\"\xE6\x96\x87\xE4\xBB\xB6.txt\"\r\n"
                               "!\"\xCE\xB1lpha\\*.*\"\r\n");

    takes = false;
    WriteBytes(path, "");
    // When the archiver does not take UTF-8 the write fails and the file stays empty. The error
    // names both names that do not fit, the folder as "\"αlpha\"" without the "!" and wildcard,
    // and does not name résumé, which fits.
    EXPECT_FALSE(WriteArchiverFileList(path, mixed, error, archiverTakesUtf8));
    EXPECT_NE(error.find(std::wstring(L"\"") + kChinese + L"\""), std::wstring::npos) << error.c_str();
    EXPECT_NE(error.find(L"\"\u03b1lpha\""), std::wstring::npos);
    EXPECT_EQ(error.find(kResume), std::wstring::npos);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(SelectionListFile, TheUtf8FormIsReadAndEveryLostNameNamed) {
    RequireWesternCodePage();
    TempFolder temp;
    std::vector<std::wstring> lines;
    std::wstring error;
    std::wstring good = temp.Path() + L"utf8.tmp";
    // With the mark at the start the file is read as UTF-8, giving the Chinese and accented names
    // and the final archive line.
    WriteBytes(good, "\xEF\xBB\xBF" "C:\\W\\\xE6\x96\x87\xE4\xBB\xB6.txt\r\nC:\\W\\r\xC3\xA9sum\xC3\xA9.txt\r\nW.uha\r\n");
    ASSERT_TRUE(ReadSelectionListFile(good, lines, error)) << error.c_str();
    EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(L"C:\\W\\") + kChinese, std::wstring(L"C:\\W\\") + kResume,
                                                L"W.uha"}));
    // Bytes that are no UTF-8, and question marks: each such item named, none read.
    std::wstring bad = temp.Path() + L"bad.tmp";
    WriteBytes(bad, "\xEF\xBB\xBF" "C:\\W\\a\xFF.txt\r\nC:\\W\\b.txt\r\nC:\\W\\??.txt\r\nW.uha\r\n");
    // A line with a byte that is not valid UTF-8 appears in the error with U+FFFD in its place,
    // and the line with question marks is named too. The valid b.txt is not named, and lines must
    // be emptied on failure.
    EXPECT_FALSE(ReadSelectionListFile(bad, lines, error));
    EXPECT_NE(error.find(L"\"C:\\W\\a\uFFFD.txt\""), std::wstring::npos) << error.c_str();
    EXPECT_NE(error.find(L"\"C:\\W\\??.txt\""), std::wstring::npos);
    EXPECT_EQ(error.find(L"b.txt"), std::wstring::npos);
    EXPECT_TRUE(lines.empty());
}

TEST(SelectionListFile, MissingEmptyAndGoodFiles) {
    RequireWesternCodePage();
    TempFolder temp;
    std::vector<std::wstring> lines;
    std::wstring error;
    std::wstring missing = temp.Path() + L"xte0.tmp";
    // A missing file fails, and the error contains its path.
    EXPECT_FALSE(ReadSelectionListFile(missing, lines, error));
    EXPECT_NE(error.find(missing), std::wstring::npos);

    std::wstring empty = temp.Path() + L"empty.tmp";
    WriteBytes(empty, "\r\n");
    // A file holding only CRLF counts as empty. The error names the file and contains the word
    // "empty".
    EXPECT_FALSE(ReadSelectionListFile(empty, lines, error));
    EXPECT_NE(error.find(empty), std::wstring::npos);
    EXPECT_NE(error.find(L"empty"), std::wstring::npos);

    std::wstring good = temp.Path() + L"good.tmp";
    // Without the mark the file is read in the code page, so kResumeBytes comes back as kResume.
    WriteBytes(good, std::string("C:\\W\\") + kResumeBytes + "\r\nC:\\W\\Docs\r\nW.uha\r\n");
    ASSERT_TRUE(ReadSelectionListFile(good, lines, error));
    EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(L"C:\\W\\") + kResume, L"C:\\W\\Docs", L"W.uha"}));

    // A name its writer could not hold in the code page arrives with question marks: refused, named.
    std::wstring mangled = temp.Path() + L"mangled.tmp";
    WriteBytes(mangled, "C:\\W\\a.txt\r\nC:\\W\\??.txt\r\nW.uha\r\n");
    EXPECT_FALSE(ReadSelectionListFile(mangled, lines, error));
    EXPECT_NE(error.find(L"C:\\W\\??.txt"), std::wstring::npos) << error.c_str();
    EXPECT_TRUE(lines.empty());

    EXPECT_FALSE(ReadSelectionListFile(temp.Path(), lines, error)); // a folder can't be read as one
    EXPECT_FALSE(error.empty());
}

// Work holds Docs, Music and a hidden Secret folder, plus two files. The selection names "docs" in
// lower case, a.txt twice, a missing file, and last the archive name.
TEST(SelectionListFile, MixedSelectionToFileListBytes) {
    RequireWesternCodePage();
    TempFolder temp;
    std::wstring work = temp.Path() + L"Work\\";
    CreateDirectoryW(work.c_str(), nullptr);
    for (const wchar_t* name : {L"Docs", L"Music", L"Secret"})
        CreateDirectoryW((work + name).c_str(), nullptr);
    SetFileAttributesW((work + L"Secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(work + L"a.txt", "a");
    WriteBytes(work + kResume, "r");

    std::string workBytes(work.begin(), work.end()); // ASCII path
    std::wstring selection = temp.Path() + L"selection.tmp";
    WriteBytes(selection, workBytes + "docs\r\n" + workBytes + "a.txt\r\n" + workBytes + kResumeBytes + "\r\n" +
                              workBytes + "missing.txt\r\n" + workBytes + "a.txt\r\nMixed.uha\r\n");
    std::vector<std::wstring> list;
    std::wstring error;
    ASSERT_TRUE(ReadSelectionListFile(selection, list, error)) << error.c_str();
    std::wstring archive, folder;
    bool hasFolders = false;
    // BuildSelectionFileList takes the archive name from the last line and the common folder, with
    // its backslash, and rewrites list in place as archiver entries.
    BuildSelectionFileList(list, archive, folder, hasFolders);
    EXPECT_EQ(archive, L"Mixed.uha");
    EXPECT_EQ(folder, work);
    EXPECT_TRUE(hasFolders);

    std::wstring fileList = temp.Path() + L"list.tmp";
    ASSERT_TRUE(WriteArchiverFileList(fileList, list, error)) << error.c_str();
    // "docs" names the folder Docs in another letter case: it is selected, not excluded.
    EXPECT_EQ(ReadBytes(fileList), std::string("\"a.txt\"\r\n\"docs\\*.*\"\r\n!\"Music\\*.*\"\r\n\"") + kResumeBytes +
                                       "\"\r\n!\"Secret\\*.*\"\r\n");
}

TEST(LoadListing, FromAFileWithTheArchiversErrorInABox) {
    ScriptedModals modals;
    TListaUHA list;
    list.Init();
    // The plain fixture gives three entries. Paths keep their trailing backslash, and no box comes
    // up.
    EXPECT_TRUE(list.LoadListing(SourcePath(L"tests/fixtures/listings/plain.txt")));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Path(2), L"DOCS\\IMAGES\\");
    EXPECT_TRUE(modals.Shown().empty());

    list.Clear();
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/line8_error.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/line6_error.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/size_12k.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/no such file.txt")));
    // Four loads fail but only two boxes come up, each with the archiver's own error line. The
    // other two failures show nothing.
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_EQ(modals.Shown()[0].text, L"ERROR: Archive requires a password");
    EXPECT_EQ(modals.Shown()[1].text, L"ERROR: archive C:\\Data\\Missing.uha not found");
}

TEST(LoadListing, NamesInTheCodePage) {
    RequireWesternCodePage();
    TempFolder temp;
    std::string text = ReadBytes(SourcePath(L"tests/fixtures/listings/plain.txt"));
    std::string from = "DOCS\\MANUAL.DOC";
    // One name in the fixture is replaced by code page bytes. LoadListing must decode it and still
    // split the path from the name, and the entry keeps its place at index 1.
    text.replace(text.find(from), from.size(), "DOCS\\R\xc9SUM\xc9.DOC");
    WriteBytes(temp.Path() + L"listing.tmp", text);
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListing(temp.Path() + L"listing.tmp"));
    EXPECT_EQ(list.Name(1), L"R\u00c9SUM\u00c9.DOC");
    EXPECT_EQ(list.Path(1), L"DOCS\\");
}
} // namespace

namespace {
// Runs an archiver command directly in folder, its output into a file; the exit code.
DWORD RunArchiver(const ArchiverCommand& command, const std::wstring& folder, const std::wstring& output) {
    // The commands use names relative to folder, so the current directory is switched for the run
    // and restored afterwards, whether or not the start succeeded.
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(folder.c_str());
    std::wstring archiver = BinDir() + L"UHARC.EXE";
    // code starts at 999, so a failed start can never look like a clean exit 0. The EXPECT records
    // that failure in the calling test.
    DWORD code = 999;
    bool started = RunAndWaitToFile(archiver, FullCommandLine(archiver, command), output, &code);
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(started);
    return code;
}

TEST(ArchiverRoundTrip, BuiltCommandsDriveTheRealArchiver) {
    RequireWesternCodePage();
    TempFolder temp;
    std::wstring work = temp.Path() + L"Work\\";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW((work + L"Docs").c_str(), nullptr);
    CreateDirectoryW((work + L"Music").c_str(), nullptr);
    WriteBytes(work + L"a.txt", "alpha");
    WriteBytes(work + kResume, "resume");
    WriteBytes(work + L"Docs\\b.txt", "bravo bravo");
    WriteBytes(work + L"Music\\a.txt", "not selected");

    // Two files and the Docs folder are selected, and the last entry is the archive name. Music
    // sits next to them unselected, so its a.txt must not end up in the archive.
    std::vector<std::wstring> list = {work + L"a.txt", work + kResume, work + L"Docs", L"Round Trip.uha"};
    std::wstring archiveName, folder;
    bool hasFolders = false;
    BuildSelectionFileList(list, archiveName, folder, hasFolders);
    std::wstring fileList = temp.Path() + L"files.tmp";
    std::wstring error;
    ASSERT_TRUE(WriteArchiverFileList(fileList, list, error)) << error.c_str();

    // A password the command interpreter would have mangled, ending in a backslash.
    const std::wstring password = L"p&w %1^ x\\";
    AddOptions options;
    options.password = password;
    // AddOptionsText and AddCommand return values that are checked or dereferenced, so a build
    // failure stops the test before the archiver runs.
    auto add = AddCommand(*AddOptionsText(options), archiveName, fileList);
    ASSERT_TRUE(add);
    std::wstring output = temp.Path() + L"out.tmp";
    EXPECT_EQ(RunArchiver(*add, folder, output), 0u) << ReadBytes(output);

    std::wstring archive = work + archiveName;
    auto listing = ListCommand(archive, password);
    ASSERT_TRUE(listing);
    EXPECT_EQ(RunArchiver(*listing, folder, output), 0u) << ReadBytes(output);
    TListaUHA catalogue;
    catalogue.Init();
    ScriptedModals modals;
    // The listing of the new archive must parse with the password and show no box. Path plus name
    // gives each stored file.
    ASSERT_TRUE(catalogue.LoadListing(output)) << ReadBytes(output);
    EXPECT_TRUE(modals.Shown().empty());
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < catalogue.Count(); ++i)
        names.push_back(std::wstring(catalogue.Path(i)) + std::wstring(catalogue.Name(i)));
    // The sort is by code unit, so "Docs\\b.txt" with its capital D comes before "a.txt".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Docs\\b.txt", L"a.txt", kResume}));
    // The sizes are "alpha" 5, "resume" 6 and "bravo bravo" 11, so 22 in all.
    EXPECT_EQ(catalogue.UnpackedSize(), 5 + 6 + 11);

    // Without the password the archiver asks for one, on line 8.
    auto locked = ListCommand(archive, L"");
    // The exit code is ignored here. What matters is that the catalogue refuses the output and
    // shows the password error in a box.
    RunArchiver(*locked, folder, output);
    catalogue.Clear();
    EXPECT_FALSE(catalogue.LoadListing(output));
    ASSERT_EQ(modals.Shown().size(), 1u);
    EXPECT_NE(modals.Shown()[0].text.find(L"ERROR: Archive requires a password"), std::wstring::npos);

    auto test = TestCommand(archive, true, password);
    EXPECT_EQ(RunArchiver(*test, folder, output), 0u) << ReadBytes(output);

    // The archive is extracted into a separate Out folder with the password. The contents must
    // round-trip, and the unselected Music folder must not appear.
    std::wstring target = temp.Path() + L"Out\\";
    CreateDirectoryW(target.c_str(), nullptr);
    auto extract = ExtractCommand(L" x -b1024", target, archive, true, password);
    ASSERT_TRUE(extract);
    EXPECT_EQ(RunArchiver(*extract, folder, output), 0u) << ReadBytes(output);
    EXPECT_EQ(ReadBytes(target + L"Docs\\b.txt"), "bravo bravo");
    EXPECT_EQ(ReadBytes(target + kResume), "resume");
    EXPECT_FALSE(PathFileExistsW((target + L"Music").c_str()));
}
} // namespace
