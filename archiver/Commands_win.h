#pragma once

#include "archiver/Options.h"

namespace uharc {

// Runs a parsed command; returns the process exit code (0 only on success).
int RunCommand(const Options& options);

} // namespace uharc
