#include "jobs/EstraiRules.h"

#include <iterator>

#include "core/FunzioniGenerali.h"

std::wstring BuildExtractCommandLine(bool withPathnames, int bufferSize) {
    std::wstring line = withPathnames ? L" x" : L" e";
    line += L" -b";
    if (bufferSize >= 0 && bufferSize < static_cast<int>(std::size(kBufferSizes)))
        line += kBufferSizes[bufferSize];
    return line;
}

std::wstring EstraiStatusText(std::wstring_view extractCommandLine) {
    return L"Command Line : " + std::wstring(extractCommandLine);
}

std::wstring ExtractDirNameDestination(std::wstring_view archive) {
    std::wstring_view name = NamePart(archive);
    std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || dot == 0)
        return std::wstring(archive) + L" files";
    return std::wstring(archive.substr(0, archive.size() - (name.size() - dot)));
}

std::optional<AutomaticExtraction> AutomaticExtractionFor(DravikSwitch mode, std::wstring_view archive) {
    if (!IsExtractingSwitch(mode) || !RunsWithoutDialog(mode))
        return std::nullopt;
    AutomaticExtraction job;
    if (mode == DravikSwitch::ExtractHere)
        job.destination = FolderPart(archive);
    else if (mode == DravikSwitch::ExtractDirName)
        job.destination = ExtractDirNameDestination(archive);
    return job;
}
