#pragma once

// Runs UHARC.EXE as the front-end does and reads back what it prints and leaves on disk.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "wine/support/WineTest.h"

namespace uharctest {

using UharcRun = winetest::RunResult;

// The front-end's way: the executable named apart, the command line starting with a blank, both
// output streams on one pipe.
inline UharcRun RunArchiver(const std::wstring& program, const std::wstring& tail, const std::wstring& folder) {
    winetest::RunOptions options;
    options.application = program;
    options.folder = folder;
    options.errorsIntoOutput = true;
    options.timeoutMs = 120000;
    UharcRun run = winetest::RunProgram(L" " + tail, options);
    if (!run.started) {
        run.exitCode = 999;
        run.out = "(the archiver did not start: error " + std::to_string(run.startError) + ")";
    }
    return run;
}

inline UharcRun RunUharc(const std::wstring& tail, const std::wstring& folder) {
    return RunArchiver(winetest::BinDir() + L"UHARC.EXE", tail, folder);
}

// The archiver of the 8-bit contract only, built for these tests beside them.
inline std::wstring LegacyUharc() {
    return winetest::TestDir() + L"legacy_uharc.exe";
}

// UHARC_UTF8 as the front-end sets it for the programs it starts, put back as it was afterwards.
class Utf8Requested {
public:
    explicit Utf8Requested(const wchar_t* value = L"1") {
        wchar_t old[64];
        DWORD n = GetEnvironmentVariableW(L"UHARC_UTF8", old, 64);
        had_ = n > 0 && n < 64;
        if (had_)
            old_.assign(old, n);
        SetEnvironmentVariableW(L"UHARC_UTF8", value);
    }
    ~Utf8Requested() { SetEnvironmentVariableW(L"UHARC_UTF8", had_ ? old_.c_str() : nullptr); }
    Utf8Requested(const Utf8Requested&) = delete;
    Utf8Requested& operator=(const Utf8Requested&) = delete;

private:
    bool had_ = false;
    std::wstring old_;
};

inline const std::string kBom = "\xEF\xBB\xBF";

// Removes the UTF-8 byte order mark from the start of output; false when there is none.
inline bool TakeBom(std::string& out) {
    if (out.compare(0, 3, kBom) != 0)
        return false;
    out.erase(0, 3);
    return true;
}

inline std::string Narrow(UINT codePage, const std::wstring& wide) {
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::string ToUtf8(const std::wstring& wide) {
    return Narrow(CP_UTF8, wide);
}

// Splits output as the front-end does: at CR, LF or CR LF.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

inline std::string FirstWord(const std::string& line) {
    std::vector<std::string> w = Words(line);
    return w.empty() ? "" : w[0];
}

inline std::string Columns(const std::string& line, size_t first, size_t last) {
    if (line.size() < first)
        return "";
    return line.substr(first - 1, last - first + 1);
}

inline long long Number(std::string text) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return -1;
    text = text.substr(begin, end - begin + 1);
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(text);
}

inline void PutFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
}

inline std::string GetFile(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every file (with content) and folder (content "<dir>") below root, by relative path.
inline void Snapshot(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[relative + name] = "<dir>";
            Snapshot(root, relative + name + L"\\", out);
        } else {
            out[relative + name] = GetFile(root + relative + name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

inline std::map<std::wstring, std::string> Snapshot(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    Snapshot(root, L"", out);
    return out;
}

// Lines that begin with ERROR:.
inline std::vector<std::string> Errors(const std::string& out) {
    std::vector<std::string> errors;
    for (const std::string& line : SplitLines(out))
        if (FirstWord(line) == "ERROR:")
            errors.push_back(line);
    return errors;
}

// No work file left in folder.
inline bool NoWorkFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.$$$").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    FindClose(find);
    return false;
}

} // namespace uharctest
