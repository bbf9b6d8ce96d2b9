// An archiver of the 8-bit contract only, for the front-end's tests: our archiver's own code with
// its capabilities turned off. It ignores UHARC_UTF8, prints no byte order mark and its usage text
// has no Capabilities line; everything else (commands, listing, code-page output) is UHARC.EXE's.
#include "archiver/Program_win.h"

int wmain() {
    return uharc::ArchiverMain(false);
}
