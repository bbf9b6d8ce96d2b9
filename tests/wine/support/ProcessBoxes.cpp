/*
 * A watcher thread, started in the constructor and joined in the destructor, polls the other
 * process's visible top-level windows every 20 ms. It clicks scripted dialog buttons and box
 * replies by posting WM_COMMAND, and records each box's caption and text under the mutex for Seen.
 * RunDravik ties a watcher to a started process: boxes are answered while it waits for the exit,
 * then the flags and records are copied out. Describe flattens the records to narrow text.
 */
#include "wine/support/ProcessBoxes.h"

#include "resources/core_res.h"
#include "wine/support/WineTest.h"

#include <gtest/gtest.h>

namespace winetest {

namespace {

// One enumeration's result. dialogCaption points at the watcher's own caption, and box keeps only
// the first visible "#32770" window met.
struct Found {
    DWORD process;
    const std::wstring* dialogCaption;
    bool main = false;
    HWND dialog = nullptr;
    HWND box = nullptr;
};

// Windows of other processes and hidden windows are skipped, and TRUE is always returned, so the
// walk covers every top-level window.
BOOL CALLBACK FindWindows(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != found->process || !IsWindowVisible(window))
        return TRUE;
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"TFormMain") == 0)
        found->main = true;
    else if (wcscmp(name, L"#32770") == 0 && !found->box)
        found->box = window;
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    // An empty caption matches nothing, so with no dialog configured dialog stays null.
    if (!found->dialogCaption->empty() && *found->dialogCaption == text)
        found->dialog = window;
    return TRUE;
}

std::wstring ItemText(HWND box, int id) {
    wchar_t text[2048] = L"";
    GetDlgItemTextW(box, id, text, 2048);
    return text;
}

// Posting rather than sending keeps the watcher from blocking on the other process's modal loop;
// lParam carries the button's handle, as a real click's does.
void Click(HWND window, int button) {
    HWND control = GetDlgItem(window, button);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

} // namespace

// thread_ is declared last, so every member Watch reads is built before the thread starts.
ProcessBoxes::ProcessBoxes(DWORD process, std::vector<BoxReply> replies, std::wstring dialogCaption,
                           std::vector<int> dialogButtons)
    : process_(process), replies_(std::move(replies)), dialogCaption_(std::move(dialogCaption)),
      dialogButtons_(std::move(dialogButtons)), thread_([this] { Watch(); }) {}

// done_ is checked only at the top of the loop, so the join can wait out an inner wait of up to 10
// s.
ProcessBoxes::~ProcessBoxes() {
    done_ = true;
    thread_.join();
}

std::vector<SeenBox> ProcessBoxes::Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void ProcessBoxes::Watch() {
    std::size_t next = 0;
    bool dialogWasShown = false;
    bool boxSincePress = false;
    while (!done_) {
        Found found{process_, &dialogCaption_};
        EnumWindows(FindWindows, reinterpret_cast<LPARAM>(&found));
        if (found.main)
            mainShown_ = true;
        std::size_t pressed = static_cast<std::size_t>(dialogPresses_.load());
        // Example with buttons {IDOK, IDYES}: IDOK is pressed on first sight; IDYES only after a
        // box appeared since that press, or after the dialog vanished and reappeared.
        if (found.dialog && !found.box && IsWindowEnabled(found.dialog) && pressed < dialogButtons_.size() &&
            (!dialogWasShown || boxSincePress)) {
            Sleep(300);
            Click(found.dialog, dialogButtons_[pressed]);
            ++dialogPresses_;
            boxSincePress = false;
            // Pressed again only once it has gone (the next one it may be) or a box of its own
            // came and went.
            dialogWasShown = true;
            // Ends when the dialog goes, when a box appears, or after 500 × 20 ms = 10 s.
            for (int i = 0; i < 500 && dialogWasShown; ++i) {
                Sleep(20);
                Found now{process_, &dialogCaption_};
                EnumWindows(FindWindows, reinterpret_cast<LPARAM>(&now));
                if (now.box)
                    break;
                if (!now.dialog)
                    dialogWasShown = false;
            }
            continue;
        }
        // The dialog having gone re-arms the first-sight press for its next appearance.
        if (!found.dialog)
            dialogWasShown = false;
        if (found.box) {
            boxSincePress = true;
            // Given a moment to draw and take its text.
            Sleep(150);
            SeenBox seen;
            wchar_t caption[256] = L"";
            GetWindowTextW(found.box, caption, 256);
            seen.caption = caption;
            HWND edit = GetDlgItem(found.box, IDC_INPUTBOX_EDIT);
            seen.input = edit != nullptr;
            seen.text = ItemText(found.box, seen.input ? IDC_INPUTBOX_PROMPT : 0xFFFF);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(seen);
            }
            // With replies used up, a Yes/No box gets IDNO, an OK/Cancel box IDCANCEL, and an
            // OK-only box IDOK.
            BoxReply reply;
            if (next < replies_.size())
                reply = replies_[next++];
            else
                reply.button = GetDlgItem(found.box, IDNO) ? IDNO : GetDlgItem(found.box, IDCANCEL) ? IDCANCEL : IDOK;
            // For a message box edit is null and typed is ignored; the 5 s timeout keeps a hung
            // process from stalling the watcher.
            if (edit)
                SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reply.typed.c_str()), SMTO_BLOCK,
                                    5000, nullptr);
            Click(found.box, reply.button);
            // Up to 10 s for the box to close or hide, so the next pass does not answer it twice.
            for (int i = 0; i < 500 && IsWindow(found.box) && IsWindowVisible(found.box); ++i)
                Sleep(20);
        }
        Sleep(20);
    }
}

// If the process did not start, the default run (exitCode -1) comes back; otherwise boxes lives
// until return, answering until exit or 120 s.
DravikRun RunDravik(const std::wstring& arguments, const DravikRunOptions& options) {
    DravikRun run;
    DravikProcess dravik(arguments, options.program);
    EXPECT_TRUE(dravik.Started());
    if (!dravik.Started())
        return run;
    ProcessBoxes boxes(dravik.Id(), options.replies, options.dialogCaption, options.dialogButtons);
    run.exitCode = dravik.WaitForExit(120000);
    run.mainWindowShown = boxes.MainWindowShown();
    run.dialogAnswered = boxes.DialogAnswered();
    run.boxes = boxes.Seen();
    return run;
}

// Characters above 127 become '?', so the text stays plain ASCII.
std::string Describe(const std::vector<SeenBox>& boxes) {
    std::string text;
    for (const SeenBox& box : boxes) {
        std::wstring line = (box.input ? L"input box " : L"box ") + box.caption + L": " + box.text + L"\n";
        for (wchar_t c : line)
            text += c < 128 ? static_cast<char>(c) : '?';
    }
    return text;
}

} // namespace winetest

namespace winetest {
void PrintTo(const SeenBox& box, std::ostream* out) {
    *out << Describe({box});
}
} // namespace winetest
