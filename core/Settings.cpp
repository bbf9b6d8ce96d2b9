/*
 * Turns settings texts into numbers and truth values, words their conversion errors, builds the
 * recent items' captions, and cuts the password switch off a saved options line; none of it
 * touches the registry.
 */
#include "core/Settings.h"

#include "core/FunzioniGenerali.h"

#include <cwctype>

namespace {
constexpr std::wstring_view kPasswordSwitch = L" -pw\"";

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    // towlower is applied to each character, after the lengths are compared.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}
} // namespace

std::optional<std::int32_t> ParseSettingNumber(std::wstring_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    if (i == text.size())
        return std::nullopt;
    // The value is built in 64 bits and rejected once it passes 2147483648, the magnitude of the
    // lowest int32. So "-2147483648" passes, while "2147483648" fails the check after the sign.
    // Empty text, a lone sign and spaces all fail.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<bool> ParseSettingTruth(std::wstring_view text) {
    // Numbers are tried first, so "-1" and "5" are true and "0" is false.
    if (auto number = ParseSettingNumber(text))
        return *number != 0;
    if (EqualsIgnoringCase(text, L"true"))
        return true;
    if (EqualsIgnoringCase(text, L"false"))
        return false;
    return std::nullopt;
}

std::wstring NotANumberMessage(std::wstring_view text) {
    return L"'" + std::wstring(text) + L"' is not a valid integer value";
}

std::wstring NotATruthMessage(std::wstring_view text) {
    return L"'" + std::wstring(text) + L"' is not a valid boolean value";
}

std::wstring RecentCaption(int slot, std::wstring_view path) {
    // NamePart keeps only the name after the folder.
    return std::to_wstring(slot) + L". " + std::wstring(NamePart(path));
}

std::wstring WithoutPasswordSwitch(std::wstring_view line) {
    // The switch is the last one of the line, so the first " -pw\"" starts it: none of the
    // switches before it can hold that text, while the password itself may.
    return std::wstring(line.substr(0, line.find(kPasswordSwitch)));
}
