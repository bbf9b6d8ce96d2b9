#pragma once

// Portable general helpers: sizes and times as the windows show them, word splitting, paths.
// The Windows half (files, processes, shell, boxes) is FunzioniGenerali_win.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 512 bytes, 12 Kb, 3.141 Mb, 1.5 Gb, 2.25 Tb (units are powers of 1024; decimals cut, never rounded).
std::wstring SizeToText(std::int64_t bytes, wchar_t decimalSeparator);
// The number as general float text (15 significant digits) cut to at most `decimals` decimals.
std::wstring TruncDecimals(double value, int decimals, wchar_t decimalSeparator);
// Decimal text padded on the left with "0" up to width; longer texts are kept whole.
std::wstring ZeroPad(std::int64_t value, int width);
// hh:mm:ss; the hours are not limited to two digits.
std::wstring SecondsToClock(std::int32_t seconds);

// The progress window's stopwatch. Measured on a steady clock, so a change of the system time
// or of daylight saving during a job does not disturb it.
struct JobTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void Start() { start = std::chrono::steady_clock::now(); }
    std::int32_t ElapsedSeconds() const;
    std::wstring ElapsedText() const { return SecondsToClock(ElapsedSeconds()); }
};

// The line trimmed of blanks and control characters at both ends.
std::wstring_view TrimView(std::wstring_view line);
std::wstring Trim(std::wstring_view line);
// Words of the trimmed line, separated by blanks only (a tab is part of a word); runs of blanks
// give no empty words. maxWords 0 means no limit.
std::vector<std::wstring> SplitWords(std::wstring_view line, std::size_t maxWords = 0);
// The same without copying: views into line, appended to words (which is emptied first).
void SplitWordViews(std::wstring_view line, std::vector<std::wstring_view>& words, std::size_t maxWords = 0);

// path with a trailing backslash; the empty path stays empty.
std::wstring AddBackslash(std::wstring_view path);
// C:\a\b and C:\a\b\ give C:\a; C:\a gives C:; C:\ and a bare name give the empty text.
std::wstring ParentFolder(std::wstring_view path);
// The first component of full below base: C:\a\b\c.txt below C:\a gives b. The prefix is not checked.
std::wstring FirstComponentBelow(std::wstring_view full, std::wstring_view base);
// Up to and including the last backslash or colon (empty when there is none), and what follows it.
std::wstring_view FolderPart(std::wstring_view path);
std::wstring_view NamePart(std::wstring_view path);

// The general error box's text: a full stop is appended unless the message is empty or its last
// character is "." or sorts before it.
std::wstring WithFullStop(std::wstring_view message);
