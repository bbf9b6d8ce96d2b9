/*
 * Finds out, once per archiver path, what the archiver can do. Probe runs the archiver without a
 * command, with UHARC_UTF8=1, into a temporary file, reads the file back and parses its usage
 * text. CapabilitiesOfArchiver keeps each answer in a process-wide map keyed by the upper-cased
 * path. ArchiverEnvironmentBlock builds the same environment for every archiver started.
 */
#include "core/ArchiverCapabilities_win.h"

#include <windows.h>

#include <map>

#include "base/CodePage_win.h"
#include "base/Scoped_win.h"
#include "base/Utf8.h"
#include "core/FunzioniGenerali_win.h"

namespace {

// A probe must not hold up Dravik if the program at the path never ends.
constexpr DWORD kProbeTimeLimit = 10000;

// A function-local static, made on first use.
std::map<std::wstring, ArchiverCapabilities>& KnownCapabilities() {
    static std::map<std::wstring, ArchiverCapabilities> known;
    return known;
}

// Counts Probe calls; ForgetArchiverCapabilities does not reset it.
unsigned probes = 0;

std::wstring FoldedPath(const std::wstring& path) {
    std::wstring folded = path;
    // Paths that differ only in letter case share one cache entry.
    if (!folded.empty())
        CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    return folded;
}

std::string ReadSmallFile(const std::wstring& path) {
    base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file)
        return bytes;
    char buffer[8192];
    DWORD read = 0;
    // A usage text is a page or two; anything far longer is not one.
    while (bytes.size() < (1u << 20) && ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

ArchiverCapabilities Probe(const std::wstring& archiverPath) {
    ++probes;
    std::wstring output = NewRunTempFileName();
    // With no temporary name there are no capabilities, though the probe is still counted.
    if (output.empty())
        return {};
    std::wstring environment = ArchiverEnvironmentBlock();
    std::wstring commandLine = L"\"" + archiverPath + L"\"";
    ArchiverCapabilities capabilities;
    // A run that fails or exceeds the time limit leaves every capability false.
    if (RunAndWaitToFile(archiverPath, commandLine, output, nullptr, environment.c_str(), kProbeTimeLimit)) {
        std::string bytes = ReadSmallFile(output);
        // The mark decides the decoding: UTF-8 after the mark, otherwise the system code page.
        bool acknowledged = base::StartsWithUtf8Bom(bytes);
        capabilities = ParseArchiverCapabilities(
            acknowledged ? base::DecodeUtf8(std::string_view(bytes).substr(base::kUtf8Bom.size()))
                         : FromSystemCodePage(bytes));
        // Only an archiver that acknowledged UTF-8 with its mark can mean it.
        capabilities.utf8 = capabilities.utf8 && acknowledged;
    }
    DeleteRunTempFile(output);
    return capabilities;
}

} // namespace

std::wstring ArchiverEnvironmentBlock() {
    std::wstring current;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        wchar_t* end = strings;
        // Each string is skipped with its zero until the empty string that ends the block.
        while (*end)
            end += wcslen(end) + 1;
        current.assign(strings, end);
        FreeEnvironmentStringsW(strings);
    }
    return EnvironmentBlockWith(current, kArchiverUtf8Variable, L"1");
}

const ArchiverCapabilities& CapabilitiesOfArchiver(const std::wstring& archiverPath) {
    std::wstring key = FoldedPath(archiverPath);
    auto& known = KnownCapabilities();
    auto found = known.find(key);
    if (found != known.end())
        return found->second;
    // Empty answers are cached too, so a failed probe is not retried until
    // ForgetArchiverCapabilities. The reference returned stays valid until then, since map entries
    // do not move.
    return known.emplace(key, Probe(archiverPath)).first->second;
}

unsigned ArchiverProbeCount() {
    return probes;
}

void ForgetArchiverCapabilities() {
    KnownCapabilities().clear();
}
