/*
 * Wraps the Windows calls Dravik needs: message, choice and input boxes, folder browsing, child
 * processes waited on or with output sent to a file, folder creation and write probes, mail
 * through Simple MAPI, shell icons and type names, and a list of the run's temporary files. Each
 * box, the mail and the folder dialog first ask AnswerThroughSeam and show a real window only when
 * it gives no answer, owned by BoxOwner. SetApplicationWindow and SetResourceModule store the
 * handles the boxes use; the temporary-file list is one function-local static shared by
 * NewRunTempFileName, RememberRunTempFile, DeleteRunTempFile and TakeRunTempFiles.
 */
#include "core/FunzioniGenerali_win.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "base/CodePage_win.h"
#include "core/ModalSeam_win.h"
#include "base/Scoped_win.h"
#include "base/Win32_win.h"
#include "ui/ModalLoop_win.h"
#include "ui/ShellListView_win.h"
#include "ui/Window_win.h"
#include "core_res.h"

namespace {
// Set through SetApplicationWindow; BoxOwner checks it with IsWindow first, so a destroyed window
// counts as none.
HWND g_applicationWindow = nullptr;
// Null means the executable itself: ResourceModule then falls back to GetModuleHandleW(nullptr)
// for the dialog templates.
HMODULE g_resourceModule = nullptr;

// Case-blind ordering in the user's locale collation, used to sort every folder listing.
bool NameLess(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

// A name shorter than the suffix cannot end with it, and the early return keeps the tail pointer
// inside the string; the comparison itself is ordinal and case-blind.
bool EndsWithNoCase(const std::wstring& name, const std::wstring& suffix) {
    if (name.size() < suffix.size())
        return false;
    return CompareStringOrdinal(name.c_str() + name.size() - suffix.size(), static_cast<int>(suffix.size()),
                                suffix.c_str(), static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

// Runs one FindFirstFileW/FindNextFileW search over pattern, keeps the entries the filter accepts
// and sorts them with NameLess; a pattern that matches nothing or a folder that cannot be read
// gives an empty list.
template <class Keep> std::vector<std::wstring> ListFolder(const std::wstring& pattern, Keep keep) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    base::ScopedFind search(FindFirstFileW(pattern.c_str(), &data));
    if (!search)
        return names;
    do {
        if (keep(data))
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(search.Get(), &data));
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// One box through the seam, or the real one. True for Yes / OK.
bool Box(ModalKind kind, const std::wstring& message, UINT type) {
    // A seam answer skips the window entirely; the request carries the title and message with an
    // empty fourth text.
    if (auto answer = AnswerThroughSeam(ModalRequest{kind, ApplicationTitle(), message, L""}))
        return answer->ok;
    // MB_TASKMODAL keeps the box modal to the whole thread even when BoxOwner gives no window;
    // only Yes and OK count as true, so No, Cancel and a closed box give false.
    int pressed = MessageBoxW(BoxOwner(), message.c_str(), ApplicationTitle().c_str(), type | MB_TASKMODAL);
    return pressed == IDYES || pressed == IDOK;
}

// Simple MAPI's records, in the ANSI and the wide form (the same layout).
template <class Char> struct MailRecipient {
    // Field order and types must match the library's recipient record, since the structure is
    // handed over by pointer.
    ULONG reserved;
    ULONG recipientClass;
    Char* name;
    Char* address;
    ULONG entryIdSize;
    void* entryId;
};
// Only position and pathName are ever filled; fileName stays null.
template <class Char> struct MailFile {
    ULONG reserved;
    ULONG flags;
    ULONG position;
    Char* pathName;
    Char* fileName;
    void* fileType;
};
// SendThrough value-initialises this record, so every pointer it does not set stays null and every
// count zero.
template <class Char> struct MailMessage {
    ULONG reserved;
    Char* subject;
    Char* noteText;
    Char* messageType;
    Char* dateReceived;
    Char* conversationId;
    ULONG flags;
    MailRecipient<Char>* originator;
    ULONG recipientCount;
    MailRecipient<Char>* recipients;
    ULONG fileCount;
    MailFile<Char>* files;
};
// MAPISendMailW and MAPISendMail share this signature apart from the character type of the
// records.
template <class Char>
using SendMailFunction = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MailMessage<Char>* message, ULONG flags,
                                        ULONG reserved);

// MAPI_LOGON_UI lets the library show a logon window when needed, and MAPI_DIALOG shows the
// message to the user before sending instead of sending it silently.
constexpr ULONG kMapiLogonUi = 0x1;
constexpr ULONG kMapiDialog = 0x8;

// Fills the records over the given texts (all of one character type) and calls send.
template <class Char, class String>
int SendThrough(SendMailFunction<Char> send, HWND parent, String subject, String body, String attachment,
                String fromName, String fromAddress, String toName, String toAddress) {
    // The records point into the String parameters, which are taken by value and so live until
    // send returns; data() gives the mutable Char pointers the records hold.
    MailMessage<Char> message{};
    if (!subject.empty())
        message.subject = subject.data();
    if (!body.empty())
        message.noteText = body.data();
    MailRecipient<Char> originator{};
    // Without a sender address no originator record is passed at all.
    if (!fromAddress.empty()) {
        originator.recipientClass = 0; // MAPI_ORIG
        // A missing display name falls back to the address, so the name pointer is set whenever
        // the record is used.
        originator.name = fromName.empty() ? fromAddress.data() : fromName.data();
        originator.address = fromAddress.data();
        message.originator = &originator;
    }
    MailRecipient<Char> recipient{};
    if (!toAddress.empty()) {
        recipient.recipientClass = 1; // MAPI_TO
        recipient.name = toName.empty() ? toAddress.data() : toName.data();
        recipient.address = toAddress.data();
        message.recipientCount = 1;
        message.recipients = &recipient;
    }
    MailFile<Char> file{};
    if (!attachment.empty()) {
        file.position = 0xFFFFFFFF; // not placed inside the body text
        file.pathName = attachment.data();
        message.fileCount = 1;
        message.files = &file;
    }
    // No session handle is passed and the parent window travels as the ULONG_PTR the entry
    // expects; the MAPI result comes back as an int, 0 meaning success.
    return static_cast<int>(send(0, reinterpret_cast<ULONG_PTR>(parent), &message, kMapiLogonUi | kMapiDialog, 0));
}

// Lives on InputBox's stack for the whole dialog; the pointers refer to InputBox's own arguments,
// and text receives the typed value on OK.
struct InputBoxState {
    const std::wstring* title;
    const std::wstring* prompt;
    const std::wstring* defaultText;
    bool masked;
    std::wstring text;
};

INT_PTR InputBoxMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // lParam is the state pointer from DialogBoxParamW; storing it in DWLP_USER is how the
            // later WM_COMMAND finds it again.
            auto* state = reinterpret_cast<InputBoxState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, state->title->c_str());
            SetDlgItemTextW(dialog, IDC_INPUTBOX_PROMPT, state->prompt->c_str());
            SetDlgItemTextW(dialog, IDC_INPUTBOX_EDIT, state->defaultText->c_str());
            HWND edit = GetDlgItem(dialog, IDC_INPUTBOX_EDIT);
            if (state->masked)
                SendMessageW(edit, EM_SETPASSWORDCHAR, L'\x25CF', 0); // also sets ES_PASSWORD
            // Selects the whole default text so typing replaces it.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
            // FALSE tells the dialog manager not to set focus itself, which would undo the
            // SetFocus above.
            return FALSE; // focus set here
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
                HWND edit = GetDlgItem(dialog, IDC_INPUTBOX_EDIT);
                int length = GetWindowTextLengthW(edit);
                // The buffer is one longer than the text for the terminating null and is then
                // trimmed back to the length; an empty edit gives an empty string.
                state->text.assign(static_cast<std::size_t>(length) + 1, L'\0');
                GetWindowTextW(edit, state->text.data(), length + 1);
                state->text.resize(static_cast<std::size_t>(length));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Esc and the close box also arrive as IDCANCEL; text stays empty, and InputBox
            // returns it.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// Pointers into AskChoice's arguments, valid while the dialog runs.
struct ChoiceBoxState {
    const std::wstring* message;
    const std::vector<std::wstring>* buttons;
};

// The buttons sit right-aligned in the template's three places; a box of two leaves the first
// place empty and keeps the default on the first answer.
INT_PTR ChoiceBoxMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            // Cancel, Esc and the close box end with count - 1, the index of the last button, so
            // dismissing the box answers like the last choice.
            EndDialog(dialog, static_cast<INT_PTR>(GetWindowLongPtrW(dialog, DWLP_USER)) - 1);
            return TRUE;
        }
        if (id >= IDC_ASKCHOICE_FIRST && id < IDC_ASKCHOICE_FIRST + 3) {
            int count = static_cast<int>(GetWindowLongPtrW(dialog, DWLP_USER));
            // Maps the place back to the answer index: with count 2, places 1 and 2 give 0 and 1;
            // with count 3 the place is the index.
            EndDialog(dialog, id - IDC_ASKCHOICE_FIRST - (3 - count));
            return TRUE;
        }
    }
    return FALSE;
}

// Initialisation runs directly; every later message goes through base::Guarded with FALSE as its
// fallback result.
INT_PTR CALLBACK ChoiceBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<ChoiceBoxState*>(lParam);
        // The count is kept in DWLP_USER because ChoiceBoxMessage needs it to map places and
        // Cancel to answers.
        int count = static_cast<int>(std::min<std::size_t>(state->buttons->size(), 3));
        SetWindowLongPtrW(dialog, DWLP_USER, count);
        SetWindowTextW(dialog, ApplicationTitle().c_str());
        SetDlgItemTextW(dialog, IDC_ASKCHOICE_TEXT, state->message->c_str());
        SendDlgItemMessageW(dialog, IDC_ASKCHOICE_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)), 0);
        for (int place = 0; place < 3; ++place) {
            HWND button = GetDlgItem(dialog, IDC_ASKCHOICE_FIRST + place);
            // Buttons fill the last places: with count 2, place 0 gets index -1 and is hidden and
            // disabled so it cannot be clicked or reached by keyboard.
            int index = place - (3 - count);
            if (index < 0) {
                ShowWindow(button, SW_HIDE);
                EnableWindow(button, FALSE);
                continue;
            }
            SetWindowTextW(button, (*state->buttons)[static_cast<std::size_t>(index)].c_str());
            // The first answer becomes the default push button, so Enter picks it.
            SendMessageW(button, BM_SETSTYLE, index == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
            if (index == 0)
                SetFocus(button);
        }
        return FALSE; // focus set here
    }
    return base::Guarded([&] { return ChoiceBoxMessage(dialog, message, wParam, lParam); },
                         []() -> INT_PTR { return FALSE; });
}

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return base::Guarded([&] { return InputBoxMessage(dialog, message, wParam, lParam); },
                       []() -> INT_PTR { return FALSE; });
}

// data is the folder text passed in BROWSEINFOW's lParam; once the dialog exists it is selected,
// TRUE meaning the value is a path and not an item list.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

struct DisabledWindows {
    std::vector<HWND> windows;
};

// Disables each visible, enabled top-level window of the thread and records it, so BrowseForFolder
// re-enables exactly those and leaves windows already disabled or hidden as they were.
BOOL CALLBACK DisableWindow(HWND window, LPARAM parameter) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        reinterpret_cast<DisabledWindows*>(parameter)->windows.push_back(window);
    }
    return TRUE;
}
} // namespace

void SetApplicationWindow(HWND window) {
    g_applicationWindow = window;
}

HWND BoxOwner() {
    // Passes the application window only while it still exists; TopModalWindow then chooses the
    // owner from it.
    return ui::TopModalWindow(IsWindow(g_applicationWindow) ? g_applicationWindow : nullptr);
}

HWND ApplicationWindow() {
    return g_applicationWindow;
}

void SetResourceModule(HMODULE module) {
    g_resourceModule = module;
}

HMODULE ResourceModule() {
    return g_resourceModule ? g_resourceModule : GetModuleHandleW(nullptr);
}

// Only the first character of the separator is used; a result of 1 or less means no character was
// read, since 1 counts only the terminating null, and the dot is the fallback.
wchar_t UserDecimalSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1)
        return separator[0];
    return L'.';
}

// These forms read the user's separator on every call, so a change in regional settings shows at
// once.
std::wstring TruncDecimals(double value, int decimals) {
    return TruncDecimals(value, decimals, UserDecimalSeparator());
}

std::wstring SizeToText(std::int64_t bytes) {
    return SizeToText(bytes, UserDecimalSeparator());
}

std::vector<std::wstring> ListSubfolders(const std::wstring& folder) {
    if (folder.empty())
        return {};
    // Matches every entry with *.*; the filter keeps directories and drops the . and .. entries.
    return ListFolder(AddBackslash(folder) + L"*.*", [](const WIN32_FIND_DATAW& data) {
        return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(data.cFileName, L".") != 0 &&
               wcscmp(data.cFileName, L"..") != 0;
    });
}

std::vector<std::wstring> ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension) {
    if (folder.empty() || extension.empty())
        return {};
    // An extension given without its dot gets one, so txt and .txt search alike.
    std::wstring dotted = extension[0] == L'.' ? extension : L"." + extension;
    // The search also matches short (8.3) names: "*.$$$" would find "a.$$$x" by its short name.
    bool wildcard = dotted.find_first_of(L"*?") != std::wstring::npos;
    // Without wildcards the exact-suffix check drops files the search found only by their short
    // name; with wildcards every non-folder match is kept.
    return ListFolder(AddBackslash(folder) + L"*" + dotted, [&](const WIN32_FIND_DATAW& data) {
        return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               (wildcard || EndsWithNoCase(data.cFileName, dotted));
    });
}

// Starts commandLine with no separate program path, so its first word names the program, and
// blocks until the child ends; true only says the process started, its exit code is not read.
bool RunAndWait(const std::wstring& title, const std::wstring& commandLine, int showState) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = static_cast<WORD>(showState);
    // lpTitle takes a non-const pointer, so the title is copied first.
    std::wstring consoleTitle = title;
    startup.lpTitle = title.empty() ? nullptr : consoleTitle.data();
    // CreateProcessW may write into the command-line buffer, so it gets a private copy.
    std::wstring line = commandLine;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    base::ScopedHandle child(process.hProcess), childThread(process.hThread);
    WaitForSingleObject(child.Get(), INFINITE);
    return true;
}

bool StartHiddenWithOutput(const std::wstring& program, const std::wstring& commandLine, const wchar_t* environment,
                           HANDLE output, PROCESS_INFORMATION& process) {
    // Inheritable, so the child receives the NUL handle as its standard input and error.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // NUL gives the child an input that is at its end at once and a sink for its error output; if
    // it cannot be opened both handles are null.
    base::ScopedHandle nothing(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nothing ? nothing.Get() : nullptr;
    startup.hStdOutput = output;
    startup.hStdError = startup.hStdInput;
    std::wstring line = commandLine;
    process = PROCESS_INFORMATION{};
    // An environment block, when given, is wide text, which CREATE_UNICODE_ENVIRONMENT declares;
    // null inherits the caller's environment. CREATE_NO_WINDOW keeps a console program from
    // opening a console.
    DWORD flags = CREATE_NO_WINDOW | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
    // Inheritance is on so the NUL handle and output reach the child; output must itself be
    // inheritable, as RunAndWaitToFile makes it.
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                          const_cast<wchar_t*>(environment), nullptr, &startup, &process) != FALSE;
}

// Writes the hidden child's standard output into outputFile, created anew so any earlier content
// is gone, and waits up to timeLimit milliseconds. A child still running then is terminated with
// code 1 and waited for, so it has ended when this returns. False only when the file or the
// process cannot be made.
bool RunAndWaitToFile(const std::wstring& program, const std::wstring& commandLine, const std::wstring& outputFile,
                      DWORD* exitCode, const wchar_t* environment, DWORD timeLimit) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Shared for deleting: the caller deletes the file after reading it, possibly before every
    // handle of the ended child is gone.
    base::ScopedHandle output(
        CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output)
        return false;
    PROCESS_INFORMATION process{};
    bool started = StartHiddenWithOutput(program, commandLine, environment, output.Get(), process);
    // The child holds its own copy; ours goes now so that nothing keeps the file open.
    output.Reset();
    if (!started)
        return false;
    base::ScopedHandle child(process.hProcess), childThread(process.hThread);
    if (WaitForSingleObject(child.Get(), timeLimit) == WAIT_TIMEOUT) {
        TerminateProcess(child.Get(), 1);
        WaitForSingleObject(child.Get(), INFINITE);
    }
    // After a timeout the code read here is normally the 1 given to TerminateProcess.
    if (exitCode)
        GetExitCodeProcess(child.Get(), exitCode);
    return true;
}

// Walks up collecting each level that is not yet a folder, then creates them outermost first. With
// C:\a existing, C:\a\b\c collects C:\a\b\c and C:\a\b, then makes C:\a\b and C:\a\b\c. If one
// fails, the folders this call made are removed innermost first and error holds the failing code.
bool CreateFolderTree(const std::wstring& folder, DWORD& error) {
    // The missing folders, innermost first, up to the first one that exists.
    std::vector<std::wstring> missing;
    for (std::wstring current = folder; !current.empty() && !base::IsFolder(current);) {
        // Trailing separators go so ParentFolder sees the folder's own name last; size() > 1 keeps
        // a lone backslash.
        while (current.size() > 1 && (current.back() == L'\\' || current.back() == L'/'))
            current.pop_back();
        missing.push_back(current);
        std::wstring parent = ParentFolder(current);
        // Ends the walk if a parent does not shrink, so the loop always stops.
        if (parent.size() >= current.size())
            break;
        current = parent;
    }
    std::vector<std::wstring> made;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (CreateDirectoryW(it->c_str(), nullptr)) {
            made.push_back(*it);
            continue;
        }
        DWORD code = GetLastError();
        if (base::IsFolder(*it)) // made meanwhile by someone else
            continue;
        for (auto undo = made.rbegin(); undo != made.rend(); ++undo)
            RemoveDirectoryW(undo->c_str());
        error = code;
        return false;
    }
    return true;
}

// Tests write access by creating a new file in folder rather than by reading permissions. The name
// carries the process id and tick count; up to 100 numbered attempts step past names already
// taken, any other failure returns at once with its code in error, and after 100 taken names the
// result is false with the last exists code.
bool CanCreateFileIn(const std::wstring& folder, DWORD& error) {
    const std::wstring stem = AddBackslash(folder) + L"dravik-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Deleted by the system when closed, even if this process ends first.
        base::ScopedHandle probe(
            CreateFileW((stem + std::to_wstring(attempt) + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (probe)
            return true;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// The read-only attribute is reported as access denied without opening the file. OPEN_EXISTING
// never creates it, so a missing path fails with the system's own code, and wide sharing lets the
// test pass while others hold the file open.
bool CanWriteFile(const std::wstring& path, DWORD& error) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        error = GetLastError();
    return static_cast<bool>(file);
}

// A null verb opens with the default action; the result of ShellExecuteW is not looked at.
void ShellOpen(const std::wstring& target, HWND owner) {
    ShellExecuteW(owner, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// GetSystemDirectoryW gives 0 on failure and MAX_PATH or more when the buffer is too small; both
// give the empty path, which SendMailWithLibrary treats as no library.
std::wstring MailLibraryPath() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"";
    return AddBackslash(std::wstring(folder, length)) + L"MAPI32.DLL";
}

// Prefers MAPISendMailW and falls back to MAPISendMail after converting every text to the system
// code page. A library without either entry counts as error 1, and one that cannot be loaded keeps
// -1; any nonzero result is shown in the error box and returned.
int SendMailWithLibrary(const std::wstring& libraryPath, HWND parent, const std::wstring& subject,
                        const std::wstring& body, const std::wstring& attachment, const std::wstring& fromName,
                        const std::wstring& fromAddress, const std::wstring& toName, const std::wstring& toAddress) {
    int result = -1;
    // A full path only: a bare name would also search the program's and the current folder.
    base::ScopedModule library(libraryPath.empty() ? nullptr : LoadLibraryExW(libraryPath.c_str(), nullptr, 0));
    if (library) {
        auto sendWide = reinterpret_cast<SendMailFunction<wchar_t>>(
            reinterpret_cast<void*>(GetProcAddress(library.Get(), "MAPISendMailW")));
        auto sendAnsi = reinterpret_cast<SendMailFunction<char>>(
            reinterpret_cast<void*>(GetProcAddress(library.Get(), "MAPISendMail")));
        if (sendWide) {
            result = SendThrough<wchar_t, std::wstring>(sendWide, parent, subject, body, attachment, fromName,
                                                        fromAddress, toName, toAddress);
        } else if (sendAnsi) {
            // The 8-bit entry takes the code page; an attachment renamed on the way would be
            // another file (or none), so a text that cannot be carried stops the mail.
            const std::wstring* texts[] = {&subject, &body, &attachment, &fromName, &fromAddress, &toName, &toAddress};
            std::string bytes[7];
            for (std::size_t i = 0; i < 7; ++i) {
                if (!ToSystemCodePage(*texts[i], bytes[i])) {
                    ShowErrorBox(L"The mail client cannot be given this text in the system code page: " + *texts[i]);
                    // Returns before the general mail error box, so the user sees only this
                    // message.
                    return 1;
                }
            }
            result = SendThrough<char, std::string>(sendAnsi, parent, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                                                    bytes[5], bytes[6]);
        } else {
            result = 1;
        }
    }
    if (result != 0)
        ShowErrorBox(L"Error sending mail (" + std::to_wstring(result) + L").");
    return result;
}

int SendMail(HWND parent, const std::wstring& subject, const std::wstring& body, const std::wstring& attachment,
             const std::wstring& fromName, const std::wstring& fromAddress, const std::wstring& toName,
             const std::wstring& toAddress) {
    // A seam answer replaces the mail dialog; its code is reported and returned as a library
    // result would be.
    if (auto answer = AnswerThroughSeam(ModalRequest{ModalKind::SendMail, subject, attachment, toAddress})) {
        if (answer->code != 0)
            ShowErrorBox(L"Error sending mail (" + std::to_wstring(answer->code) + L").");
        return answer->code;
    }
    return SendMailWithLibrary(MailLibraryPath(), parent, subject, body, attachment, fromName, fromAddress, toName,
                               toAddress);
}

namespace {
// Function-local static, so the list exists before its first use from any file; it holds the run's
// remembered temporary files not yet deleted.
std::vector<std::wstring>& RunTempFiles() {
    static std::vector<std::wstring> files;
    return files;
}
} // namespace

// Draws a name with NewTempFileName and remembers it; RememberRunTempFile skips an empty name.
std::wstring NewRunTempFileName() {
    std::wstring name = NewTempFileName();
    RememberRunTempFile(name);
    return name;
}

void RememberRunTempFile(const std::wstring& path) {
    if (!path.empty())
        RunTempFiles().push_back(path);
}

// Only a remembered path is deleted. The entry is dropped once the file is gone, whether
// DeleteFileW removed it or it was already missing; a file that still exists stays listed for
// TakeRunTempFiles.
void DeleteRunTempFile(const std::wstring& path) {
    std::vector<std::wstring>& files = RunTempFiles();
    auto remembered = std::find(files.begin(), files.end(), path);
    if (remembered == files.end() || (!DeleteFileW(path.c_str()) && base::PathExists(path)))
        return;
    files.erase(remembered);
}

// Hands the whole list to the caller and leaves an empty one, so each file is handed over only
// once.
std::vector<std::wstring> TakeRunTempFiles() {
    return std::exchange(RunTempFiles(), {});
}

// Asks the shell by path for the system image-list index and type name; on failure info is all
// zero, so the index is 0 and the type name empty.
void GetShellFileInfo(const std::wstring& path, bool largeIcon, bool openIcon, SHFILEINFOW& info) {
    info = SHFILEINFOW{};
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_TYPENAME;
    if (openIcon)
        flags |= SHGFI_OPENICON;
    if (!largeIcon)
        flags |= SHGFI_SMALLICON;
    if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), flags))
        info = SHFILEINFOW{};
}

// Describes a file type by making an empty file with that extension in the temporary folder and
// asking the shell about it. Both the drawn and the probe name are remembered before the file is
// made, so a failed deletion leaves them in the run's list.
void GetExtensionShellInfo(const std::wstring& extension, SHFILEINFOW& info) {
    info = SHFILEINFOW{};
    // An extension no file name can hold describes no file type; with a colon it would name a
    // stream of another file, which deleting the probe would leave behind.
    if (extension.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos ||
        std::any_of(extension.begin(), extension.end(), [](wchar_t c) { return c < 32; }))
        return;
    std::wstring drawn = NewRunTempFileName();
    if (drawn.empty())
        return;
    // Without an extension (or with a bare dot, which Windows drops from a name) the probe is
    // the drawn name less its ".tmp": asked about the drawn file, the shell describes a ".tmp" file.
    std::wstring named = drawn + extension;
    // For an empty or dots-only extension and drawn name C:\T\A1.tmp the probe is C:\T\A1; the
    // slash check keeps a dot in a folder name from being taken for the extension.
    if (extension.find_first_not_of(L'.') == std::wstring::npos) {
        size_t dot = drawn.find_last_of(L'.');
        size_t slash = drawn.find_last_of(L'\\');
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
            named = drawn.substr(0, dot);
    }
    if (named != drawn)
        RememberRunTempFile(named);
    // Created and closed again before the shell is asked, so no handle of ours stays open when it
    // is deleted.
    base::ScopedHandle file(
        CreateFileW(named.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
        file.Reset();
        GetShellFileInfo(named, false, false, info);
    }
    // Deletes both names, whichever were actually made; each is also dropped from the run's list
    // once gone.
    DeleteRunTempFile(named);
    DeleteRunTempFile(drawn);
}

void UseSystemSmallIcons(HWND listView) {
    // With no system list the list view's images stay as they were.
    HIMAGELIST images = ui::SystemSmallImages();
    if (!images)
        return;
    // The system's list is shared: the list view must not destroy it with itself.
    LONG_PTR style = GetWindowLongPtrW(listView, GWL_STYLE);
    SetWindowLongPtrW(listView, GWL_STYLE, style | LVS_SHAREIMAGELISTS);
    SendMessageW(listView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

// folder is both the starting selection and the result: a starting value that is not an existing
// folder is cleared. True with the chosen path only when the user picks a file-system folder;
// otherwise folder keeps its checked starting value.
bool BrowseForFolder(const std::wstring& title, const std::wstring& root, std::wstring& folder) {
    DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder.clear();
    if (auto answer = AnswerThroughSeam(ModalRequest{ModalKind::BrowseFolder, title, root, folder})) {
        if (answer->ok)
            folder = answer->text;
        return answer->ok;
    }

    base::ComInitializer com;
    wchar_t name[MAX_PATH] = L"";
    base::ScopedCoMemory<PIDLIST_ABSOLUTE> rootItem;
    // A root the desktop cannot parse gives no item list, and with pidlRoot null the dialog roots
    // at the desktop.
    if (!root.empty()) {
        base::ComPtr<IShellFolder> desktop;
        if (SUCCEEDED(SHGetDesktopFolder(desktop.Put()))) {
            // ParseDisplayName takes a non-const buffer, hence the copy.
            std::wstring rootText = root;
            desktop->ParseDisplayName(BoxOwner(), nullptr, rootText.data(), nullptr,
                                      reinterpret_cast<PIDLIST_RELATIVE*>(rootItem.Put()), nullptr);
        }
    }
    BROWSEINFOW browse{};
    browse.hwndOwner = BoxOwner();
    browse.pidlRoot = rootItem.Get();
    browse.pszDisplayName = name;
    browse.lpszTitle = title.c_str();
    // BIF_RETURNONLYFSDIRS allows OK only on file-system folders, so SHGetPathFromIDListW below
    // can give a path.
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    if (!folder.empty()) {
        browse.lpfn = BrowseCallback;
        browse.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    }

    // The thread's visible windows are disabled by hand so none takes input while the dialog is
    // open, and the same ones are re-enabled after.
    DisabledWindows disabled;
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
    // SEM_FAILCRITICALERRORS stops the system's critical-error boxes, such as for a drive without
    // media, while the tree is browsed; the previous mode is restored at once.
    UINT oldErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    base::ScopedCoMemory<PIDLIST_ABSOLUTE> item(SHBrowseForFolderW(&browse));
    SetErrorMode(oldErrorMode);
    for (HWND window : disabled.windows)
        EnableWindow(window, TRUE);

    wchar_t path[MAX_PATH] = {};
    // A cancel gives a null item; both that and an item without a file-system path leave folder
    // unchanged and return false.
    if (!item || !SHGetPathFromIDListW(item.Get(), path))
        return false;
    folder = path;
    return true;
}

bool AskYesNo(const std::wstring& message) {
    return Box(ModalKind::AskYesNo, message, MB_YESNO | MB_ICONQUESTION);
}

bool ShowErrorBox(const std::wstring& message) {
    // Always returns true; the box's answer is dropped.
    Box(ModalKind::ErrorBox, message, MB_OK | MB_ICONERROR);
    return true;
}

bool ShowInfoBox(const std::wstring& message) {
    Box(ModalKind::InfoBox, message, MB_OK | MB_ICONINFORMATION);
    return true;
}

// Only OK gives true; Cancel and a closed box give false.
bool AskOkCancel(const std::wstring& message) {
    return Box(ModalKind::AskOkCancel, message, MB_OKCANCEL | MB_ICONWARNING);
}

void ShowApplicationError(const std::wstring& message) {
    Box(ModalKind::ApplicationError, WithFullStop(message), MB_OK | MB_ICONERROR);
}

// Rethrows to learn the type: a standard exception shows its what() text converted from the system
// code page, anything else a fixed text.
void ShowUncaughtError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowApplicationError(FromSystemCodePage(e.what()));
    } catch (...) {
        ShowApplicationError(L"Unknown error");
    }
}

namespace {
// Every window procedure of Dravik reports what escapes a handler in the general error box.
const bool reporterSet = (base::SetErrorReporter(ShowUncaughtError), true);
} // namespace

// Gives the index of the chosen button; Cancel, any out-of-range result and a count other than two
// or three give the last index. The seam receives the captions joined by line feeds.
int AskChoice(const std::wstring& message, const std::vector<std::wstring>& buttons) {
    int last = static_cast<int>(buttons.size()) - 1;
    std::wstring captions;
    for (const std::wstring& caption : buttons)
        captions += (captions.empty() ? L"" : L"\n") + caption;
    if (auto answer = AnswerThroughSeam(ModalRequest{ModalKind::AskChoice, ApplicationTitle(), message, captions}))
        return answer->ok && answer->code >= 0 && answer->code <= last ? answer->code : last;
    // The template has three button places, so only two or three answers can be shown.
    if (buttons.size() < 2 || buttons.size() > 3)
        return last;
    ChoiceBoxState state{&message, &buttons};
    // DialogBoxParamW returns -1 when the dialog cannot be made; that fails the range check and
    // gives the last index.
    INT_PTR result = DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(IDD_ASKCHOICE), BoxOwner(), ChoiceBoxProc,
                                     reinterpret_cast<LPARAM>(&state));
    return result >= 0 && result <= last ? static_cast<int>(result) : last;
}

std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText,
                      bool masked) {
    // Seam and dialog alike give empty text for a cancel, so an empty entry and a cancel read the
    // same.
    if (auto answer = AnswerThroughSeam(ModalRequest{ModalKind::InputBox, title, prompt, defaultText}))
        return answer->ok ? answer->text : std::wstring();
    InputBoxState state{&title, &prompt, &defaultText, masked, L""};
    INT_PTR result = DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(IDD_INPUTBOX), BoxOwner(), InputBoxProc,
                                     reinterpret_cast<LPARAM>(&state));
    return result == IDOK ? state.text : std::wstring();
}
