#pragma once

// Letter case folded for ASCII letters only: the rule of names compared as the file system and
// the archiver's selectors do, whatever the locale. Other characters stay as they are.
#include <string>
#include <string_view>

namespace base {

inline wchar_t AsciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

inline std::wstring AsciiUpper(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper)
        c = AsciiUpper(c);
    return upper;
}

} // namespace base
