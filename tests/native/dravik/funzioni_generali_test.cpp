/*
 * Tests the general text helpers for sizes, times, words, paths and messages. SizeToText picks a
 * unit at each power of 1024 and, like TruncDecimals, cuts digits rather than rounding. JobTimer
 * reports whole elapsed seconds and shows them in the same hours:minutes:seconds form as
 * SecondsToClock. The path helpers work on backslash-separated text and treat a trailing backslash
 * as part of the folder.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/FunzioniGenerali.h"

namespace {
struct SizeCase {
    std::int64_t bytes;
    const wchar_t* text;
};

TEST(SizeToText, EveryUnitBoundary) {
    // Bytes and Kb show whole numbers, so 2047 is 1 Kb; from Mb up three decimals are cut, so
    // 1234567 / 1048576 = 1.17737... gives 1.177, and trailing zeros vanish, as in 1.5 and 1.
    // INT64_MAX converts to the double 2^63, which is exactly 8388608 Tb, and negative sizes stay
    // in bytes.
    const SizeCase cases[] = {
        {0, L"0 bytes"},
        {1023, L"1023 bytes"},
        {1024, L"1 Kb"},
        {2047, L"1 Kb"},
        {1048575, L"1023 Kb"},
        {1048576, L"1 Mb"},
        {1572864, L"1.5 Mb"},
        {1234567, L"1.177 Mb"},
        {1073741823, L"1023.999 Mb"},
        {1073741824, L"1 Gb"},
        {1610612736, L"1.5 Gb"},
        {1099511627775, L"1023.999 Gb"},
        // Past 2^40 the text goes on in terabytes instead of coming out empty.
        {1099511627776, L"1 Tb"},
        {1649267441664, L"1.5 Tb"},
        {INT64_MAX, L"8388608 Tb"},
        {-5, L"-5 bytes"},
        {INT64_MIN, L"-9223372036854775808 bytes"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(SizeToText(c.bytes, L'.'), c.text) << c.bytes;
}

TEST(SizeToText, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(SizeToText(1234567, L','), L"1,177 Mb");
    EXPECT_EQ(SizeToText(1073741824, L','), L"1 Gb");
}

// Digits past the limit are dropped, then trailing zeros and a separator left bare, except that
// zero decimals keeps it, as in 1.; very large and very small values come out in E notation.
TEST(TruncDecimals, CutsNeverRounds) {
    struct Case {
        double value;
        int decimals;
        wchar_t separator;
        const wchar_t* text;
    } cases[] = {
        {1.17737483978271, 3, L'.', L"1.177"},
        {1.9999, 3, L'.', L"1.999"},
        {1.5, 3, L'.', L"1.5"},
        {2.0, 3, L'.', L"2"},
        {1.17737483978271, 3, L',', L"1,177"},
        {1.17737483978271, 0, L'.', L"1."},
        {-2.71828, 2, L'.', L"-2.71"},
        {123456789012345.0, 3, L'.', L"123456789012345"},
        {1e20, 3, L'.', L"1E20"},
        {0.0001234, 5, L'.', L"0.00012"},
        {0.00001, 3, L'.', L"1E-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncDecimals(c.value, c.decimals, c.separator), c.text) << c.value << " " << c.decimals;
}

// The width counts the minus sign, so -5 at width 3 is padded in front of the sign as 0-5, and
// longer texts are never shortened.
TEST(ZeroPad, PadsButNeverCuts) {
    EXPECT_EQ(ZeroPad(5, 2), L"05");
    EXPECT_EQ(ZeroPad(0, 2), L"00");
    EXPECT_EQ(ZeroPad(123, 2), L"123");
    EXPECT_EQ(ZeroPad(-5, 2), L"-5");
    EXPECT_EQ(ZeroPad(-5, 3), L"0-5");
    EXPECT_EQ(ZeroPad(7, 0), L"7");
}

// INT32_MAX is 2147483647 seconds: 596523 hours make 2147482800, leaving 847 seconds, which are 14
// minutes and 7 seconds.
TEST(SecondsToClock, HoursAreNotLimited) {
    struct Case {
        std::int32_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"},     {59, L"00:00:59"},      {60, L"00:01:00"},
        {3599, L"00:59:59"},  {3600, L"01:00:00"},    {86399, L"23:59:59"},
        {90000, L"25:00:00"}, {360000, L"100:00:00"}, {INT32_MAX, L"596523:14:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToClock(c.seconds), c.text) << c.seconds;
}

TEST(JobTimer, CountsWholeSecondsFromStart) {
    JobTimer timer;
    timer.Start();
    EXPECT_EQ(timer.ElapsedSeconds(), 0);
    // start is a public time point, so moving it back by 3725.9 seconds ages the timer; the
    // fraction is dropped, and 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    timer.start -= std::chrono::seconds(3725) + std::chrono::milliseconds(900);
    EXPECT_EQ(timer.ElapsedSeconds(), 3725);
    EXPECT_EQ(timer.ElapsedText(), L"01:02:05");
    // Calling Start again resets the count to zero.
    timer.Start();
    EXPECT_EQ(timer.ElapsedText(), L"00:00:00");
}

TEST(SplitWords, BlankRunsGiveNoEmptyWords) {
    using Words = std::vector<std::wstring>;
    EXPECT_EQ(SplitWords(L"  Adding   12  files "), (Words{L"Adding", L"12", L"files"}));
    // The second argument caps how many words are returned, counting from the left.
    EXPECT_EQ(SplitWords(L"  Adding   12  files ", 1), (Words{L"Adding"}));
    EXPECT_EQ(SplitWords(L"  Adding   12  files ", 2), (Words{L"Adding", L"12"}));
    EXPECT_EQ(SplitWords(L""), Words{});
    EXPECT_EQ(SplitWords(L"     "), Words{});
    // Only the blank separates; control characters are trimmed at the ends only.
    EXPECT_EQ(SplitWords(L"\t a\tb  c \r\n"), (Words{L"a\tb", L"c"}));
    EXPECT_EQ(SplitWords(L"one"), (Words{L"one"}));
}

TEST(Paths, AddBackslashParentAndComponent) {
    // An empty path stays empty instead of becoming a lone backslash.
    EXPECT_EQ(AddBackslash(L""), L"");
    EXPECT_EQ(AddBackslash(L"C:\\a"), L"C:\\a\\");
    EXPECT_EQ(AddBackslash(L"C:\\a\\"), L"C:\\a\\");

    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
    } parents[] = {
        {L"C:\\a\\b", L"C:\\a"},
        {L"C:\\a\\b\\", L"C:\\a"},
        {L"C:\\a", L"C:"},
        {L"C:\\", L""},
        {L"name", L""},
        {L"", L""},
        {L"A\\B", L"A"},
        {L"C:\\x\\y\\", L"C:\\x"},
        {L"\\\\srv\\share\\d", L"\\\\srv\\share"},
    };
    for (const Case& c : parents)
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;

    // The base may end in a backslash or not; a path equal to the base, or not under it, gives
    // empty text.
    EXPECT_EQ(FirstComponentBelow(L"C:\\a\\b\\c.txt", L"C:\\a"), L"b");
    EXPECT_EQ(FirstComponentBelow(L"C:\\a\\b\\c", L"C:\\a\\"), L"b");
    EXPECT_EQ(FirstComponentBelow(L"C:\\a\\b", L"C:\\a"), L"b");
    EXPECT_EQ(FirstComponentBelow(L"C:\\a", L"C:\\a"), L"");
    EXPECT_EQ(FirstComponentBelow(L"C:\\a", L"C:\\a\\longer\\base"), L"");

    // FolderPart keeps the trailing backslash, and NamePart also splits after a drive colon.
    EXPECT_EQ(FolderPart(L"DOCS\\LETTERS\\A.TXT"), L"DOCS\\LETTERS\\");
    EXPECT_EQ(NamePart(L"DOCS\\LETTERS\\A.TXT"), L"A.TXT");
    EXPECT_EQ(FolderPart(L"A.TXT"), L"");
    EXPECT_EQ(NamePart(L"C:A.TXT"), L"A.TXT");
}

// A last character whose code is at most that of '.' leaves the text as it is: '!', the blank and
// '-' all qualify, while '2' and '/' do not and get a full stop; empty text stays empty.
TEST(WithFullStop, AppendsUnlessTheLastCharacterSortsAtOrBeforeAFullStop) {
    EXPECT_EQ(WithFullStop(L"File not found"), L"File not found.");
    EXPECT_EQ(WithFullStop(L"Done."), L"Done.");
    EXPECT_EQ(WithFullStop(L"Could crash!!"), L"Could crash!!");
    EXPECT_EQ(WithFullStop(L"Error creating process : 2"), L"Error creating process : 2.");
    EXPECT_EQ(WithFullStop(L"Error creating process : "), L"Error creating process : ");
    EXPECT_EQ(WithFullStop(L"range 1-"), L"range 1-");
    EXPECT_EQ(WithFullStop(L"path /"), L"path /.");
    EXPECT_EQ(WithFullStop(L""), L"");
}
} // namespace
