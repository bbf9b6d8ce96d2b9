/*
 * Parses the archiver's usage text for "Capabilities:" lines and builds environment blocks with
 * one variable set. ParseArchiverCapabilities walks the text line by line. EnvironmentBlockWith
 * copies a block entry by entry, putting the new entry at its case-insensitive sorted place or
 * over an entry of the same name.
 */
#include "core/ArchiverCapabilities.h"

#include "base/AsciiCase.h"
#include "core/FunzioniGenerali.h"

namespace {

// Orders names as Windows keeps its own block: by upper-cased characters.
int CompareNames(std::wstring_view a, std::wstring_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        wchar_t x = base::AsciiUpper(a[i]), y = base::AsciiUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter sorts first, so "PATH" comes before
    // "PATHEXT".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The name of an entry: up to its first '=' after the first character (entries such as
// "=C:=C:\Work" keep the drive's folder and begin with '=').
std::wstring_view EntryName(std::wstring_view entry) {
    // The search starts at 1 so that a leading '=' stays part of the name: "=C:=C:\Work" gives
    // "=C:".
    std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

} // namespace

ArchiverCapabilities ParseArchiverCapabilities(std::wstring_view usageText) {
    ArchiverCapabilities capabilities;
    std::vector<std::wstring_view> words;
    std::size_t start = 0;
    // Using <= also reads a last line with no line end; after the final line, start passes size
    // and the loop ends.
    while (start <= usageText.size()) {
        std::size_t end = usageText.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos)
            end = usageText.size();
        SplitWordViews(usageText.substr(start, end - start), words);
        // Every such line counts, and its words add to those of earlier ones.
        if (!words.empty() && words[0] == L"Capabilities:") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                std::wstring_view word = words[i];
                capabilities.words.emplace_back(word);
                capabilities.utf8 = capabilities.utf8 || word == L"utf8";
                capabilities.skipExisting = capabilities.skipExisting || word == L"skip-existing";
                capabilities.deleteEntries = capabilities.deleteEntries || word == L"delete";
            }
        }
        start = end + 1;
    }
    return capabilities;
}

std::wstring EnvironmentBlockWith(std::wstring_view block, std::wstring_view name, std::wstring_view value) {
    std::wstring result;
    std::wstring entry = std::wstring(name) + L"=" + std::wstring(value);
    bool placed = false;
    std::size_t at = 0;
    while (at < block.size() && block[at] != L'\0') {
        std::size_t end = block.find(L'\0', at);
        if (end == std::wstring_view::npos)
            end = block.size();
        std::wstring_view current = block.substr(at, end - at);
        at = end + 1;
        std::wstring_view currentName = EntryName(current);
        // Names that are empty or begin with '=' sort before any name, so they are copied ahead
        // and never replaced. Example: "=C:=C:\Work", then "PATH=x", set with UHARC_UTF8: both
        // sort lower, and the entry is appended after them.
        int order = currentName.empty() || currentName[0] == L'=' ? -1 : CompareNames(currentName, name);
        if (!placed && order >= 0) {
            result.append(entry).push_back(L'\0');
            placed = true;
            // The old entry of the same name is dropped; the new one has taken its place.
            if (order == 0)
                continue;
        }
        result.append(current).push_back(L'\0');
    }
    if (!placed)
        result.append(entry).push_back(L'\0');
    // The extra zero ends the block; an empty input block gives the entry, its zero, and this one.
    result.push_back(L'\0');
    return result;
}
