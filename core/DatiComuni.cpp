/*
 * Defines the process-wide state the header declares, each value starting empty, false or zero;
 * ResetDatiComuni puts every one back to that starting value.
 */
#include "core/DatiComuni.h"

std::wstring UHARCExePath;
std::wstring CurrentFilePath;
std::wstring FileListTemp;
std::wstring CurrentOpenUHAFile;
std::wstring currentUHApath;
std::wstring CurrentPassword;
bool HasPassword = false;
std::wstring NewUHAFile;
bool SimpleView = false;
std::uint8_t JobKind = 0;
std::uint8_t RecentCount = 0;

// Must name every definition above to match a fresh start.
void ResetDatiComuni() {
    UHARCExePath.clear();
    CurrentFilePath.clear();
    FileListTemp.clear();
    CurrentOpenUHAFile.clear();
    currentUHApath.clear();
    CurrentPassword.clear();
    HasPassword = false;
    NewUHAFile.clear();
    SimpleView = false;
    JobKind = 0;
    RecentCount = 0;
}
