// d: the selected entries dropped, the others copied into a work file beside the archive, which
// then takes the archive's place. On any failure the archive stays as it was.
#include "archiver/CommandShared_win.h"
#include "archiver/ConsoleText.h"

namespace uharc {

namespace {

// Runs Open, Choose, WriteKept and Replace in that order; any step's failure returns 1 with the
// archive unchanged. The work file sits in the archive's own folder, so the final move stays on
// one volume.
class DeleteJob {
public:
    DeleteJob(const Options& o, Console& out, CryptoProvider& crypto)
        : o_(o), out_(out), crypto_(crypto), archive_(ArchivePath(o.archive)),
          output_(static_cast<size_t>(o.bufferKB) * 1024) {}
    // A run that an exception ends (memory for a coder) leaves no work file behind either.
    ~DeleteJob() { DropWorkFile(); }
    // Copying is deleted: the work file and the open archive belong to one job.
    DeleteJob(const DeleteJob&) = delete;
    DeleteJob& operator=(const DeleteJob&) = delete;

    int Run() {
        if (!Open() || !Choose())
            return 1;
        out_.Line("Deleting " + std::to_string(removed_) + " items");
        if (!WriteKept())
            return 1;
        if (!Replace())
            return 1;
        out_.Line("Completed deleting " + std::to_string(removed_) + " items");
        return 0;
    }

private:
    // CheckFrames runs before anything is written, so a damaged archive is refused rather than
    // rewritten.
    bool Open() {
        ArchiveReader::Status status;
        if (!OpenArchive(archive_, *file_, reader_, o_, crypto_, status, error_)) {
            if (status == ArchiveReader::Status::WrongPassword)
                error_ = "Wrong password for " + Shown(archive_);
            out_.Error(error_);
            return false;
        }
        if (!reader_.CheckFrames(error_)) {
            out_.Error(error_);
            return false;
        }
        return true;
    }

    // Every selector must match: a name mistyped deletes nothing rather than less than asked.
    bool Choose() {
        // Naming nothing, or naming entries that select none, are both errors: d never runs
        // without something to drop.
        if (!SelectEntries(o_, reader_, out_, chosen_))
            return false;
        if (!chosen_.named) {
            out_.Error("No entries to delete given");
            return false;
        }
        for (const std::string& selector : chosen_.unmatched)
            out_.Error(NothingMatches(selector));
        if (!chosen_.unmatched.empty())
            return false;
        // removed_ counts selected entries, folders included, for the messages.
        for (bool selected : chosen_.selected)
            removed_ += selected ? 1 : 0;
        if (removed_ == 0) {
            out_.Error("No entries selected to delete");
            return false;
        }
        return true;
    }

    // keptBytes sums the sizes of unselected entries, the writer's expected total. Settings come
    // from the old archive, and the password is passed only when it was encrypted, so the copy
    // keeps both.
    bool WriteKept() {
        std::wstring folder = archive_.substr(0, archive_.find_last_of(L'\\'));
        work_ = MakeWorkFileName(crypto_, folder);
        workFileMade_ = output_.Create(work_, CREATE_NEW);
        if (!workFileMade_) {
            out_.Error("Cannot create work file in " + Shown(folder) + ": " + LastErrorText());
            return false;
        }
        uint64_t keptBytes = 0;
        for (size_t i = 0; i < reader_.EntryCount(); ++i)
            if (!chosen_.selected[i])
                keptBytes += reader_.EntryAt(i).size;
        ArchiveWriter writer(output_);
        writer.SetExpectedBytes(keptBytes);
        if (!writer.Begin(reader_.Settings(), reader_.Encrypted() ? &o_.password : nullptr, &crypto_, error_))
            return Fail(error_);
        for (size_t i = 0; i < reader_.EntryCount(); ++i) {
            Entry e = reader_.EntryAt(i);
            if (chosen_.selected[i]) {
                out_.Line("Deleting " + ShownName(e.name));
                continue;
            }
            // The entries after a dropped one of a solid group are coded again.
            if (!writer.CopyEntry(reader_, i, error_))
                return Fail("Cannot copy " + ShownName(e.name) + ": " + error_);
        }
        if (!writer.Finish(error_))
            return Fail(error_);
        if (!output_.Close(nullptr, true))
            return Fail("Cannot write work file " + Shown(work_) + ": " + LastErrorText());
        return true;
    }

    // The reader and file close before the move. workFileMade_ is cleared only on success; on
    // failure Fail deletes the work file and the archive stays.
    bool Replace() {
        reader_ = ArchiveReader();
        file_.reset(); // closed: the archive is replaced next
        if (MoveFileExW(Long(work_).c_str(), Long(archive_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            workFileMade_ = false;
            return true;
        }
        return Fail("Cannot write archive " + Shown(archive_) + ": " + LastErrorText());
    }

    // Returns false so the steps can return it directly.
    bool Fail(const std::string& text) {
        DropWorkFile();
        out_.Error(text);
        return false;
    }

    // The flag makes a second call do nothing; Fail and the destructor both call it.
    void DropWorkFile() {
        if (!workFileMade_)
            return;
        output_.Abandon();
        DeleteFileW(Long(work_).c_str());
        workFileMade_ = false;
    }

    const Options& o_;
    Console& out_;
    CryptoProvider& crypto_;
    std::wstring archive_;
    std::wstring work_;
    bool workFileMade_ = false; // work_ is ours to delete
    FileOutput output_;
    std::unique_ptr<FileInput> file_ = std::make_unique<FileInput>();
    ArchiveReader reader_;
    ChosenEntries chosen_;
    uint64_t removed_ = 0;
    std::string error_;
};

} // namespace

// The d command: one DeleteJob per run, returning its exit code.
int Delete(const Options& o, Console& out, CryptoProvider& crypto) {
    return DeleteJob(o, out, crypto).Run();
}

} // namespace uharc
