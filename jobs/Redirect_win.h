#pragma once

// Runs one console program with its standard streams on pipes and hands what it writes to the
// owner. A reader thread polls; every peek, read and event and the end-of-child step run in the
// thread that first started a child (Dravik's main thread), and only while it processes messages.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/Scoped_win.h"

// 0 default, 1 idle, 2 normal, 3 high, 4 realtime.
using ProcessPriority = std::uint8_t;
enum : ProcessPriority { ppDefault = 0, ppIdle = 1, ppNormal = 2, ppHigh = 3, ppRealTime = 4 };

// The class SetPriority gives a running child (value 0 gives the normal class).
DWORD PriorityClassOf(ProcessPriority priority);

// An error of the redirector; Message() is the text the user sees.
class ERedirector : public std::exception {
public:
    explicit ERedirector(std::wstring message);
    const std::wstring& Message() const { return message_; }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::string narrow_;
};

class TRedirector;
class TRedirectorThread;
struct TRedirectorShared;
using TRedirectorNotify = std::function<void(TRedirector& sender)>;
// buffer holds exactly size bytes, no terminating zero, and lives only during the call.
using TRedirectorData = std::function<void(TRedirector& sender, const char* buffer, DWORD size)>;
using TRedirectorError = std::function<void(TRedirector& sender, const std::wstring& message)>;

class TRedirector {
public:
    TRedirector();
    // Kills a still-active child when KillOnDestroy is set; waits for the reader to finish, so
    // no event fires and nothing touches the object afterwards.
    ~TRedirector();
    TRedirector(const TRedirector&) = delete;
    TRedirector& operator=(const TRedirector&) = delete;

    TRedirectorNotify OnPoll; // start of every polling pass
    TRedirectorData OnData;
    TRedirectorData OnErrorData;
    TRedirectorNotify OnTerminated;
    // A failed read or an event handler that threw ended the reader (the child keeps running).
    TRedirectorError OnReaderError;

    bool KillOnDestroy = false;
    // A UTF-16 environment block; null: the child inherits ours.
    const wchar_t* Environment = nullptr;
    // Keeps block for the child and points Environment at it.
    void SetEnvironmentBlock(std::wstring block) {
        environmentBlock_ = std::move(block);
        Environment = environmentBlock_.c_str();
    }
    WORD ShowWindow = SW_HIDE;

    const std::wstring& Executable() const { return executable_; }
    void SetExecutable(const std::wstring& value);
    const std::wstring& Commandline() const { return commandline_; }
    void SetCommandline(const std::wstring& value);
    const std::wstring& Directory() const { return directory_; }
    void SetDirectory(const std::wstring& value);
    ProcessPriority InititalPriority() const { return initialPriority_; }
    void SetInititalPriority(ProcessPriority value);

    std::wstring FullCommandLine() const;
    bool Active() const { return process_.Valid(); }
    HANDLE ProcessHandle() const { return process_.Get(); }

    void Execute();
    void Terminate(int exitCode);
    void SetPriority(ProcessPriority priority);

private:
    friend class TRedirectorThread;

    void CreatePipes();
    void CloseHandles();
    bool PassStep();
    bool FinalStep();
    bool ReadIfWaiting(bool errorStream);
    void ReadStep(bool errorStream, DWORD available);
    void EndOfChildStep();

    std::shared_ptr<TRedirectorShared> shared_;
    base::ScopedHandle process_;
    base::ScopedHandle childThread_;
    std::wstring executable_;
    std::wstring commandline_;
    std::wstring directory_;
    std::wstring environmentBlock_;
    ProcessPriority initialPriority_ = ppDefault;
    base::ScopedHandle stdinRead_, stdinWrite_;
    base::ScopedHandle stdoutRead_, stdoutWrite_;
    base::ScopedHandle stderrRead_, stderrWrite_;
    std::shared_ptr<TRedirectorThread> thread_;
};

// The redirector of the current or last archiver job. Each job start puts a new one here; the one
// it replaces is freed (its destruction kills a child that still runs when KillOnDestroy is set,
// and waits for its reader).
extern std::unique_ptr<TRedirector> CurrentRedirector;
