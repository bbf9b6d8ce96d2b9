#pragma once

#include "archiver/Options.h"
#include "archiver/WinFiles_win.h"

namespace uharc {

// Runs a parsed command, writing to out; returns the process exit code (0 only on success).
int RunCommand(const Options& options, Console& out);

} // namespace uharc
