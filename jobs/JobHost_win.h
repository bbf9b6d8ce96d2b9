#pragma once

// What the job windows need of the main window, which sits above them: they own this interface
// and the main window implements it, so a job window never names a form of a higher layer.
#include <windows.h>

namespace ui {
class TrayIcon;
}

class TJobHost {
public:
    virtual ~TJobHost() = default;
    // The window the job windows are owned by and return to.
    virtual HWND HostWindow() const = 0;
    virtual void SetHostVisible(bool visible) = 0;
    // The notification-area icon a job sent to the background shows.
    virtual ui::TrayIcon& HostTrayIcon() = 0;
    // The status display's timer, stopped while a job runs.
    virtual void SetStatusTimerEnabled(bool enabled) = 0;
    // After a job in the normal window: the browser shows what the job changed.
    virtual void RefreshAfterJob() = 0;
    // Ends the run: stops any job, saves the settings and ends the message loops.
    virtual void CloseHost() = 0;
};

// The main window while it exists (null before and after, and in tests without one).
void SetJobHost(TJobHost* host);
TJobHost* JobHost();
// The host's window, or none.
HWND JobHostWindow();
