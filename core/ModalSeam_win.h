#pragma once

// One seam for every modal interaction: message boxes, the general error box, the input box,
// the mail hand-off and the file and folder dialogs. The program shows the real thing; a test
// installs a handler that answers instead and sees what would have been shown.
#include <functional>
#include <optional>
#include <string>

enum class ModalKind {
    AskYesNo,
    ErrorBox,
    InfoBox,
    AskOkCancel,
    AskChoice, // text the question, value the buttons' captions one a line; answer.code the index
               // (a refusal, ok false, is the last button)
    ApplicationError, // the general error box for uncaught errors
    InputBox,
    SendMail,
    OpenDialog,
    SaveDialog,
    BrowseFolder,
};

// What each kind carries:
//   boxes           caption the application title, text the message (the general error box's with
//                   its full stop)
//   InputBox        caption the title, text the prompt, value the default text
//   SendMail        caption the subject, text the attachment, value the recipient's address
//   BrowseFolder    caption the title, text the root, value the folder it opens on (empty: none)
//   Open/SaveDialog caption the title, text the filter, value the initial path
struct ModalRequest {
    ModalKind kind;
    std::wstring caption;
    std::wstring text;
    std::wstring value;
};

struct ModalAnswer {
    bool ok = false;   // Yes / OK / chosen; false for No / Cancel
    std::wstring text; // typed text, chosen path
    int code = 0;      // the mail hand-off's result code (0 handed over)
};

using ModalHandler = std::function<ModalAnswer(const ModalRequest&)>;

// Installs handler (an empty one restores the real windows).
void SetModalHandler(ModalHandler handler);
// The handler's answer, or nothing when the real window must be shown.
std::optional<ModalAnswer> AnswerThroughSeam(const ModalRequest& request);

// The application title: the caption of every box, kept equal to the main window's caption.
void SetApplicationTitle(const std::wstring& title);
const std::wstring& ApplicationTitle();
