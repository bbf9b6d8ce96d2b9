#pragma once

// The environment every archiver is started with, and what the archiver at a path can do.
#include <string>

#include "core/ArchiverCapabilities.h"

// This process's environment with UHARC_UTF8=1: a UTF-16 block for CreateProcessW
// (CREATE_UNICODE_ENVIRONMENT).
std::wstring ArchiverEnvironmentBlock();

// Runs the archiver once without a command (UHARC_UTF8=1, hidden, at most a few seconds) and
// reads the capabilities from its usage text; later calls for the same path answer from memory
// for the rest of the run. An archiver that cannot be run, or says nothing, has none.
const ArchiverCapabilities& CapabilitiesOfArchiver(const std::wstring& archiverPath);
// How many probes have run (each path once): lets tests see the cache at work.
unsigned ArchiverProbeCount();
// Forgets every answer (tests that replace the program at a path).
void ForgetArchiverCapabilities();
