/*
 * Tests how a raw selection becomes archive file-list lines. BuildSelectionFileList takes selected
 * paths followed by one archive name and rewrites the vector in place: it holds quoted file lines,
 * folder lines ending in "\*.*", and "!"-prefixed lines for sibling folders that were not chosen,
 * ordered case-insensitively by name. It also reports the archive name, the shared parent folder
 * with a trailing backslash, and whether any folder was chosen. FakeFileSystem backs the
 * SelectionFileSystem callbacks with in-memory sets, so each test decides which paths exist.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/SelectionList.h"

namespace {
using Lines = std::vector<std::wstring>;

// A small made-up file system: folders and files by full path.
struct FakeFileSystem {
    std::set<std::wstring> folders;
    std::set<std::wstring> files;
    // Keys are parent folders with a trailing backslash, as the code queries "C:\Work\"; values
    // are bare names, not full paths.
    std::map<std::wstring, Lines> subfolders; // folder with backslash -> names

    // The lambdas capture this, so the returned callbacks are only valid while this FakeFileSystem
    // lives, which each test keeps in scope across its calls.
    SelectionFileSystem Get() const {
        SelectionFileSystem fs;
        fs.isFolder = [this](const std::wstring& p) { return folders.count(p) > 0; };
        fs.isFile = [this](const std::wstring& p) { return files.count(p) > 0; };
        // An unknown folder yields an empty list, which means no exclusion lines are added.
        fs.listSubfolders = [this](const std::wstring& p) {
            auto found = subfolders.find(p);
            return found == subfolders.end() ? Lines{} : found->second;
        };
        return fs;
    }
};

// Four folders and three files under C:\Work; the listed subfolders match the folders set.
FakeFileSystem Sample() {
    FakeFileSystem fs;
    fs.folders = {L"C:\\Work\\Docs", L"C:\\Work\\Music", L"C:\\Work\\Sub1", L"C:\\Work\\Sub2"};
    fs.files = {L"C:\\Work\\a.txt", L"C:\\Work\\B.TXT", L"C:\\Work\\README"};
    fs.subfolders[L"C:\\Work\\"] = {L"Docs", L"Music", L"Sub1", L"Sub2"};
    return fs;
}

TEST(SelectionList, FormsOfTheFileListLines) {
    EXPECT_EQ(FileListFileLine(L"a.txt"), L"\"a.txt\"");
    EXPECT_EQ(FileListFolderLine(L"Docs"), L"\"Docs\\*.*\"");
    EXPECT_EQ(FileListExcludedFolderLine(L"Music"), L"!\"Music\\*.*\"");
    // The line's "!", quotes and "\*.*" suffix are stripped to give back the bare name.
    EXPECT_EQ(FileListLineName(L"!\"Music\\*.*\""), L"Music");
    EXPECT_EQ(FileListLineName(L"\"a.txt\""), L"a.txt");
}

TEST(SelectionList, OneFolderSelectedExcludesItsSiblings) {
    FakeFileSystem fs = Sample();
    // With only two siblings, Music alone gets an exclusion line.
    fs.subfolders[L"C:\\Work\\"] = {L"Docs", L"Music"};
    // The last line is taken as the archive name. The folder comes from the selected path's parent
    // and overwrites "unchanged".
    Lines list = {L"C:\\Work\\Docs", L"Docs.uha"};
    std::wstring archive, folder = L"unchanged";
    bool hasFolders = false;
    BuildSelectionFileList(list, archive, folder, hasFolders, fs.Get());
    EXPECT_EQ(list, (Lines{L"\"Docs\\*.*\"", L"!\"Music\\*.*\""}));
    EXPECT_EQ(archive, L"Docs.uha");
    EXPECT_EQ(folder, L"C:\\Work\\");
    EXPECT_TRUE(hasFolders);
}

TEST(SelectionList, MixedSelectionSortedWithoutDuplicatesAndMissingItemsLeftOut) {
    FakeFileSystem fs = Sample();
    // gone.txt is neither file nor folder, so it is dropped. The second a.txt appears once.
    // Because sub2 is selected, Sub2 gets no exclusion line. The archive lies in C:\Out but does
    // not set the folder.
    Lines list = {L"C:\\Work\\Sub1",  L"C:\\Work\\a.txt", L"C:\\Work\\gone.txt", L"C:\\Work\\B.TXT",
                  L"C:\\Work\\a.txt", L"C:\\Work\\sub2",  L"C:\\Out\\New.uha"};
    fs.folders.insert(L"C:\\Work\\sub2"); // the same folder in another letter case
    std::wstring archive, folder;
    bool hasFolders = false;
    BuildSelectionFileList(list, archive, folder, hasFolders, fs.Get());
    EXPECT_EQ(list, (Lines{L"\"a.txt\"", L"\"B.TXT\"", L"!\"Docs\\*.*\"", L"!\"Music\\*.*\"", L"\"Sub1\\*.*\"",
                           L"\"sub2\\*.*\""}));
    EXPECT_EQ(archive, L"C:\\Out\\New.uha");
    EXPECT_EQ(folder, L"C:\\Work\\");
    EXPECT_TRUE(hasFolders);
}

TEST(SelectionList, FilesOnlyAndTheArchiveLineAlone) {
    FakeFileSystem fs = Sample();
    Lines files = {L"C:\\Work\\README", L"README.uha"};
    std::wstring archive, folder;
    // Starting from true shows that the call resets hasFolders to false.
    bool hasFolders = true;
    BuildSelectionFileList(files, archive, folder, hasFolders, fs.Get());
    EXPECT_FALSE(hasFolders);
    // With only files chosen, every subfolder is excluded, and README sorts between Music and
    // Sub1.
    EXPECT_EQ(files,
              (Lines{L"!\"Docs\\*.*\"", L"!\"Music\\*.*\"", L"\"README\"", L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\""}));

    // No paths precede the archive, so folder keeps its earlier value and all four subfolders are
    // excluded.
    Lines alone = {L"Only.uha"};
    folder = L"C:\\Work\\";
    BuildSelectionFileList(alone, archive, folder, hasFolders, fs.Get());
    EXPECT_EQ(folder, L"C:\\Work\\");
    EXPECT_EQ(archive, L"Only.uha");
    EXPECT_EQ(alone, (Lines{L"!\"Docs\\*.*\"", L"!\"Music\\*.*\"", L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\""}));

    Lines nothing;
    // An empty list clears the archive name to empty.
    BuildSelectionFileList(nothing, archive, folder, hasFolders, fs.Get());
    EXPECT_EQ(archive, L"");
}

TEST(SelectionList, LinesOfTheSelectionFile) {
    EXPECT_EQ(SelectionListLines(L"C:\\a\\x.txt\r\nC:\\a\\y\r\nx.uha\r\n"),
              (Lines{L"C:\\a\\x.txt", L"C:\\a\\y", L"x.uha"}));
    EXPECT_EQ(SelectionListLines(L"x.uha"), (Lines{L"x.uha"}));
    // A bare \n also ends a line, the blank line between is dropped, and a last line with no
    // terminator is kept.
    EXPECT_EQ(SelectionListLines(L"C:\\a\\x.txt\n\r\nx.uha"), (Lines{L"C:\\a\\x.txt", L"x.uha"}));
    EXPECT_EQ(SelectionListLines(L"\r\n\r\n"), Lines{});
}

TEST(SelectionList, OrderIsCaseInsensitiveLettersFirst) {
    // "!" and quotes are ignored and letters compare without case. Equal lines are not less, which
    // keeps the order strict.
    EXPECT_TRUE(FileListLineLess(L"\"Docs\\*.*\"", L"!\"Music\\*.*\""));
    EXPECT_TRUE(FileListLineLess(L"!\"Alpha\\*.*\"", L"\"beta.txt\""));
    EXPECT_TRUE(FileListLineLess(L"\"a.txt\"", L"\"B.TXT\""));
    EXPECT_FALSE(FileListLineLess(L"\"B.TXT\"", L"\"a.txt\""));
    EXPECT_FALSE(FileListLineLess(L"\"a\"", L"\"a\""));
}
} // namespace
