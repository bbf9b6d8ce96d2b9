/*
 * Turns the browser's items into archiver file-list lines and a proposed archive name, and finds
 * the one folder that dropped paths share. AddSelectedFileList asks the window's fileExists
 * callback to tell real folders from shell folders that are files, names each item through
 * AddSelectedItemName, and takes the proposed name from ProposedArchiveName. DroppedItemsFolder
 * compares folder parts in ASCII upper case.
 */
#include "mainwindow/MainCommandsRules.h"

#include "base/AsciiCase.h"
#include "core/FunzioniGenerali.h"
#include "core/SelectionList.h"

std::wstring AddSelectedItemName(std::wstring_view path, bool realFolder) {
    if (realFolder)
        return FirstComponentBelow(path, ParentFolder(path));
    return std::wstring(NamePart(path));
}

std::wstring ProposedArchiveName(std::wstring_view name, bool realFolder) {
    std::wstring base(name);
    if (!realFolder) {
        std::size_t dot = base.rfind(L'.');
        // For ".profile", rfind gives 0, so the dot > 0 test fails and nothing is cut; for "a.b.c"
        // it gives 3 and "a.b" is kept.
        if (dot != std::wstring::npos && dot > 0)
            base.resize(dot);
    }
    return base + L".uha";
}

AddSelectedList AddSelectedFileList(const std::vector<BrowserItem>& items,
                                    const std::function<bool(const std::wstring&)>& fileExists) {
    AddSelectedList result;
    bool anySelected = false;
    // Without a selected item even unselected real folders give no excluded-folder lines: the
    // empty result is returned at once.
    for (const BrowserItem& item : items)
        anySelected = anySelected || item.selected;
    if (!anySelected)
        return result;

    bool named = false;
    for (const BrowserItem& item : items) {
        if (item.path.empty())
            continue;
        // Unselected shell folders go on so that the real ones among them can become
        // excluded-folder lines.
        if (!item.selected && !item.shellFolder)
            continue;
        // fileExists is asked only for shell folders, so a compressed folder that exists as a file
        // counts as a file.
        bool realFolder = item.shellFolder && !fileExists(item.path);
        std::wstring name = AddSelectedItemName(item.path, realFolder);
        if (name.empty())
            continue;
        if (!item.selected) {
            if (realFolder)
                result.lines.push_back(FileListExcludedFolderLine(name));
            continue;
        }
        if (realFolder) {
            result.hasFolders = true;
            result.lines.push_back(FileListFolderLine(name));
        } else {
            result.lines.push_back(FileListFileLine(name));
        }
        // Only the first selected item that yields a name sets proposedName; excluded-folder lines
        // never do.
        if (!named) {
            result.proposedName = ProposedArchiveName(name, realFolder);
            named = true;
        }
    }
    return result;
}

std::optional<std::wstring> DroppedItemsFolder(const std::vector<std::wstring>& paths) {
    std::optional<std::wstring> folder;
    // One path without a name or a folder part gives nothing for the whole list, even when the
    // others agree; an empty list gives nothing as well, since folder is never set.
    for (const std::wstring& path : paths) {
        std::wstring_view name = NamePart(path);
        std::wstring_view part = FolderPart(path);
        // A drive root (C:\) has no name of its own to add.
        if (name.empty() || part.empty())
            return std::nullopt;
        if (!folder)
            folder = std::wstring(part);
        else if (base::AsciiUpper(*folder) != base::AsciiUpper(part))
            return std::nullopt;
    }
    return folder;
}
