#include <gtest/gtest.h>

#include "base/CommandLine.h"

namespace {

using Words = std::vector<std::string>;

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::vector<std::wstring> Wide(const Words& words) {
    std::vector<std::wstring> wide;
    for (const std::string& word : words)
        wide.push_back(Wide(word));
    return wide;
}

struct Case {
    const char* line;
    Words words; // the program name first
};

const Case kCases[] = {
    {"", {""}},
    {"p", {"p"}},
    {"prog a b", {"prog", "a", "b"}},
    {"p   ", {"p"}},
    {"p\ta\t\tb", {"p", "a", "b"}},
    {"p \"100%\" \t x", {"p", "100%", "x"}},
    // The program name: no escapes, and a quote ends it.
    {"\"C:\\My Prog\\u.exe\" a", {"C:\\My Prog\\u.exe", "a"}},
    {"\"C:\\Program Files\\x.exe\" a  b", {"C:\\Program Files\\x.exe", "a", "b"}},
    {"\"C:\\a\\\"b c", {"C:\\a\\", "b", "c"}},
    {"\"no closing quote", {"no closing quote"}},
    {"p\\\"q r", {"p\\\"q", "r"}},
    // Front-ends start the archiver with an empty program name.
    {" a", {"", "a"}},
    {" a\\\\\\\"b \"c d\"e", {"", "a\\\"b", "c de"}},
    // Quoted parts join the word around them; an open quote runs to the line's end.
    {"p \"a b\" c", {"p", "a b", "c"}},
    {"p -pw\"x y\"z", {"p", "-pwx yz"}},
    {"p a\"b c\"d", {"p", "ab cd"}},
    {"p \"\"", {"p", ""}},
    {"p \"x\\\\\" \"\"", {"p", "x\\", ""}},
    {"p \"open to the end ", {"p", "open to the end "}},
    // Backslashes: literal unless a quote follows; then 2n give n and the quote acts, 2n + 1
    // give n and a literal quote.
    {"p a\\\\b \"c\\\\\"", {"p", "a\\\\b", "c\\"}},
    {"p a\\\\\\b", {"p", "a\\\\\\b"}},
    {"p \"a\\\"b\"", {"p", "a\"b"}},
    {"p \\\\\\\\\"a b\"", {"p", "\\\\a b"}},
    {"p \\\\\\\\\\\"a b", {"p", "\\\\\"a", "b"}},
    {"p a\\", {"p", "a\\"}},
    // Two quotes inside a quoted part: one quote, and the part goes on.
    {"p \"a\"\"b\"", {"p", "a\"b"}},
    {"p \"a\"\"b c\"", {"p", "a\"b c"}},
    {"p \"\"\"\"", {"p", "\""}},
    {"p \"\"\"\" x", {"p", "\"", "x"}},
};

} // namespace

TEST(BaseCommandLine, SplitsByTheRuntimeRules) {
    for (const Case& c : kCases) {
        EXPECT_EQ(base::SplitCommandLine(std::string(c.line)), c.words) << c.line;
        EXPECT_EQ(base::SplitCommandLine(Wide(c.line)), Wide(c.words)) << c.line;
    }
}

// 8-bit text (UTF-8, a code page) splits the same: only blanks, tabs, quotes and backslashes count.
TEST(BaseCommandLine, PassesEightBitBytesThrough) {
    EXPECT_EQ(base::SplitCommandLine(std::string("\"C:\\d\xC3\xA9j\xC3\xA0\\p.exe\" \"caf\xC3\xA9 \xA0x\" \xFF\\\"")),
              (Words{"C:\\d\xC3\xA9j\xC3\xA0\\p.exe", "caf\xC3\xA9 \xA0x", "\xFF\""}));
    EXPECT_EQ(base::SplitCommandLine(std::wstring(L"p \"\u00E9 \u4E2D\" \u00A0")),
              (std::vector<std::wstring>{L"p", L"\u00E9 \u4E2D", L"\u00A0"}));
}
