/*
 * Formats sizes, decimal numbers and elapsed times as the windows show them, and trims, splits and
 * slices lines and Windows paths without any system call. Decimal texts come from
 * GeneralFloatText, which rebuilds a general-format number from snprintf's scientific output;
 * TruncDecimals then cuts that text at the separator instead of rounding. ParentFolder and
 * FirstComponentBelow go through AddBackslash, so a trailing backslash on their input does not
 * change their result.
 */
#include "core/FunzioniGenerali.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
// Binary units: one Kb is 1024 bytes, one Mb 1,048,576.
constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = kKilo * 1024;
constexpr std::int64_t kGiga = kMega * 1024;
constexpr std::int64_t kTera = kGiga * 1024;

// Every code up to the blank counts, so tabs, line ends and nulls are trimmed as well.
bool IsBlankOrControl(wchar_t c) {
    return c <= L' ';
}

// Copies each byte to one wide character; it only receives snprintf's digits, which are plain
// ASCII.
std::wstring Widen(const char* text) {
    std::wstring result;
    while (*text)
        result += static_cast<wchar_t>(*text++);
    return result;
}

// General float text with 15 significant digits: fixed notation while the number has at most 15
// digits before the point and is not tiny, scientific (1.5E20, 1E-5) otherwise.
std::wstring GeneralFloatText(double value, wchar_t separator) {
    if (std::isnan(value))
        return L"NAN";
    if (std::isinf(value))
        return value < 0 ? L"-INF" : L"INF";
    if (value == 0)
        return L"0";
    char buffer[64];
    // Always scientific, with one digit before the point and fourteen after, so the exponent alone
    // gives the point's place: 1200 prints as 1.20000000000000e+03.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    // buffer: d.dddddddddddddde[+-]xx
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // Trailing zeros go but one digit stays: 1200 leaves digits 12 and exponent 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::wstring text = value < 0 ? L"-" : L"";
    int pointPosition = exponent + 1; // digits before the decimal point
    // 1.5e20 has pointPosition 21 and becomes 1.5E20 with the given separator; 0.00001 has -4 and
    // becomes 1E-5.
    if (pointPosition > 15 || pointPosition < -3) {
        text += static_cast<wchar_t>(digits[0]);
        if (digits.size() > 1) {
            text += separator;
            text += Widen(digits.c_str() + 1);
        }
        text += L'E';
        text += std::to_wstring(exponent);
        return text;
    }
    // 0.001 gives exponent -3 and pointPosition -2: a zero, the separator, two zeros, then 1.
    if (pointPosition <= 0) {
        text += L'0';
        text += separator;
        text.append(static_cast<std::size_t>(-pointPosition), L'0');
        text += Widen(digits.c_str());
        return text;
    }
    // Whole part padded with zeros where the digits run out (1200 gives 1200); leftover digits
    // follow the separator, so 3.5 gives 3.5.
    auto before = static_cast<std::size_t>(pointPosition);
    for (std::size_t i = 0; i < before; ++i)
        text += i < digits.size() ? static_cast<wchar_t>(digits[i]) : L'0';
    if (digits.size() > before) {
        text += separator;
        text += Widen(digits.c_str() + before);
    }
    return text;
}
} // namespace

// 3.14159 with 3 decimals keeps the separator and three characters after it, 3.141; a text with no
// separator, such as 12, comes back whole, and a negative count acts as zero.
std::wstring TruncDecimals(double value, int decimals, wchar_t decimalSeparator) {
    std::wstring text = GeneralFloatText(value, decimalSeparator);
    std::size_t separator = text.find(decimalSeparator);
    if (separator == std::wstring::npos)
        return text;
    std::size_t keep = separator + 1 + static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
    return text.substr(0, keep);
}

// Kb uses integer division, so 12,800 bytes give 12 Kb; larger units divide as double and keep
// three decimals, so 3,294,000 bytes give 3.141 Mb.
std::wstring SizeToText(std::int64_t bytes, wchar_t decimalSeparator) {
    if (bytes < kKilo)
        return std::to_wstring(bytes) + L" bytes";
    if (bytes < kMega)
        return std::to_wstring(bytes / kKilo) + L" Kb";
    if (bytes < kGiga)
        return TruncDecimals(static_cast<double>(bytes) / kMega, 3, decimalSeparator) + L" Mb";
    if (bytes < kTera)
        return TruncDecimals(static_cast<double>(bytes) / kGiga, 3, decimalSeparator) + L" Gb";
    return TruncDecimals(static_cast<double>(bytes) / kTera, 3, decimalSeparator) + L" Tb";
}

std::wstring ZeroPad(std::int64_t value, int width) {
    std::wstring text = std::to_wstring(value);
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), L'0');
    return text;
}

// 3725 seconds make 62 minutes, so 1 hour 2 minutes: 01:02:05; under an hour the hours field is
// 00.
std::wstring SecondsToClock(std::int32_t seconds) {
    std::int64_t secs = seconds % 60;
    std::int64_t minutesTotal = seconds / 60;
    std::int64_t hours = 0;
    std::int64_t minutes = minutesTotal;
    if (minutesTotal >= 60) {
        hours = minutesTotal / 60;
        minutes = minutesTotal % 60;
    }
    return ZeroPad(hours, 2) + L":" + ZeroPad(minutes, 2) + L":" + ZeroPad(secs, 2);
}

// A negative span is made positive and anything past the int32 range is held at its maximum.
std::int32_t JobTimer::ElapsedSeconds() const {
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (seconds < 0)
        seconds = -seconds;
    if (seconds > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(seconds);
}

std::wstring_view TrimView(std::wstring_view line) {
    std::size_t first = 0;
    while (first < line.size() && IsBlankOrControl(line[first]))
        ++first;
    std::size_t last = line.size();
    while (last > first && IsBlankOrControl(line[last - 1]))
        --last;
    return line.substr(first, last - first);
}

std::wstring Trim(std::wstring_view line) {
    return std::wstring(TrimView(line));
}

// Each word ends at the next blank, and i then steps past that blank; a second blank right after
// gives blank == i and no word. Collection stops at maxWords, so with 2 the line a b c gives a and
// b, not the rest of the line.
void SplitWordViews(std::wstring_view line, std::vector<std::wstring_view>& words, std::size_t maxWords) {
    words.clear();
    std::wstring_view text = TrimView(line);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t blank = i;
        while (blank < text.size() && text[blank] != L' ')
            ++blank;
        if (blank > i) {
            words.push_back(text.substr(i, blank - i));
            if (maxWords != 0 && words.size() == maxWords)
                return;
        }
        i = blank + 1;
    }
}

std::vector<std::wstring> SplitWords(std::wstring_view line, std::size_t maxWords) {
    std::vector<std::wstring_view> views;
    SplitWordViews(line, views, maxWords);
    return std::vector<std::wstring>(views.begin(), views.end());
}

std::wstring AddBackslash(std::wstring_view path) {
    std::wstring result(path);
    if (!result.empty() && result.back() != L'\\')
        result += L'\\';
    return result;
}

std::wstring ParentFolder(std::wstring_view path) {
    std::wstring folder = AddBackslash(path);
    if (folder.empty())
        return folder;
    folder.pop_back(); // now ends in the folder's own name
    std::size_t backslash = folder.rfind(L'\\');
    if (backslash == std::wstring::npos)
        return L"";
    return folder.substr(0, backslash);
}

std::wstring FirstComponentBelow(std::wstring_view full, std::wstring_view base) {
    std::wstring f = AddBackslash(full);
    std::size_t start = AddBackslash(base).size();
    if (start >= f.size())
        return L"";
    std::size_t end = f.find(L'\\', start);
    return f.substr(start, end - start);
}

namespace {
// Length of the folder part: up to and including the last backslash or colon.
std::size_t FolderLength(std::wstring_view path) {
    // The colon counts, so C:name splits into C: and name.
    std::size_t length = path.size();
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L':')
        --length;
    return length;
}
} // namespace

std::wstring_view FolderPart(std::wstring_view path) {
    return path.substr(0, FolderLength(path));
}

std::wstring_view NamePart(std::wstring_view path) {
    return path.substr(FolderLength(path));
}

// Compares by code: ")" and "!" sort before "." and end the text as is, while a letter or digit
// gets the stop.
std::wstring WithFullStop(std::wstring_view message) {
    std::wstring text(message);
    if (!text.empty() && text.back() > L'.')
        text += L'.';
    return text;
}
