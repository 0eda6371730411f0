// Windows of the platform layer: window captions, and the small window class
// through which the program shows its own dialog windows (download and patch
// windows, alerts, the installer's message boxes) before or outside the game
// window.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

// A window's caption: the units written (at most chars - 1, terminated), or
// 0 for a window that is gone.
int OsGetWindowText(SysHwnd window, char16_t* text, int chars);
bool OsSetWindowText(SysHwnd window, const char16_t* text);

// The window class of the program's dialog windows.
#define OS_WINDOW_CLASS "Morwick_Dialog_Class"

// What window messages become for the program (the input translation's
// record).
struct OsInputRecord;

// A dialog window. Windows of other subsystems derive from it and draw
// themselves in OnPaint. Objects live on the thread that made them; their
// messages come through OsWindowPumpMessages on that thread.
class OsWindow {
public:
    // Creates and shows the window, its client area centred on the screen.
    // Width and height are raised to multiples of 4 (301 x 150 gives
    // 304 x 152).
    OsWindow(const char16_t* title, uint32_t width, uint32_t height, bool systemMenu);
    // Destroys the window, its bitmap and its fonts.
    virtual ~OsWindow();
    OsWindow(const OsWindow&) = delete;
    OsWindow& operator=(const OsWindow&) = delete;

    // Called when the queue is empty while the program pumps messages.
    virtual void OnIdle() {}
    // Called with each window message that the input translation turns into
    // an input record (timer expiries among them); never called until a
    // translation is installed (OsWindowSetInputTranslation).
    virtual void OnInput(const OsInputRecord& input) { (void)input; }
    // Draws the window's contents: width x height pixels of 3 bytes each
    // (blue, green, red), rows without padding, filled with the button-face
    // colour before the call.
    virtual void OnPaint(uint8_t* pixels, uint32_t width) {
        (void)pixels;
        (void)width;
    }

    // Destroys only the window and forgets its handle.
    void Close();
    // The window's timer 1; each expiry reaches OnInput as a timer record.
    void StartTimer(uint32_t milliseconds);
    void StopTimer();
    // Paints the window at once when it exists.
    void Redraw();

    // The window, or null once it is gone; its index among the records.
    SysHwnd Window() const;
    uint32_t RecordIndex() const { return m_index; }

private:
    uint32_t m_index;
};

// The input translation, installed by the layer that has it: offered every
// message of a dialog window that the window class does not keep for itself;
// it turns input into OnInput calls of owner and answers true when the
// message is handled (the window procedure then returns 0). Null (the
// default) leaves every message to the system.
using OsWindowInputProc = bool (*)(OsWindow* owner, SysHwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
void OsWindowSetInputTranslation(OsWindowInputProc proc);

// One pass of the dialog windows' message loop on the calling thread: false
// at once when no dialog window exists. When no message waits, OnIdle of
// every window runs and, without wait, the pass ends; otherwise the next
// message (waiting for one) is dispatched.
bool OsWindowPumpMessages(bool wait);

// Adds a font of that height (pixels: < 0 character height, > 0 cell height),
// normal or bold, upright or italic, and returns its index: a window's fonts
// are numbered in the order they are added.
uint32_t OsWindowSetFont(OsWindow* window, int32_t height, bool bold, bool italic);

// OsWindowDrawText flags.
constexpr uint32_t OS_TEXT_CENTER = 1;     // horizontally, about the rectangle's middle
constexpr uint32_t OS_TEXT_RIGHT = 2;      // against the right edge (else the left)
constexpr uint32_t OS_TEXT_VCENTER = 4;    // vertically (else against the top)
constexpr uint32_t OS_TEXT_BOTTOM = 8;     // against the bottom (before OS_TEXT_VCENTER)
constexpr uint32_t OS_TEXT_WRAP = 16;      // break the line to the width (else clip to the rectangle)

// Draws one line of text: up to its first line feed or its end, in the
// window's font with a transparent background and the colour's three bytes
// (blue, green, red). With OS_TEXT_WRAP the line ends after one character
// more than fits the rectangle's width, moved back to just after the last
// blank before that end when the end is no blank (not for Japanese, Korean
// or Chinese text in its own code page). *next (next may be null) receives
// where the following line starts: after the drawn part, past its blanks and
// one line feed. Only inside OnPaint; elsewhere nothing is drawn and *next is
// text.
void OsWindowDrawText(OsWindow* window, uint32_t font, const uint8_t colour[3], const SysRect& rect,
                      uint32_t flags, const char16_t* text, const char16_t** next);
// The text's width in pixels in the font; 0 outside OnPaint.
int32_t OsWindowMeasureText(OsWindow* window, uint32_t font, const char16_t* text);
// The font's height in pixels as given, without its sign.
int32_t OsWindowGetFontHeight(OsWindow* window, uint32_t font);
// 0 when the code page class or the user's language is 0 (oslocale.h);
// otherwise 1 for a height up to 11, 2 for 12 to 17, 3 above 17.
uint32_t OsWindowGetFontClass(OsWindow* window, uint32_t font);

// The most recently made dialog window that still exists, or null: the
// owner of the installer's message boxes and dialogs.
SysHwnd OsWindowGetCurrent();

// For any window: centres it on the screen, kept inside it where it fits
// (its size and order stay); minimises it when it is not; restores it.
void OsWindowCenterOnScreen(SysHwnd window);
void OsWindowMinimize(SysHwnd window);
void OsWindowRestore(SysHwnd window);
