// The capable stand-in archiver (see standin_archiver.h).
constexpr bool kCapable = true;
#include "standin_archiver.h"
