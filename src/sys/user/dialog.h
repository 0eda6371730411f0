// Message boxes, dialogs and their controls.
//
// A dialog is a window of the class "Dialog" built from a template in
// memory: its controls are child windows of the built-in classes "Button",
// "Edit" and "Static", found by their ids. Who plays the user of a modal
// message box or dialog is the back end's business (sys/user/user_backend.h):
// a real display, the headless default (the default button of a message
// box, Cancel for a dialog) or a test script.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Message boxes

constexpr uint32_t SYS_MB_OK = 0x0;
constexpr uint32_t SYS_MB_OKCANCEL = 0x1;
constexpr uint32_t SYS_MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t SYS_MB_YESNOCANCEL = 0x3;
constexpr uint32_t SYS_MB_YESNO = 0x4;
constexpr uint32_t SYS_MB_RETRYCANCEL = 0x5;
constexpr uint32_t SYS_MB_ICONERROR = 0x10;
constexpr uint32_t SYS_MB_ICONQUESTION = 0x20;
constexpr uint32_t SYS_MB_ICONWARNING = 0x30;
constexpr uint32_t SYS_MB_ICONINFORMATION = 0x40;
constexpr uint32_t SYS_MB_DEFBUTTON2 = 0x100;
constexpr uint32_t SYS_MB_DEFBUTTON3 = 0x200;
constexpr uint32_t SYS_MB_APPLMODAL = 0x0;
constexpr uint32_t SYS_MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t SYS_MB_TASKMODAL = 0x2000;
constexpr uint32_t SYS_MB_SETFOREGROUND = 0x10000;
constexpr uint32_t SYS_MB_TOPMOST = 0x40000;

// Button ids: the answers of message boxes and the usual dialog commands.
constexpr int SYS_IDOK = 1;
constexpr int SYS_IDCANCEL = 2;
constexpr int SYS_IDABORT = 3;
constexpr int SYS_IDRETRY = 4;
constexpr int SYS_IDIGNORE = 5;
constexpr int SYS_IDYES = 6;
constexpr int SYS_IDNO = 7;

// Shows text in a modal box with the buttons of type and returns the id of
// the one chosen. The owner (null: none) takes no input meanwhile. A null
// caption reads "Error".
int SysMessageBox(SysHwnd owner, const char16_t* text, const char16_t* caption, uint32_t type);
int SysMessageBox(SysHwnd owner, const char* text, const char* caption, uint32_t type);
// The id of the button that Return chooses in a box of this type.
int SysMessageBoxDefaultButton(uint32_t type);

// ---------------------------------------------------------------------------
// Dialog templates

// Dialog styles (beside the window styles).
constexpr uint32_t SYS_DS_SETFONT = 0x40;
constexpr uint32_t SYS_DS_MODALFRAME = 0x80;
constexpr uint32_t SYS_DS_SETFOREGROUND = 0x200;
constexpr uint32_t SYS_DS_CENTER = 0x800;

// Control styles.
constexpr uint32_t SYS_BS_PUSHBUTTON = 0x0;
constexpr uint32_t SYS_BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t SYS_BS_CHECKBOX = 0x2;
constexpr uint32_t SYS_BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t SYS_BS_TYPEMASK = 0xF;
constexpr uint32_t SYS_ES_LEFT = 0x0;
constexpr uint32_t SYS_ES_MULTILINE = 0x4;
constexpr uint32_t SYS_ES_AUTOVSCROLL = 0x40;
constexpr uint32_t SYS_ES_AUTOHSCROLL = 0x80;
constexpr uint32_t SYS_ES_READONLY = 0x800;
constexpr uint32_t SYS_ES_WANTRETURN = 0x1000;
constexpr uint32_t SYS_SS_LEFT = 0x0;

// Control messages and notifications.
constexpr uint32_t SYS_EM_LIMITTEXT = 0x00C5;    // wParam: most units the user may type (0: no limit)
constexpr uint32_t SYS_EM_GETLIMITTEXT = 0x00D5;
constexpr uint32_t SYS_BM_GETCHECK = 0x00F0;
constexpr uint32_t SYS_BM_SETCHECK = 0x00F1;     // wParam: SYS_BST_*
constexpr uint32_t SYS_BM_CLICK = 0x00F5;
constexpr uint32_t SYS_BST_UNCHECKED = 0;
constexpr uint32_t SYS_BST_CHECKED = 1;
constexpr uint16_t SYS_BN_CLICKED = 0;
constexpr uint16_t SYS_EN_CHANGE = 0x0300;

// Edit controls take at most this many units unless told otherwise.
constexpr uint32_t SYS_EDIT_DEFAULT_LIMIT = 30000;

// One control. Positions and sizes are in dialog units: a quarter of the
// dialog font's average character width across, an eighth of its height
// down (SysMapDialogRect).
struct SysDialogItem {
    const char* className;   // "Button", "Edit", "Static"
    uint32_t style;          // child and visible are added
    uint32_t exStyle;
    int16_t x, y, cx, cy;
    uint16_t id;
    const char16_t* text;    // null: empty
};

struct SysDialogTemplate {
    uint32_t style;          // window styles and SYS_DS_*
    uint32_t exStyle;
    int16_t x, y, cx, cy;    // the client area; x, y from the owner's client area (the screen without owner)
    const char16_t* title;
    const char16_t* fontName;   // with SYS_DS_SETFONT
    uint16_t pointSize;
    uint16_t itemCount;
    const SysDialogItem* items;
};

// A dialog procedure returns non-zero for a message it handled; the result
// of a handled message other than SYS_WM_INITDIALOG is what it put in
// SYS_DWLP_MSGRESULT. Messages it does not handle get the dialog's default
// handling: SYS_WM_CLOSE becomes the command SYS_IDCANCEL, activation gives
// the focus back to the control that had it.
using SysDlgProc = intptr_t (*)(SysHwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Creates the dialog and its controls hidden, gives every control the
// dialog's font, sends SYS_WM_INITDIALOG (wParam: the first control with
// SYS_WS_TABSTOP, which gets the focus when the procedure returns non-zero),
// then shows it when the template says visible. Null on failure.
SysHwnd SysCreateDialogIndirectParam(SysHwnd owner, const SysDialogTemplate* dialog, SysDlgProc proc,
                                     intptr_t param);
// Creates the dialog (always shown), disables the owner's top-level window
// and runs the dialog's own message loop until SysEndDialog; then enables
// the owner, destroys the dialog and returns the result. While the loop
// finds no message the back end plays the user. -1 when the dialog cannot
// be made. A quit message ends the loop with 0 and stays queued for the
// caller's loop.
intptr_t SysDialogBoxIndirectParam(SysHwnd owner, const SysDialogTemplate* dialog, SysDlgProc proc,
                                   intptr_t param);
// Ends a modal dialog with the result once its procedure returns.
bool SysEndDialog(SysHwnd dialog, intptr_t result);
// Dialog units to pixels, in place.
bool SysMapDialogRect(SysHwnd dialog, SysRect* rect);

// Handles keyboard navigation for the dialog (Escape: the close command,
// hence SYS_IDCANCEL; Return: the default button or SYS_IDOK, except in a
// multi-line edit that wants Return; Tab and Shift+Tab: the next and the
// previous tab stop) and dispatches any other message of the dialog or its
// controls; false for messages of other windows, which the caller handles.
bool SysIsDialogMessage(SysHwnd dialog, SysMsg* msg);

// ---------------------------------------------------------------------------
// Controls

SysHwnd SysGetDlgItem(SysHwnd dialog, int id);
int SysGetDlgCtrlID(SysHwnd control);
intptr_t SysSendDlgItemMessage(SysHwnd dialog, int id, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SysSetDlgItemText(SysHwnd dialog, int id, const char16_t* text);
bool SysSetDlgItemText(SysHwnd dialog, int id, const char* text);
// Units written, without the terminator (cut as SysGetWindowText does).
uint32_t SysGetDlgItemText(SysHwnd dialog, int id, char16_t* text, int chars);
uint32_t SysGetDlgItemText(SysHwnd dialog, int id, char* text, int chars);
bool SysCheckDlgButton(SysHwnd dialog, int id, uint32_t check);
uint32_t SysIsDlgButtonChecked(SysHwnd dialog, int id);
