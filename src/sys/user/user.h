// Windows, message queues and input of the platform's user interface.
//
// Windows live in this process: each belongs to the thread that created it,
// has a class with a procedure, and receives messages through its thread's
// queue. A thread's queue is made on its first call here; it holds the
// messages posted to the thread (and to its windows), the input the system
// delivered to it, the messages other threads send it, its quit request and
// its window timers. Messages come out of GetMessage/PeekMessage in this
// order: sent ones (handled inside the call), posted ones, input, the quit
// message, paint requests, timers.
//
// Input comes from the back end (sys/user/user_backend.h): a real display,
// or a test playing the user. The screen is a virtual 1920 x 1080 area unless
// the back end says otherwise; the keyboard has the US layout "00000409".
//
// Window handles may outlive their windows (in posted messages, in other
// threads' hands): calls with a handle that names no window fail with
// SYS_ERROR_INVALID_WINDOW_HANDLE and their failure value. Text comes in two
// widths: char16_t is UTF-16, char is UTF-8.
#pragma once

#include "sys/user/show.h"

#include "sys/gdi/gdi.h"

#include <cstdint>

struct SysHwndTag;
using SysHwnd = SysHwndTag*;

struct SysPoint {
    int32_t x, y;
};

// Errors of this interface (the last error, sys/kernel/lasterror.h).
constexpr uint32_t SYS_ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t SYS_ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t SYS_ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t SYS_ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr uint32_t SYS_ERROR_INVALID_INDEX = 1413;
constexpr uint32_t SYS_ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr uint32_t SYS_ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr uint32_t SYS_ERROR_INVALID_THREAD_ID = 1444;
constexpr uint32_t SYS_ERROR_NO_SYSTEM_RESOURCES = 1450;

// ---------------------------------------------------------------------------
// Message numbers

constexpr uint32_t SYS_WM_NULL = 0x0000;
constexpr uint32_t SYS_WM_CREATE = 0x0001;        // lParam: SysCreateStruct*; -1 refuses
constexpr uint32_t SYS_WM_DESTROY = 0x0002;
constexpr uint32_t SYS_WM_MOVE = 0x0003;          // lParam: client x | y << 16 (signed halves)
constexpr uint32_t SYS_WM_SIZE = 0x0005;          // wParam: SYS_SIZE_*; lParam: width | height << 16
constexpr uint32_t SYS_WM_ACTIVATE = 0x0006;      // wParam: SYS_WA_* | minimised << 16; lParam: the other window
constexpr uint32_t SYS_WM_SETFOCUS = 0x0007;      // wParam: the window that lost the focus
constexpr uint32_t SYS_WM_KILLFOCUS = 0x0008;     // wParam: the window that gets it
constexpr uint32_t SYS_WM_ENABLE = 0x000A;
constexpr uint32_t SYS_WM_SETTEXT = 0x000C;       // lParam: const char16_t*
constexpr uint32_t SYS_WM_GETTEXT = 0x000D;       // wParam: units of room; lParam: char16_t*
constexpr uint32_t SYS_WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t SYS_WM_PAINT = 0x000F;
constexpr uint32_t SYS_WM_CLOSE = 0x0010;
constexpr uint32_t SYS_WM_QUIT = 0x0012;
constexpr uint32_t SYS_WM_ERASEBKGND = 0x0014;    // wParam: SysDc*
constexpr uint32_t SYS_WM_SHOWWINDOW = 0x0018;
constexpr uint32_t SYS_WM_ACTIVATEAPP = 0x001C;   // wParam: 1 activated, 0 deactivated
constexpr uint32_t SYS_WM_SETFONT = 0x0030;       // wParam: SysGdiObject*
constexpr uint32_t SYS_WM_GETFONT = 0x0031;
constexpr uint32_t SYS_WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t SYS_WM_DISPLAYCHANGE = 0x007E;  // wParam: bits per pixel; lParam: width | height << 16
constexpr uint32_t SYS_WM_NCCREATE = 0x0081;      // lParam: SysCreateStruct*; 0 refuses
constexpr uint32_t SYS_WM_NCDESTROY = 0x0082;
constexpr uint32_t SYS_WM_KEYDOWN = 0x0100;
constexpr uint32_t SYS_WM_KEYUP = 0x0101;
constexpr uint32_t SYS_WM_CHAR = 0x0102;
constexpr uint32_t SYS_WM_DEADCHAR = 0x0103;      // never sent: the US layout has no dead keys
constexpr uint32_t SYS_WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t SYS_WM_SYSKEYUP = 0x0105;
constexpr uint32_t SYS_WM_SYSCHAR = 0x0106;
constexpr uint32_t SYS_WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t SYS_WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t SYS_WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t SYS_WM_INITDIALOG = 0x0110;    // wParam: control to focus; lParam: the caller's value
constexpr uint32_t SYS_WM_COMMAND = 0x0111;       // wParam: id | code << 16; lParam: the control
constexpr uint32_t SYS_WM_SYSCOMMAND = 0x0112;    // wParam: SYS_SC_*
constexpr uint32_t SYS_WM_TIMER = 0x0113;         // wParam: timer id
constexpr uint32_t SYS_WM_MOUSEMOVE = 0x0200;     // wParam: SYS_MK_*; lParam: client x | y << 16
constexpr uint32_t SYS_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t SYS_WM_LBUTTONUP = 0x0202;
constexpr uint32_t SYS_WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t SYS_WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t SYS_WM_RBUTTONUP = 0x0205;
constexpr uint32_t SYS_WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t SYS_WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t SYS_WM_MBUTTONUP = 0x0208;
constexpr uint32_t SYS_WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t SYS_WM_MOUSEWHEEL = 0x020A;    // wParam: SYS_MK_* | delta << 16; lParam: screen x | y << 16
constexpr uint32_t SYS_WM_XBUTTONDOWN = 0x020B;   // wParam: SYS_MK_* | SYS_XBUTTON* << 16
constexpr uint32_t SYS_WM_XBUTTONUP = 0x020C;
constexpr uint32_t SYS_WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t SYS_WM_CAPTURECHANGED = 0x0215;  // lParam: the window that takes the capture
constexpr uint32_t SYS_WM_DEVICECHANGE = 0x0219;
constexpr uint32_t SYS_WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t SYS_WM_IME_NOTIFY = 0x0282;
constexpr uint32_t SYS_WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t SYS_WM_USER = 0x0400;          // first message a window class may define
constexpr uint32_t SYS_WM_APP = 0x8000;           // 0x8000..0xBFFF: the program's own messages

constexpr uint32_t SYS_SIZE_RESTORED = 0;
constexpr uint32_t SYS_SIZE_MINIMIZED = 1;
constexpr uint32_t SYS_SIZE_MAXIMIZED = 2;
constexpr uint32_t SYS_WA_INACTIVE = 0;
constexpr uint32_t SYS_WA_ACTIVE = 1;
constexpr uint32_t SYS_WA_CLICKACTIVE = 2;
constexpr uint32_t SYS_SC_MINIMIZE = 0xF020;
constexpr uint32_t SYS_SC_MAXIMIZE = 0xF030;
constexpr uint32_t SYS_SC_CLOSE = 0xF060;
constexpr uint32_t SYS_SC_KEYMENU = 0xF100;
constexpr uint32_t SYS_SC_RESTORE = 0xF120;
constexpr uint32_t SYS_DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t SYS_DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Mouse message wParam flags.
constexpr uint32_t SYS_MK_LBUTTON = 0x01;
constexpr uint32_t SYS_MK_RBUTTON = 0x02;
constexpr uint32_t SYS_MK_SHIFT = 0x04;
constexpr uint32_t SYS_MK_CONTROL = 0x08;
constexpr uint32_t SYS_MK_MBUTTON = 0x10;
constexpr uint32_t SYS_MK_XBUTTON1 = 0x20;
constexpr uint32_t SYS_MK_XBUTTON2 = 0x40;
constexpr uint32_t SYS_XBUTTON1 = 1;
constexpr uint32_t SYS_XBUTTON2 = 2;
constexpr int32_t SYS_WHEEL_DELTA = 120;

// Key message lParam: repeat count in bits 0-15, then these.
constexpr uint32_t SYS_KF_SCAN_SHIFT = 16;            // scan code, bits 16-23
constexpr uint32_t SYS_KF_EXTENDED = 1u << 24;
constexpr uint32_t SYS_KF_ALTDOWN = 1u << 29;
constexpr uint32_t SYS_KF_REPEAT = 1u << 30;          // the key was already down
constexpr uint32_t SYS_KF_UP = 1u << 31;

// ---------------------------------------------------------------------------
// Styles

constexpr uint32_t SYS_WS_OVERLAPPED = 0x00000000;
constexpr uint32_t SYS_WS_POPUP = 0x80000000;
constexpr uint32_t SYS_WS_CHILD = 0x40000000;
constexpr uint32_t SYS_WS_MINIMIZE = 0x20000000;
constexpr uint32_t SYS_WS_VISIBLE = 0x10000000;
constexpr uint32_t SYS_WS_DISABLED = 0x08000000;
constexpr uint32_t SYS_WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t SYS_WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t SYS_WS_MAXIMIZE = 0x01000000;
constexpr uint32_t SYS_WS_BORDER = 0x00800000;
constexpr uint32_t SYS_WS_DLGFRAME = 0x00400000;
constexpr uint32_t SYS_WS_CAPTION = 0x00C00000;        // border and dialog frame
constexpr uint32_t SYS_WS_VSCROLL = 0x00200000;
constexpr uint32_t SYS_WS_HSCROLL = 0x00100000;
constexpr uint32_t SYS_WS_SYSMENU = 0x00080000;
constexpr uint32_t SYS_WS_THICKFRAME = 0x00040000;
constexpr uint32_t SYS_WS_GROUP = 0x00020000;
constexpr uint32_t SYS_WS_TABSTOP = 0x00010000;
constexpr uint32_t SYS_WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t SYS_WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t SYS_WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t SYS_WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t SYS_WS_EX_TOPMOST = 0x00000008;

// Class styles.
constexpr uint32_t SYS_CS_VREDRAW = 0x0001;
constexpr uint32_t SYS_CS_HREDRAW = 0x0002;
constexpr uint32_t SYS_CS_DBLCLKS = 0x0008;   // the class's windows get double clicks

constexpr int32_t SYS_CW_USEDEFAULT = int32_t(0x80000000);

// ---------------------------------------------------------------------------
// Classes and windows

// Procedures run on the window's thread, never under a lock of this
// interface: they may call anything here, destroy their own window included.
using SysWndProc = intptr_t (*)(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct SysWndClass {
    uint32_t style;            // SYS_CS_*
    SysWndProc proc;
    uintptr_t icon;            // from SysLoadIcon, or 0
    uintptr_t cursor;          // from SysLoadCursor, or 0
    SysGdiObject* background;  // brush for the default erase, or null
    const char* className;     // matched without regard to ASCII case
};

// Creation data handed to SYS_WM_NCCREATE and SYS_WM_CREATE.
struct SysCreateStruct {
    void* createParams;
    SysHwnd parent;   // the parent of a child, the owner of a top-level window
    uintptr_t id;
    int32_t x, y, width, height;
    uint32_t style;
    uint32_t exStyle;
    const char16_t* title;
    const char* className;
};

// Classes belong to the process. Returns a non-zero atom; 0 with
// SYS_ERROR_CLASS_ALREADY_EXISTS for a name taken.
uint16_t SysRegisterClass(const SysWndClass* windowClass);
// Fails with SYS_ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
bool SysUnregisterClass(const char* className);

// The built-in cursors and icons; resources of the program do not exist
// here, so any other id gives 0.
constexpr uint32_t SYS_IDC_ARROW = 32512;
constexpr uint32_t SYS_IDI_APPLICATION = 32512;
constexpr uint32_t SYS_IDI_WINLOGO = 32517;
uintptr_t SysLoadCursor(uint32_t id);
uintptr_t SysLoadIcon(uint32_t id);

// Creates a window on the calling thread. With SYS_WS_CHILD, parent is its
// parent and id its control id; otherwise parent (if any) becomes the owner
// (its top-level window). x, y are screen coordinates for a top-level
// window and parent client coordinates for a child; SYS_CW_USEDEFAULT gives
// (0, 0) and half the screen. Sends SYS_WM_NCCREATE, SYS_WM_CREATE,
// SYS_WM_SIZE and SYS_WM_MOVE; a visible window is then shown as by
// SysShowWindow(SYS_SW_SHOW). Null when the class is unknown, the parent is
// not a window or a creation message refused.
SysHwnd SysCreateWindowEx(uint32_t exStyle, const char* className, const char16_t* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, SysHwnd parent, uintptr_t id,
                          void* createParams);
SysHwnd SysCreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, SysHwnd parent, uintptr_t id,
                          void* createParams);

// Only the window's own thread may destroy it (else
// SYS_ERROR_ACCESS_DENIED). Destroys the windows it owns first;
// sends SYS_WM_DESTROY to the window and then its children, and
// SYS_WM_NCDESTROY to the children and then the window. Its timers go, and
// so do capture, focus and activation that it held.
bool SysDestroyWindow(SysHwnd window);
bool SysIsWindow(SysHwnd window);

// Returns whether the window was visible before. Showing a top-level
// window activates it (except the NOACTIVATE, NA and MINNOACTIVE commands);
// hiding the active window or minimising it with SYS_SW_MINIMIZE activates
// its owner or else the next visible top-level window of its thread.
bool SysShowWindow(SysHwnd window, int command);
// Visible with every parent visible.
bool SysIsWindowVisible(SysHwnd window);
bool SysIsIconic(SysHwnd window);
// Returns whether the window was disabled before. Sends SYS_WM_ENABLE.
// A disabled top-level window takes no mouse input (nor do its children);
// what falls on a disabled child goes to its parent.
bool SysEnableWindow(SysHwnd window, bool enable);
bool SysIsWindowEnabled(SysHwnd window);

// Places relative to the parent's client area (the screen for top-level
// windows). SYS_WM_MOVE and SYS_WM_SIZE follow a change.
bool SysMoveWindow(SysHwnd window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);

constexpr uint32_t SYS_SWP_NOSIZE = 0x0001;
constexpr uint32_t SYS_SWP_NOMOVE = 0x0002;
constexpr uint32_t SYS_SWP_NOZORDER = 0x0004;
constexpr uint32_t SYS_SWP_NOREDRAW = 0x0008;
constexpr uint32_t SYS_SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SYS_SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SYS_SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SYS_SWP_HIDEWINDOW = 0x0080;
// insertAfter: a sibling, or one of these.
inline const SysHwnd SYS_HWND_TOP = nullptr;
inline const SysHwnd SYS_HWND_BOTTOM = reinterpret_cast<SysHwnd>(uintptr_t(1));
inline const SysHwnd SYS_HWND_TOPMOST = reinterpret_cast<SysHwnd>(~uintptr_t(0));
inline const SysHwnd SYS_HWND_NOTOPMOST = reinterpret_cast<SysHwnd>(~uintptr_t(1));
// Top-level windows are ordered topmost ones first; SYS_HWND_TOPMOST and
// SYS_HWND_NOTOPMOST move a window into or out of that band (and set or
// clear SYS_WS_EX_TOPMOST).
bool SysSetWindowPos(SysHwnd window, SysHwnd insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags);

// The window in screen coordinates; the client area from (0, 0). The frame
// around the client area follows the style: a caption SYS_SM_CYCAPTION
// high, a sizing frame, a fixed frame or a one-pixel border. A minimised
// window keeps its rectangle and has an empty client area.
bool SysGetWindowRect(SysHwnd window, SysRect* rect);
bool SysGetClientRect(SysHwnd window, SysRect* rect);
// Grows a client rectangle to the window rectangle of that style.
bool SysAdjustWindowRectEx(SysRect* rect, uint32_t style, bool menu, uint32_t exStyle);
bool SysClientToScreen(SysHwnd window, SysPoint* point);
bool SysScreenToClient(SysHwnd window, SysPoint* point);

// Text of windows: captions, control texts. From the window's own thread
// these send SYS_WM_SETTEXT / SYS_WM_GETTEXT (whose default handling keeps
// the text); from another thread they use the kept text directly.
// GetWindowText writes at most chars - 1 units and a terminator and returns
// the units written (UTF-8 is never cut inside a character).
bool SysSetWindowText(SysHwnd window, const char16_t* text);
bool SysSetWindowText(SysHwnd window, const char* text);
int SysGetWindowText(SysHwnd window, char16_t* text, int chars);
int SysGetWindowText(SysHwnd window, char* text, int chars);
int SysGetWindowTextLength(SysHwnd window);   // UTF-16 units
// The class name as registered, cut like window texts.
int SysGetClassName(SysHwnd window, char* name, int chars);

constexpr int SYS_GWLP_WNDPROC = -4;
constexpr int SYS_GWLP_HWNDPARENT = -8;
constexpr int SYS_GWLP_ID = -12;
constexpr int SYS_GWL_STYLE = -16;
constexpr int SYS_GWL_EXSTYLE = -20;
constexpr int SYS_GWLP_USERDATA = -21;
// Dialog windows also have these (sys/user/dialog.h).
constexpr int SYS_DWLP_MSGRESULT = 0;
constexpr int SYS_DWLP_DLGPROC = 8;
constexpr int SYS_DWLP_USER = 16;
// Setting returns the previous value. Styles set this way change the frame
// at the next SysSetWindowPos with SYS_SWP_FRAMECHANGED, as the system does;
// the visible, disabled, minimised, child and topmost bits cannot be set
// this way (use SysShowWindow, SysEnableWindow, SysSetWindowPos).
intptr_t SysGetWindowLongPtr(SysHwnd window, int index);
intptr_t SysSetWindowLongPtr(SysHwnd window, int index, intptr_t value);

constexpr uint32_t SYS_GW_HWNDFIRST = 0;
constexpr uint32_t SYS_GW_HWNDLAST = 1;
constexpr uint32_t SYS_GW_HWNDNEXT = 2;   // the sibling below
constexpr uint32_t SYS_GW_HWNDPREV = 3;
constexpr uint32_t SYS_GW_OWNER = 4;
constexpr uint32_t SYS_GW_CHILD = 5;      // the top child
SysHwnd SysGetWindow(SysHwnd window, uint32_t command);
// The parent of a child, the owner of a top-level window.
SysHwnd SysGetParent(SysHwnd window);
// The owned window that was active last, or the window itself.
SysHwnd SysGetLastActivePopup(SysHwnd window);
// Returns the window's thread id; the process id goes to *processId.
uint32_t SysGetWindowThreadProcessId(SysHwnd window, uint32_t* processId);

// Calls proc for every top-level window of the process, top first, hidden
// ones too, and then for the top-level windows other processes of this user
// have shown (topmost ones first), until it returns false. Windows made or
// destroyed meanwhile may or may not be seen; the handles given may already
// be stale.
//
// Other processes' windows answer SysIsWindow, SysGetClassName,
// SysGetWindowText(Length), SysGetWindowThreadProcessId, SysIsWindowVisible
// and SysGetLastActivePopup from what their process published;
// SysSetForegroundWindow and SysShowWindow pass the request to the owner,
// which applies it on the window's thread at its next message call. Other calls fail
// with SYS_ERROR_INVALID_WINDOW_HANDLE, as for a window that is gone.
using SysEnumWindowsProc = bool (*)(SysHwnd window, intptr_t argument);
bool SysEnumWindows(SysEnumWindowsProc proc, intptr_t argument);
// The first top-level window with that class (null: any) and caption (null:
// any): this process's, top first, then other processes'.
SysHwnd SysFindWindow(const char* className, const char* title);
// The folder where processes publish their windows to each other: a folder
// of the user's alone (under $XDG_RUNTIME_DIR, else the user's configuration
// folder). Null restores the default. Tests point it at a scratch folder,
// and a test's child process at the same one; set it before making windows.
void SysUserSetWindowFolder(const char* folder);

// Activation. The foreground window is the one the user works with; each
// thread has its active window (a top-level window of its own) and its
// focus window (the active window or one of its children). The
// SYS_WM_ACTIVATEAPP, SYS_WM_ACTIVATE, SYS_WM_KILLFOCUS and SYS_WM_SETFOCUS
// messages reach each window on its own thread; a change for a window of
// another thread takes effect there at its next message call.
SysHwnd SysGetForegroundWindow();
bool SysSetForegroundWindow(SysHwnd window);
SysHwnd SysGetActiveWindow();
// Only windows of the calling thread; returns the previous active window.
SysHwnd SysSetActiveWindow(SysHwnd window);
SysHwnd SysGetFocus();
// Only windows of the calling thread (null: no focus); activates the
// window's top-level window first. In a hidden top-level window (a dialog
// being built) the focus waits for its activation. Returns the previous
// focus window.
SysHwnd SysSetFocus(SysHwnd window);

// Painting. A window is invalid from its creation and after
// SysInvalidateRect; its thread then gets SYS_WM_PAINT while no other
// message waits, until SysBeginPaint (or the default procedure) validates
// it. Drawing goes to the window's client surface (a 24-bit memory bitmap
// of the client size) through the context that SysBeginPaint or SysGetDC
// give: each must be paired with SysEndPaint or SysReleaseDC on the same
// thread (fatal otherwise), and a window paints through one context at a
// time.
struct SysPaintStruct {
    SysDc* dc;
    bool erase;      // true when the background still needs erasing
    SysRect paint;   // the invalid part
};
bool SysInvalidateRect(SysHwnd window, const SysRect* rect, bool erase);
bool SysValidateRect(SysHwnd window, const SysRect* rect);
bool SysUpdateWindow(SysHwnd window);   // sends SYS_WM_PAINT now when invalid
SysDc* SysBeginPaint(SysHwnd window, SysPaintStruct* paint);
bool SysEndPaint(SysHwnd window, const SysPaintStruct* paint);
SysDc* SysGetDC(SysHwnd window);
int SysReleaseDC(SysHwnd window, SysDc* dc);

// ---------------------------------------------------------------------------
// Messages

struct SysMsg {
    SysHwnd hwnd;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;    // SysTimeGetTime() when it was posted
    SysPoint pt;      // the cursor then, in screen coordinates
};

// Calls the window's procedure and returns its result: at once on the
// window's own thread; otherwise the window's thread runs it inside its next
// message call while this thread waits (handling the messages sent to it
// meanwhile). 0 when the window is gone or its thread ends first.
intptr_t SysSendMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Like SysSendMessage on the window's own thread; for another thread's
// window, queues the call and returns at once with true.
bool SysSendNotifyMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues the message for the window's thread; a null window posts to the
// calling thread itself.
bool SysPostMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Fails with SYS_ERROR_INVALID_THREAD_ID when the thread has no queue.
bool SysPostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The calling thread's next message call returns SYS_WM_QUIT with wParam
// code once no posted message or input is left.
void SysPostQuitMessage(int code);

// Filters: window null takes every message of the thread, SYS_HWND_THREAD
// only the thread's own (window-less) ones, any other window only its
// messages; min = max = 0 takes every number, otherwise min..max. The quit
// message comes whatever the number filter, but only without a window
// filter.
inline const SysHwnd SYS_HWND_THREAD = reinterpret_cast<SysHwnd>(~uintptr_t(0));
// Waits for a message. 1, 0 for SYS_WM_QUIT, -1 when window is given and is
// not a window.
int SysGetMessage(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max);
constexpr uint32_t SYS_PM_NOREMOVE = 0x0;
constexpr uint32_t SYS_PM_REMOVE = 0x1;
constexpr uint32_t SYS_PM_NOYIELD = 0x2;
// Like SysGetMessage without waiting; with SYS_PM_NOREMOVE the message stays
// (a timer keeps its turn, the quit request stays set).
bool SysPeekMessage(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, uint32_t flags);
// Waits until the thread has a message (sent ones are handled meanwhile).
bool SysWaitMessage();
// Key-down messages from input get their characters: SYS_WM_CHAR (or
// SYS_WM_SYSCHAR for SYS_WM_SYSKEYDOWN) is posted with the character the
// thread's key state gives in the US layout. True for key messages.
bool SysTranslateMessage(const SysMsg* msg);
// Calls the procedure of msg->hwnd and returns its result; 0 for thread
// messages and stale windows.
intptr_t SysDispatchMessage(const SysMsg* msg);
// What windows do with messages their procedure does not handle: keep their
// text, validate paint requests (erasing with the class brush), destroy the
// window on SYS_WM_CLOSE, turn Alt+F4 and the close command into
// SYS_WM_CLOSE, carry out the minimise and restore commands, ask for the
// window menu (SYS_SC_KEYMENU, with the character or 0) on Alt with a
// character and on Alt pressed alone, and take the focus when activated.
// There is no window menu: SYS_SC_KEYMENU itself does nothing.
intptr_t SysDefWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window timers: every ms milliseconds of the installed clock (at least
// SYS_USER_TIMER_MINIMUM), the window's thread gets SYS_WM_TIMER with the
// id, while no other message waits; missed periods give one message. Setting
// an existing (window, id) restarts it with the new period. Only the
// window's own thread may set its timers. Returns the id (1 for id 0), or 0.
constexpr uint32_t SYS_USER_TIMER_MINIMUM = 10;
uintptr_t SysSetTimer(SysHwnd window, uintptr_t id, uint32_t ms);
bool SysKillTimer(SysHwnd window, uintptr_t id);

// ---------------------------------------------------------------------------
// Keyboard

constexpr uint32_t SYS_VK_LBUTTON = 0x01;
constexpr uint32_t SYS_VK_RBUTTON = 0x02;
constexpr uint32_t SYS_VK_MBUTTON = 0x04;
constexpr uint32_t SYS_VK_XBUTTON1 = 0x05;
constexpr uint32_t SYS_VK_XBUTTON2 = 0x06;
constexpr uint32_t SYS_VK_BACK = 0x08;
constexpr uint32_t SYS_VK_TAB = 0x09;
constexpr uint32_t SYS_VK_CLEAR = 0x0C;
constexpr uint32_t SYS_VK_RETURN = 0x0D;
constexpr uint32_t SYS_VK_SHIFT = 0x10;
constexpr uint32_t SYS_VK_CONTROL = 0x11;
constexpr uint32_t SYS_VK_MENU = 0x12;      // Alt
constexpr uint32_t SYS_VK_PAUSE = 0x13;
constexpr uint32_t SYS_VK_CAPITAL = 0x14;   // Caps Lock
constexpr uint32_t SYS_VK_KANA = 0x15;
constexpr uint32_t SYS_VK_KANJI = 0x19;
constexpr uint32_t SYS_VK_ESCAPE = 0x1B;
constexpr uint32_t SYS_VK_SPACE = 0x20;
constexpr uint32_t SYS_VK_PRIOR = 0x21;     // Page Up
constexpr uint32_t SYS_VK_NEXT = 0x22;      // Page Down
constexpr uint32_t SYS_VK_END = 0x23;
constexpr uint32_t SYS_VK_HOME = 0x24;
constexpr uint32_t SYS_VK_LEFT = 0x25;
constexpr uint32_t SYS_VK_UP = 0x26;
constexpr uint32_t SYS_VK_RIGHT = 0x27;
constexpr uint32_t SYS_VK_DOWN = 0x28;
constexpr uint32_t SYS_VK_SNAPSHOT = 0x2C;  // Print Screen
constexpr uint32_t SYS_VK_INSERT = 0x2D;
constexpr uint32_t SYS_VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own codes.
constexpr uint32_t SYS_VK_LWIN = 0x5B;
constexpr uint32_t SYS_VK_RWIN = 0x5C;
constexpr uint32_t SYS_VK_APPS = 0x5D;
constexpr uint32_t SYS_VK_NUMPAD0 = 0x60;   // ..0x69 SYS_VK_NUMPAD9
constexpr uint32_t SYS_VK_MULTIPLY = 0x6A;
constexpr uint32_t SYS_VK_ADD = 0x6B;
constexpr uint32_t SYS_VK_SUBTRACT = 0x6D;
constexpr uint32_t SYS_VK_DECIMAL = 0x6E;
constexpr uint32_t SYS_VK_DIVIDE = 0x6F;
constexpr uint32_t SYS_VK_F1 = 0x70;        // ..0x87 SYS_VK_F24
constexpr uint32_t SYS_VK_F4 = 0x73;
constexpr uint32_t SYS_VK_F10 = 0x79;
constexpr uint32_t SYS_VK_NUMLOCK = 0x90;
constexpr uint32_t SYS_VK_SCROLL = 0x91;
constexpr uint32_t SYS_VK_LSHIFT = 0xA0;
constexpr uint32_t SYS_VK_RSHIFT = 0xA1;
constexpr uint32_t SYS_VK_LCONTROL = 0xA2;
constexpr uint32_t SYS_VK_RCONTROL = 0xA3;
constexpr uint32_t SYS_VK_LMENU = 0xA4;
constexpr uint32_t SYS_VK_RMENU = 0xA5;
constexpr uint32_t SYS_VK_OEM_1 = 0xBA;       // ;:
constexpr uint32_t SYS_VK_OEM_PLUS = 0xBB;    // =+
constexpr uint32_t SYS_VK_OEM_COMMA = 0xBC;   // ,<
constexpr uint32_t SYS_VK_OEM_MINUS = 0xBD;   // -_
constexpr uint32_t SYS_VK_OEM_PERIOD = 0xBE;  // .>
constexpr uint32_t SYS_VK_OEM_2 = 0xBF;       // /?
constexpr uint32_t SYS_VK_OEM_3 = 0xC0;       // `~
constexpr uint32_t SYS_VK_OEM_4 = 0xDB;       // [{
constexpr uint32_t SYS_VK_OEM_5 = 0xDC;       // \|
constexpr uint32_t SYS_VK_OEM_6 = 0xDD;       // ]}
constexpr uint32_t SYS_VK_OEM_7 = 0xDE;       // '"
constexpr uint32_t SYS_VK_PROCESSKEY = 0xE5;  // a key the input method took

// Key states: bit 0x8000 (the value is negative) while down, bit 1 while
// toggled on (Caps Lock, Num Lock, Scroll Lock; other keys flip it too). The
// generic Shift, Control and Alt codes are down while either side is.
// GetKeyState reads the calling thread's state, which follows the input
// messages as the thread takes them from its queue; GetAsyncKeyState reads
// the keyboard itself, from any thread at any time.
int16_t SysGetKeyState(uint32_t vk);
int16_t SysGetAsyncKeyState(uint32_t vk);

// Synthesises a key press or release as if the user made it.
constexpr uint32_t SYS_KEYEVENTF_EXTENDEDKEY = 0x1;
constexpr uint32_t SYS_KEYEVENTF_KEYUP = 0x2;
void SysKeybdEvent(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extraInfo);

// Keyboard layouts. Only the US layout exists; it is every thread's layout.
using SysHkl = uintptr_t;
constexpr SysHkl SYS_HKL_US = 0x04090409;
constexpr uint32_t SYS_KLF_ACTIVATE = 0x1;
// "00000409" gives SYS_HKL_US; other names 0.
SysHkl SysLoadKeyboardLayout(const char* name, uint32_t flags);
SysHkl SysGetKeyboardLayout(uint32_t threadId);
// Writes the 8 digits of the current layout and a terminator.
bool SysGetKeyboardLayoutName(char name[9]);
constexpr uint32_t SYS_MAPVK_VK_TO_VSC = 0;    // virtual key -> scan code (left keys for Shift, Control, Alt)
constexpr uint32_t SYS_MAPVK_VSC_TO_VK = 1;    // scan code -> virtual key, sides not told apart
constexpr uint32_t SYS_MAPVK_VK_TO_CHAR = 2;   // virtual key -> unshifted character (letters upper case)
constexpr uint32_t SYS_MAPVK_VSC_TO_VK_EX = 3; // scan code -> virtual key, left and right told apart
// 0 when there is no mapping or layout is not a layout.
uint32_t SysMapVirtualKeyEx(uint32_t code, uint32_t mapType, SysHkl layout);

// ---------------------------------------------------------------------------
// Mouse and cursor

// The cursor position in screen coordinates, always inside the clip
// rectangle. Moving it sends the window under it a SYS_WM_MOUSEMOVE, as a
// move by the user would.
bool SysGetCursorPos(SysPoint* point);
bool SysSetCursorPos(int32_t x, int32_t y);
// The cursor shows while the count is 0 or more; returns the new count.
int SysShowCursor(bool show);
// Keeps the cursor inside rect (cut to the screen); null frees it.
bool SysClipCursor(const SysRect* rect);
// The clip rectangle, or the screen when the cursor is free.
bool SysGetClipCursor(SysRect* rect);

// Cursor shapes. The built-in arrow is SysLoadCursor(SYS_IDC_ARROW);
// others are made by the program and must be destroyed by it (a handle
// destroyed twice, or that is no cursor, is a fatal assertion). The shape
// shown is the one SysSetCursor chose last; null shows none.
using SysHcursor = uintptr_t;
// A monochrome cursor from two planes of height rows, each row
// (width + 15) / 16 * 2 bytes, most significant bit first: a pixel
// with AND 1, XOR 0 is transparent; AND 0 gives the XOR bit as black (0)
// or white (1); AND 1, XOR 1 inverts the screen (shown as black here).
// 0 when a side is not positive, larger than 256, or a plane is null.
SysHcursor SysCreateCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const void* andPlane,
                           const void* xorPlane);
// A colour cursor: width x height pixels 0xAARRGGBB, rows top down,
// pitch bytes apart. 0 on the same conditions as above.
SysHcursor SysCreateColorCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint32_t* pixels,
                                int32_t pitch);
bool SysDestroyCursor(SysHcursor cursor);
// Returns the previous shape.
SysHcursor SysSetCursor(SysHcursor cursor);
SysHcursor SysGetCursor();

// The capture window gets all mouse messages, wherever the cursor is. It
// must be a window of the calling thread; the window losing the capture gets
// SYS_WM_CAPTURECHANGED. SetCapture returns the previous capture window of
// this thread; GetCapture answers only for the calling thread's windows.
SysHwnd SysSetCapture(SysHwnd window);
bool SysReleaseCapture();
SysHwnd SysGetCapture();

// Leave tracking: the window gets SYS_WM_MOUSELEAVE (once) when the cursor
// leaves its client area, at once when it is not over it now; a window that
// holds the capture gets it only after releasing it. The window must belong
// to the calling thread.
constexpr uint32_t SYS_TME_LEAVE = 0x00000002;
constexpr uint32_t SYS_TME_CANCEL = 0x80000000;
struct SysMouseTrack {
    uint32_t flags;
    SysHwnd window;
};
bool SysTrackMouseEvent(SysMouseTrack* track);

// Two presses of a button on a window whose class has SYS_CS_DBLCLKS,
// within this time and SYS_SM_CXDOUBLECLK x SYS_SM_CYDOUBLECLK pixels, make
// the second one a double click.
uint32_t SysGetDoubleClickTime();

// ---------------------------------------------------------------------------
// Screen and metrics

constexpr int SYS_SM_CXSCREEN = 0;
constexpr int SYS_SM_CYSCREEN = 1;
constexpr int SYS_SM_CYCAPTION = 4;
constexpr int SYS_SM_CXBORDER = 5;
constexpr int SYS_SM_CYBORDER = 6;
constexpr int SYS_SM_CXFIXEDFRAME = 7;
constexpr int SYS_SM_CYFIXEDFRAME = 8;
constexpr int SYS_SM_CXCURSOR = 13;
constexpr int SYS_SM_CYCURSOR = 14;
constexpr int SYS_SM_CXSIZEFRAME = 32;
constexpr int SYS_SM_CYSIZEFRAME = 33;
constexpr int SYS_SM_CXDOUBLECLK = 36;
constexpr int SYS_SM_CYDOUBLECLK = 37;
constexpr int SYS_SM_CMOUSEBUTTONS = 43;
constexpr int SYS_SM_MOUSEWHEELPRESENT = 75;
// 0 for other indices.
int32_t SysGetSystemMetrics(int index);

// ---------------------------------------------------------------------------
// System settings and monitors

// The work area: the part of the primary monitor that the desktop's own
// bars leave to windows (the whole screen unless the display says
// otherwise). Sticky keys: the accessibility setting that a game turns its
// shortcut off for while it has the keyboard; it belongs to the user, so it
// outlives the program.
constexpr uint32_t SYS_SPI_GETWORKAREA = 0x0030;     // pvParam: SysRect*
constexpr uint32_t SYS_SPI_GETSTICKYKEYS = 0x003A;   // pvParam: SysStickyKeys* (size set)
constexpr uint32_t SYS_SPI_SETSTICKYKEYS = 0x003B;
constexpr uint32_t SYS_SKF_STICKYKEYSON = 0x00000001;
constexpr uint32_t SYS_SKF_AVAILABLE = 0x00000002;
constexpr uint32_t SYS_SKF_HOTKEYACTIVE = 0x00000004;   // pressing Shift five times turns them on
struct SysStickyKeys {
    uint32_t size;    // sizeof(SysStickyKeys)
    uint32_t flags;   // SYS_SKF_*
};
// False (SYS_ERROR_INVALID_PARAMETER) for another action, a null pointer or
// a sticky-key record whose size is wrong.
bool SysSystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);

// Monitors: the screen is divided into one or more monitors (one covering
// it unless the display says otherwise), the first of them the primary one.
struct SysMonitorTag;
using SysHmonitor = SysMonitorTag*;
constexpr uint32_t SYS_MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t SYS_MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t SYS_MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t SYS_MONITORINFOF_PRIMARY = 1;
struct SysMonitorInfo {
    uint32_t size;       // sizeof(SysMonitorInfo)
    SysRect monitor;     // in screen coordinates
    SysRect work;
    uint32_t flags;      // SYS_MONITORINFOF_*
};
// The monitor the window overlaps most; one that it does not touch as flags
// say (the nearest one, the primary one, or null).
SysHmonitor SysMonitorFromWindow(SysHwnd window, uint32_t flags);
bool SysGetMonitorInfo(SysHmonitor monitor, SysMonitorInfo* info);
// Registers "user32.dll" with sys/dl, for programs that look the monitor
// functions up at run time ("MonitorFromWindow", "GetMonitorInfoA").
void SysUserRegisterLibrary();

// Class values: the cursor a class shows and its icon.
constexpr int SYS_GCLP_HCURSOR = -12;
constexpr int SYS_GCLP_HICON = -14;
// Setting returns the previous value; 0 for another index (with
// SYS_ERROR_INVALID_INDEX) or a window that is gone.
uintptr_t SysGetClassLongPtr(SysHwnd window, int index);
uintptr_t SysSetClassLongPtr(SysHwnd window, int index, uintptr_t value);

// ---------------------------------------------------------------------------
// Clipboard (this process's own; text only)

// Opens it for the calling thread, on behalf of window (may be null); fails
// while another thread has it open.
bool SysOpenClipboard(SysHwnd window);
bool SysCloseClipboard();
// Empties it; it must be open.
bool SysEmptyClipboard();
// Puts a copy of units UTF-16 units of text on it (a terminator is added);
// it must be open.
bool SysSetClipboardText(const char16_t* text, uint32_t units);
// The text on it, terminated, valid until the clipboard is emptied or
// closed; null when it holds none or is not open.
const char16_t* SysGetClipboardText();
bool SysIsClipboardTextAvailable();
