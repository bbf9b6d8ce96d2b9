/*
 * Turns an archive's totals into the info window's field values. InfoDisplayFor parses the ratio
 * text with RatioGaugeValue for the gauge. When parsing fails it returns only the caption, Label1,
 * Label2 and an Error built by RatioConversionError, leaving the count and size labels at their
 * defaults.
 */
#include "jobs/InfoRules.h"

#include <limits>

#include "core/FunzioniGenerali.h"

namespace {
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}
} // namespace

std::optional<std::int64_t> RatioGaugeValue(std::wstring_view ratio) {
    if (ratio.empty())
        return std::nullopt;
    // The last character is dropped without being looked at, as the percent sign in "42.5%",
    // leaving "42.5".
    std::wstring_view text = ratio.substr(0, ratio.size() - 1);
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    // The first dot or comma separates. A second one lands in the fraction and fails the digit
    // check, so "1.2.3" gives nothing, while ".5" and "5." are accepted.
    std::size_t separator = text.find_first_of(L".,");
    std::wstring_view whole = text.substr(0, separator);
    std::wstring_view fraction =
        separator == std::wstring_view::npos ? std::wstring_view() : text.substr(separator + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    for (std::wstring_view part : {whole, fraction})
        for (wchar_t c : part)
            if (!IsDigit(c))
                return std::nullopt;

    // Exact decimal rounding: no binary fraction between the text and the result.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (wchar_t c : whole) {
        int digit = c - L'0';
        // This is checked before multiplying: a whole part past the int64 range saturates at once
        // to max, or to min when negative.
        if (value > (kLimit - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kLimit;
        value = value * 10 + digit;
    }
    bool up = false;
    // Rounding is half to even. "42.5" stays 42, "43.5" becomes 44, "42.51" becomes 43, "42.49"
    // stays 42, and "-2.5" gives -2.
    if (!fraction.empty() && fraction[0] >= L'5') {
        bool exactHalf = fraction[0] == L'5' && fraction.find_first_not_of(L'0', 1) == std::wstring_view::npos;
        up = !exactHalf || value % 2 == 1;
    }
    // The guard keeps a saturated maximum from overflowing when it would round up.
    if (up && value < kLimit)
        ++value;
    return negative ? -value : value;
}

std::wstring RatioConversionError(std::wstring_view ratio) {
    // The message repeats the ratio without its last character; an empty ratio gives "''".
    std::wstring_view number = ratio.empty() ? ratio : ratio.substr(0, ratio.size() - 1);
    return L"'" + std::wstring(number) + L"' is not a valid floating point value";
}

TInfoDisplay InfoDisplayFor(const ArchiveTotals& totals) {
    TInfoDisplay display;
    display.Caption = L"Archive : " + std::wstring(NamePart(totals.archive));
    display.Label1 = totals.ratio;
    display.Label2 = L"Archive UHA 0.4b";
    std::optional<std::int64_t> gauge = RatioGaugeValue(totals.ratio);
    if (!gauge) {
        display.Error = RatioConversionError(totals.ratio);
        return display;
    }
    // A ratio outside 0 to 100 leaves Gauge at its default while the labels below are still
    // filled.
    if (*gauge >= 0 && *gauge <= 100)
        display.Gauge = static_cast<int>(*gauge);
    display.Label8 = std::to_wstring(totals.count);
    display.Label10 = std::to_wstring(totals.packedSize);
    display.Label11 = std::to_wstring(totals.unpackedSize);
    display.Label9 = totals.ratio;
    display.Label12 = totals.compressionType;
    return display;
}
