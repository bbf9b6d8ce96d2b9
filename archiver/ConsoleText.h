#pragma once

// Everything the archiver prints, as 8-bit lines in the system code page or in UTF-8: banner,
// listing, progress, completion. Front-ends read these by line number and by column, so the
// layouts are fixed here; in UTF-8 a column is a code point.
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "archiver/Utf8.h"

namespace uharc {

struct CivilTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// FILETIME (100 ns since 1601, UTC) to calendar fields, without a time zone.
CivilTime FromFileTime(uint64_t fileTime);
uint64_t ToFileTime(const CivilTime& t);

// The five banner lines every run starts with; without the help hint (four lines) above the usage
// text itself.
std::vector<std::string> BannerLines(bool helpHint = true);

// "45.6": packed against raw in per cent, one decimal, zero-padded; capped at 99.9 so it keeps four columns.
std::string RatioColumn(uint64_t packed, uint64_t raw);
// "102.3%": the same without the cap, for the listing's totals.
std::string RatioText(uint64_t packed, uint64_t raw);

// A name as it may be printed: control characters (a line break could pass for a line of its own)
// become '?'; in UTF-8 damaged sequences become U+FFFD too.
std::string PrintableName(std::string name, Encoding encoding = Encoding::Ansi);

// Fits a name into width columns, keeping its end; never cuts into a character's bytes in UTF-8.
std::string FitName(const std::string& name, size_t width, Encoding encoding = Encoding::Ansi);

struct ListedFile {
    std::string name; // as printed (code page or UTF-8), backslashes between folders
    uint64_t size = 0;
    CivilTime time;
    uint32_t attributes = 0;
    uint32_t crc = 0;
    std::string method;
    uint64_t packed = 0;
};

// Lines 6 onwards of a detailed listing, whole or in its three parts: the head, two lines per
// file, and the totals (so that a listing can be printed as its entries are read).
std::vector<std::string> ListingHead(const std::string& archiveName, const std::string& description);
std::vector<std::string> ListingEntry(const ListedFile& file);
// The same two lines, each ended by CR LF, appended to out: a listing of millions of entries is
// formatted without a string per field.
void AppendListingEntry(std::string& out, const ListedFile& file);
std::vector<std::string> ListingTotals(uint64_t files, uint64_t totalBytes, uint64_t archiveSize,
                                       const std::string& method);
std::vector<std::string> ListingLines(const std::string& archiveName, const std::string& description,
                                      const std::vector<ListedFile>& files, uint64_t archiveSize,
                                      const std::string& method);
// Lines 6 to 8 when the archive hides its contents behind a password.
std::vector<std::string> PasswordLines(const std::string& archiveName, bool wrongPassword);

// Adding.
std::string AddHeader(uint64_t items, uint64_t totalBytes);
std::string AddProgress(const std::string& name, int percent, uint64_t processed, uint64_t packed,
                        Encoding encoding = Encoding::Ansi);
std::string AddCompleted(uint64_t items, uint64_t processed, uint64_t packed);
// Extracting ("Extracting") and testing ("Testing").
std::string JobHeader(const std::string& verb, uint64_t items, uint64_t totalBytes, const std::string& where);
std::string JobProgress(const std::string& verb, const std::string& name, int percent,
                        Encoding encoding = Encoding::Ansi);
std::string JobCompleted(const std::string& verb, uint64_t items, uint64_t bytes);

int Percent(uint64_t done, uint64_t total);

// The text of the error line for an exception that ended a run (the memory for a model, say).
std::string FailureText(std::exception_ptr error);

// Lets a progress line through at most every interval.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(250))
        : interval_(interval) {}
    bool Due() {
        auto now = std::chrono::steady_clock::now();
        if (started_ && now - last_ < interval_)
            return false;
        started_ = true;
        last_ = now;
        return true;
    }

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
};

} // namespace uharc
