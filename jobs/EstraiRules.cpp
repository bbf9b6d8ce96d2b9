/*
 * Builds the extraction dialog's texts and the jobs of the automatic modes from plain values, with
 * no state kept between calls. The prefix from BuildExtractCommandLine is what EstraiStatusText
 * shows. AutomaticExtractionFor uses the switch predicates and ExtractDirNameDestination to choose
 * a destination. The overwrite functions build the question and its buttons.
 */
#include "jobs/EstraiRules.h"

#include <iterator>

#include "core/FunzioniGenerali.h"

std::wstring BuildExtractCommandLine(bool withPathnames, int bufferSize) {
    std::wstring line = withPathnames ? L" x" : L" e";
    line += L" -b";
    // An index outside kBufferSizes leaves a bare " -b" with no size: withPathnames and -1 give "
    // x -b".
    if (bufferSize >= 0 && bufferSize < static_cast<int>(std::size(kBufferSizes)))
        line += kBufferSizes[bufferSize];
    return line;
}

std::wstring EstraiStatusText(std::wstring_view extractCommandLine) {
    return L"Command Line : " + std::wstring(extractCommandLine);
}

std::wstring ExtractDirNameDestination(std::wstring_view archive) {
    std::wstring_view name = NamePart(archive);
    // The search covers the name part only, so a dot in a folder is never taken: C:\v1.2\Docs
    // gives "C:\v1.2\Docs files". The dot-at-zero case keeps ".uha" whole, since cutting it would
    // leave the archive's own folder.
    std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || dot == 0)
        return std::wstring(archive) + L" files";
    // This cuts name.size() - dot characters from the end. For C:\Arc\Docs.uha the name is
    // "Docs.uha" and dot is 4, so four are cut, giving C:\Arc\Docs.
    return std::wstring(archive.substr(0, archive.size() - (name.size() - dot)));
}

std::optional<AutomaticExtraction> AutomaticExtractionFor(DravikSwitch mode, std::wstring_view archive) {
    // Only -ExtractHere and -ExtractDirName pass; -ExtractTo fails RunsWithoutDialog. The job
    // keeps the struct's default priority and an empty prefix.
    if (!IsExtractingSwitch(mode) || !RunsWithoutDialog(mode))
        return std::nullopt;
    AutomaticExtraction job;
    if (mode == DravikSwitch::ExtractHere)
        job.destination = FolderPart(archive);
    else if (mode == DravikSwitch::ExtractDirName)
        job.destination = ExtractDirNameDestination(archive);
    return job;
}

bool PrefixExtractsWithPathnames(std::wstring_view prefix) {
    std::size_t verb = prefix.find_first_not_of(L' ');
    // An empty or all-blank prefix counts as with path names. Only a first non-blank e or E means
    // without: " e -b1024" gives false.
    return verb == std::wstring_view::npos || (prefix[verb] != L'e' && prefix[verb] != L'E');
}

std::wstring OverwriteQuestionText(const std::vector<std::wstring>& existing, std::wstring_view destination) {
    std::wstring text = existing.size() == 1 ? L"1 file to be extracted already exists in "
                                             : std::to_wstring(existing.size()) +
                                                   L" files to be extracted already exist in ";
    text += destination;
    text += L":\n";
    // With 7 existing files, five names are listed, then "... and 2 more".
    std::size_t shown = existing.size() < kOverwriteNamesShown ? existing.size() : kOverwriteNamesShown;
    for (std::size_t i = 0; i < shown; ++i)
        text += L"\n    " + existing[i];
    if (existing.size() > shown)
        text += L"\n    ... and " + std::to_wstring(existing.size() - shown) + L" more";
    text += existing.size() == 1 ? L"\n\nReplace it?" : L"\n\nReplace them?";
    return text;
}

std::vector<OverwriteAnswer> OverwriteAnswersOffered(bool archiverSkipsExisting) {
    if (archiverSkipsExisting)
        return {OverwriteAnswer::OverwriteAll, OverwriteAnswer::SkipExisting, OverwriteAnswer::Cancel};
    return {OverwriteAnswer::OverwriteAll, OverwriteAnswer::Cancel};
}

// Cancel, and any value outside the enum, fall through to "Cancel".
const wchar_t* OverwriteAnswerCaption(OverwriteAnswer answer) {
    switch (answer) {
        case OverwriteAnswer::OverwriteAll:
            return L"Overwrite all";
        case OverwriteAnswer::SkipExisting:
            return L"Skip existing";
        case OverwriteAnswer::Cancel:
            break;
    }
    return L"Cancel";
}
