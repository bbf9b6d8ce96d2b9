#pragma once

// Which entries of an archive x, e, t and d act on: the words after the archive name and the
// names of list files, matched against the stored names.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace uharc {

// Folds a UTF-8 name for a comparison without case, as Windows compares file names; characters
// are otherwise compared as they are (no normalisation).
using CaseFold = std::function<std::string(const std::string&)>;

class Selection {
public:
    // selectors: names or masks (* and ?), '\' or '/' between folders; none selects everything.
    // exclusions (a list file's !lines) take entries out again, and may match nothing.
    Selection(const std::vector<std::string>& selectors, const std::vector<std::string>& exclusions, CaseFold fold);

    bool All() const { return selectors_.empty() && exclusions_.empty(); }
    // Whether an entry (its stored name, '/' between folders) is selected: a selector matches the
    // name or one of the folders above it. Selectors that match are remembered.
    bool Selects(const std::string& storedName);
    // The selectors, as given, that have matched nothing so far.
    std::vector<std::string> Unmatched() const;

private:
    struct Selector {
        std::string given;
        std::vector<std::u32string> parts; // folded, one per component
        bool matched = false;
    };
    Selector Make(const std::string& given) const;
    std::vector<std::u32string> Parts(const std::string& name) const;
    static bool Matches(const Selector& s, const std::vector<std::u32string>& name);

    CaseFold fold_;
    std::vector<Selector> selectors_, exclusions_;
};

// A DOS wildcard match of one name component, both already folded: '*' any run of characters,
// '?' one character, and "name.*" also matches "name".
bool MatchComponent(const std::u32string& mask, const std::u32string& name);

} // namespace uharc
