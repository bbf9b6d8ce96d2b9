// The list files and the listing under Wine: code-page text in and out, the real file system.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "catalogue/ListaUHA.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SelectionList_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const wchar_t kResume[] = L"r\u00e9sum\u00e9.txt";
const char kResumeBytes[] = "r\xe9sum\xe9.txt"; // in code page 1252
const wchar_t kChinese[] = L"\u6587\u4ef6.txt";

// The bytes below assume Western code page 1252 (what this Wine prefix runs with).
void RequireWesternCodePage() {
    ASSERT_EQ(GetACP(), 1252u) << "these cases are written for code page 1252";
}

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
    EXPECT_FALSE(WriteArchiverFileList(path, {L"\"a.txt\"", std::wstring(L"\"") + kChinese + L"\""}, error));
    EXPECT_NE(error.find(kChinese), std::wstring::npos) << error.c_str();
    EXPECT_EQ(ReadBytes(path), "");
    // No best-fit stand-in either: a Greek letter has none in 1252 exactly.
    EXPECT_FALSE(WriteArchiverFileList(path, {L"!\"\u03b1lpha\\*.*\""}, error));
    EXPECT_NE(error.find(L"\u03b1lpha"), std::wstring::npos);
    EXPECT_EQ(error.find(L"\\*.*"), std::wstring::npos);
    EXPECT_EQ(ReadBytes(path), "");

    std::wstring readOnlyFolder = temp.Path() + L"missing\\list.tmp";
    EXPECT_FALSE(WriteArchiverFileList(readOnlyFolder, {L"\"a.txt\""}, error));
    EXPECT_NE(error.find(readOnlyFolder), std::wstring::npos);
}

TEST(SelectionListFile, MissingEmptyAndGoodFiles) {
    RequireWesternCodePage();
    TempFolder temp;
    std::vector<std::wstring> lines;
    std::wstring error;
    std::wstring missing = temp.Path() + L"xte0.tmp";
    EXPECT_FALSE(ReadSelectionListFile(missing, lines, error));
    EXPECT_NE(error.find(missing), std::wstring::npos);

    std::wstring empty = temp.Path() + L"empty.tmp";
    WriteBytes(empty, "\r\n");
    EXPECT_FALSE(ReadSelectionListFile(empty, lines, error));
    EXPECT_NE(error.find(empty), std::wstring::npos);
    EXPECT_NE(error.find(L"empty"), std::wstring::npos);

    std::wstring good = temp.Path() + L"good.tmp";
    WriteBytes(good, std::string("C:\\W\\") + kResumeBytes + "\r\nC:\\W\\Docs\r\nW.uha\r\n");
    ASSERT_TRUE(ReadSelectionListFile(good, lines, error));
    EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(L"C:\\W\\") + kResume, L"C:\\W\\Docs", L"W.uha"}));

    EXPECT_FALSE(ReadSelectionListFile(temp.Path(), lines, error)); // a folder can't be read as one
    EXPECT_FALSE(error.empty());
}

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
    EXPECT_TRUE(list.LoadListing(SourcePath(L"tests/fixtures/listings/plain.txt")));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Path(2), L"DOCS\\IMAGES\\");
    EXPECT_TRUE(modals.Shown().empty());

    list.Clear();
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/line8_error.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/line6_error.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/size_12k.txt")));
    EXPECT_FALSE(list.LoadListing(SourcePath(L"tests/fixtures/listings/no such file.txt")));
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
    text.replace(text.find(from), from.size(), "DOCS\\R\xc9SUM\xc9.DOC");
    WriteBytes(temp.Path() + L"listing.tmp", text);
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListing(temp.Path() + L"listing.tmp"));
    EXPECT_EQ(list.Name(1), L"R\u00c9SUM\u00c9.DOC");
    EXPECT_EQ(list.Path(1), L"DOCS\\");
}
} // namespace
