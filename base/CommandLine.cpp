/*
 * Splits a Windows command line into words, the same way for narrow and wide text. The program
 * name comes first, and within it quotes only group characters. The arguments that follow use the
 * backslash and quote rules of the C runtime.
 */
#include "base/CommandLine.h"

namespace base {

namespace {

template <class Char> std::vector<std::basic_string<Char>> Split(const std::basic_string<Char>& line) {
    using Text = std::basic_string<Char>;
    const Char blank = ' ', tab = '\t', quote = '"', backslash = '\\';
    std::vector<Text> words;
    size_t i = 0;
    const size_t n = line.size();
    Text program;
    // In the program name, backslashes are kept as they are. A quoted name such as "C:\Program
    // Files\x.exe" keeps its spaces, and its quotes are dropped.
    if (i < n && line[i] == quote) {
        ++i;
        while (i < n && line[i] != quote)
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && line[i] != blank && line[i] != tab)
            program += line[i++];
    }
    // The program name is always the first word, even when it is empty.
    words.push_back(program);

    for (;;) {
        while (i < n && (line[i] == blank || line[i] == tab))
            ++i;
        if (i >= n)
            break;
        Text word;
        bool quoted = false;
        while (i < n) {
            Char c = line[i];
            if (!quoted && (c == blank || c == tab))
                break;
            if (c == backslash) {
                size_t backslashes = 0;
                while (i < n && line[i] == backslash) {
                    ++backslashes;
                    ++i;
                }
                // Backslashes before a quote are halved. Three backslashes and a quote give one
                // backslash and a literal quote. Four give two backslashes, and the quote then
                // toggles quoting. Backslashes not followed by a quote stay literal.
                if (i < n && line[i] == quote) {
                    word.append(backslashes / 2, backslash);
                    if (backslashes % 2) {
                        word += quote;
                        ++i;
                    }
                } else {
                    word.append(backslashes, backslash);
                }
                continue;
            }
            if (c == quote) {
                // Inside quotes, a doubled quote gives one literal quote, so "a""b" gives a"b.
                if (quoted && i + 1 < n && line[i + 1] == quote) {
                    word += quote;
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word += c;
            ++i;
        }
        // A word made only of quotes, such as "", is still added as an empty argument.
        words.push_back(word);
    }
    return words;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    return Split(line);
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    return Split(line);
}

} // namespace base
