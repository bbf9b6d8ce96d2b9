#pragma once

// The one place where text crosses between UTF-16 and the system code page, the 8-bit text of
// the archiver's files and command lines and of the selection list. One policy: a character the
// code page cannot hold exactly is refused, never replaced by a look-alike or a question mark,
// since a name changed on the way names a different file.
#include <string>
#include <string_view>

// False, with bytes empty, when a character of text has no exact form in the code page.
bool ToSystemCodePage(std::wstring_view text, std::string& bytes);
// Decoding cannot lose a name: every byte sequence of the code page has a UTF-16 form.
std::wstring FromSystemCodePage(std::string_view bytes);
// The same into a buffer the caller reuses (a listing decodes a million lines).
void FromSystemCodePage(std::string_view bytes, std::wstring& text);
