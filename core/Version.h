#pragma once

// The one place the product's version is written: the programs' title and version resources and
// the setup program (its build reads these lines) all take it from here.
#define DRAVIK_VERSION_MAJOR 2
#define DRAVIK_VERSION_MINOR 0
#define DRAVIK_VERSION_BUILD 2003
#define DRAVIK_VERSION_REVISION 1231
#define DRAVIK_VERSION_TEXT "2.0"
#define DRAVIK_BUILD_TEXT "2.0 Build 2003.12.31 Beta"

#ifndef RC_INVOKED
// The product's name as the title bar, the about box and the bug-report subject show it.
inline constexpr wchar_t kDravikTitle[] = L"Dravik " DRAVIK_BUILD_TEXT;
#endif
