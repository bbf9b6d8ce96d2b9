#pragma once

// UTF-8 as the archiver speaks it once it has said so (a byte-order mark first), and as the list
// files carry names that the system code page cannot hold. Portable.
//
// Decoding never fails: each ill-formed piece (a stray continuation byte, a sequence cut short, an
// overlong or surrogate form, a byte that never starts one) becomes one U+FFFD, the piece being
// the longest start of a well-formed sequence (Unicode's "maximal subpart"). Columns count in the
// same units, so a cut by columns and the decoding of the whole line agree character for
// character, whatever the bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool StartsWithUtf8Bom(std::string_view bytes) {
    return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
}

// Bytes of the unit (one character or one ill-formed piece) that starts at bytes[at]; at least 1
// while at is inside bytes. codePoint gets the character, or U+FFFD for an ill-formed piece.
std::size_t Utf8UnitAt(std::string_view bytes, std::size_t at, char32_t& codePoint);

// text := bytes decoded (UTF-16 where wchar_t has 16 bits). Returns the number of ill-formed
// pieces replaced by U+FFFD.
std::size_t DecodeUtf8(std::string_view bytes, std::wstring& text);
std::wstring DecodeUtf8(std::string_view bytes);

// bytes := text in UTF-8. False, bytes empty, when text holds an unpaired surrogate, which no
// UTF-8 can carry.
bool EncodeUtf8(std::wstring_view text, std::string& bytes);

// Characters (units, as above) in bytes.
std::size_t Utf8Length(std::string_view bytes);

// The bytes of columns first to last (1-based, inclusive, counted in characters); what lies beyond
// the end of the line is missing, as with a cut of 8-bit text.
std::string_view Utf8Columns(std::string_view line, std::size_t first, std::size_t last);

} // namespace base
