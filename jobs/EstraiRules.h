#pragma once

// The extraction dialog's rules, without a window: the verb and buffer part of the command
// (AggiornaCommandLine), the status panel's text and what the automatic modes run (the priority
// lists are JobPriority.h). StartExtraction's command itself is ExtractCommand
// (core/ArchiverCommands.h): prefix, -y, the password switch, -t and the destination without its
// trailing backslash, then the archive.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SwitchDispatch.h"
#include "jobs/JobPriority.h"

// ComboBox1's items ("File Buffer in KB").
inline constexpr const wchar_t* kBufferSizes[] = {L"1024", L"2048", L"4096", L"8192", L"16384", L"32768"};

// ExtractCommandLine: " x" with path names (RadioButton1), " e" without, then " -b" and the
// buffer of ComboBox1's item: " x -b1024".
std::wstring BuildExtractCommandLine(bool withPathnames, int bufferSize);
// "Command Line : " followed by ExtractCommandLine: "Command Line :  x -b1024".
std::wstring EstraiStatusText(std::wstring_view extractCommandLine);

// What FormActivate runs at once under -ExtractHere and -ExtractDirName: path names, no buffer
// switch (empty prefix), idle priority, into the archive's folder (-ExtractHere) or into a folder
// beside the archive named after it (-ExtractDirName: C:\Arc\Docs.uha into C:\Arc\Docs). Nothing
// for any other switch: the dialog is then shown.
struct AutomaticExtraction {
    std::wstring destination;
    int priority = 1;
    std::wstring prefix;
};
std::optional<AutomaticExtraction> AutomaticExtractionFor(DravikSwitch mode, std::wstring_view archive);

// -ExtractDirName's folder: the archive's path without its extension (".uha", four characters,
// for every archive the Explorer menu offers it for). A name without an extension is kept whole
// with " files" appended, so that the folder never cuts into the name or lands on the archive's
// own folder.
std::wstring ExtractDirNameDestination(std::wstring_view archive);

// Whether the verb and buffer part extracts with path names (" x", or empty: the automatic
// modes) rather than without (" e").
bool PrefixExtractsWithPathnames(std::wstring_view prefix);

// The question asked before an extraction that would replace files: how many, the first few
// (at most kOverwriteNamesShown, relative to the destination) and how many more.
inline constexpr std::size_t kOverwriteNamesShown = 5;
std::wstring OverwriteQuestionText(const std::vector<std::wstring>& existing, std::wstring_view destination);

// Its answers, in the order of its buttons: "Skip existing" only when the archiver can leave
// existing files alone (its skip-existing capability).
enum class OverwriteAnswer { OverwriteAll, SkipExisting, Cancel };
std::vector<OverwriteAnswer> OverwriteAnswersOffered(bool archiverSkipsExisting);
const wchar_t* OverwriteAnswerCaption(OverwriteAnswer answer);
