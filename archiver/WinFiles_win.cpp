/*
 * Converts text between UTF-8, UTF-16 and the system code page through the Win32 conversion calls.
 * It holds the process-wide output encoding, which Shown, ShownUtf8 and Console read. FileInput
 * reads a file sequentially or at offsets, checking reads against the size taken at Open.
 * FileOutput writes through a reusable buffer, and Close flushes, stamps the write time, closes
 * and reports any failure. Console writes lines as wide text on a real console or as encoded bytes
 * elsewhere. It gathers held lines into blocks and overwrites progress lines in place.
 */
#include "archiver/WinFiles_win.h"

#include <cstring>

#include "base/Win32_win.h"

namespace uharc {

std::wstring Widen(const std::string& utf8) {
    // Empty input returns at once. The conversion is done in two calls: the first returns the
    // needed length and the second fills a string of that size.
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ToAnsi(const std::wstring& wide) {
    if (wide.empty())
        return {};
    // No flags are passed here, unlike ToSystemCodePage, so a character the code page lacks is
    // converted by the system's default handling rather than refused.
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FromAnsi(const std::string& bytes) {
    if (bytes.empty())
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return ToAnsi(Widen(utf8));
}

namespace {
// This stays Ansi until SetOutputEncoding changes it. Console copies it when it is constructed.
Encoding g_outputEncoding = Encoding::Ansi;
} // namespace

void SetOutputEncoding(Encoding encoding) {
    g_outputEncoding = encoding;
}

Encoding OutputEncoding() {
    return g_outputEncoding;
}

std::string Shown(const std::wstring& wide) {
    // The UTF-8 result is passed through ValidUtf8 so the printed bytes always decode, whatever
    // the wide text held.
    return g_outputEncoding == Encoding::Utf8 ? ValidUtf8(Utf8(wide)) : ToAnsi(wide);
}

std::string ShownUtf8(const std::string& utf8) {
    return g_outputEncoding == Encoding::Utf8 ? ValidUtf8(utf8) : Utf8ToAnsi(utf8);
}

std::wstring Long(const std::wstring& path) {
    // Paths under 240 characters are returned unchanged. Relative paths and paths that already
    // carry a prefix also fall through unchanged.
    if (path.size() < 240)
        return path;
    // A drive path such as C:\dir\file becomes \\?\C:\dir\file.
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    // A share path such as \\server\share\file becomes \\?\UNC\server\share\file. Paths that begin
    // \\? or \\. are left as they are.
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.')
        return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

std::string LastErrorText() {
    // The error code is read first, before any other call can replace it.
    DWORD code = GetLastError();
    std::wstring message = base::SystemErrorText(code);
    // Trailing CR, LF, spaces and periods are trimmed. For example, "Access is denied.\r\n" with
    // code 5 becomes "Access is denied (5)".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return Shown(message) + " (" + std::to_string(code) + ")";
}

// ---------------------------------------------------------------------------------------------

FileInput::~FileInput() = default;

bool FileInput::Open(const std::wstring& path) {
    // Other processes may still read or delete the file while it is open here. The size is taken
    // once, and ReadAt checks its bounds against that value.
    handle_.Reset(CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle_)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.Get(), &size))
        return false;
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

size_t FileInput::Read(void* buffer, size_t size) {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so a read is capped at 1 GiB. The caller gets a short count
    // and reads again. Zero means end of file, or an error when Failed() is set.
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handle_.Get(), buffer, want, &got, nullptr)) {
        failed_ = true;
        return 0;
    }
    return got;
}

bool FileInput::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // The bounds check is written as size > size_ - offset so that offset + size cannot overflow.
    if (offset > size_ || size > size_ - offset)
        return false;
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        // Each chunk gives its own position in the OVERLAPPED structure, so the read does not
        // depend on where Read left the file pointer.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD got = 0;
        // A zero count is treated as failure, so a file that shrank after Open cannot make this
        // loop spin.
        if (!ReadFile(handle_.Get(), p, want, &got, &at) || got == 0)
            return false;
        p += got;
        offset += got;
        size -= got;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

FileOutput::~FileOutput() {
    // The handle is closed without flushing: data still in the buffer is dropped. Close is the
    // path that commits a file.
    Abandon();
}

bool FileOutput::Create(const std::wstring& path, DWORD disposition, DWORD attributes) {
    // The error flag and buffer are reset so one object can write file after file. The share mode
    // 0 keeps others out while writing.
    failed_ = false;
    buffer_.clear();
    handle_.Reset(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr));
    return handle_.Valid();
}

bool FileOutput::WriteRaw(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD wrote = 0;
        // A zero count is also treated as failure, which keeps the loop from spinning. failed_
        // stays set, and later Write and Flush calls fail at once.
        if (!WriteFile(handle_.Get(), p, want, &wrote, nullptr) || wrote == 0) {
            failed_ = true;
            return false;
        }
        p += wrote;
        size -= wrote;
    }
    return true;
}

bool FileOutput::Write(const void* data, size_t size) {
    if (failed_)
        return false;
    // Data is only appended while it fits within the reserved capacity, so the buffer never
    // reallocates. Example: with a capacity of 1 MiB holding 900 KiB, a 200 KiB write first
    // flushes the 900 KiB and then buffers the 200 KiB. A 2 MiB write flushes and then goes
    // straight to the file.
    size_t capacity = buffer_.capacity();
    if (buffer_.size() + size <= capacity) {
        const char* p = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
        return true;
    }
    if (!Flush())
        return false;
    if (size >= capacity)
        return WriteRaw(data, size);
    const char* p = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool FileOutput::Flush() {
    if (failed_)
        return false;
    if (!buffer_.empty() && !WriteRaw(buffer_.data(), buffer_.size()))
        return false;
    buffer_.clear();
    return true;
}

bool FileOutput::Close(const FILETIME* writeTime, bool toDisk) {
    // The write time is set after the last data is written, since a later write would change it
    // again. FlushFileBuffers runs only when toDisk asks for it.
    bool ok = Flush();
    if (ok && writeTime)
        ok = SetFileTime(handle_.Get(), nullptr, nullptr, writeTime) != 0;
    if (ok && toDisk)
        ok = FlushFileBuffers(handle_.Get()) != 0;
    // Closed here rather than by the owner: a failing close is a failed write.
    if (!CloseHandle(handle_.Detach()))
        ok = false;
    return ok;
}

void FileOutput::Abandon() {
    handle_.Reset();
}

// ---------------------------------------------------------------------------------------------

Console::Console() : out_(GetStdHandle(STD_OUTPUT_HANDLE)), encoding_(OutputEncoding()) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console. When output is redirected to a file or pipe it
    // fails, and bytes are written instead.
    isConsole_ = GetConsoleMode(out_, &mode) != 0;
    // The byte order mark goes only to redirected UTF-8 output. A console receives wide text,
    // which needs no mark.
    if (encoding_ == Encoding::Utf8 && !isConsole_)
        Write(kUtf8Bom);
}

void Console::Write(const std::string& text) {
    // With no standard output handle, output is discarded.
    if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE)
        return;
    DWORD wrote = 0;
    if (isConsole_) {
        // Text is widened from the chosen encoding and written as UTF-16, so a console shows it
        // whatever its code page. Write results are not checked.
        std::wstring wide = encoding_ == Encoding::Utf8 ? Widen(text) : FromAnsi(text);
        WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
    } else {
        WriteFile(out_, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    }
}

Console::~Console() {
    // Releasing the hold here writes any lines still gathered.
    Hold(false);
}

void Console::Hold(bool hold) {
    held_ = hold;
    if (!held_ && !pending_.empty()) {
        Write(pending_);
        pending_.clear();
    }
}

void Console::Line(const std::string& text) {
    // On a console the last progress line is still under the cursor: blank it first.
    if (isConsole_ && afterProgress_)
        Write(std::string(79, ' ') + "\r");
    // The flag is cleared on redirected output too, where the blanking line is never written.
    afterProgress_ = false;
    if (!held_) {
        Write(text + "\r\n");
        return;
    }
    pending_ += text;
    pending_ += "\r\n";
    // Example: on a pipe, held lines gather until 1 MiB and then go out in one write. On a console
    // they go out every 64 KiB.
    if (pending_.size() >= HeldBlock()) {
        Write(pending_);
        pending_.clear();
    }
}

void Console::Lines(const std::string& text) {
    if (isConsole_ && afterProgress_)
        Write(std::string(79, ' ') + "\r");
    afterProgress_ = false;
    if (!held_) {
        Write(text);
        return;
    }
    pending_ += text;
    if (pending_.size() >= HeldBlock()) {
        Write(pending_);
        pending_.clear();
    }
}

void Console::Progress(const std::string& text) {
    // Held lines are written first so they appear before the progress line, in the order they were
    // given.
    if (!pending_.empty()) {
        Write(pending_);
        pending_.clear();
    }
    afterProgress_ = true;
    // The line ends in CR alone, so the next progress line or blanking overwrites it in place.
    Write(text + "\r");
}

} // namespace uharc
