// The settings store's text rules.
#include <gtest/gtest.h>

#include "core/Settings.h"

// Only decimal text with an optional sign inside the 32-bit range parses. Spaces, fractions, hex,
// suffixes and overflow give nullopt. The minimum is written -2147483647 - 1 to keep each literal
// an int.
TEST(SettingsRules, WholeNumbers) {
    struct Case {
        const wchar_t* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {L"800", 800},
        {L"0", 0},
        {L"-32000", -32000},
        {L"+12", 12},
        {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"2147483648", std::nullopt},
        {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"abc", std::nullopt},
        {L"12px", std::nullopt},
        {L"1.5", std::nullopt},
        {L" 5", std::nullopt},
        {L"5 ", std::nullopt},
        {L"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseSettingNumber(c.text), c.value);
    }
}

// -1, 0 and 1 are accepted, as is the true/false text in either case; "yes", empty and trailing
// junk fail.
TEST(SettingsRules, TruthValues) {
    struct Case {
        const wchar_t* text;
        std::optional<bool> value;
    };
    const Case cases[] = {
        {L"-1", true},     {L"0", false},          {L"1", true},        {L"TRUE", true},
        {L"false", false}, {L"yes", std::nullopt}, {L"", std::nullopt}, {L"-1x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseSettingTruth(c.text), c.value);
    }
    // Both messages quote the rejected text unchanged.
    EXPECT_EQ(NotANumberMessage(L"abc"), L"'abc' is not a valid integer value");
    EXPECT_EQ(NotATruthMessage(L"yes"), L"'yes' is not a valid boolean value");
}

// The caption is the index, ". ", then the text after the last backslash or drive colon; an empty
// path leaves only the prefix.
TEST(SettingsRules, RecentCaptionShowsTheFileName) {
    EXPECT_EQ(RecentCaption(2, L"C:\\Saves\\backup.uha"), L"2. backup.uha");
    EXPECT_EQ(RecentCaption(1, L"D:top.uha"), L"1. top.uha");
    EXPECT_EQ(RecentCaption(4, L"bare.uha"), L"4. bare.uha");
    EXPECT_EQ(RecentCaption(3, L""), L"3. ");
}

// In each case -pw" is last, and it and the space before it are cut, whatever follows, even
// unclosed or nested quotes. A -pw with no quote is kept.
TEST(SettingsRules, PasswordSwitchNeverStaysInTheStoredLine) {
    struct Case {
        const wchar_t* line;
        const wchar_t* stored;
    };
    const Case cases[] = {
        {L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096", L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096"},
        {L"a -r+ -m2 -pw\"secret\"", L"a -r+ -m2"},
        // The password may itself hold the switch's own text.
        {L"a -m2 -pw\"x -pw\"y\"\"", L"a -m2"},
        {L"a -m2 -pw\"ends\\\\\"", L"a -m2"},
        // Not closed: cut all the same.
        {L"a -m2 -pw\"half", L"a -m2"},
        {L"a -m2 -pw", L"a -m2 -pw"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutPasswordSwitch(c.line), c.stored) << testing::PrintToString(std::wstring(c.line));
}
