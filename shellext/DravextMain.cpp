/*
 * Implements the portable rules of the Explorer menu: the menu texts and their language override,
 * the choice between the extract and add menus, the names shown and proposed, the item layout, and
 * how Dravik is started. Apart from the built-in texts, no function keeps state; callers pass the
 * selected paths and get strings back. MenuItems and CommandSwitch share one offset numbering:
 * offset 0 and the last offset are separators, and offsets 1 to n map, in order, onto the switch
 * table of the same mode.
 */
#include "shellext/DravextMain.h"

#include <iterator>

namespace dravext {

namespace {
// Put before every line taken from a language resource.
constexpr std::wstring_view kPrefix = L"Dravik: ";
constexpr std::wstring_view kArchiveExtension = L".uha";

// Folds only ASCII a to z, so other letters must match exactly.
wchar_t AsciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Compares the last tail.size() characters case-insensitively, so "DOCS.UHA" ends with ".uha".
bool EndsWithNoCase(std::wstring_view text, std::wstring_view tail) {
    if (text.size() < tail.size())
        return false;
    text.remove_prefix(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (AsciiUpper(text[i]) != AsciiUpper(tail[i]))
            return false;
    return true;
}

// Strips every trailing backslash: "C:\Work\\" gives "C:\Work", and "\" gives an empty view.
std::wstring_view WithoutTrailingBackslashes(std::wstring_view path) {
    while (!path.empty() && path.back() == L'\\')
        path.remove_suffix(1);
    return path;
}

// For a file the last extension is dropped: "report.txt" gives "report.uha", but ".profile" (dot
// at 0) gives ".profile.uha"; a folder keeps its dots, so "v1.2" gives "v1.2.uha".
std::wstring SingleItemName(std::wstring_view path, bool isFolder) {
    std::wstring name = FileNamePart(path);
    if (!isFolder) {
        std::size_t dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos && dot > 0)
            name.erase(dot);
    }
    return name + std::wstring(kArchiveExtension);
}
} // namespace

const TMenuTexts& BuiltInMenuTexts() {
    static const TMenuTexts texts = {
        L"Dravik: Extract To ...",
        L"Dravik: Extract Here",
        L"Dravik: Extract To %s",
        L"Dravik: Add To Archive ...",
        L"Dravik: Add To Archive %s",
        L"Dravik: Add and Send via Email ...",
        L"Dravik: Add To %s and Send via Email",
    };
    return texts;
}

bool ApplyLanguageText(std::wstring_view resourceText, TMenuTexts& texts) {
    // A resource may be padded with zeros after its text.
    resourceText = resourceText.substr(0, resourceText.find(L'\0'));
    std::vector<std::wstring_view> lines;
    std::size_t start = 0;
    while (start < resourceText.size()) {
        std::size_t end = resourceText.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) {
            lines.push_back(resourceText.substr(start));
            break;
        }
        lines.push_back(resourceText.substr(start, end - start));
        // CR LF counts as one break and a lone CR or LF as one each, so "a\r\n\r\nb" makes three
        // lines, the middle one empty; a final break adds no empty line.
        start = end + (resourceText.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    }
    // Texts are written only after this check, so a wrong line count leaves all seven unchanged.
    if (lines.size() != kMenuTextCount)
        return false;
    for (std::size_t i = 0; i < kMenuTextCount; ++i)
        texts[i] = std::wstring(kPrefix) + std::wstring(lines[i]);
    return true;
}

// Only the first "%s" is replaced; later ones and a lone '%' are copied as they are: "50%% %s %s"
// with "X" gives "50% X %s".
std::wstring FormatMenuText(std::wstring_view format, std::wstring_view argument) {
    std::wstring result;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L'%') {
                result += L'%';
                ++i;
                continue;
            }
            if (format[i + 1] == L's' && !used) {
                result += argument;
                used = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

// An empty selection, several items or a folder named like an archive all get the add menu.
TMenuMode MenuModeFor(const std::vector<std::wstring>& names, bool firstIsFolder) {
    if (names.size() == 1 && !firstIsFolder && EndsWithNoCase(names[0], kArchiveExtension))
        return TMenuMode::Extract;
    return TMenuMode::Add;
}

// "C:\Work\Docs\" gives "Docs"; a path with no backslash comes back whole, so "C:" stays "C:".
std::wstring FileNamePart(std::wstring_view path) {
    path = WithoutTrailingBackslashes(path);
    std::size_t slash = path.find_last_of(L'\\');
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

std::wstring ArchiveBaseName(std::wstring_view archivePath) {
    std::wstring name = FileNamePart(archivePath);
    // Drops the last four characters whatever they are: "Docs.uha" (8) gives "Docs"; a name of
    // four characters or fewer becomes empty.
    name.resize(name.size() > kArchiveExtension.size() ? name.size() - kArchiveExtension.size() : 0);
    return name;
}

std::wstring ProposedArchiveName(const std::vector<std::wstring>& names, bool firstIsFolder) {
    if (names.empty())
        return {};
    std::wstring_view reference = WithoutTrailingBackslashes(names[0]);
    if (names.size() == 1)
        return SingleItemName(reference, firstIsFolder);
    // With several items the parent folder of the first one names the archive:
    // "C:\Work\Docs\a.txt" gives "Docs.uha"; for "C:\a.txt" the folder is "C:" and "a.uha" is
    // used.
    std::size_t slash = reference.find_last_of(L'\\');
    std::wstring_view folder = slash == std::wstring_view::npos ? std::wstring_view() : reference.substr(0, slash);
    // Items in a drive's root: the folder has no name of its own.
    if (folder.empty() || folder.back() == L':')
        return SingleItemName(reference, firstIsFolder);
    return FileNamePart(folder) + std::wstring(kArchiveExtension);
}

std::vector<TMenuItem> MenuItems(TMenuMode mode, const TMenuTexts& texts, std::wstring_view argument) {
    std::vector<TMenuItem> items;
    // Leading separator at offset 0; text items take 1 up to n in the order CommandSwitch expects.
    items.push_back({0, true, {}});
    if (mode == TMenuMode::Extract) {
        // The extract target shows as "Docs\", quoted and with a trailing backslash.
        std::wstring folder = L"\"" + std::wstring(argument) + L"\\\"";
        items.push_back({1, false, texts[0]});
        items.push_back({2, false, texts[1]});
        items.push_back({3, false, FormatMenuText(texts[2], folder)});
    } else {
        std::wstring quoted = L"\"" + std::wstring(argument) + L"\"";
        items.push_back({1, false, texts[3]});
        items.push_back({2, false, FormatMenuText(texts[4], quoted)});
        items.push_back({3, false, texts[5]});
        items.push_back({4, false, FormatMenuText(texts[6], quoted)});
    }
    // The closing separator takes the next offset (4 for extract, 5 for add), the offset BuildMenu
    // returns as the largest used.
    items.push_back({static_cast<unsigned>(items.size()), true, {}});
    return items;
}

const wchar_t* CommandSwitch(TMenuMode mode, unsigned offset) {
    static const wchar_t* const extract[] = {L"-ExtractTo", L"-ExtractHere", L"-ExtractDirName"};
    static const wchar_t* const add[] = {L"-AddTo", L"-AddToName", L"-MailTo", L"-MailToName"};
    // Offset 0 and any offset past the table (the separators) run nothing; the tables are indexed
    // by offset minus 1.
    if (offset == 0)
        return nullptr;
    if (mode == TMenuMode::Extract)
        return offset <= std::size(extract) ? extract[offset - 1] : nullptr;
    return offset <= std::size(add) ? add[offset - 1] : nullptr;
}

std::wstring BuildCommandLine(std::wstring_view program, std::wstring_view file, std::wstring_view commandSwitch) {
    // Inside double quotes a quote or a trailing backslash would change where the argument ends.
    for (std::wstring_view part : {program, file})
        if (part.empty() || part.find(L'"') != std::wstring_view::npos || part.back() == L'\\')
            return {};
    // Gives e.g. "C:\Dravik.exe" "C:\list.tmp" -AddTo, with the switch unquoted.
    std::wstring line = L"\"";
    line += program;
    line += L"\" \"";
    line += file;
    line += L"\" ";
    line += commandSwitch;
    return line;
}

// "\"C:\P\Dravik.exe\",0" gives C:\P\Dravik.exe: trailing blanks, then a ",N" or ",-N" index, then
// leading spaces, then a pair of surrounding quotes go; a comma not followed by only digits stays
// in the path.
std::wstring ProgramPathFromIconEntry(std::wstring_view entry) {
    while (!entry.empty() && (entry.back() == L' ' || entry.back() == L'\t'))
        entry.remove_suffix(1);
    // The icon index: a comma and a number, possibly negative.
    std::size_t comma = entry.find_last_of(L',');
    if (comma != std::wstring_view::npos) {
        std::wstring_view index = entry.substr(comma + 1);
        if (!index.empty() && index.front() == L'-')
            index.remove_prefix(1);
        bool digits = !index.empty();
        for (wchar_t c : index)
            digits = digits && c >= L'0' && c <= L'9';
        if (digits)
            entry = entry.substr(0, comma);
    }
    while (!entry.empty() && entry.front() == L' ')
        entry.remove_prefix(1);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
        entry = entry.substr(1, entry.size() - 2);
    return std::wstring(entry);
}

// The archive name is always the last line, even with no items.
std::string SelectionListBytes(const std::vector<std::string>& items, const std::string& archiveName) {
    std::string bytes;
    for (const std::string& item : items)
        bytes += item + "\r\n";
    bytes += archiveName + "\r\n";
    return bytes;
}

base::ListFileBytes SelectionListFile(const std::vector<std::wstring>& items, const std::wstring& archiveName,
                                      const base::CodePageEncoder& toCodePage) {
    std::vector<std::wstring> lines = items;
    lines.push_back(archiveName);
    // Same line order as SelectionListBytes: every item, then the archive name; the choice of
    // encoding is left to EncodeListFile.
    return base::EncodeListFile(lines, toCodePage, true);
}

} // namespace dravext
