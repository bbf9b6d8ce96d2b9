// The 8-bit stand-in archiver (see standin_archiver.h).
constexpr bool kCapable = false;
#include "standin_archiver.h"
