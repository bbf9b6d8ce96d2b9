// A stand-in for UHARC.EXE in the tests of Dravik's side of the UTF-8 contract, until the real
// archiver speaks it (the tests take the program's path, so UHARC.EXE can take its place). Two
// programs are built from this file:
//   standin_uharc_utf8.exe   capable: its usage names "Capabilities: utf8 skip-existing delete";
//                            with UHARC_UTF8=1 it
//                            writes a byte-order mark and then everything in UTF-8, columns
//                            counted in characters; it reads a list file with a mark as UTF-8
//   standin_uharc_8bit.exe   the 8-bit contract only: the system code page, a name it cannot hold
//                            printed with "?" as an old archiver does
// The "archive" is a text file of its entries' names, one a line, in UTF-8. Commands:
//   (none)                          banner and usage
//   l -d2 [-pw..] -y "archive"      the detailed listing of those names
//   a <options> -y "archive" @"list"  reads the list (copied beside the archive as archive.list),
//                                   writes the names as the archive, prints adding lines
//   x|e ... -t"destination" "archive" [names|@"list"]  makes each entry (or each one selected:
//                                   a name, or below a folder named as "folder" or "folder\*.*")
//                                   as an empty file below destination (x) or in it (e), prints
//                                   extracting lines; the list is copied beside the archive as
//                                   archive.xlist. With -y- an existing file is left alone and
//                                   reported as the real archiver reports it.
//   t "archive"                     prints testing lines
// Every command's line as received (UTF-8) is written beside the archive as archive.cmd.
#include <windows.h>

#include <string>
#include <vector>

namespace standin {

bool Utf8Output() {
    wchar_t value[8] = L"";
    return kCapable && GetEnvironmentVariableW(L"UHARC_UTF8", value, 8) == 1 && value[0] == L'1';
}

std::string ToUtf8(const std::wstring& text) {
    int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    return bytes;
}

std::wstring FromBytes(UINT codePage, const std::string& bytes) {
    int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// As an 8-bit archiver prints a name: what the code page cannot hold becomes "?".
std::string ToCodePage(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, "?", nullptr);
    return bytes;
}

// The text as this run prints it: UTF-8 after the mark, or the code page's stand-ins.
std::wstring Printed(const std::wstring& text) {
    return Utf8Output() ? text : FromBytes(CP_ACP, ToCodePage(text));
}

void Write(const std::wstring& text) {
    std::string bytes = Utf8Output() ? ToUtf8(text) : ToCodePage(text);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Characters (code points), as a capable archiver counts its columns; a byte each otherwise.
std::size_t Columns(const std::wstring& text) {
    std::size_t count = 0;
    for (wchar_t c : text)
        count += c < 0xDC00 || c > 0xDFFF;
    return count;
}

void PutAt(std::wstring& line, std::size_t column, const std::wstring& text) {
    std::size_t have = Columns(line);
    if (have < column - 1)
        line.append(column - 1 - have, L' ');
    line += text;
}

// The name padded or cut (keeping its end) to width columns.
std::wstring Fit(std::wstring name, std::size_t width) {
    while (Columns(name) > width)
        name.erase(0, name[0] >= 0xD800 && name[0] <= 0xDBFF ? 2 : 1);
    name.append(width - Columns(name), L' ');
    return name;
}

std::vector<std::wstring> Banner() {
    return {L"UHARC stand-in for Dravik's tests", L"(not an archiver)", L"", L"", L""};
}

void Usage() {
    for (const std::wstring& line : Banner())
        Write(line + L"\r\n");
    Write(L"Usage: UHARC command [switches] archive [files|@list]\r\n");
    if (kCapable)
        Write(L"Capabilities: utf8 skip-existing delete\r\n");
}

std::vector<std::wstring> ArchiveNames(const std::wstring& archive) {
    return Lines(FromBytes(CP_UTF8, ReadAll(archive)));
}

void List(const std::wstring& archive) {
    for (const std::wstring& line : Banner())
        Write(line + L"\r\n");
    Write(L"Processing archive " + archive + L"\r\n\r\n  Name / Size  Date        Time      Attr  CRC\r\n");
    Write(std::wstring(60, L'=') + L"\r\n");
    std::vector<std::wstring> names = ArchiveNames(archive);
    for (const std::wstring& name : names)
        Write(name + L"\r\n        10  05-MAR-2003  10:20:30  A  1A2B3C4D\r\n");
    Write(std::wstring(52, L'-') + L"\r\n\r\n");
    Write(std::to_wstring(names.size() * 7) + L" packed (ALZ-2), ratio 70.0%\r\n");
}

std::wstring Unquoted(std::wstring line) {
    if (!line.empty() && line[0] == L'!')
        return L"";
    if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"')
        line = line.substr(1, line.size() - 2);
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, L"\\*.*") == 0)
        line.resize(line.size() - 4);
    return line;
}

void Add(const std::wstring& archive, const std::wstring& listFile) {
    std::string bytes = ReadAll(listFile);
    WriteAll(archive + L".list", bytes);
    bool utf8List = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (utf8List && !kCapable) {
        Write(L"ERROR: cannot read the list file\r\n");
        return;
    }
    std::wstring text = utf8List ? FromBytes(CP_UTF8, bytes.substr(3)) : FromBytes(CP_ACP, bytes);
    std::vector<std::wstring> names;
    for (const std::wstring& line : Lines(text))
        if (!Unquoted(line).empty())
            names.push_back(Unquoted(line));
    std::string stored;
    for (const std::wstring& name : names)
        stored += ToUtf8(name) + "\r\n";
    WriteAll(archive, stored);
    for (const std::wstring& line : Banner())
        Write(line + L"\r\n");
    std::wstring header =
        L"Adding " + std::to_wstring(names.size()) + L" items (" + std::to_wstring(names.size() * 10) + L" bytes)";
    header.append(45 - header.size(), L' ');
    Write(header + L"pct   processed      packed  ratio\r\n");
    std::size_t done = 0;
    for (const std::wstring& name : names) {
        done += 10;
        std::wstring line = L"Adding";
        PutAt(line, 8, Fit(Printed(name), 32));
        std::wstring percent = std::to_wstring(done * 100 / (names.size() * 10));
        PutAt(line, 46, std::wstring(3 - percent.size(), L' ') + percent + L"%");
        std::wstring processed = std::to_wstring(done), packed = std::to_wstring(done * 7 / 10);
        PutAt(line, 50, std::wstring(11 - processed.size(), L' ') + processed);
        PutAt(line, 62, std::wstring(11 - packed.size(), L' ') + packed);
        PutAt(line, 75, L"70.0%");
        Write(line + L"\r");
        Sleep(250); // progress lines of the first second are not shown: some must come later
    }
    std::wstring done_ = L"Completed " + std::to_wstring(names.size()) + L" items";
    std::wstring line = Fit(done_, 38);
    PutAt(line, 46, L"100%");
    std::wstring processed = std::to_wstring(done), packed = std::to_wstring(done * 7 / 10);
    PutAt(line, 50, std::wstring(11 - processed.size(), L' ') + processed);
    PutAt(line, 62, std::wstring(11 - packed.size(), L' ') + packed);
    PutAt(line, 75, L"70.0%");
    Write(line + L"\r\n");
}

// The path an entry is written to, its folders made.
std::wstring PathBelow(const std::wstring& destination, const std::wstring& name) {
    std::wstring path = destination;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    for (std::size_t at = 0; (at = name.find(L'\\', at)) != std::wstring::npos; ++at)
        CreateDirectoryW((path + name.substr(0, at)).c_str(), nullptr);
    return path + name;
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// The selectors: names given after the archive and the lines of the list files.
std::vector<std::wstring> Selectors(const std::vector<std::wstring>& names, const std::vector<std::wstring>& lists,
                                    const std::wstring& archive) {
    std::vector<std::wstring> selectors = names;
    std::string copied;
    for (const std::wstring& list : lists) {
        std::string bytes = ReadAll(list);
        copied += bytes;
        bool utf8List = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        std::wstring text = utf8List ? FromBytes(CP_UTF8, bytes.substr(3)) : FromBytes(CP_ACP, bytes);
        for (const std::wstring& line : Lines(text))
            if (!Unquoted(line).empty())
                selectors.push_back(Unquoted(line));
    }
    if (!lists.empty())
        WriteAll(archive + L".xlist", copied);
    return selectors;
}

bool Selected(const std::wstring& name, const std::vector<std::wstring>& selectors) {
    if (selectors.empty())
        return true;
    std::wstring upper = Upper(name);
    for (const std::wstring& selector : selectors) {
        std::wstring folder = Upper(selector);
        if (upper == folder || upper.compare(0, folder.size() + 1, folder + L"\\") == 0)
            return true;
    }
    return false;
}

void ExtractOrTest(const std::wstring& archive, const std::wstring& destination, bool testing, bool withPaths,
                   bool keepExisting, const std::vector<std::wstring>& selectors) {
    if (!testing && !destination.empty())
        CreateDirectoryW(destination.c_str(), nullptr);
    std::vector<std::wstring> names;
    for (const std::wstring& name : ArchiveNames(archive))
        if (Selected(name, selectors))
            names.push_back(name);
    for (const std::wstring& line : Banner())
        Write(line + L"\r\n");
    std::wstring verb = testing ? L"Testing" : L"Extracting";
    Write(verb + L" " + std::to_wstring(names.size()) + L" files (" + std::to_wstring(names.size() * 10) +
          L" bytes)\r\n");
    std::size_t index = 0;
    for (const std::wstring& name : names) {
        ++index;
        if (!testing) {
            std::size_t slash = name.rfind(L'\\');
            std::wstring path = PathBelow(destination, withPaths || slash == std::wstring::npos ? name : name.substr(slash + 1));
            if (keepExisting && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                Write(L"Skipped, exists (-y overwrites): " + Printed(path) + L"\r\n");
                continue;
            }
            WriteAll(path, "");
        }
        std::wstring line = verb;
        PutAt(line, testing ? 9 : 12, Fit(Printed(name), testing ? 60 : 58));
        std::wstring percent = std::to_wstring(index * 100 / names.size());
        PutAt(line, 76, std::wstring(3 - percent.size(), L' ') + percent + L"%");
        Write(line + L"\r");
        Sleep(250); // progress lines of the first second are not shown: some must come later
    }
    Write(L"Completed " + std::to_wstring(names.size()) + L" files, " + std::to_wstring(names.size() * 10) + L" bytes" +
          (testing ? L" tested, all OK" : L" extracted") + L"\r\n");
}

int Main(int argc, wchar_t** argv) {
    if (Utf8Output())
        Write(L"\uFEFF"); // the mark comes first, before anything else
    if (argc < 2) {
        Usage();
        return 0;
    }
    std::wstring verb = argv[1];
    std::wstring archive, listFile, destination;
    std::vector<std::wstring> names, lists;
    bool keepExisting = false;
    for (int i = 2; i < argc; ++i) {
        std::wstring word = argv[i];
        if (word.compare(0, 1, L"@") == 0) {
            listFile = word.substr(1);
            lists.push_back(listFile);
        } else if (word.compare(0, 2, L"-t") == 0) {
            destination = word.substr(2);
        } else if (word == L"-y-") {
            keepExisting = true;
        } else if (word.compare(0, 1, L"-") != 0) {
            if (archive.empty())
                archive = word;
            else
                names.push_back(word);
        }
    }
    if (!archive.empty())
        WriteAll(archive + L".cmd", ToUtf8(GetCommandLineW()));
    if (verb == L"l")
        List(archive);
    else if (verb == L"a" || verb == L"m")
        Add(archive, listFile);
    else if (verb == L"x" || verb == L"e")
        ExtractOrTest(archive, destination, false, verb == L"x", keepExisting && kCapable,
                      Selectors(names, lists, archive));
    else if (verb == L"t")
        ExtractOrTest(archive, L"", true, true, false, {});
    else
        Write(L"ERROR: unknown command\r\n");
    return 0;
}

} // namespace standin

int wmain(int argc, wchar_t** argv) {
    return standin::Main(argc, argv);
}
