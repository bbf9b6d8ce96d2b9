#pragma once

// Dravik's command line as decisions, without a window: which job a run's arguments ask for,
// the switch each routine consults, and what ends a switch's run.
#include <string>
#include <string_view>
#include <vector>

enum class DravikSwitch { None, ExtractTo, ExtractHere, ExtractDirName, AddTo, AddToName, MailTo, MailToName };

// The switch an argument names, compared exactly and with case ("-extractto" names none).
DravikSwitch SwitchNamed(std::wstring_view argument);
// The switch of this run: the second argument when there are exactly two, else none. Every
// routine that acts on the switch asks this, so a third argument turns all of them off.
DravikSwitch SwitchOf(const std::vector<std::wstring>& arguments);

bool IsExtractingSwitch(DravikSwitch mode); // -ExtractTo, -ExtractHere, -ExtractDirName
bool IsAddingSwitch(DravikSwitch mode);     // -AddTo, -AddToName, -MailTo, -MailToName
bool IsMailSwitch(DravikSwitch mode);       // -MailTo, -MailToName
// The job runs at once and its dialog is never shown: -ExtractHere, -ExtractDirName,
// -AddToName, -MailToName.
bool RunsWithoutDialog(DravikSwitch mode);

// The run's arguments (the program name left out) and their switch, decided once at start-up and
// read by every routine that acts on them. In-process tests set them to play a run.
void SetProgramArguments(std::vector<std::wstring> arguments);
const std::vector<std::wstring>& ProgramArguments();
DravikSwitch ProgramSwitch();

// What the start-up routine does with the arguments (program name left out).
enum class StartupJob {
    NormalWindow,   // none, or three and more: the arguments are ignored
    OpenArchive,    // one: OpenFileUHA with it, then the normal window
    ExtractArchive, // a path and an extracting switch: main window hidden, OpenFileUHA, ToolButton2Click
    AddItems,       // a path and an adding switch: main window hidden, mnuAddSelectedClick
    EndQuietly,     // a path and anything else: no window, no settings saved
};
StartupJob StartupJobFor(const std::vector<std::wstring>& arguments);
// After a job of the switch dispatch (two arguments) Dravik ends without its message loop.
inline bool EndsAfterDispatch(const std::vector<std::wstring>& arguments) {
    return arguments.size() == 2;
}

// CommandLineJobFinished: under a switch Dravik closes (true; the main window is not shown
// again); the mail switches first hand the new archive to the mail client, but only when the job
// completed and the archive exists: a cancelled or failed job was reported already, and a
// missing or half-made archive is never mailed.
struct JobFinishedAction {
    bool closeDravik = false;
    bool sendMail = false;
};
JobFinishedAction CommandLineJobFinishedAction(DravikSwitch mode, bool jobCompleted, bool archiveExists);
