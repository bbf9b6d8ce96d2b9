// LoadListing over arbitrary bytes: no crash, no hang, and a catalogue that stays consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Utf8.h"
#include "catalogue/ListaUHA.h"

// Loads arbitrary bytes as a listing, then checks four things. Each entry's path must equal its
// folder, and no name may hold a backslash. A successful load must have entry sizes that add up,
// without overflow, to the unpacked total. Any error text must contain "ERROR:" and mean the load
// failed. The body is then fed again, through a line splitter and a reader, in two chunks cut at a
// point the first byte picks, and the result must match the whole load. Last, a second load must
// double the count, and Clear must leave no entries or folders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TListaUHA list;
    list.Init();
    std::wstring error;
    bool loaded = list.LoadListingText(bytes, &error);

    std::int64_t sum = 0;
    bool overflow = false;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TUhaRecord record = list.Entry(i);
        if (record.Path != list.Folder(list.FolderIndex(i)) || record.Name.find(L'\\') != std::wstring::npos)
            std::abort();
        // The overflow flag stops a wrapped sum from being taken as exact at the check below.
        if (__builtin_add_overflow(sum, record.Size, &sum))
            overflow = true;
    }
    if (loaded && (overflow || sum != list.UnpackedSize() || !error.empty()))
        std::abort();
    if (!error.empty() && (loaded || error.find(L"ERROR:") == std::wstring::npos))
        std::abort();

    // Fed in two chunks split anywhere, the listing reads the same (UTF-8 after the archiver's
    // mark, a character per byte without it).
    {
        bool utf8 = base::StartsWithUtf8Bom(bytes);
        std::string_view body = utf8 ? bytes.substr(base::kUtf8Bom.size()) : bytes;
        TListaUHA chunked;
        chunked.Init();
        TListingReader reader(chunked);
        TLineSplitter splitter;
        std::wstring line;
        bool wanted = true;
        auto onLine = [&](std::string_view piece) {
            // After the reader refuses a line, later lines are ignored, as the whole load's result
            // requires.
            if (!wanted)
                return;
            if (utf8) {
                base::DecodeUtf8(piece, line);
            } else {
                line.assign(piece.begin(), piece.end());
                // Going through unsigned char makes bytes above 0x7F into characters 0x80 to 0xFF,
                // not negative values.
                for (std::size_t i = 0; i < piece.size(); ++i)
                    line[i] = static_cast<wchar_t>(static_cast<unsigned char>(piece[i]));
            }
            wanted = reader.AddLine(line);
        };
        // The cut runs from 0 to the body's size, so either chunk may be empty; with data[0] 10
        // and a 7-byte body, the cut is 10 % 8 = 2.
        std::size_t cut = size ? data[0] % (body.size() + 1) : 0;
        splitter.Feed(body.substr(0, cut), onLine);
        splitter.Feed(body.substr(cut), onLine);
        splitter.Finish(onLine);
        if (reader.Finish() != loaded || chunked.Count() != list.Count() || reader.ArchiverError() != error ||
            chunked.Ratio() != list.Ratio() || chunked.PackedSize() != list.PackedSize())
            std::abort();
        for (std::size_t i = 0; i < list.Count(); ++i)
            if (chunked.Name(i) != list.Name(i) || chunked.Time(i) != list.Time(i))
                std::abort();
    }

    // A second load without Clear appends; Clear empties.
    std::size_t before = list.Count();
    list.LoadListingText(bytes);
    if (list.Count() != 2 * before)
        std::abort();
    list.Clear();
    if (list.Count() != 0 || list.FolderCount() != 0)
        std::abort();
    return 0;
}
