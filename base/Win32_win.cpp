/*
 * Tells what lies at a path by its file attributes and makes paths absolute. It also fetches the
 * system's message text for an error code, trimmed so it can sit inside a longer message.
 */
#include "base/Win32_win.h"

#include "base/Scoped_win.h"

namespace base {

namespace {
DWORD AttributesOf(const std::wstring& path) {
    // An empty path counts as nothing there, without asking the system.
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}
} // namespace

bool IsFile(const std::wstring& path) {
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::wstring& path) {
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

std::wstring FullPathName(const std::wstring& path) {
    // With a zero-size buffer the call returns the size it needs, terminating null included; the
    // second call returns the length without it.
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    // A result that no longer fits falls back to the path as given; the current folder may have
    // changed between the two calls.
    if (length == 0 || length >= full.size())
        return path;
    full.resize(length);
    return full;
}

std::wstring SystemErrorText(DWORD code) {
    ScopedLocalMemory<wchar_t*> text;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(text.Put()), 0, nullptr);
    std::wstring message = length && text.Get() ? std::wstring(text.Get(), length) : std::wstring();
    // Trailing CR, LF and blanks are trimmed, so the text ends on its last word.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

std::wstring SystemErrorPhrase(DWORD code) {
    std::wstring message = SystemErrorText(code);
    // Trailing full stops and blanks go too, so the caller can add its own words or punctuation.
    while (!message.empty() && (message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return message;
}

} // namespace base
