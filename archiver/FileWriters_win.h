#pragma once

// Small files made on threads of their own, their outcomes taken back in the order they were
// given. Under Wine each new file costs three round trips to the server (the create, the
// descriptor for its write, the close); made one after another, each waits for the server's turn
// alone, while several in flight share it.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace uharc {

class FileWriters {
public:
    struct Job {
        std::wstring path;
        DWORD attributes = FILE_ATTRIBUTE_NORMAL;
        FILETIME time{};
        std::vector<uint8_t> data; // the whole file
    };
    enum class Outcome {
        Written,
        Exists,       // nothing changed: a file or folder has the name (CREATE_NEW refused)
        CreateFailed, // nothing changed
        WriteFailed,  // the file was made and is gone again
    };
    struct Result {
        Outcome outcome = Outcome::Written;
        DWORD code = 0;            // the system's error, when not written
        std::vector<uint8_t> data; // given back
    };

    explicit FileWriters(unsigned threads);
    // Jobs not yet begun are dropped; those begun are finished.
    ~FileWriters();
    FileWriters(const FileWriters&) = delete;
    FileWriters& operator=(const FileWriters&) = delete;

    void Submit(Job job);
    size_t Jobs();
    size_t Bytes();
    // Waits for the outcome of the oldest job given and not yet taken; there must be one.
    Result TakeOldest();

private:
    struct Slot {
        Job job;
        bool done = false;
        Result result;
    };
    void Work();
    static Result Make(Job& job);

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::unique_ptr<Slot>> slots_; // in the order given
    std::deque<Slot*> waiting_;               // not yet begun
    size_t bytes_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace uharc
