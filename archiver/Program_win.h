#pragma once

namespace uharc {

// The whole program: the command line read, the command run, the exit code returned. Without
// capabilities it is an archiver of the 8-bit contract only: UHARC_UTF8 is ignored and the usage
// text announces nothing (a stand-in the front-end's tests run).
int ArchiverMain(bool withCapabilities);

} // namespace uharc
