#include <windows.h>

#include <cstdio>

#include "archiver/Usage.h"

int wmain(int argc, wchar_t**) {
    if (argc < 2) {
        std::fputs(UsageText().c_str(), stdout);
        return 1;
    }
    std::fputs("ERROR: no command implemented yet\n", stdout);
    return 1;
}
