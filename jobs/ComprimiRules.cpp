#include "jobs/ComprimiRules.h"

#include <iterator>

#include "core/ArchiverCommands.h"
#include "core/FunzioniGenerali.h"

namespace {
constexpr std::wstring_view kPasswordSwitchStart = L" -pw\"";

bool Contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != std::wstring_view::npos;
}

AddOptions OptionsOf(const ComprimiControls& controls, bool withPassword) {
    AddOptions options;
    options.move = !controls.addFiles;
    options.subfolders = controls.includeSubdirectories;
    options.emptyFolders = controls.storeEmptyDirectories;
    options.pathMode = controls.pathNames;
    options.method = controls.mode;
    options.multimedia = controls.multimedia;
    options.dictionary = controls.dictionary;
    if (controls.dictionarySize >= 0 && controls.dictionarySize < static_cast<int>(std::size(kDictionarySizes)))
        options.dictionarySize = kDictionarySizes[controls.dictionarySize];
    if (withPassword && controls.password)
        options.password = controls.passwordText;
    return options;
}

// The value of a password switch as a saved line holds it: the text after -pw" up to the next
// double quote (or the end). The quoting doubled the backslashes before the closing quote;
// an even run there is halved again.
std::wstring UnquotedPassword(std::wstring_view quoted, bool closed) {
    std::wstring password(quoted);
    if (!closed)
        return password;
    std::size_t run = 0;
    while (run < password.size() && password[password.size() - 1 - run] == L'\\')
        ++run;
    if (run % 2 == 0)
        password.resize(password.size() - run / 2);
    return password;
}
} // namespace

std::optional<std::wstring> BuildAddCommandLine(const ComprimiControls& controls) {
    return AddOptionsText(OptionsOf(controls, true));
}

std::wstring ComprimiStatusText(const ComprimiControls& controls) {
    // Never the password in a status text, even with "Show Password": that shows it in its box
    // only. A password the archiver could not receive is said at once.
    if (controls.password)
        return CanQuoteForArchiver(controls.passwordText) ? kCommandLineHiddenText : kPasswordWithQuoteMessage;
    std::optional<std::wstring> line = BuildAddCommandLine(controls);
    if (!line)
        return kPasswordWithQuoteMessage;
    return L"CommandLine : " + *line;
}

std::optional<SavedCommandLine> SavedDefaultFor(const ComprimiControls& controls) {
    if (controls.password && !CanQuoteForArchiver(controls.passwordText))
        return std::nullopt;
    std::optional<std::wstring> line = AddOptionsText(OptionsOf(controls, false));
    if (!line)
        return std::nullopt;
    SavedCommandLine saved;
    saved.commandLine = *line;
    if (controls.password)
        saved.password = controls.passwordText;
    return saved;
}

ComprimiControls ReadSavedDefault(std::wstring_view commandLine, std::wstring_view password,
                                  ComprimiControls controls) {
    if (commandLine.empty())
        return controls;

    // The password switch is the last one of a line: what follows its start is the password's,
    // and must not pass for an option.
    std::wstring_view line = commandLine;
    std::optional<std::wstring> linePassword;
    std::size_t switchAt = line.find(kPasswordSwitchStart);
    if (switchAt != std::wstring_view::npos) {
        std::wstring_view value = line.substr(switchAt + kPasswordSwitchStart.size());
        std::size_t close = value.find(L'"');
        linePassword = UnquotedPassword(value.substr(0, close), close != std::wstring_view::npos);
        line = line.substr(0, switchAt);
    }

    if (line.starts_with(L'a'))
        controls.addFiles = true;
    else if (line.starts_with(L'm'))
        controls.addFiles = false;
    controls.includeSubdirectories = Contains(line, L"-r+");
    static const wchar_t* const kPathSwitches[] = {L" -p-", L" -pr", L" -pf"};
    for (int item = 0; item < 3; ++item)
        if (Contains(line, kPathSwitches[item]))
            controls.pathNames = item;
    static const wchar_t* const kModeSwitches[] = {L" -m0", L" -m1", L" -m2", L" -m3", L" -mx", L" -mz"};
    for (int item = 0; item < 6; ++item)
        if (Contains(line, kModeSwitches[item]))
            controls.mode = item;
    controls.multimedia = Contains(line, L" -mm+");
    controls.dictionary = Contains(line, L" -md+");
    for (int item = 0; item < static_cast<int>(std::size(kDictionarySizes)); ++item)
        if (Contains(line, std::wstring(L" -md") + kDictionarySizes[item]))
            controls.dictionarySize = item;

    if (!password.empty()) {
        controls.password = true;
        controls.passwordText = password;
    } else if (linePassword) {
        controls.password = true;
        controls.passwordText = *linePassword;
    }
    return controls;
}

ComprimiControls DefaultControls(const ComprimiControls& current) {
    ComprimiControls controls;
    if (!current.subdirectoryBoxesEnabled)
        DisableSubdirectoryBoxes(controls);
    return controls;
}

void DisableSubdirectoryBoxes(ComprimiControls& controls) {
    controls.includeSubdirectories = false;
    controls.storeEmptyDirectories = false;
    controls.subdirectoryBoxesEnabled = false;
}

bool IsLargeDictionary(const ComprimiControls& controls) {
    return controls.dictionarySize >= 4;
}

std::wstring ArchivePathInFolder(std::wstring_view name, std::wstring_view folder) {
    bool hasDrive = name.size() >= 2 && name[1] == L':';
    bool rooted = !name.empty() && (name[0] == L'\\' || name[0] == L'/');
    if (hasDrive || rooted)
        return std::wstring(name);
    return AddBackslash(folder) + std::wstring(name);
}
