#pragma once

// What the progress window makes of the archiver's console output: chunks of 8-bit text (or of
// UTF-8, when the archiver begins its output with a byte-order mark) in,
// the window's whole display and the things it must do out. No window here; TFormProgress
// renders Display() as it stands and carries out the effects in the order given.
//
// How the window uses it:
//   FormCreate         construct one for the job (kind, JobTotalBytes, the application title, the
//                      user's decimal separator, a system code page decoder) and render Display(),
//                      including its compaction for extracting and testing.
//   HandleOutputChunk  Feed(buffer, size, JobTimer.ElapsedSeconds()); when Display().Revision
//                      moved, render Display(); store JobTotalBytes() back into the shared
//                      JobTotalBytes; then carry out each effect of the returned list in order.
//   end of the child   ChildEnded(exit code, JobTimer.ElapsedSeconds()), handled as a chunk.
//   FormCloseQuery     closing is allowed when Display().Finished.
// Once the window has closed (Cancel, an error, the end), nothing more is fed: in particular the
// end of a child killed by Cancel must not reach ChildEnded, or it would be reported as unexpected.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ListaUHA.h"

// Deleting: the archiver's d, which names each entry it drops on a line "Deleting <name>".
enum class TJobKind : std::uint8_t { Adding = 0, Extracting = 1, Testing = 2, Deleting = 3 };

struct TProgressDisplay {
    std::wstring Label1; // current item or job line
    std::wstring Label2; // elapsed
    std::wstring Label3; // percentage
    std::wstring Label4; // processed bytes, or "Done : "
    std::wstring Label5; // packed bytes (adding)
    std::wstring Label6; // ratio (adding)
    std::wstring Label7; // remaining
    std::wstring Label8; // total
    bool Label5Visible = true;
    bool Label6Visible = true;
    bool ProgressBar3Visible = true;
    // Extracting and testing: the "Progress" group 60 high, what lies below it 37 pixels higher
    // and the window 37 pixels lower.
    bool Compact = false;
    int ProgressBar2 = 0; // 0-100
    int ProgressBar3 = 0; // 0-100
    std::wstring Caption;
    std::wstring ApplicationTitle;
    std::wstring TrayTip;
    std::wstring StatusText;     // the status bar's one panel
    std::wstring Button2Caption; // "Cancel", then "Close" once the job has completed
    // Completed, an error line, the crash line or an unexpected end: later output is ignored
    // and the window may close.
    bool Finished = false;
    // Moves on every change of the fields above, so the window can skip rendering an unchanged display.
    std::uint64_t Revision = 0;
};

enum class TProgressEffectKind : std::uint8_t {
    ShowErrorBox, // ShowErrorBox(Text)
    ShowInfoBox,  // ShowInfoBox(Text)
    // The job completed: remove the tray icon if shown, its double-click now only hides it, show
    // the window; Button2 now closes the window without asking.
    JobCompleted,
    // Click Button2 when "Close at the end" is checked.
    CloseAtEnd,
    // Close the window (Display().Finished is set already, so the close check lets it go).
    CloseWindow,
};

struct TProgressEffect {
    TProgressEffectKind Kind;
    std::wstring Text;
};

// Turns a piece of 8-bit text into wide text (the window decodes the system code page; the default
// widens each byte).
using TProgressDecoder = void (*)(std::string_view bytes, std::wstring& text);

struct TProgressColumns;

class TProgressInterpreter {
public:
    TProgressInterpreter(TJobKind kind, std::int64_t jobTotalBytes, std::wstring savedApplicationTitle,
                         wchar_t decimalSeparator = L'.', TProgressDecoder decoder = nullptr);

    const TProgressDisplay& Display() const { return display_; }
    // The total announced by the last header: the previous job's until this job's header arrives.
    std::int64_t JobTotalBytes() const { return jobTotalBytes_; }

    // Exactly size bytes of buffer (no terminator needed), from the child's standard output or its
    // standard error. A line cut at the end of a chunk is kept and completed by the next chunk of
    // the same stream. The list returned lives until the next call.
    const std::vector<TProgressEffect>& Feed(const char* buffer, std::size_t size, std::int32_t elapsedSeconds,
                                             bool errorStream = false);
    // The child has ended and its output is drained: a last line without a line break is read now.
    // If no completion, error or crash line came, the job ends with an error box giving the exit
    // code, as for an error line.
    const std::vector<TProgressEffect>& ChildEnded(std::uint32_t exitCode, std::int32_t elapsedSeconds);

    // The archiver acknowledged UHARC_UTF8 (a byte-order mark began a stream): its text is UTF-8
    // and columns count characters.
    bool Utf8() const { return utf8_; }

    // One line as the console gives it, without its line break.
    const std::vector<TProgressEffect>& Aggiorna(std::string_view line, std::int32_t elapsedSeconds);

private:
    void Interpret(std::string_view line, std::int32_t elapsedSeconds);
    void Header(std::string_view line);
    void Progress(std::string_view line, const TProgressColumns& columns, bool adding, std::int32_t elapsedSeconds);
    void Completion(std::string_view line, std::int32_t elapsedSeconds);
    void AddingByteLabels(std::string_view line);
    void EndWithError(std::wstring text);
    void Decode(std::string_view bytes, std::wstring& text) const;
    std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) const;
    void Changed() { ++display_.Revision; }

    TJobKind kind_;
    std::int64_t jobTotalBytes_;
    std::wstring savedApplicationTitle_;
    wchar_t decimalSeparator_;
    TProgressDecoder decoder_;
    bool awaitingHeader_ = true;
    std::int32_t lastUpdateSecond_ = 0;
    TProgressDisplay display_;
    std::vector<TProgressEffect> effects_;
    struct TStreamStart {
        bool decided = false;
        std::string head; // first bytes while they may still be a byte-order mark
    };
    bool utf8_ = false;
    TStreamStart outputStart_;
    TStreamStart errorStart_;
    TLineSplitter outputLines_;
    TLineSplitter errorLines_;
    std::wstring scratch_;
};
