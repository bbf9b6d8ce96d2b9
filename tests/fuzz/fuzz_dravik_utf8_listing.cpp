// A listing and progress output after the archiver's UTF-8 mark, over arbitrary bytes: no crash,
// and a cut by columns never moves a character (the pieces decode to the whole line), whatever
// the bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "catalogue/ListaUHA.h"
#include "jobs/ProgressInterpreter.h"

namespace {

void CheckColumns(std::string_view line, std::size_t column) {
    std::wstring whole;
    std::size_t replaced = base::DecodeUtf8(line, whole);
    std::size_t length = base::Utf8Length(line);
    if (whole.size() < length) // a character outside the BMP takes two units where wchar_t is 16 bits
        std::abort();
    std::string_view left = base::Utf8Columns(line, 1, column);
    std::string_view right = base::Utf8Columns(line, column + 1, length + 1);
    if (left.size() + right.size() != line.size() || (!left.empty() && left.data() != line.data()))
        std::abort();
    std::wstring a, b;
    std::size_t replacedLeft = base::DecodeUtf8(left, a);
    std::size_t replacedRight = base::DecodeUtf8(right, b);
    if (a + b != whole || replacedLeft + replacedRight != replaced)
        std::abort();
    if (base::Utf8Length(left) != std::min(column, length))
        std::abort();
    // Well-formed text comes back byte for byte.
    std::string again;
    if (replaced == 0 && (!base::EncodeUtf8(whole, again) || again != line))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string bytes = std::string(base::kUtf8Bom) + std::string(input);

    TListaUHA list;
    list.Init();
    std::wstring error;
    bool loaded = list.LoadListingText(bytes, &error);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (list.Path(i) != list.Folder(list.FolderIndex(i)) || list.Name(i).find(L'\\') != std::wstring_view::npos)
            std::abort();
    }
    if (loaded && !error.empty())
        std::abort();

    std::size_t column = size ? data[0] % 90 : 0;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = input.size();
        CheckColumns(input.substr(start, end - start), column);
        start = end + 1;
    }

    // The same output as progress lines, whole and in two chunks cut anywhere (inside the mark or
    // a character too), gives the same display.
    TProgressInterpreter whole(TJobKind::Adding, 0, L"Dravik");
    whole.Feed(bytes.data(), bytes.size(), 2);
    whole.ChildEnded(0, 3);
    TProgressInterpreter cut(TJobKind::Adding, 0, L"Dravik");
    std::size_t at = size ? data[size - 1] % (bytes.size() + 1) : 0;
    cut.Feed(bytes.data(), at, 2);
    cut.Feed(bytes.data() + at, bytes.size() - at, 2);
    cut.ChildEnded(0, 3);
    if (!whole.Utf8() || !cut.Utf8() || whole.Display().Label1 != cut.Display().Label1 ||
        whole.Display().StatusText != cut.Display().StatusText || whole.Display().Finished != cut.Display().Finished)
        std::abort();
    return 0;
}
