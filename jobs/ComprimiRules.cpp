#include "jobs/ComprimiRules.h"

#include <iterator>

#include "base/AsciiCase.h"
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

struct ForbiddenCharacter {
    wchar_t character;
    const wchar_t* words;
};
constexpr ForbiddenCharacter kForbiddenCharacters[] = {
    {L'<', L"a less-than sign"}, {L'>', L"a greater-than sign"}, {L'|', L"a vertical bar"},
    {L'?', L"a question mark"},  {L'*', L"an asterisk"},         {L':', L"a colon"},
};

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The device a path component names for Windows, or nothing: what precedes the first dot, less
// trailing blanks, compared without letter case (NUL.tar.gz and "con .uha" are devices too).
std::optional<std::wstring> DeviceNamed(std::wstring_view component) {
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    std::wstring upper = base::AsciiUpper(stem);
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (upper == device)
            return upper;
    if (upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT"))) {
        // The superscript digits count as well.
        wchar_t digit = upper[3];
        if ((digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3')
            return upper;
    }
    return std::nullopt;
}

// What is wrong with one component of the path, or nothing.
std::optional<std::wstring> ComponentProblem(std::wstring_view component) {
    for (wchar_t c : component) {
        if (c == L'"')
            return std::wstring(kArchiveNameWithQuote);
        if (c < 32)
            return std::wstring(L"An archive name cannot contain a control character. Please choose another one.");
        for (const ForbiddenCharacter& forbidden : kForbiddenCharacters)
            if (c == forbidden.character)
                return L"An archive name cannot contain " + std::wstring(forbidden.words) + L" (" + c +
                       L"). Please choose another one.";
    }
    if (std::optional<std::wstring> device = DeviceNamed(component))
        return std::wstring(component) + L" cannot be used: Windows keeps the name " + *device +
               L" for a device. Please choose another one.";
    return std::nullopt;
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

std::optional<std::wstring> ArchiveNameProblem(std::wstring_view name) {
    if (TrimView(name).empty())
        return std::wstring(L"Please enter a name for the archive.");
    std::wstring_view rest = name;
    // A long-path prefix is no part of a name; the device namespace names no file.
    if (rest.starts_with(L"\\\\?\\"))
        rest.remove_prefix(4);
    else if (rest.starts_with(L"\\\\.\\"))
        return std::wstring(name) + L" names a device, not a file. Please choose another name.";
    if (rest.size() >= 2 && rest[1] == L':' && base::AsciiUpper(rest[0]) >= L'A' && base::AsciiUpper(rest[0]) <= L'Z')
        rest.remove_prefix(2);
    std::wstring_view last;
    while (true) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        last = rest.substr(0, end);
        if (std::optional<std::wstring> problem = ComponentProblem(last))
            return problem;
        if (end == rest.size())
            break;
        rest.remove_prefix(end + 1);
    }
    // Windows drops trailing dots and blanks: a last part made only of them leaves a folder's path.
    if (last.find_first_not_of(L". ") == std::wstring_view::npos)
        return std::wstring(name) + L" names a folder, not an archive. Please add the archive's name.";
    return std::nullopt;
}

std::wstring ArchivePathInFolder(std::wstring_view name, std::wstring_view folder) {
    bool hasDrive = name.size() >= 2 && name[1] == L':';
    bool rooted = !name.empty() && (name[0] == L'\\' || name[0] == L'/');
    if (hasDrive || rooted)
        return std::wstring(name);
    return AddBackslash(folder) + std::wstring(name);
}
