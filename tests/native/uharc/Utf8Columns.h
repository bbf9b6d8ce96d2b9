#pragma once

// The reader's side of UTF-8 columns, from the byte layout of UTF-8 alone (not from the archiver's
// decoder): a line of valid UTF-8 as its characters, and the characters of columns first to last.
#include <string>
#include <vector>

namespace utf8columns {

inline std::vector<std::string> Characters(const std::string& line) {
    std::vector<std::string> out;
    for (unsigned char c : line) {
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += static_cast<char>(c);
        else
            out.emplace_back(1, static_cast<char>(c));
    }
    return out;
}

// Columns first to last, counted from 1 in characters.
inline std::string Columns(const std::string& line, size_t first, size_t last) {
    std::vector<std::string> chars = Characters(line);
    std::string out;
    for (size_t i = first - 1; i < last && i < chars.size(); ++i)
        out += chars[i];
    return out;
}

} // namespace utf8columns
