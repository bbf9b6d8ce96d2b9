/*
 * Turns a list of names into list-file bytes and back. EncodeListFile first runs the caller's
 * code-page encoder over every line. It switches to the UTF-8 form with a byte-order mark only
 * when some line does not fit and UTF-8 is allowed. DecodeListFile picks its decoder by whether
 * the bytes start with that mark.
 */
#include "base/ListFileText.h"

#include "base/Utf8.h"

namespace base {

ListFileBytes EncodeListFile(const std::vector<std::wstring>& lines, const CodePageEncoder& toCodePage,
                             bool utf8Allowed) {
    ListFileBytes result;
    std::string line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!toCodePage(lines[i], line)) {
            result.notCarried.push_back(i);
            continue;
        }
        result.bytes += line;
        result.bytes += "\r\n";
    }
    // One line the code page cannot hold discards the whole code-page attempt, so the two forms
    // are never mixed in one file.
    if (result.notCarried.empty())
        return result;
    result.bytes.clear();
    if (!utf8Allowed)
        return result;
    // The code-page failures are dropped here. Only lines that UTF-8 itself refuses, such as one
    // holding an unpaired surrogate, get listed again.
    result.notCarried.clear();
    result.form = ListFileForm::Utf8;
    result.bytes = kUtf8Bom;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!EncodeUtf8(lines[i], line)) {
            result.notCarried.push_back(i);
            continue;
        }
        result.bytes += line;
        result.bytes += "\r\n";
    }
    if (!result.notCarried.empty())
        result.bytes.clear();
    return result;
}

std::wstring DecodeListFile(std::string_view bytes, const CodePageDecoder& fromCodePage, std::size_t* invalid) {
    if (invalid)
        *invalid = 0;
    if (!StartsWithUtf8Bom(bytes))
        return fromCodePage(bytes);
    std::wstring text;
    // The mark is skipped before decoding so that it does not become a leading U+FEFF in the text.
    std::size_t replaced = DecodeUtf8(bytes.substr(kUtf8Bom.size()), text);
    if (invalid)
        *invalid = replaced;
    return text;
}

} // namespace base
