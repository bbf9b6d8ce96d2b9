/*
 * Program entry that runs the archiver with capabilities enabled.
 */
#include "archiver/Program_win.h"

int wmain() {
    return uharc::ArchiverMain(true);
}
