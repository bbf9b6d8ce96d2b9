#pragma once

// What this archiver can do beyond the 8-bit contract that every archiver of the front-end speaks.
// The front-end runs the archiver once without a command and reads the words from its usage text.
#include <string>
#include <vector>

namespace uharc {

// The words announced, the one list of them: "utf8" answers UHARC_UTF8=1 (a byte order mark,
// then all output in UTF-8); "skip-existing" takes -y- (existing files are never overwritten);
// "delete" has the command d.
const std::vector<std::string>& CapabilityWords();

// "Capabilities: utf8 skip-existing delete": the words after the label, separated by blanks.
std::string CapabilitiesLine();

// The environment variable that asks for UTF-8 output, and whether its value asks for it.
inline constexpr wchar_t kUtf8Variable[] = L"UHARC_UTF8";
bool AsksForUtf8(const std::wstring& value);

} // namespace uharc
