#pragma once

#include <string>

// The text printed when the archiver is started without a command.
std::string UsageText();
