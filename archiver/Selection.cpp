/*
 * Decides which stored names an archive command acts on. Each selector and each name is folded and
 * split into components, and a selector matches when its components match the name's first ones
 * through MatchComponent, so a folder selector takes everything below it. Selects marks every
 * matching selector for Unmatched, then drops the entry if any exclusion also matches.
 */
#include "archiver/Selection.h"

#include "archiver/Utf8.h"

namespace uharc {

namespace {

std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    size_t at = 0;
    char32_t c;
    while (at < text.size()) {
        // Each call decodes one code point starting at at and moves at past it.
        DecodeUtf8(text, at, c);
        out += c;
    }
    return out;
}

} // namespace

bool MatchComponent(const std::u32string& mask, const std::u32string& name) {
    // star remembers the last '*' seen and mark the name position it has consumed up to; on a
    // mismatch the '*' takes one more character. Example: mask "a*c", name "abbc": 'a' matches,
    // '*' sets star=1, then 'b' fails twice, mark grows to 3, 'c' matches and the mask is used up.
    size_t m = 0, n = 0, star = std::u32string::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            star = m++;
            mark = n;
        } else if (star != std::u32string::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    // The name is used up and only ".*" is left: "readme.*" matches "readme".
    if (m + 2 == mask.size() && mask[m] == U'.' && mask[m + 1] == U'*')
        return true;
    return m == mask.size();
}

Selection::Selection(const std::vector<std::string>& selectors, const std::vector<std::string>& exclusions,
                     CaseFold fold)
    : fold_(std::move(fold)) {
    for (const std::string& given : selectors)
        selectors_.push_back(Make(given));
    for (const std::string& given : exclusions)
        exclusions_.push_back(Make(given));
}

Selection::Selector Selection::Make(const std::string& given) const {
    Selector s;
    s.given = given;
    s.parts = Parts(given);
    // "folder\*.*" and "folder\*" take what is below the folder, whatever its name.
    if (s.parts.size() > 1 && (s.parts.back() == U"*" || s.parts.back() == U"*.*"))
        s.parts.back().assign(1, U'*');
    return s;
}

// The name itself or a folder above it: its first components, as many as the selector has.
bool Selection::Matches(const Selector& s, const std::vector<std::u32string>& name) {
    // A selector with no components, such as "." or "\", matches nothing; one longer than the name
    // cannot match it.
    if (s.parts.empty() || s.parts.size() > name.size())
        return false;
    for (size_t i = 0; i < s.parts.size(); ++i)
        if (!MatchComponent(s.parts[i], name[i]))
            return false;
    return true;
}

// Components of a name, folded; empty ones and "." dropped ('\', '/' and a leading ".\" alike).
std::vector<std::u32string> Selection::Parts(const std::string& name) const {
    std::vector<std::u32string> parts;
    std::u32string all = CodePoints(fold_(name));
    size_t start = 0;
    // The <= takes the component after the last separator too; an empty text yields one empty
    // part, which is dropped.
    while (start <= all.size()) {
        size_t end = all.find_first_of(U"/\\", start);
        if (end == std::u32string::npos)
            end = all.size();
        std::u32string part = all.substr(start, end - start);
        if (!part.empty() && part != U".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool Selection::Selects(const std::string& storedName) {
    if (All())
        return true;
    std::vector<std::u32string> name = Parts(storedName);
    // With no selectors every name starts selected and only exclusions can remove it. Every
    // matching selector is marked, not only the first, so Unmatched lists just those that never
    // matched.
    bool selected = selectors_.empty();
    for (Selector& s : selectors_)
        if (Matches(s, name))
            s.matched = selected = true;
    for (const Selector& x : exclusions_)
        if (selected && Matches(x, name))
            return false;
    return selected;
}

std::vector<std::string> Selection::Unmatched() const {
    std::vector<std::string> unmatched;
    for (const Selector& s : selectors_)
        if (!s.matched)
            unmatched.push_back(s.given);
    return unmatched;
}

} // namespace uharc
