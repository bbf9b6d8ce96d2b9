#pragma once

// Win32 halves of the streams, text conversions and the console.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "archiver/Crypto.h"
#include "archiver/Streams.h"
#include "archiver/Utf8.h"
#include "base/Scoped_win.h"

namespace uharc {

std::wstring Widen(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// To and from the system's 8-bit code page, which the front-end reads and writes.
std::string ToAnsi(const std::wstring& wide);
std::wstring FromAnsi(const std::string& bytes);
std::string Utf8ToAnsi(const std::string& utf8);
// The encoding of everything printed, chosen once at start before anything is printed: the system
// code page, or UTF-8 when the front-end asked for it.
void SetOutputEncoding(Encoding encoding);
Encoding OutputEncoding();
// Text as printed, in that encoding (UTF-8 always valid).
std::string Shown(const std::wstring& wide);
std::string ShownUtf8(const std::string& utf8);
std::string LastErrorText();
// A full path in the form that passes the 260-character limit when it is that long.
std::wstring Long(const std::wstring& path);

// A file opened for reading, sequentially or at offsets.
class FileInput : public InStream, public RandomInput {
public:
    FileInput() = default;
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    bool Open(const std::wstring& path);
    size_t Read(void* buffer, size_t size) override;
    bool Failed() const override { return failed_; }
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override;
    HANDLE Handle() const { return handle_.Get(); }

private:
    base::ScopedHandle handle_;
    uint64_t size_ = 0;
    bool failed_ = false;
};

// A file written through a buffer of the given size. A buffer may be handed over and back so
// that one serves many files (a fresh large block per file costs page faults).
class FileOutput : public OutStream {
public:
    explicit FileOutput(size_t bufferSize) { buffer_.reserve(bufferSize); }
    FileOutput(std::vector<char>&& buffer, size_t bufferSize) : buffer_(std::move(buffer)) {
        buffer_.clear();
        buffer_.reserve(bufferSize);
    }
    std::vector<char> TakeBuffer() { return std::move(buffer_); }
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    // disposition: CREATE_NEW or CREATE_ALWAYS; attributes of a new file.
    bool Create(const std::wstring& path, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
    bool Write(const void* data, size_t size) override;
    bool Flush();
    // Flushes, optionally sets the write time, and closes.
    bool Close(const FILETIME* writeTime = nullptr, bool toDisk = false);
    void Abandon();

private:
    bool WriteRaw(const void* data, size_t size);
    base::ScopedHandle handle_;
    std::vector<char> buffer_;
    bool failed_ = false;
};

// Lines to standard output: text in the output encoding (OutputEncoding) as the front-end reads it,
// or wide text on a real console. Redirected UTF-8 output begins with the byte order mark, which
// tells the front-end how to read the rest.
class Console {
public:
    Console();
    void Line(const std::string& text);
    // Lines already ended by CR LF, as one block.
    void Lines(const std::string& text);
    // A progress line: ends with a carriage return only, and is written at once.
    void Progress(const std::string& text);
    void Error(const std::string& text) { Line("ERROR: " + text); }
    // While held, lines are gathered and written in large blocks (a listing of millions of
    // lines); releasing writes what is left.
    void Hold(bool hold);
    ~Console();

private:
    void Write(const std::string& text);
    // Held lines go out in blocks this large: a pipe under Wine costs a trip through its server
    // per write, so a reader's pipe gets larger ones than a console.
    size_t HeldBlock() const { return isConsole_ ? (64u << 10) : (1u << 20); }
    HANDLE out_;
    Encoding encoding_;
    bool isConsole_ = false;
    bool afterProgress_ = false;
    bool held_ = false;
    std::string pending_;
};

std::unique_ptr<CryptoProvider> MakeSystemCrypto();

} // namespace uharc
