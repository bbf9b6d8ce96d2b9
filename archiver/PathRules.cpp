/*
 * Decides which archive entry names may be extracted, reduces stored paths to '/'-joined relative
 * names, and matches names against DOS-style masks. SplitPath splits at both separators and is the
 * base for IsSafeEntryName, NormalizeRelative and BaseName. StripRoot removes device and UNC
 * prefixes, then hands the rest to NormalizeRelative. MatchMask, SameName and IsBelow fold ASCII
 * letters to lower case before comparing. No state is kept between calls.
 */
#include "archiver/PathRules.h"

#include <cctype>

namespace uharc {

namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Takes the text before the first dot, trims its trailing blanks and upper-cases it, so "con .txt"
// becomes "CON" and is refused; COM and LPT take any digit 0-9.
bool IsDeviceName(const std::string& component) {
    // Windows maps these names to devices whatever the extension and trailing blanks.
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::string upper;
    for (char c : base)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (upper == d)
            return true;
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '0' &&
        upper[3] <= '9')
        return true;
    // COM and LPT with superscript digits 1-3 (UTF-8 C2 B9, C2 B2, C2 B3).
    if (upper.size() == 5 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        static_cast<unsigned char>(upper[3]) == 0xC2 &&
        (static_cast<unsigned char>(upper[4]) == 0xB9 || static_cast<unsigned char>(upper[4]) == 0xB2 ||
         static_cast<unsigned char>(upper[4]) == 0xB3))
        return true;
    return false;
}

// Returns false so that a check can end with "return Fail(...)"; why may be null.
bool Fail(std::string* why, const char* text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

// Keeps the empty parts between adjacent separators and at either end: "a//b/" gives {"a", "",
// "b", ""}. An empty path gives one empty part, so the result is never empty.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (IsSeparator(c)) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// The checks run in this order and the first one that fails gives the reason.
bool IsSafeEntryName(const std::string& name, std::string* why) {
    if (name.empty())
        return Fail(why, "empty name");
    if (IsSeparator(name[0]))
        return Fail(why, "absolute path");
    if (name.size() >= 2 && name[1] == ':')
        return Fail(why, "drive letter");
    // Because SplitPath keeps empty parts, a doubled or trailing separator such as "dir/" fails
    // here as an empty component.
    for (const std::string& part : SplitPath(name)) {
        if (part.empty())
            return Fail(why, "empty path component");
        if (part == "." || part == "..")
            return Fail(why, "relative component");
        for (char c : part) {
            unsigned char u = static_cast<unsigned char>(c);
            if (c == ':')
                return Fail(why, "stream or drive colon");
            if (u < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
                return Fail(why, "character not allowed in file names");
        }
        if (part.back() == '.' || part.back() == ' ')
            return Fail(why, "name ends in a dot or blank");
        if (IsDeviceName(part))
            return Fail(why, "device name");
    }
    return true;
}

// Example: "\\?\UNC\server\share\dir\f" drops the prefix and two components, leaving "dir/f";
// "\\?\C:\x" keeps "C:\x", whose drive NormalizeRelative then drops.
std::string StripRoot(const std::string& fullPath) {
    std::string p = fullPath;
    // Compares with '/' read as '\' and case folded, so "//?/unc/" matches the same prefix.
    auto startsWith = [&](const char* prefix) {
        size_t n = std::char_traits<char>::length(prefix);
        if (p.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            char a = p[i] == '/' ? '\\' : Lower(p[i]);
            if (a != Lower(prefix[i]))
                return false;
        }
        return true;
    };
    // Moves past count components, each with its separator, and stops at the end of p when there
    // are fewer.
    auto skipComponents = [&](size_t from, int count) {
        size_t i = from;
        for (int k = 0; k < count; ++k) {
            while (i < p.size() && !IsSeparator(p[i]))
                ++i;
            if (i < p.size())
                ++i;
        }
        return i;
    };
    if (startsWith("\\\\?\\unc\\") || startsWith("\\\\.\\unc\\"))
        p = p.substr(skipComponents(8, 2));
    else if (startsWith("\\\\?\\") || startsWith("\\\\.\\"))
        p = p.substr(4);
    else if (startsWith("\\\\"))
        p = p.substr(skipComponents(2, 2));
    return NormalizeRelative(p);
}

// ".." is dropped, not resolved: "a/../b" gives "a/b".
std::string NormalizeRelative(const std::string& path) {
    std::string out;
    std::vector<std::string> parts = SplitPath(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..")
            continue;
        // A drive is recognised only in the first component: "C:" vanishes and "C:x" keeps "x".
        if (i == 0 && part.size() == 2 && part[1] == ':')
            continue;
        std::string piece = part;
        if (i == 0 && part.size() > 2 && part[1] == ':')
            piece = part.substr(2);
        if (!out.empty())
            out += '/';
        out += piece;
    }
    return out;
}

// back() is safe because SplitPath always returns at least one part; a trailing separator gives an
// empty name.
std::string BaseName(const std::string& path) {
    std::vector<std::string> parts = SplitPath(path);
    return parts.back();
}

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

// The name's characters are compared in lower case, one position at a time.
bool MatchMask(const std::string& mask, const std::string& name) {
    if (mask == "*.*" || mask == "*")
        return true;
    // Iterative glob with one backtrack point.
    size_t m = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    // "name.*" also matches "name" without an extension, as on DOS.
    if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*')
        return true;
    return m == mask.size();
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// An empty folder holds every path. Otherwise the prefix must end at a '/', so "a/b" lies below
// "a" but "ab" does not.
bool IsBelow(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return true;
    if (path.size() < folder.size() || !SameName(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

} // namespace uharc
