/*
 * Builds the announced capability line and tests the UTF-8 variable's value.
 */
#include "archiver/Capabilities.h"

namespace uharc {

const std::vector<std::string>& CapabilityWords() {
    static const std::vector<std::string> words = {"utf8", "skip-existing", "delete"};
    return words;
}

std::string CapabilitiesLine() {
    std::string line = "Capabilities:";
    for (const std::string& word : CapabilityWords())
        line += " " + word;
    return line;
}

// Only the exact text "1" asks for UTF-8; "true" or "01" do not.
bool AsksForUtf8(const std::wstring& value) {
    return value == L"1";
}

} // namespace uharc
