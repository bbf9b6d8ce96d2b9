/*
 * Decodes UTF-8 one code point at a time. It replaces each damaged sequence with U+FFFD and
 * re-encodes code points. ValidUtf8, CodePointCount and OffsetOfCodePoint all step through text
 * with DecodeUtf8, so they agree on where each character starts. In the Ansi encoding, counts and
 * offsets are plain byte positions.
 */
#include "archiver/Utf8.h"

namespace uharc {

namespace {

// Continuation bytes have the form 10xxxxxx, which covers 0x80 to 0xBF.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

bool DecodeUtf8(const std::string& text, size_t& at, char32_t& codePoint) {
    // Callers must keep at below text.size(). Every loop here checks that before calling.
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        ++at;
        return true;
    }
    size_t length = 0;
    char32_t value = 0, lowest = 0;
    // C0 and C1 are refused here because they could only begin overlong two-byte forms. Leads
    // above F4 would give values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    }
    // The result is set to U+FFFD first, so every early return below leaves the replacement in
    // codePoint.
    codePoint = kReplacement;
    if (length == 0) { // a continuation byte alone, C0, C1 or F5 to FF
        ++at;
        return false;
    }
    size_t taken = 1;
    for (; taken < length; ++taken) {
        // Example: E2 82 41. The lead E2 asks for three bytes and 82 is taken. 41 is not a
        // continuation byte, so at moves by 2 and the next call decodes 41 as "A".
        if (at + taken >= text.size() || !IsContinuation(static_cast<unsigned char>(text[at + taken]))) {
            at += taken; // the byte that broke the sequence starts the next character
            return false;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[at + taken]) & 0x3F);
    }
    at += length;
    // The bytes are consumed before this check. An overlong E0 80 80 decodes to 0, which is below
    // 0x800, so it gives a single U+FFFD for all three bytes.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    codePoint = value;
    return true;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Only values from 0x10000 to 0x10FFFF get here, so c >> 18 is at most 4 and the lead is
        // at most F4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        // The return value is not needed: on failure c already holds U+FFFD, which is appended in
        // place of the damaged bytes.
        DecodeUtf8(text, at, c);
        AppendUtf8(out, c);
    }
    return out;
}

size_t CodePointCount(const std::string& text, Encoding encoding) {
    if (encoding == Encoding::Ansi)
        return text.size();
    size_t count = 0;
    // Each DecodeUtf8 call adds one to the count, so a damaged sequence counts as the single
    // U+FFFD it becomes.
    for (size_t at = 0; at < text.size(); ++count) {
        char32_t c;
        DecodeUtf8(text, at, c);
    }
    return count;
}

size_t OffsetOfCodePoint(const std::string& text, size_t index, Encoding encoding) {
    // In the code page one byte is one column, so the index is the offset, clamped to the length.
    if (encoding == Encoding::Ansi)
        return index < text.size() ? index : text.size();
    size_t at = 0;
    // The walk stops at the end of text, so an index past the last code point gives text.size().
    for (size_t n = 0; n < index && at < text.size(); ++n) {
        char32_t c;
        DecodeUtf8(text, at, c);
    }
    return at;
}

} // namespace uharc
