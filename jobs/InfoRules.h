#pragma once

// The archive information dialog's rules, without a window: what each label shows and where the
// gauge stands, from the open archive's totals.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The gauge's position while nothing else has been set, and for a ratio outside 0-100.
inline constexpr int kInfoGaugeDesignValue = 60;
// The value labels' text until they are filled.
inline constexpr wchar_t kInfoDesignCaption[] = L"Files : ";

// The ratio text (a decimal number followed by one more character, "45.6%") less its last
// character, read as a decimal number whose separator is a point or a comma whatever the locale,
// rounded to the nearest integer with halves going to the even neighbour. Blanks around the
// number and a sign are allowed; nothing when it does not read as a number. Values too large for
// the type saturate (they are out of any gauge's range anyway).
std::optional<std::int64_t> RatioGaugeValue(std::wstring_view ratio);
// The number-conversion error for a ratio that does not read as a number.
std::wstring RatioConversionError(std::wstring_view ratio);

struct ArchiveTotals {
    std::wstring archive; // full path of the open archive
    std::uint64_t count = 0;
    std::int64_t packedSize = 0;
    std::int64_t unpackedSize = 0;
    std::wstring ratio;
    std::wstring compressionType;
};

// What the dialog shows. When the ratio does not read as a number, error holds the conversion
// error, the gauge keeps its design value and the value labels keep their design caption.
struct TInfoDisplay {
    std::wstring Caption; // "Archive : " and the archive's name
    std::wstring Label1;  // the ratio text
    std::wstring Label2;  // "Archive UHA 0.4b"
    int Gauge = kInfoGaugeDesignValue;
    std::optional<std::wstring> Error;
    std::wstring Label8 = kInfoDesignCaption;  // entries
    std::wstring Label10 = kInfoDesignCaption; // packed size in bytes
    std::wstring Label11 = kInfoDesignCaption; // unpacked size in bytes
    std::wstring Label9 = kInfoDesignCaption;  // the ratio text
    std::wstring Label12 = kInfoDesignCaption; // the compression type
};
TInfoDisplay InfoDisplayFor(const ArchiveTotals& totals);
