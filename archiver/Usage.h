#pragma once

#include <string>

// The text printed when the archiver is started without a command. With capabilities it also
// tells how to ask for UTF-8 and ends with the line of capability words front-ends look for; without
// them it is the usage of an archiver that speaks only the 8-bit contract.
std::string UsageText(bool withCapabilities = true);
