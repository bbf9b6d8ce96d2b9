#pragma once

// Ending an archiver job that still runs, and deleting Dravik's temporary files at the end of a run.
#include <string>
#include <vector>

#include "core/JobCleanup.h"

// Kills the current job's archiver when it still runs and, when CurrentFilePath is an existing
// folder, waits for it to end and deletes its leftover "UHA...$$$" work files there. Shows nothing.
void StopJobAndCleanUp();

// Deletes, in the temporary folder, the files this run made and has not deleted yet
// (NewRunTempFileName, FileListTemp), the selection list file it read, and "xte" files older than
// a day, and the folders of archive members it opened (one still in use is left for the next
// start's sweep). Temporary files of other Dravik and Dravext processes that still run are left alone.
void DeleteTempFiles();
// The same with the program's arguments given (DeleteTempFiles passes the process's own).
void DeleteTempFilesFor(const std::vector<std::wstring>& arguments);
