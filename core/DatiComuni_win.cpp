/*
 * Defines the process-wide redirector slot, which starts out empty.
 */
#include "core/DatiComuni_win.h"

std::unique_ptr<TRedirector> CurrentRedirector;
