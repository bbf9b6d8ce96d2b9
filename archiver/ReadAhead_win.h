#pragma once

// Opens the files to add, and reads their first bytes, on a thread of its own, a bounded number
// ahead of the one being added. Under Wine every open, first read and close is a round trip to the
// server; done one after another on the thread that feeds the deflate workers, they left the
// workers idle on trees of small files.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archiver/Streams.h"
#include "base/Scoped_win.h"

namespace uharc {

class ReadAhead;

// One file as the read-ahead thread left it: its first bytes, then the rest from the handle.
class AheadInput : public InStream {
public:
    AheadInput() = default;
    ~AheadInput() override;
    AheadInput(const AheadInput&) = delete;
    AheadInput& operator=(const AheadInput&) = delete;
    size_t Read(void* buffer, size_t size) override;
    bool Failed() const override { return failed_; }

private:
    friend class ReadAhead;
    ReadAhead* owner_ = nullptr;
    base::ScopedHandle handle_;
    std::vector<uint8_t> head_;
    size_t served_ = 0;
    bool atEnd_ = false;  // the head holds the whole file
    DWORD readError_ = 0; // a read of the head failed with this code
    bool failed_ = false;
};

class ReadAhead {
public:
    // paths[i] empty: nothing to open for that index.
    explicit ReadAhead(std::vector<std::wstring> paths);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Takes file i (in increasing order). False, with the open's error code as the last error,
    // when it could not be opened. Throws, on the caller's thread, what the read-ahead thread threw
    // (memory for a file's head) when file i is not ready.
    bool Take(size_t i, AheadInput& input);
    // Hands a handle over to be closed on the read-ahead thread.
    void Close(base::ScopedHandle handle);

private:
    struct Slot {
        base::ScopedHandle handle;
        DWORD openError = 0;
        DWORD readError = 0;
        bool atEnd = false;
        bool ready = false;
        std::vector<uint8_t> head;
    };
    void Work();
    void Serve();
    bool HasRoom() const;
    void SkipEmpty();

    std::vector<std::wstring> paths_;
    std::vector<Slot> slots_;
    std::vector<base::ScopedHandle> toClose_;
    size_t next_ = 0; // next index to open
    size_t aheadFiles_ = 0;
    size_t aheadBytes_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_; // what the thread threw; it opens no more files
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::thread thread_;
};

} // namespace uharc
