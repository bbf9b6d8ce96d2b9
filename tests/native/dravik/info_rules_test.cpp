#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <limits>

#include "jobs/InfoRules.h"

namespace {
TEST(InfoRules, RatioReadsAsARoundedNumberWithPointOrComma) {
    struct Case {
        const wchar_t* ratio;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {L"45.6%", 46},
        {L"45,6%", 46},
        {L"100.0%", 100},
        {L"120.0%", 120},
        {L"0.0%", 0},
        {L"60%", 60},
        // Halves to the even neighbour, also where binary fractions would tip the balance.
        {L"2.5%", 2},
        {L"3.5%", 4},
        {L"0,5%", 0},
        {L"44.50%", 44},
        {L"44.500001%", 45},
        {L"45.49999%", 45},
        {L"0.15%", 0},
        {L"99.5%", 100},
        {L"100.5%", 100},
        {L"-0.4%", 0},
        {L"-2.6%", -3},
        {L" 37.5 %", 38},
        {L"5.%", 5},
        {L".7%", 1},
        {L"99999999999999999999.9%", std::numeric_limits<std::int64_t>::max()},
        // Not numbers: the empty text, the last character alone, words, two separators, a
        // thousands separator, the separator alone.
        {L"", std::nullopt},
        {L"%", std::nullopt},
        {L"[PPM]:", std::nullopt},
        {L"45.6.1%", std::nullopt},
        {L"1.045,6%", std::nullopt},
        {L".%", std::nullopt},
        {L"4 5%", std::nullopt},
        // The last character goes whatever it is.
        {L"45.6", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio \"" << std::string(c.ratio, c.ratio + wcslen(c.ratio)) << "\"");
        EXPECT_EQ(RatioGaugeValue(c.ratio), c.value);
    }
}

TEST(InfoRules, TheProcessLocaleDoesNotChangeTheReading) {
    // A locale whose decimal separator is a comma, when the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "it_IT.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    EXPECT_EQ(RatioGaugeValue(L"45.6%"), 46);
    EXPECT_EQ(RatioGaugeValue(L"45,6%"), 46);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(InfoRules, DisplayFillsEveryLabelOrStopsAtTheGauge) {
    ArchiveTotals totals{L"C:\\Arc\\Docs.uha", 3, 5368709120LL, 10294967297LL, L"52.4%", L"ALZ-3"};
    TInfoDisplay display = InfoDisplayFor(totals);
    EXPECT_EQ(display.Caption, L"Archive : Docs.uha");
    EXPECT_EQ(display.Label1, L"52.4%");
    EXPECT_EQ(display.Label2, L"Archive UHA 0.4b");
    EXPECT_EQ(display.Gauge, 52);
    EXPECT_FALSE(display.Error);
    EXPECT_EQ(display.Label8, L"3");
    EXPECT_EQ(display.Label10, L"5368709120");
    EXPECT_EQ(display.Label11, L"10294967297");
    EXPECT_EQ(display.Label9, L"52.4%");
    EXPECT_EQ(display.Label12, L"ALZ-3");

    // Outside 0-100 the gauge keeps its design value; everything else is filled.
    totals.ratio = L"120.0%";
    display = InfoDisplayFor(totals);
    EXPECT_EQ(display.Gauge, 60);
    EXPECT_FALSE(display.Error);
    EXPECT_EQ(display.Label9, L"120.0%");
    totals.ratio = L"-3.0%";
    EXPECT_EQ(InfoDisplayFor(totals).Gauge, 60);

    // Not a number: the error, and the labels after the gauge left at their design caption.
    for (const wchar_t* ratio : {L"", L"[PPM]:"}) {
        totals.ratio = ratio;
        display = InfoDisplayFor(totals);
        ASSERT_TRUE(display.Error);
        EXPECT_EQ(display.Label1, ratio);
        EXPECT_EQ(display.Gauge, 60);
        for (const std::wstring* label :
             {&display.Label8, &display.Label10, &display.Label11, &display.Label9, &display.Label12})
            EXPECT_EQ(*label, L"Files : ");
    }
    EXPECT_EQ(RatioConversionError(L"[PPM]:"), L"'[PPM]' is not a valid floating point value");
    EXPECT_EQ(RatioConversionError(L""), L"'' is not a valid floating point value");
}
} // namespace
