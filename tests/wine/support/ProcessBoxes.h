#pragma once

// Answers the boxes of another process (a Dravik.exe a test started) as a user would: message
// boxes and the input box, each with the next scripted reply, and records what each one said.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace winetest {

// A box the process showed: its caption and its text (a message box's message, an input box's prompt).
struct SeenBox {
    std::wstring caption;
    std::wstring text;
    bool input = false; // an input box

    bool operator==(const SeenBox&) const = default;
};

// The reply to one box: the button pressed (IDOK, IDCANCEL, IDYES, IDNO), and for an input box
// the text typed before it.
struct BoxReply {
    int button = IDOK;
    std::wstring typed;
};
// Typing into an input box and pressing OK.
inline BoxReply Type(std::wstring text) {
    return BoxReply{IDOK, std::move(text)};
}
inline BoxReply Press(int button) {
    return BoxReply{button, L""};
}

// Watches the process's windows on a thread of its own until destroyed. Each box gets the next
// reply; once they run out, a refusal (No, Cancel, or OK where it is the only button). A window of
// the process with dialogCaption (a Dravik dialog) gets the dialog buttons pressed in turn: the
// first when it appears, each further one when a box it raised has gone or when a dialog of that
// caption appears again. Also notes whether the main window was ever visible.
class ProcessBoxes {
public:
    ProcessBoxes(DWORD process, std::vector<BoxReply> replies, std::wstring dialogCaption = L"",
                 std::vector<int> dialogButtons = {IDOK});
    ~ProcessBoxes();
    ProcessBoxes(const ProcessBoxes&) = delete;
    ProcessBoxes& operator=(const ProcessBoxes&) = delete;

    std::vector<SeenBox> Seen() const;
    bool MainWindowShown() const { return mainShown_; }
    bool DialogAnswered() const { return dialogPresses_ > 0; }
    int DialogPresses() const { return dialogPresses_; }

private:
    void Watch();

    DWORD process_;
    std::vector<BoxReply> replies_;
    std::wstring dialogCaption_;
    std::vector<int> dialogButtons_;
    mutable std::mutex mutex_;
    std::vector<SeenBox> seen_;
    std::atomic<bool> done_{false};
    std::atomic<bool> mainShown_{false};
    std::atomic<int> dialogPresses_{0};
    std::thread thread_;
};

// Dravik.exe run with arguments until it ends (two minutes at most), its boxes and dialog answered.
struct DravikRunOptions {
    std::vector<BoxReply> replies;
    std::wstring dialogCaption;
    std::vector<int> dialogButtons{IDOK};
    std::wstring program; // another copy of Dravik.exe; empty: the one in BinDir

    DravikRunOptions& Replies(std::vector<BoxReply> value) {
        replies = std::move(value);
        return *this;
    }
    DravikRunOptions& Dialog(std::wstring caption, std::vector<int> buttons = {IDOK}) {
        dialogCaption = std::move(caption);
        dialogButtons = std::move(buttons);
        return *this;
    }
    DravikRunOptions& Program(std::wstring value) {
        program = std::move(value);
        return *this;
    }
};
struct DravikRun {
    long exitCode = -1;
    bool mainWindowShown = false;
    bool dialogAnswered = false;
    std::vector<SeenBox> boxes;
};
DravikRun RunDravik(const std::wstring& arguments, const DravikRunOptions& options = {});

// A readable list of boxes, for a failure's message.
std::string Describe(const std::vector<SeenBox>& boxes);
// For GoogleTest's messages.
void PrintTo(const SeenBox& box, std::ostream* out);

} // namespace winetest
