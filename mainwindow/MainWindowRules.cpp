/*
 * Window-free rules of the main window: the typed-code matcher, the status-bar panel texts, the
 * debug lines, the folder box's path and which commands are enabled.
 */
#include "mainwindow/MainWindowRules.h"

bool TypedCodeBuffer::Type(wchar_t character) {
    std::wstring code = kCode;
    // The code's first character always restarts the buffer; any other character of the code is
    // appended without checking that it is the one expected next, so a wrong order only fails at
    // the final comparison, and any foreign character clears the buffer.
    if (character == code[0])
        buffer_.assign(1, character);
    else if (code.find(character, 1) != std::wstring::npos)
        buffer_ += character;
    else
        buffer_.clear();
    return buffer_ == code;
}

std::wstring ItemsPanelText(long long count) {
    return L"Items : " + std::to_wstring(count);
}

std::wstring ReadingArchiveText(std::size_t entries) {
    std::wstring digits = std::to_wstring(entries);
    std::wstring grouped;
    // A comma goes before each digit whose count of remaining digits, itself included, is a
    // multiple of three: "412000" gets one at index 3, giving "412,000"; "1234567" gets them at 1
    // and 4, giving "1,234,567".
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += L',';
        grouped += digits[i];
    }
    // Only exactly one entry is singular; 0 gives "0 entries".
    return L"Reading the archive ... " + grouped + (entries == 1 ? L" entry" : L" entries");
}

std::wstring ArchivePanelText(const std::wstring& archivePath, bool simpleView, const std::wstring& archiveFolder) {
    // The name is cut after the last backslash or colon, so "C:a.uha" gives "a.uha"; a path with
    // neither is used whole.
    size_t cut = archivePath.find_last_of(L"\\:");
    std::wstring name = cut == std::wstring::npos ? archivePath : archivePath.substr(cut + 1);
    return simpleView ? name : name + L"\\" + archiveFolder;
}

std::vector<std::wstring> DebugLines(const DebugState& state) {
    std::wstring password =
        state.currentPassword.empty() ? std::wstring(L"(none)") : std::wstring(state.currentPassword.size(), L'*');
    return {
        L"Icone In Memoria :" + std::to_wstring(state.iconCacheCount) + L" | " + L"Freccie Index :" +
            std::to_wstring(state.arrowUpImage) + L" " + std::to_wstring(state.arrowDownImage),
        L"CurrentFilePath : " + state.currentFilePath,
        L"CurrentOpenUHAFile :" + state.currentOpenUHAFile,
        L"currentUHApath : " + state.currentUHApath,
        L"FileListTemp : " + state.fileListTemp,
        L"CurrentPassword : " + password,
        std::wstring(L"HasPassword : ") + (state.hasPassword ? L"True" : L"False"),
    };
}

std::wstring TypedFolder(const std::wstring& text) {
    // Empty text stays empty rather than becoming a lone backslash.
    if (text.empty() || text.back() == L'\\')
        return text;
    return text + L'\\';
}

CommandStates CommandStatesFor(bool archiveOpen, int selectedCount, bool firstSelectedIsArchive) {
    CommandStates states;
    // A zero or negative count counts as nothing selected.
    bool selected = selectedCount > 0;
    states.addSelected = !archiveOpen && selected;
    states.extractTo = archiveOpen;
    states.verify = archiveOpen;
    states.information = archiveOpen;
    // firstSelectedIsArchive matters only when something is selected and no archive is open.
    states.open = !archiveOpen && selected && firstSelectedIsArchive;
    states.close = archiveOpen;
    return states;
}
