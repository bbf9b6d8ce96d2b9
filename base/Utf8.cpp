/*
 * Converts between UTF-8 bytes and wide strings. Utf8UnitAt is the one step that measures a
 * character or an ill-formed piece. DecodeUtf8, Utf8Length and Utf8Columns all walk the bytes with
 * it, which is why their character counts agree. EncodeUtf8 goes the other way: it joins surrogate
 * pairs into supplementary characters and refuses text that UTF-8 cannot carry.
 */
#include "base/Utf8.h"

namespace base {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void AppendCodePoint(char32_t codePoint, std::wstring& text) {
    if constexpr (sizeof(wchar_t) == 2) {
        // Where wchar_t has 16 bits, a character above U+FFFF becomes a surrogate pair. U+1F600 is
        // 0xF600 after the subtraction, which gives 0xD83D from the high ten bits and 0xDE00 from
        // the low ten.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
            return;
        }
    }
    text.push_back(static_cast<wchar_t>(codePoint));
}

} // namespace

std::size_t Utf8UnitAt(std::string_view bytes, std::size_t at, char32_t& codePoint) {
    // at must lie inside bytes, because the lead byte is read without a check.
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Length of the sequence and the range its second byte must lie in (this is what rules out
    // overlong forms, surrogates and values beyond U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 needs a second byte of A0 to BF, since lower ones would be overlong. ED needs 80 to
        // 9F, since higher ones would encode surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // F0 needs 90 or above, since lower would be overlong. F4 needs 8F or below, since higher
        // would pass U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and a stray continuation byte each make a one-byte piece.
        codePoint = kReplacementCharacter;
        return 1;
    }
    std::size_t used = 1;
    for (; used < length; ++used) {
        // If the input ends in the middle of a sequence, the piece ends with it.
        if (at + used >= bytes.size()) {
            codePoint = kReplacementCharacter;
            return used;
        }
        auto next = static_cast<unsigned char>(bytes[at + used]);
        bool fits = used == 1 ? next >= low && next <= high : IsContinuation(next);
        // A broken sequence returns only the bytes that fitted so far. The offending byte is not
        // consumed and starts the next unit, so E2 82 41 gives 2 bytes of U+FFFD, then A.
        if (!fits) {
            codePoint = kReplacementCharacter;
            return used;
        }
        value = (value << 6) | (next & 0x3F);
    }
    codePoint = value;
    return length;
}

std::size_t DecodeUtf8(std::string_view bytes, std::wstring& text) {
    text.clear();
    std::size_t replaced = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII, the bulk of any listing, go without the general step.
        std::size_t run = at;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80)
            ++run;
        for (; at < run; ++at)
            text.push_back(static_cast<wchar_t>(bytes[at]));
        if (at == bytes.size())
            break;
        char32_t codePoint = 0;
        std::size_t used = Utf8UnitAt(bytes, at, codePoint);
        // A U+FFFD that the input really holds, as EF BF BD, is a character rather than a
        // replacement, so it is not counted.
        if (codePoint == kReplacementCharacter && !(used == 3 && bytes.substr(at, 3) == "\xEF\xBF\xBD"))
            ++replaced;
        AppendCodePoint(codePoint, text);
        at += used;
    }
    return replaced;
}

std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring text;
    DecodeUtf8(bytes, text);
    return text;
}

bool EncodeUtf8(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2)
            c &= 0xFFFF;
        // Surrogates are joined only when wchar_t has 16 bits. D83D DE00 gives 0x1F600, which the
        // four-byte branch writes as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && sizeof(wchar_t) == 2 && i + 1 < text.size()) {
            auto next = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        // A surrogate still left here is unpaired (with a 32-bit wchar_t, any surrogate is).
        // Values beyond U+10FFFF have no UTF-8 form either, and both cases clear bytes and fail.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            bytes.clear();
            return false;
        }
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

std::size_t Utf8Length(std::string_view bytes) {
    std::size_t count = 0;
    char32_t ignored = 0;
    // Each ill-formed piece counts as one character, the same unit DecodeUtf8 turns into one
    // U+FFFD.
    for (std::size_t at = 0; at < bytes.size(); ++count)
        at += Utf8UnitAt(bytes, at, ignored);
    return count;
}

std::string_view Utf8Columns(std::string_view line, std::size_t first, std::size_t last) {
    // There is no column 0, and a reversed range is empty.
    if (first == 0 || last < first)
        return {};
    char32_t ignored = 0;
    std::size_t at = 0;
    for (std::size_t column = 1; column < first; ++column) {
        // A line with fewer than first - 1 characters gives an empty view.
        if (at >= line.size())
            return {};
        at += Utf8UnitAt(line, at, ignored);
    }
    std::size_t end = at;
    // Stops at the line's end, so a range that runs past it is cut short. For 61 C3 A9 62 and
    // columns 2 to 2, at becomes 1 and end 3, giving C3 A9.
    for (std::size_t column = first; column <= last && end < line.size(); ++column)
        end += Utf8UnitAt(line, end, ignored);
    return line.substr(at, end - at);
}

} // namespace base
