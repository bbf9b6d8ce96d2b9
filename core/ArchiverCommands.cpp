/*
 * Builds the archiver's command lines. Each builder fills an ArchiverCommand in two forms: text,
 * the arguments with values quoted, and words, the same arguments unquoted. A builder returns
 * nullopt when a value holds a double quote, which QuoteForArchiver cannot carry. FullCommandLine
 * puts the quoted program in front of text.
 */
#include "core/ArchiverCommands.h"

#include "base/CommandLine.h"

#include "core/FunzioniGenerali.h"

namespace {
// Appends " -pw"password"" words and text when a password is to be passed.
bool AppendPassword(ArchiverCommand& command, const std::wstring& password) {
    // A password holding a double quote makes the whole command fail.
    std::optional<std::wstring> passwordSwitch = PasswordSwitch(password);
    if (!passwordSwitch)
        return false;
    command.text += L" " + *passwordSwitch;
    // Words hold the switch with the password unquoted, e.g. -pwab for text -pw"ab".
    command.words.push_back(L"-pw" + password);
    return true;
}

void AppendQuoted(ArchiverCommand& command, const std::wstring& prefix, const std::wstring& value) {
    command.text += L" " + prefix + QuoteForArchiver(value);
    command.words.push_back(prefix + value);
}

void AppendWord(ArchiverCommand& command, const std::wstring& word) {
    command.text += L" " + word;
    command.words.push_back(word);
}

bool IsDriveRoot(const std::wstring& path) {
    // Only a three-character form such as "C:\" counts.
    return path.size() == 3 && path[1] == L':' && path[2] == L'\\';
}
} // namespace

bool CanQuoteForArchiver(const std::wstring& value) {
    // A double quote has no escape in QuoteForArchiver, so it is the only character refused.
    return value.find(L'"') == std::wstring::npos;
}

std::wstring QuoteForArchiver(const std::wstring& value) {
    std::size_t trailing = 0;
    while (trailing < value.size() && value[value.size() - 1 - trailing] == L'\\')
        ++trailing;
    return L"\"" + value + std::wstring(trailing, L'\\') + L"\"";
}

std::optional<std::wstring> PasswordSwitch(const std::wstring& password) {
    if (!CanQuoteForArchiver(password))
        return std::nullopt;
    return L"-pw" + QuoteForArchiver(password);
}

std::wstring FullCommandLine(const std::wstring& program, const ArchiverCommand& command) {
    return QuoteForArchiver(program) + command.text;
}

// Produces l -d2, then -pw"..." when a password is given, then -y and the quoted archive. This is
// the detailed listing the catalogue reads; an empty password adds no switch.
std::optional<ArchiverCommand> ListCommand(const std::wstring& archive, const std::wstring& password) {
    if (!CanQuoteForArchiver(archive))
        return std::nullopt;
    ArchiverCommand command;
    AppendWord(command, L"l");
    AppendWord(command, L"-d2");
    if (!password.empty() && !AppendPassword(command, password))
        return std::nullopt;
    AppendWord(command, L"-y");
    AppendQuoted(command, L"", archive);
    return command;
}

std::optional<std::wstring> AddOptionsText(const AddOptions& options) {
    // The tables are indexed by pathMode 0-2 and method 0-5; a value out of range adds no switch.
    static const wchar_t* const kPathModes[] = {L" -p-", L" -pr", L" -pf"};
    static const wchar_t* const kMethods[] = {L" -m0", L" -m1", L" -m2", L" -m3", L" -mx", L" -mz"};
    // Only option text is built here, with no archive or list file; AddCommand takes it as its
    // options argument.
    std::wstring text = options.move ? L"m" : L"a";
    text += options.subfolders ? L" -r+" : L" -r-";
    text += options.emptyFolders ? L" -ed+" : L" -ed-";
    if (options.pathMode >= 0 && options.pathMode <= 2)
        text += kPathModes[options.pathMode];
    if (options.method >= 0 && options.method <= 5)
        text += kMethods[options.method];
    text += options.multimedia ? L" -mm+" : L" -mm-";
    // dictionarySize is appended as given: "4096" yields " -md+ -md4096".
    text += options.dictionary ? L" -md+ -md" + options.dictionarySize : L" -md-";
    if (!options.password.empty()) {
        std::optional<std::wstring> passwordSwitch = PasswordSwitch(options.password);
        if (!passwordSwitch)
            return std::nullopt;
        text += L" " + *passwordSwitch;
    }
    return text;
}

std::optional<ArchiverCommand> AddCommand(const std::wstring& options, const std::wstring& archive,
                                          const std::wstring& fileList) {
    if (!CanQuoteForArchiver(archive) || !CanQuoteForArchiver(fileList))
        return std::nullopt;
    ArchiverCommand command;
    // The option text is not checked for quotes; only its password was, in AddOptionsText. The
    // leading blank keeps it apart from the quoted program.
    command.text = L" " + options;
    std::vector<std::wstring> optionWords = base::SplitCommandLine(command.text);
    // Words take every element SplitCommandLine yields except the first.
    command.words.assign(optionWords.begin() + 1, optionWords.end());
    AppendWord(command, L"-y");
    AppendQuoted(command, L"", archive);
    // The "@" prefix comes before the quoted list file, and before the bare path in words.
    AppendQuoted(command, L"@", fileList);
    return command;
}

std::optional<ArchiverCommand> ExtractCommand(const std::wstring& prefix, const std::wstring& destination,
                                              const std::wstring& archive, bool hasPassword,
                                              const std::wstring& password) {
    // The whole archive: no list file, and -y.
    return ExtractSelectionCommand(prefix, destination, archive, hasPassword, password, L"", false);
}

std::optional<ArchiverCommand> ExtractSelectionCommand(const std::wstring& prefix, const std::wstring& destination,
                                                       const std::wstring& archive, bool hasPassword,
                                                       const std::wstring& password, const std::wstring& listFile,
                                                       bool skipExisting) {
    if (!CanQuoteForArchiver(destination) || !CanQuoteForArchiver(archive) || !CanQuoteForArchiver(listFile))
        return std::nullopt;
    std::wstring target = destination;
    // A trailing backslash is dropped except at a drive root: "D:\Out\" becomes "D:\Out", while
    // "D:\" stays whole.
    if (!target.empty() && target.back() == L'\\' && !IsDriveRoot(target))
        target.pop_back();
    ArchiverCommand command;
    // A given prefix goes straight after the quoted program, so it must begin with its own blank,
    // as " x" does.
    command.text = prefix.empty() ? L" x" : prefix;
    std::vector<std::wstring> prefixWords = base::SplitCommandLine(command.text);
    command.words.assign(prefixWords.begin() + 1, prefixWords.end());
    // skipExisting turns -y into -y-.
    AppendWord(command, skipExisting ? L"-y-" : L"-y");
    if (hasPassword && !AppendPassword(command, password))
        return std::nullopt;
    // The destination goes right after -t, quoted: -t"D:\Out".
    AppendQuoted(command, L"-t", target);
    AppendQuoted(command, L"", archive);
    // An empty listFile passes CanQuoteForArchiver and simply adds no list.
    if (!listFile.empty())
        AppendQuoted(command, L"@", listFile);
    return command;
}

std::optional<ArchiverCommand> DeleteCommand(const std::wstring& archive, bool hasPassword,
                                             const std::wstring& password, const std::wstring& listFile) {
    // Unlike extraction, deleting needs a list file; an empty one gives nullopt.
    if (listFile.empty() || !CanQuoteForArchiver(archive) || !CanQuoteForArchiver(listFile))
        return std::nullopt;
    ArchiverCommand command;
    AppendWord(command, L"d");
    AppendWord(command, L"-y");
    if (hasPassword && !AppendPassword(command, password))
        return std::nullopt;
    AppendQuoted(command, L"", archive);
    AppendQuoted(command, L"@", listFile);
    return command;
}

std::optional<ArchiverCommand> TestCommand(const std::wstring& archive, bool hasPassword,
                                           const std::wstring& password) {
    if (!CanQuoteForArchiver(archive))
        return std::nullopt;
    ArchiverCommand command;
    // The test command has no -y, and its switches come before the quoted archive.
    AppendWord(command, L"t");
    if (hasPassword && !AppendPassword(command, password))
        return std::nullopt;
    AppendQuoted(command, L"", archive);
    return command;
}
