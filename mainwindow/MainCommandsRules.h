#pragma once

// The main window's commands as rules, without a window: Add Selected's walk over the browser's
// items into the archiver file list, and the archive name it proposes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One item of the file browser, in the browser's order.
struct BrowserItem {
    std::wstring path; // the item's file-system path; empty for an item that has none
    bool selected = false;
    bool shellFolder = false; // the shell shows it as a folder (a real folder, or a file such as a compressed folder)
};

// What Add Selected makes of the browser's items.
struct AddSelectedList {
    std::vector<std::wstring> lines; // archiver file list lines, in the browser's order
    bool hasFolders = false;         // a real folder is selected; without one the subfolder boxes are disabled
    std::wstring proposedName;       // from the first selected item; empty when nothing is selected
};

// Walks the items when at least one is selected. A real folder is a shell folder under whose
// path no file exists (fileExists, supplied by the window, answers for files only):
//   not selected real folder               excluded-folder line
//   selected, not a shell folder           file line
//   selected shell folder that is a file   file line
//   selected real folder                   folder line; hasFolders
//   anything else                          nothing
// An item without a file-system path gives no line: its empty name would stand for the root of
// the job's drive.
AddSelectedList AddSelectedFileList(const std::vector<BrowserItem>& items,
                                    const std::function<bool(const std::wstring&)>& fileExists);

// The name a real folder or a file stands for in the file list: the folder's own name (below its
// ParentFolder), the file's name with its extension.
std::wstring AddSelectedItemName(std::wstring_view path, bool realFolder);

// The proposed archive name: a folder's whole name, a file's name less its extension (the last
// full stop and what follows), then ".uha": report.doc gives report.uha, archive.tar.gz
// archive.tar.uha, README README.uha, the folder Docs.old Docs.old.uha. A name that is all
// extension (.profile) is kept whole.
std::wstring ProposedArchiveName(std::wstring_view name, bool realFolder);

// The folder that files and folders dropped onto the archive view lie in, with its trailing
// backslash: the add job runs there and names them relative to it. Nothing when they lie in more
// than one folder (compared without regard to letter case), or a name has no folder part (a drive
// root, a relative name).
std::optional<std::wstring> DroppedItemsFolder(const std::vector<std::wstring>& paths);
inline constexpr wchar_t kDroppedFromSeveralFolders[] =
    L"Files dropped from more than one folder cannot be added in one step. Please drop the files of each folder "
    L"on their own.";
