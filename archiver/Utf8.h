#pragma once

// UTF-8 as the archiver prints it: names decoded a code point at a time, damaged bytes replaced,
// and columns counted in code points so that a name of several bytes a character keeps its place.
#include <cstddef>
#include <string>

namespace uharc {

// How console text is encoded, which is also how its columns are counted: bytes of the system
// code page (the 8-bit contract, unchanged), or code points of UTF-8.
enum class Encoding { Ansi, Utf8 };

// The byte order mark that opens standard output in UTF-8.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[at], moving at past it. A sequence that is cut short, overlong,
// a surrogate, above U+10FFFF or a stray continuation byte gives U+FFFD and moves at past the bytes
// it took (at least one, never a lead byte of the next character), and returns false.
bool DecodeUtf8(const std::string& text, size_t& at, char32_t& codePoint);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF as U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// text with every damaged sequence replaced by U+FFFD: valid UTF-8 whatever came in.
std::string ValidUtf8(const std::string& text);

// Number of code points, or of bytes in the code page (a damaged sequence counts as one, as
// ValidUtf8 replaces it by one).
size_t CodePointCount(const std::string& text, Encoding encoding);

// Byte offset of the code point with that index (text.size() when there are fewer).
size_t OffsetOfCodePoint(const std::string& text, size_t index, Encoding encoding);

} // namespace uharc
