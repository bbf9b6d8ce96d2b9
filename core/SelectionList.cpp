/*
 * Builds and reads the archiver file list lines around an adding job. Each selected name becomes a
 * quoted file line or a quoted folder line ending in \*.*, and an excluded-folder line is that
 * folder line with "!" in front; FileListLineName takes those marks off again.
 * BuildSelectionFileList walks the selection list's item lines through the SelectionFileSystem
 * callbacks, keeps one line per folded spelling, adds exclusions for subfolders that were not
 * selected, and sorts with FileListLineLess.
 */
#include "core/SelectionList.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "base/AsciiCase.h"
#include "core/FunzioniGenerali.h"

namespace {
// Every ASCII character that is not a digit or a letter counts, so space, quote, backslash, "!"
// and control characters are all skipped; no character from 0x80 up is skipped.
bool IsAsciiPunctuation(wchar_t c) {
    return c < 0x80 && !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'));
}

} // namespace

std::wstring FileListFileLine(std::wstring_view name) {
    return L"\"" + std::wstring(name) + L"\"";
}

std::wstring FileListFolderLine(std::wstring_view name) {
    return L"\"" + std::wstring(name) + L"\\*.*\"";
}

std::wstring FileListExcludedFolderLine(std::wstring_view name) {
    return L"!" + FileListFolderLine(name);
}

// The marks come off in the reverse order FileListExcludedFolderLine puts them on: "!" first, then
// the quotes, then "\*.*". For !"Music\*.*" this gives Music. A line with only one quote keeps it.
std::wstring FileListLineName(std::wstring_view line) {
    if (!line.empty() && line.front() == L'!')
        line.remove_prefix(1);
    if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"')
        line = line.substr(1, line.size() - 2);
    constexpr std::wstring_view kAll = L"\\*.*";
    if (line.size() >= kAll.size() && line.substr(line.size() - kAll.size()) == kAll)
        line.remove_suffix(kAll.size());
    return std::wstring(line);
}

std::vector<std::wstring> SelectionListLines(std::wstring_view text) {
    std::vector<std::wstring> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        // Each CR or LF ends a piece, so CR LF leaves an empty piece between them, which the size
        // check drops. For "a\r\nb" the result is "a" and "b".
        std::size_t end = text.find_first_of(L"\r\n", i);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > i)
            lines.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return lines;
}

std::wstring NamesNotCarriedMessage(const std::vector<std::wstring>& names, bool shownAsQuestionMarks) {
    const wchar_t* marks = shownAsQuestionMarks ? L" (shown as \"?\")" : L"";
    // One name gets a sentence of its own. Several names get their count, then each name on its
    // own quoted line.
    if (names.size() == 1)
        return L"The name \"" + names[0] + L"\" has characters that the system code page cannot hold" + marks +
               L", so the archiver cannot be given it. Rename it, or leave it out of the selection";
    std::wstring text = L"These " + std::to_wstring(names.size()) +
                        L" names have characters that the system code page cannot hold" + marks +
                        L", so the archiver cannot be given them. Rename them, or leave them out of the selection:";
    for (const std::wstring& name : names)
        text += L"\n\"" + name + L"\"";
    return text;
}

bool FileListLineLess(std::wstring_view a, std::wstring_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        // Only letters and digits are compared, upper-cased as ASCII, with punctuation skipped on
        // both sides. So "Docs\*.*" (D) sorts before !"Music\*.*" (M), although "!" and the quote
        // come first by code.
        while (i < a.size() && IsAsciiPunctuation(a[i]))
            ++i;
        while (j < b.size() && IsAsciiPunctuation(b[j]))
            ++j;
        if (i == a.size() || j == b.size())
            break;
        wchar_t ca = base::AsciiUpper(a[i]), cb = base::AsciiUpper(b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    bool aDone = i == a.size(), bDone = j == b.size();
    // When one line runs out of letters and digits first, that line sorts first.
    if (aDone != bDone)
        return aDone;
    // Lines that tie on letters and digits are compared in full, upper-cased with their
    // punctuation, and then ordinally, so the order is total: "A.TXT" comes before "a.txt".
    std::wstring fa = base::AsciiUpper(a), fb = base::AsciiUpper(b);
    if (fa != fb)
        return fa < fb;
    return a < b;
}

void BuildSelectionFileList(std::vector<std::wstring>& list, std::wstring& archiveName, std::wstring& folder,
                            bool& hasFolders, const SelectionFileSystem& fileSystem) {
    // The same fold keys both the duplicate set and the selected-folder set, so the two always
    // agree. Without foldCase, only ASCII letters are upper-cased.
    auto fold = [&](std::wstring_view name) {
        return fileSystem.foldCase ? fileSystem.foldCase(name) : base::AsciiUpper(name);
    };
    // The last line is always the archive and never an item. The loop below stops one short of it,
    // which also keeps an empty list from underflowing i + 1.
    archiveName = list.empty() ? std::wstring() : list.back();
    hasFolders = false;
    std::vector<std::wstring> output;
    std::unordered_set<std::wstring> seen;  // folded lines already in output
    std::set<std::wstring> selectedFolders; // folded names
    auto add = [&](std::wstring line) {
        // The first spelling wins among lines that fold alike: "a.txt" followed by "A.TXT" keeps
        // only "a.txt".
        if (seen.insert(fold(line)).second)
            output.push_back(std::move(line));
    };

    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const std::wstring& item = list[i];
        // folder is overwritten for each item, so it ends as the last item's folder.
        folder = FolderPart(item);
        std::wstring_view name = NamePart(item);
        // The folder test comes first. An item that is neither a folder nor a file gives no line.
        if (fileSystem.isFolder(item)) {
            hasFolders = true;
            selectedFolders.insert(fold(name));
            add(FileListFolderLine(name));
        } else if (fileSystem.isFile(item)) {
            add(FileListFileLine(name));
        }
    }
    // Subfolders are matched by folded name, so a selected "docs" stops an exclusion for the
    // subfolder "Docs".
    for (const std::wstring& subfolder : fileSystem.listSubfolders(folder))
        if (!selectedFolders.count(fold(subfolder)))
            add(FileListExcludedFolderLine(subfolder));

    // Sorting comes after the exclusions are added, so folder lines and excluded lines interleave
    // by name.
    std::sort(output.begin(), output.end(),
              [](const std::wstring& a, const std::wstring& b) { return FileListLineLess(a, b); });
    list = std::move(output);
}
