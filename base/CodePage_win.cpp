/*
 * Converts UTF-16 text to and from the system code page. Encoding refuses any character that would
 * not survive unchanged: it rejects default characters, best-fit substitutes and round trips that
 * do not give back the same text. Decoding of all-ASCII bytes skips the system call.
 */
#include "base/CodePage_win.h"

#include <windows.h>

bool ToSystemCodePage(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty())
        return true;
    UINT codePage = GetACP();
    // UTF-8 as the system code page holds every character; it takes no best-fit flags.
    DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // For CP_UTF8 the used-default pointer must be null, so there WC_ERR_INVALID_CHARS does the
    // refusing and usedDefault stays FALSE.
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    int size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, usedDefaultOut);
    // A sizing call that fails or needs the default character ends the conversion before anything
    // is allocated.
    if (length <= 0 || usedDefault)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(codePage, flags, text.data(), size, bytes.data(), length, nullptr, usedDefaultOut) !=
            length ||
        usedDefault) {
        bytes.clear();
        return false;
    }
    // No best fit is not enough in a multi-byte code page: the round trip must give the same text.
    if (codePage != CP_UTF8 && FromSystemCodePage(bytes) != text) {
        bytes.clear();
        return false;
    }
    return true;
}

void FromSystemCodePage(std::string_view bytes, std::wstring& text) {
    bool ascii = true;
    // Any byte at or above 0x80 sends the text through MultiByteToWideChar.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        // In the ASCII path each byte widens to the same value without a system call.
        text.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text[i] = static_cast<wchar_t>(bytes[i]);
        return;
    }
    int size = static_cast<int>(bytes.size());
    int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    // A failed sizing call gives empty text. The caller's buffer is reused either way.
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
}

std::wstring FromSystemCodePage(std::string_view bytes) {
    std::wstring text;
    FromSystemCodePage(bytes, text);
    return text;
}
