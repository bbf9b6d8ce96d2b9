#pragma once

// A command line split into words as a program's C runtime hands them to main. Word 0 is the
// program name: up to its closing quote when it starts with one, else up to the first blank or
// tab, with no escapes. The arguments follow: blanks and tabs outside quotes end a word, quotes
// open and close quoted parts, "" inside quotes is one quote, and backslashes count only before
// a quote (2n of them give n and the quote acts; 2n + 1 give n and a literal quote).
// Portable: the same rules for the 8-bit lines and the wide ones.
#include <string>
#include <vector>

namespace base {

std::vector<std::string> SplitCommandLine(const std::string& line);
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

} // namespace base
