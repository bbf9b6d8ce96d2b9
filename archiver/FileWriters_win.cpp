/*
 * Whole small files are created, written, time-stamped and closed on worker threads, and their
 * outcomes come back in the order they were given. Submit puts each job both in slots_, in
 * submission order, and in waiting_, the jobs not yet begun. Workers take jobs from waiting_, run
 * Make outside the lock, and mark the slot done. TakeOldest waits only on the front slot, so a
 * later job that finishes first stays queued until every job before it is taken. One mutex guards
 * the queues, bytes_ and stop_, and bytes_ counts the file data held by every slot not yet taken.
 */
#include "archiver/FileWriters_win.h"

#include "archiver/WinFiles_win.h"

namespace uharc {

FileWriters::FileWriters(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t)
        threads_.emplace_back([this] { Work(); });
}

FileWriters::~FileWriters() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing waiting_ under the lock drops the jobs not yet begun, so a worker's wait sees
        // stop_ with an empty queue and returns; a job already taken runs to its end before join
        // returns.
        stop_ = true;
        waiting_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void FileWriters::Submit(Job job) {
    auto slot = std::make_unique<Slot>();
    slot->job = std::move(job);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Make hands the data back in the result, so TakeOldest subtracts the same size it adds
        // here.
        bytes_ += slot->job.data.size();
        waiting_.push_back(slot.get());
        slots_.push_back(std::move(slot));
    }
    work_.notify_one();
}

size_t FileWriters::Jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.size();
}

size_t FileWriters::Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

FileWriters::Result FileWriters::TakeOldest() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The slot list must not be empty; notify_all in Work wakes this wait whichever slot finished,
    // and the wait sleeps again unless the finished slot is the front one.
    done_.wait(lock, [&] { return slots_.front()->done; });
    std::unique_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    bytes_ -= slot->result.data.size();
    return std::move(slot->result);
}

void FileWriters::Work() {
    for (;;) {
        Slot* slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
            // A worker returns only when nothing is waiting, so the jobs still queued are taken
            // before stop_ ends it.
            if (waiting_.empty())
                return;
            slot = waiting_.front();
            waiting_.pop_front();
        }
        // Run without the lock, so several files are made at once.
        Result result = Make(slot->job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->result = std::move(result);
            slot->done = true;
        }
        done_.notify_all();
    }
}

// As the writer of a file alone does it: created new with its attributes, written, its time set
// on the handle, closed; a file that cannot be completed goes again.
FileWriters::Result FileWriters::Make(Job& job) {
    Result result;
    try {
        FileOutput output(0);
        if (!output.Create(job.path, CREATE_NEW, job.attributes)) {
            result.code = GetLastError();
            // CREATE_NEW refuses an existing name, so Exists means nothing on disk was changed.
            result.outcome = result.code == ERROR_FILE_EXISTS || result.code == ERROR_ALREADY_EXISTS
                                 ? Outcome::Exists
                                 : Outcome::CreateFailed;
        } else if (!output.Write(job.data.data(), job.data.size()) || !output.Close(&job.time)) {
            result.code = GetLastError();
            result.outcome = Outcome::WriteFailed;
            output.Abandon();
            // The attributes given at creation may include read-only, which would make DeleteFileW
            // fail; resetting them first lets the half-written file be removed.
            SetFileAttributesW(Long(job.path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Long(job.path).c_str());
        }
    } catch (...) {
        // Only the memory for a long name can fail here; nothing is left behind but the file.
        result.code = ERROR_NOT_ENOUGH_MEMORY;
        result.outcome = Outcome::CreateFailed;
    }
    // The data goes back even on failure, which keeps bytes_ in step and lets the caller use the
    // bytes again.
    result.data = std::move(job.data);
    return result;
}

} // namespace uharc
