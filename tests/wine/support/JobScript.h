#pragma once

// A modal script whose rescue closes whichever job window is still open: the progress window
// first, then the compression, extraction and information dialogs under it.
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormInfoUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "wine/support/ModalScript.h"

namespace winetest {

class JobScript : public ModalScript {
public:
    JobScript() : ModalScript(CloseJobWindows) {}

private:
    static void CloseJobWindows() {
        if (FormProgress && !FormProgress->Closed())
            FormProgress->FormClose();
        if (FormComprimi && !FormComprimi->Closed())
            FormComprimi->btnCancelClick();
        if (FormEstrai && !FormEstrai->Closed())
            FormEstrai->Send(WM_CLOSE);
        if (FormInfo && !FormInfo->Closed())
            FormInfo->Send(WM_CLOSE);
    }
};

} // namespace winetest
