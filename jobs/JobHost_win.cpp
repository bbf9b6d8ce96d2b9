/*
 * Keeps the one registered host in a file-level pointer; JobHostWindow gives null while none is
 * set.
 */
#include "jobs/JobHost_win.h"

namespace {
TJobHost* g_host = nullptr;
}

void SetJobHost(TJobHost* host) {
    g_host = host;
}

TJobHost* JobHost() {
    return g_host;
}

HWND JobHostWindow() {
    return g_host ? g_host->HostWindow() : nullptr;
}
