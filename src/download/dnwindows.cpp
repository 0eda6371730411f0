// The local archive's windows on the dialog kit: the repair window, the
// disc-install window with its prompt for the next disc, and the error
// window.
#include "download/dnarchive.h"
#include "download/dndlg.h"

#include "base/rtl/str/str.h"
#include "sys/time/sysclock.h"

namespace {

// Null while no repair is shown. The progress call carries no handle, so the window is kept here
// between calls.
DnDialog* s_repair;

// The calls (0, 4), (2, 4), (4, 4) open the window, set the bar to 2048 of 4096, then draw it full
// and delete it. Only a call with done equal to total closes it.
void RepairProgress(uint32_t done, uint32_t total) {
    if (!s_repair) {
        if (done == total)
            return;
        s_repair = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, false);
        DnDlgAddBackdrop(s_repair);
        AlertWindowAddControls(s_repair, DnCtlLabel({80, 298, 404, 326}, 0xFF464646, 0x100, DnText(7)),
                               DnCtlBar(1, {80, 330, 404, 334}, 0xFF464646), nullptr);
    }
    // The product needs 64 bits: done * 4096 no longer fits in 32 bits from 1048576 on. A total of
    // 0 gives a full bar instead of a division by zero.
    const uint32_t value = total ? uint32_t(uint64_t(done) * 4096 / total) : 4096;
    DnDlgSetNumber(s_repair, 1, value);
    DnDlgRedraw(s_repair);
    DnDlgPump(s_repair, false);
    if (done == total) {
        delete s_repair;
        s_repair = nullptr;
    }
}

// The disc-install window; its close box asks for the prompt's retry.
class InstallWindow : public DnDialog {
public:
    InstallWindow() : DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true) { BuildView(); }
    // Only notes the request and leaves the window open, so that DiscPrompt can take it as a
    // retry.
    void OnCloseRequest() override { m_closeRequested = true; }
    void BuildView() {
        DnDlgClearControls(this);
        DnDlgAddBackdrop(this);
        AlertWindowAddControls(this, DnCtlLabel({28, 234, 484, 254}, 0xFFE0E0E0, 0x20, DnText(24)),
                               DnCtlPercentBar(2, {28, 254, 484, 278}, 0xFF464646, 0xFFE0E0E0),
                               DnCtlLabel({56, 310, 484, 350}, 0xFFE0E0E0, 0x30, DnText(26)), nullptr);
        // The rebuilt bar takes the kept percentage, so it shows 40 again after a prompt that came
        // at 40.
        DnDlgSetNumber(this, 2, m_percent);
    }
    uint32_t m_percent = 0;
    bool m_closeRequested = false;
};

void* InstallCreate() {
    auto* window = new InstallWindow;
    DnDlgRedraw(window);
    return window;
}

void InstallDestroy(void* window) { delete static_cast<InstallWindow*>(window); }

bool InstallSetPercent(void* window, uint32_t percent) {
    auto* install = static_cast<InstallWindow*>(window);
    install->m_percent = percent;
    DnDlgSetNumber(install, 2, percent);
    DnDlgRedraw(install);
    return install->Window() != nullptr;
}

bool InstallPump(void* window) { return DnDlgPump(static_cast<InstallWindow*>(window), false); }

// Draws the prompt over the install view and blocks. OK or the close box gives true; false comes
// when the pump ends first, as it does once the window is gone or an exit was requested.
bool DiscPrompt(void* window, uint32_t disc) {
    auto* install = static_cast<InstallWindow*>(window);
    static const uint32_t GREYS[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
    char16_t text[256];
    StrPrintf(text, 256, DnText(25), disc);
    // An answer left from an earlier prompt would otherwise end this one at once.
    install->m_state = 0;
    install->m_closeRequested = false;
    AlertWindowAddControls(install, DnCtlPattern({0, 230, 512, 360}, GREYS, 4),
                           DnCtlLabel({28, 250, 484, 300}, 0xFFE0E0E0, 0x110, text),
                           DnCtlButton(1, {350, 308, 484, 332}, 0xFF464646, 0xFFE0E0E0, true, DnText(13)), nullptr);
    DnDlgRedraw(install);
    bool retry = false;
    while (DnDlgPump(install, false)) {
        if (install->m_state == 1 || install->m_closeRequested) {
            retry = true;
            break;
        }
        // The pump does not wait for messages, so without the sleep the loop would spin.
        SysSleep(DN_DLG_PUMP_MS);
    }
    if (install->Window()) {
        install->BuildView();
        DnDlgRedraw(install);
    }
    return retry;
}

const DnWindowOps KIT_OPS = {RepairProgress, InstallCreate, InstallDestroy, InstallSetPercent,
                             InstallPump,    DiscPrompt,    DnErrorWindowRun};

}  // namespace

const DnWindowOps* DnDlgWindowOps() { return &KIT_OPS; }
