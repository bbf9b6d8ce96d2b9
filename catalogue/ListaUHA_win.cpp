/*
 * Loads a listing file from disk into the catalogue. The file is read in 256 KiB blocks and fed to
 * a TListingStream, which decodes each line from the system code page. Spare capacity is then
 * freed, and ReportListingOutcome turns the result into an error box or a problem value.
 */
#include <windows.h>

#include "catalogue/ListaUHA.h"
#include "catalogue/ListingRun_win.h"
#include "base/CodePage_win.h"
#include "core/FunzioniGenerali_win.h"
#include "base/Scoped_win.h"

bool TListaUHA::LoadListing(const std::wstring& fileName, TListingProblem* problem) {
    base::ScopedHandle file(CreateFileW(fileName.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        if (problem)
            *problem = TListingProblem::NoListing;
        return false;
    }
    LARGE_INTEGER size{};
    // The reservation happens only once Init has made an entry list; a failed size query just
    // skips it.
    if (exists_ && GetFileSizeEx(file.Get(), &size))
        ReserveForListing(static_cast<std::uint64_t>(size.QuadPart));
    TListingStream stream(*this, [](std::string_view bytes, std::wstring& text) { FromSystemCodePage(bytes, text); });
    std::string buffer(1 << 18, '\0');
    bool readError = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            readError = true;
            break;
        }
        // The loop stops at end of file or as soon as the stream wants no more, after its totals
        // or a failure.
        if (read == 0 || !stream.Feed(std::string_view(buffer.data(), read)))
            break;
    }
    file.Reset();
    // A read error fails the load, and Finish is then never called.
    bool loaded = !readError && stream.Finish();
    Compact();
    ReportListingOutcome(stream.Reader(), loaded, readError, problem);
    return loaded;
}
