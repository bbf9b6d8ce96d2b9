#include <windows.h>

#include "catalogue/ListaUHA.h"
#include "core/FunzioniGenerali_win.h"

namespace {
// Listing lines are ASCII but for the names; those go through the system code page.
void DecodeLine(std::string_view bytes, std::wstring& text) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        text.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text[i] = static_cast<wchar_t>(bytes[i]);
        return;
    }
    int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
}
} // namespace

bool TListaUHA::LoadListing(const std::wstring& fileName) {
    HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (exists_ && GetFileSizeEx(file, &size))
        ReserveForListing(static_cast<std::uint64_t>(size.QuadPart));
    TListingReader reader(*this);
    TLineSplitter splitter;
    std::wstring line;
    bool wanted = true;
    auto onLine = [&](std::string_view bytes) {
        if (!wanted)
            return;
        DecodeLine(bytes, line);
        wanted = reader.AddLine(line);
    };
    std::string buffer(1 << 18, '\0');
    bool readError = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            readError = true;
            break;
        }
        if (read == 0 || !wanted)
            break;
        splitter.Feed(std::string_view(buffer.data(), read), onLine);
    }
    CloseHandle(file);
    if (!readError)
        splitter.Finish(onLine);
    bool loaded = !readError && reader.Finish();
    Compact();
    if (!reader.ArchiverError().empty())
        ShowErrorBox(reader.ArchiverError());
    return loaded;
}
