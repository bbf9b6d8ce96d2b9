#pragma once

// The archiver's listing read as it is written: the archiver runs hidden with its output on a
// pipe, and a reader thread parses each block into a catalogue while the caller's window stays
// responsive. Nothing is written to disk; Cancel ends the archiver and leaves nothing behind.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/Scoped_win.h"
#include "catalogue/ListaUHA.h"

class TListingRun {
public:
    TListingRun() = default;
    // Cancels a run still going.
    ~TListingRun();
    TListingRun(const TListingRun&) = delete;
    TListingRun& operator=(const TListingRun&) = delete;

    // Starts program (commandLine with the program quoted first, environment a UTF-16 block or
    // null) and the reader, which fills list (made empty first). False when either cannot start;
    // list is then untouched by the run. Until Done, only the reader touches list.
    bool Start(const std::wstring& program, const std::wstring& commandLine, const wchar_t* environment,
               TListaUHA& list);
    // Signalled once the reader has ended (the archiver ended or was ended).
    HANDLE DoneEvent() const { return thread_.Get(); }
    bool Done() const { return !thread_ || WaitForSingleObject(thread_.Get(), 0) == WAIT_OBJECT_0; }
    // Entries parsed so far; any thread.
    std::size_t Entries() const { return stream_ ? stream_->Entries() : 0; }
    // Ends the archiver and waits for the reader; the catalogue holds whatever came before.
    void Cancel();

    // Once Done: the listing was read whole; the archiver's error line or password request; a
    // listing too short to have a header (or a pipe that failed).
    bool Loaded() const { return loaded_; }
    const TListingReader* Reader() const { return stream_ ? &stream_->Reader() : nullptr; }
    bool ReadFailed() const { return readFailed_; }

private:
    static DWORD WINAPI ReaderEntry(void* self);
    void Read();

    base::ScopedHandle process_;
    base::ScopedHandle pipe_;
    base::ScopedHandle thread_;
    std::unique_ptr<TListingStream> stream_;
    TListaUHA* list_ = nullptr;
    std::atomic<bool> cancelled_{false};
    bool loaded_ = false;
    bool readFailed_ = false;
};

// What a listing's end means for the opener, as LoadListing reports it: the archiver's error line
// in an error box, or the password request or a missing listing handed back in problem.
void ReportListingOutcome(const TListingReader& reader, bool loaded, bool readFailed, TListingProblem* problem);
