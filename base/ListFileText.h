#pragma once

// The two forms of the list files Dravik exchanges (the archiver's file list, Dravext's selection
// list): 8-bit text in the system code page, as ever, and UTF-8 after a byte-order mark, used
// only when a name does not fit the code page and the reader has said it takes UTF-8. Either
// way a line ends with CR LF. Portable: the code page is passed in.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// False, bytes empty, when text has a character the code page cannot hold exactly.
using CodePageEncoder = std::function<bool(std::wstring_view text, std::string& bytes)>;
using CodePageDecoder = std::function<std::wstring(std::string_view bytes)>;

enum class ListFileForm { CodePage, Utf8 };

struct ListFileBytes {
    std::string bytes;
    ListFileForm form = ListFileForm::CodePage;
    // Indexes of the lines that cannot be carried (none when the bytes are good).
    std::vector<std::size_t> notCarried;
};

// The code-page form when every line fits; otherwise, with utf8Allowed, the UTF-8 form. Without
// it, notCarried lists every line the code page cannot hold, and bytes stay empty.
ListFileBytes EncodeListFile(const std::vector<std::wstring>& lines, const CodePageEncoder& toCodePage,
                             bool utf8Allowed);

// The text of a list file in either form (a byte-order mark first says UTF-8). invalid, when
// given, receives the number of ill-formed UTF-8 pieces (each shown as U+FFFD).
std::wstring DecodeListFile(std::string_view bytes, const CodePageDecoder& fromCodePage,
                            std::size_t* invalid = nullptr);

} // namespace base
