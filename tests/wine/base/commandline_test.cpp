#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "base/CommandLine.h"
#include "base/Scoped_win.h"

namespace {

using Words = std::vector<std::wstring>;

Words SystemWords(const std::wstring& line) {
    int count = 0;
    base::ScopedLocalMemory<wchar_t**> words(CommandLineToArgvW(line.c_str(), &count));
    Words out;
    for (int i = 0; words && i < count; ++i)
        out.push_back(words.Get()[i]);
    return out;
}

} // namespace

// Not compared: the empty line, for which CommandLineToArgvW gives the path of the running program
// (a process's own command line always names it).
TEST(BaseCommandLine, SplitsAsCommandLineToArgvW) {
    const wchar_t* lines[] = {
        L"p",
        L"prog a b",
        L"p   ",
        L"p\ta\t\tb",
        L"p \"100%\" \t x",
        L"\"C:\\My Prog\\u.exe\" a",
        L"\"C:\\Program Files\\x.exe\" a  b",
        L"\"C:\\a\\\"b c",
        L"\"no closing quote",
        L"p\\\"q r",
        L"\"p\"x y",
        L" a",
        L"\"\" a",
        L" a\\\\\\\"b \"c d\"e",
        L"p \"a b\" c",
        L"p -pw\"x y\"z",
        L"p a\"b c\"d",
        L"p \"\"",
        L"p a\"\"b",
        L"p \"x\\\\\" \"\"",
        L"p \"open to the end ",
        L"p a\\\\b \"c\\\\\"",
        L"p a\\\\\\b",
        L"p \"a\\\"b\"",
        L"p \\\\\\\\\"a b\"",
        L"p \\\\\\\\\\\"a b",
        L"p a\\",
        L"p \"a\"\"b\"",
        L"p \"\"\"\"",
        L"p \"x\"\"\"y",
        L"\"C:\\d\u00E9j\u00E0\\p.exe\" \"\u00E9 \u4E2D\" \u00A0",
        L" a -r+ -m2 -pw\"se cret\" -y \"C:\\Arc\\new.uha\" @\"C:\\users\\root\\Temp\\xte1bd6.tmp\"",
    };
    for (const wchar_t* line : lines)
        EXPECT_EQ(base::SplitCommandLine(std::wstring(line)), SystemWords(line)) << line;
}

// Two quotes inside a quoted part: the C runtime documents one quote with the quoted part going
// on ("a pair of double quote marks is interpreted as a single escaped double quote mark"), and
// the splitter does so. Wine's CommandLineToArgvW ends the quoted part after the pair instead
// ("a""b c" gives a"b and c), so these lines are checked against the documented words.
TEST(BaseCommandLine, TwoQuotesInsideQuotesAreOneQuoteAndTheQuotedPartGoesOn) {
    struct Case {
        const wchar_t* line;
        Words words;
    } cases[] = {
        {L"p \"a\"\"b c\"", {L"p", L"a\"b c"}},
        {L"p \"\"\"\" x", {L"p", L"\"", L"x"}},
        {L"p \"\"\"a b\"", {L"p", L"\"a b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base::SplitCommandLine(std::wstring(c.line)), c.words) << c.line;
}
