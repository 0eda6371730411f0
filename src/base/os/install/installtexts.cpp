// Dialog texts from the install texts.
#include "core/error/error.h"
#include "base/os/install/install.h"
#include "base/os/install/install_internal.h"
#include "sys/user/dialog.h"

// Fills a dialog from a table that pairs control ids with install text numbers; id 0 stands for
// the dialog's own title, and an empty table may be null.
void InstallSetDialogTexts(SysHwnd dialog, uint32_t count, const InstallDialogText* texts) {
    ASSERT(dialog);
    ASSERT(texts || !count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = InstallGetText(texts[i].textIndex);
        if (texts[i].controlId)
            SysSetDlgItemText(dialog, texts[i].controlId, text);
        else
            SysSetWindowText(dialog, text);
    }
}
