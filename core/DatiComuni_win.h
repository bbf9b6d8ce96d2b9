#pragma once

// The shared state that needs Windows: the redirector of the current or last archiver job.
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"

#include <memory>

// Each job start puts a new redirector here; the one it replaces is freed (its destruction kills
// a child that still runs when KillOnDestroy is set, and waits for its reader).
extern std::unique_ptr<TRedirector> CurrentRedirector;
