// The dialog kit of the download front end: its one dialog kind (512 x 360,
// titled with the product name), the control kinds, the common backdrop and
// pictures, input, and the error window. Windows are driven by explicit
// message pumping on the thread that made them, never by the event loop.
#pragma once

#include "game/alert/alertctl.h"

#include <cstdint>

struct OsInputRecord;

constexpr uint32_t DN_DLG_WIDTH = 512;
constexpr uint32_t DN_DLG_HEIGHT = 360;
constexpr char16_t DN_DLG_TITLE[] = u"Zavrenne";
constexpr uint32_t DN_DLG_HOVER_MS = 500;
constexpr uint32_t DN_DLG_PUMP_MS = 10;

// A dialog: made (DnDlgCreate) by construction, destroyed with its controls
// and fonts (DnDlgDestroy) by deletion.
class DnDialog : public AlertWindow {
public:
    DnDialog(const char16_t* title, uint32_t width, uint32_t height, bool closeBox);
    void OnInput(const OsInputRecord& input) override;
    void DrawControl(const AlertControl& control) override;
    // The close box closes a plain dialog.
    void OnCloseRequest() override { Close(); }
    // A plain dialog keeps the command id as its state.
    void OnCommand(uint32_t id) override { m_state = id; }

    uint32_t m_state = 0;
};

void DnDlgClearControls(DnDialog* dialog);
// Copies count bytes (at most 4) into the value of the first control with
// that command id, or its text; a missing control is a fatal assertion.
void DnDlgSetValue(DnDialog* dialog, uint32_t id, const void* bytes, uint32_t count);
void DnDlgSetText(DnDialog* dialog, uint32_t id, const char16_t* text);
inline void DnDlgSetNumber(DnDialog* dialog, uint32_t id, uint32_t value) {
    DnDlgSetValue(dialog, id, &value, sizeof value);
}
void DnDlgOnMessage(DnDialog* dialog, const OsInputRecord& input);
void DnDlgActivate(DnDialog* dialog, AlertControl* control);
// Paints now (whatever the redraw flag says).
void DnDlgRedraw(DnDialog* dialog);
// One modal turn: handles one pending message (or, with wait, waits for
// one); false once the dialog window is gone or the program was asked to
// end.
bool DnDlgPump(DnDialog* dialog, bool wait);
// The program was asked to end (from any thread, a terminal's Ctrl+C say):
// every dialog's pump answers false from now on, as for a window that is
// gone, so that no start-up window waits for a player who is not there.
void DnDlgRequestExit();
// For tests: pumps work again.
void DnDlgResetExit();

SysRect DnDlgPlaceCentred(const SysRect& area, SysSize size, SysSize windowSize);

// Controls, made for AlertWindowAddControls.
AlertControl* DnCtlLabel(const SysRect& rect, uint32_t colour, uint32_t flags, const char16_t* text);
AlertControl* DnCtlButton(uint32_t id, const SysRect& rect, uint32_t face, uint32_t textColour, bool isDefault,
                          const char16_t* text);
AlertControl* DnCtlLink(uint32_t id, const SysRect& rect, uint32_t colour, uint32_t highlight, uint32_t flags,
                        const char16_t* text);
AlertControl* DnCtlPanel(const SysRect& rect, uint32_t colour);
AlertControl* DnCtlFrame(const SysRect& rect, uint32_t colour);
AlertControl* DnCtlPicture(const SysRect& rect, const DnPicture* picture);
AlertControl* DnCtlShade(const SysRect& rect, const DnPicture* picture);
AlertControl* DnCtlBar(uint32_t id, const SysRect& rect, uint32_t colour);
AlertControl* DnCtlPercentBar(uint32_t id, const SysRect& rect, uint32_t frame, uint32_t textColour);
AlertControl* DnCtlSweep(uint32_t id, const SysRect& rect, uint32_t highlight, uint32_t upper, uint32_t lower);
AlertControl* DnCtlPattern(const SysRect& rect, const uint32_t* colours, uint32_t count);
// Draws a control of any kind into the dialog's bitmap (inside a paint).
void DnCtlDraw(DnDialog* dialog, const AlertControl& control);

// The pictures (DXT1 art of the program, decoded once).
const DnPicture* DnPictureBackdrop();      // 460 x 136
const DnPicture* DnPictureBackdropWide();  // 512 x 360, for traditional Chinese settings
const DnPicture* DnPictureSmall();         // 80 x 64
const DnPicture* DnPictureFolder();        // 16 x 16
const DnPicture* DnPictureShade();         // 512 x 84
const DnPicture* DnPictureSelect();
// The backdrop controls every window begins with: the grey stripes and the
// backdrop picture.
void DnDlgAddBackdrop(DnDialog* dialog);

// The built-in texts of the front end (English).
const char16_t* DnText(uint32_t index);

// Installs the windows of this kit into the download front end (the error
// window, the repair and disc-install windows) and the input translation
// of the dialog windows. Once at start-up, before DownloadInit.
void DnDlgInstall();
struct DnWindowOps;
const DnWindowOps* DnDlgWindowOps();

// The error window: returns when the player confirms it or the window is
// gone.
void DnErrorWindowRun(const char16_t* text);
