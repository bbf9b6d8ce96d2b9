#include <windows.h>

#include "catalogue/ListaUHA.h"
#include "base/CodePage_win.h"
#include "base/Utf8.h"
#include "core/FunzioniGenerali_win.h"
#include "base/Scoped_win.h"

bool TListaUHA::LoadListing(const std::wstring& fileName, TListingProblem* problem) {
    base::ScopedHandle file(CreateFileW(fileName.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (problem)
        *problem = TListingProblem::None;
    if (!file) {
        if (problem)
            *problem = TListingProblem::NoListing;
        return false;
    }
    LARGE_INTEGER size{};
    if (exists_ && GetFileSizeEx(file.Get(), &size))
        ReserveForListing(static_cast<std::uint64_t>(size.QuadPart));
    TListingReader reader(*this);
    TLineSplitter splitter;
    std::wstring line;
    bool wanted = true;
    bool utf8 = false;
    auto onLine = [&](std::string_view bytes) {
        if (!wanted)
            return;
        if (utf8)
            base::DecodeUtf8(bytes, line);
        else
            FromSystemCodePage(bytes, line);
        wanted = reader.AddLine(line);
    };
    std::string buffer(1 << 18, '\0');
    bool readError = false;
    bool first = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            readError = true;
            break;
        }
        if (read == 0 || !wanted)
            break;
        std::string_view chunk(buffer.data(), read);
        // A mark first: the archiver took UHARC_UTF8 and writes UTF-8; otherwise its 8-bit text.
        if (first && base::StartsWithUtf8Bom(chunk)) {
            utf8 = true;
            chunk.remove_prefix(base::kUtf8Bom.size());
        }
        first = false;
        splitter.Feed(chunk, onLine);
    }
    file.Reset();
    if (!readError)
        splitter.Finish(onLine);
    bool loaded = !readError && reader.Finish();
    Compact();
    if (reader.PasswordRequested() && problem) {
        *problem = TListingProblem::PasswordRequested;
    } else if (!reader.ArchiverError().empty()) {
        ShowErrorBox(reader.ArchiverError());
    } else if (!loaded && (readError || reader.HeaderIncomplete()) && problem) {
        *problem = TListingProblem::NoListing;
    }
    return loaded;
}
