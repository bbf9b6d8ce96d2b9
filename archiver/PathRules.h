#pragma once

// Names: which entry names may be extracted, how stored names are made, file masks.
#include <string>
#include <vector>

namespace uharc {

// Splits at '/' and '\'.
std::vector<std::string> SplitPath(const std::string& path);

// True when the entry name can be written below a destination folder and nowhere else.
// why receives the reason of a refusal.
bool IsSafeEntryName(const std::string& name, std::string* why = nullptr);

// Removes drive, UNC and \\?\ prefixes and any leading separators: what -pf stores.
std::string StripRoot(const std::string& fullPath);

// Joins the components of path with '/', dropping empty, "." and ".." components and a drive.
std::string NormalizeRelative(const std::string& path);

// Last component.
std::string BaseName(const std::string& path);

// DOS-style wildcard match (* and ?), ASCII letters compared without case. "*.*" matches every name.
bool MatchMask(const std::string& mask, const std::string& name);
bool HasWildcard(const std::string& text);

// Case-insensitive (ASCII) comparison of two names.
bool SameName(const std::string& a, const std::string& b);

// Whether path equals folder or lies below it ('/' separated, no case).
bool IsBelow(const std::string& path, const std::string& folder);

} // namespace uharc
