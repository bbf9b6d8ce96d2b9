/*
 * Turns the run's argument list into a switch and a start-up job. SetProgramArguments stores the
 * arguments and their switch once in file-level state, which ProgramArguments and ProgramSwitch
 * then return; before it is called they give an empty list and None. Every switch is found through
 * SwitchOf, which looks up the second argument only when there are exactly two. The predicates
 * group a switch, StartupJobFor picks the job, and CommandLineJobFinishedAction decides what ends
 * a switch's run.
 */
#include "core/SwitchDispatch.h"

#include <utility>

namespace {
struct NamedSwitch {
    std::wstring_view name;
    DravikSwitch mode;
};
constexpr NamedSwitch kSwitches[] = {
    {L"-ExtractTo", DravikSwitch::ExtractTo},           {L"-ExtractHere", DravikSwitch::ExtractHere},
    {L"-ExtractDirName", DravikSwitch::ExtractDirName}, {L"-AddTo", DravikSwitch::AddTo},
    {L"-AddToName", DravikSwitch::AddToName},           {L"-MailTo", DravikSwitch::MailTo},
    {L"-MailToName", DravikSwitch::MailToName},
};

std::vector<std::wstring> g_arguments;
DravikSwitch g_switch = DravikSwitch::None;
} // namespace

void SetProgramArguments(std::vector<std::wstring> arguments) {
    // SwitchOf must read the arguments before they are moved from on the next line; swapping the
    // two lines would store the switch of a moved-from vector.
    g_switch = SwitchOf(arguments);
    g_arguments = std::move(arguments);
}

const std::vector<std::wstring>& ProgramArguments() {
    return g_arguments;
}

DravikSwitch ProgramSwitch() {
    return g_switch;
}

// A linear, exact, case-sensitive scan of the seven names; anything else, such as "-extractto" or
// a path, gives None.
DravikSwitch SwitchNamed(std::wstring_view argument) {
    for (const NamedSwitch& s : kSwitches)
        if (s.name == argument)
            return s.mode;
    return DravikSwitch::None;
}

DravikSwitch SwitchOf(const std::vector<std::wstring>& arguments) {
    return arguments.size() == 2 ? SwitchNamed(arguments[1]) : DravikSwitch::None;
}

bool IsExtractingSwitch(DravikSwitch mode) {
    return mode == DravikSwitch::ExtractTo || mode == DravikSwitch::ExtractHere || mode == DravikSwitch::ExtractDirName;
}

bool IsAddingSwitch(DravikSwitch mode) {
    // The mail switches count as adding, so StartupJobFor sends -MailTo and -MailToName to
    // AddItems.
    return mode == DravikSwitch::AddTo || mode == DravikSwitch::AddToName || IsMailSwitch(mode);
}

bool IsMailSwitch(DravikSwitch mode) {
    return mode == DravikSwitch::MailTo || mode == DravikSwitch::MailToName;
}

bool RunsWithoutDialog(DravikSwitch mode) {
    return mode == DravikSwitch::ExtractHere || mode == DravikSwitch::ExtractDirName ||
           mode == DravikSwitch::AddToName || mode == DravikSwitch::MailToName;
}

// Example: {L"C:\\a.uha", L"-ExtractHere"} gives ExtractArchive, {L"C:\\a.uha", L"-x"} gives
// EndQuietly, and no arguments or three give NormalWindow.
StartupJob StartupJobFor(const std::vector<std::wstring>& arguments) {
    switch (arguments.size()) {
        case 1:
            return StartupJob::OpenArchive;
        case 2: {
            DravikSwitch mode = SwitchOf(arguments);
            if (IsExtractingSwitch(mode))
                return StartupJob::ExtractArchive;
            if (IsAddingSwitch(mode))
                return StartupJob::AddItems;
            return StartupJob::EndQuietly;
        }
        default:
            return StartupJob::NormalWindow;
    }
}

// None leaves both flags false. A mail switch whose job was cancelled, or whose archive is
// missing, still closes Dravik but sends nothing.
JobFinishedAction CommandLineJobFinishedAction(DravikSwitch mode, bool jobCompleted, bool archiveExists) {
    JobFinishedAction action;
    if (mode == DravikSwitch::None)
        return action;
    action.closeDravik = true;
    action.sendMail = IsMailSwitch(mode) && jobCompleted && archiveExists;
    return action;
}
