// The installer's message boxes and dialog texts.
#include "base/os/error/error.h"
#include "base/os/install/install.h"
#include "base/os/install/install_internal.h"
#include "sys/user/dialog.h"

// Passes message boxes and dialog texts on to the window system; the boxes have an OK button and,
// for errors, the error icon.
SysHwnd InstallGetDialogOwner() { return SysGetActiveWindow(); }

void InstallMessageBox(SysHwnd owner, const char* text, const char* caption, bool error) {
    SysMessageBox(owner, text, caption, SYS_MB_OK | (error ? SYS_MB_ICONERROR : 0));
}

void InstallSetDialogTexts(SysHwnd dialog, uint32_t count, const InstallDialogText* texts) {
    ASSERT(dialog);
    ASSERT(texts || !count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = InstallGetText(texts[i].textIndex);
        // Control id 0 means the window's own title instead of a control in it.
        if (texts[i].controlId)
            SysSetDlgItemText(dialog, texts[i].controlId, text);
        else
            SysSetWindowText(dialog, text);
    }
}
