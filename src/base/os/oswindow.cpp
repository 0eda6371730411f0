/*
 * Runs the program's dialog windows: creation, messages, painting, fonts and text. Each OsWindow
 * holds only an index into a shared record array, and the system window carries the same index, so
 * WindowProc can get from a handle back to its object. Painting fills a bitmap in memory, lets
 * OnPaint draw into it and copies the result to the window; the text functions work only during
 * that call, through the record's memory context. Records can move when a window is made, so code
 * that calls out to a window's owner looks them up again afterwards. A few helpers at the end act
 * on any window handle.
 */
#include "base/os/oswindow.h"

#include "core/error/error.h"
#include "base/os/oslocale.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "sys/gdi/gdi.h"
#include "sys/sysinfo/sysinfo.h"

int OsGetWindowText(SysHwnd window, char16_t* text, int chars) { return SysGetWindowText(window, text, chars); }

bool OsSetWindowText(SysHwnd window, const char16_t* text) { return SysSetWindowText(window, text); }

namespace {

struct WindowFont {
    SysGdiObject* font;
    int32_t height;   // absolute
};

// A record with a null owner is free for reuse; one with an owner but a null window belongs to an
// object whose window is closed or was not created. The pixels are the bitmap's own memory and go
// with it.
struct WindowRecord {
    SysGdiObject* bitmap;   // made at the first paint
    uint8_t* pixels;
    TArray<WindowFont>* fonts;
    SysDc* memDc;           // while a paint runs
    OsWindow* owner;
    uint32_t width;         // multiples of 4
    uint32_t height;
    SysHwnd window;
};

// Every dialog window's record, and the indices of free ones. Used from the
// one thread that pumps the dialog windows; no lock.
TArray<WindowRecord> s_records;
// Filled by the destructor and used by the constructor, last freed first.
TArray<uint32_t> s_free;
SysHwnd s_current;
OsWindowInputProc s_input;

constexpr uintptr_t kTimerId = 1;
// Font faces below this height; larger ones are left to the font back end.
constexpr int32_t kShellDlgHeight = 21;

// Adds 3 and clears the low two bits: 301 becomes 304. Bitmap rows are aligned to 4 bytes, and at
// 3 bytes a pixel a width of 304 takes 912, already a multiple of 4, so rows need no padding and
// Paint can treat the pixels as one run.
uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }

// The reference points into s_records, so it must not be used after anything that may add a record
// or free the array.
WindowRecord& Record(const OsWindow* window) {
    ASSERT(window);
    return s_records[window->RecordIndex()];
}

// Paints the window of record index into the window context. OnPaint may
// make windows (and move the records): each is looked up by its index.
void Paint(uint32_t index, SysDc* windowDc) {
    SysDc* memDc = SysCreateCompatibleDC(windowDc);
    if (!memDc)
        return;
    WindowRecord* record = &s_records[index];
    // A set memDc marks the paint as running: PaintContext needs it, Redraw refuses to nest while
    // it is set, and the destructor asserts that it is null.
    record->memDc = memDc;
    if (!record->bitmap)
        record->bitmap = SysCreateDibSection(int32_t(record->width), int32_t(record->height), &record->pixels);
    if (SysGdiObject* bitmap = record->bitmap) {
        SysColor face = SysGetSysColor(SYS_COLOR_BTNFACE);
        // A system colour holds red in its lowest byte: 0x00C8D0D4 gives blue C8, green D0 and red
        // D4. The bitmap wants blue first.
        uint8_t blue = uint8_t(face >> 16), green = uint8_t(face >> 8), red = uint8_t(face);
        size_t count = size_t(record->width) * record->height;
        for (size_t i = 0; i < count; ++i) {
            record->pixels[3 * i] = blue;
            record->pixels[3 * i + 1] = green;
            record->pixels[3 * i + 2] = red;
        }
        // With the bitmap selected, text drawn through memDc lands in the same pixels that OnPaint
        // writes directly.
        SysGdiObject* old = SysSelectObject(memDc, bitmap);
        record->owner->OnPaint(record->pixels, record->width);
        record = &s_records[index];
        SysBitBlt(windowDc, 0, 0, int32_t(record->width), int32_t(record->height), memDc, 0, 0, SYS_SRCCOPY);
        // The bitmap is kept for the next paint, so it is taken out of the context before the
        // context is deleted.
        SysSelectObject(memDc, old);
    }
    record->memDc = nullptr;
    SysDeleteDC(memDc);
}

// The index of a window's record, from what is kept with the window.
bool IndexOf(SysHwnd window, uint32_t* index) {
    // The window keeps index + 1, so record 0 is stored as 1 and a stored 0 means that no index is
    // set yet, as for messages that arrive before SYS_WM_CREATE. The range test also covers an
    // array that has since been freed.
    intptr_t stored = SysGetWindowLongPtr(window, SYS_GWLP_USERDATA);
    if (stored <= 0 || uint32_t(stored - 1) >= s_records.Count())
        return false;
    *index = uint32_t(stored - 1);
    return true;
}

// Cases that break go on to the input translation and then to the system's default handling; cases
// that return 0 end here. A message therefore reaches the owner only after the bookkeeping for it
// is done.
intptr_t WindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case SYS_WM_CREATE: {
        // createParams is the last argument of the constructor's SysCreateWindowEx call, the
        // record index. The handle is stored here because messages can arrive before that call
        // returns.
        const auto* create = reinterpret_cast<const SysCreateStruct*>(lParam);
        uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(create->createParams));
        SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, intptr_t(index) + 1);
        s_records[index].window = window;
        s_current = window;
        break;
    }
    case SYS_WM_DESTROY: {
        uint32_t index;
        // Cleared before the translation is offered the message, so the owner's Window() is
        // already null by then.
        if (IndexOf(window, &index))
            s_records[index].window = nullptr;
        if (s_current == window)
            s_current = nullptr;
        break;
    }
    case SYS_WM_PAINT: {
        uint32_t index;
        if (!IndexOf(window, &index))
            break;
        SysPaintStruct paint;
        // The begin and end calls mark the window as painted even if Paint draws nothing; without
        // them the system would keep asking for a paint.
        if (SysDc* dc = SysBeginPaint(window, &paint)) {
            Paint(index, dc);
            SysEndPaint(window, &paint);
        }
        return 0;
    }
    case SYS_WM_ACTIVATEAPP:
        // The platform raises the process to normal priority when the user
        // comes back and lowers it to idle when they leave; the platform
        // here has one priority for the process, so there is nothing to do.
        break;
    case SYS_WM_SYSCOMMAND:
        // Alt alone must not open the window menu.
        if ((wParam & 0xFFF0) == SYS_SC_KEYMENU)
            return 0;
        break;
    case SYS_WM_LBUTTONDOWN:
        // Capture makes the button's release come to this window even when the pointer has left
        // it.
        SysSetCapture(window);
        break;
    case SYS_WM_LBUTTONUP:
        SysReleaseCapture();
        break;
    default:
        break;
    }
    if (s_input) {
        uint32_t index;
        if (IndexOf(window, &index) && s_records[index].owner &&
            s_input(s_records[index].owner, window, message, wParam, lParam))
            return 0;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}

void RegisterWindowClass() {
    SysWndClass windowClass{};
    windowClass.proc = WindowProc;
    // The program's own icon 1 is preferred; the system's stock icon stands in when it cannot be
    // loaded.
    windowClass.icon = SysLoadIcon(1);
    if (!windowClass.icon)
        windowClass.icon = SysLoadIcon(SYS_IDI_APPLICATION);
    windowClass.cursor = SysLoadCursor(SYS_IDC_ARROW);
    windowClass.className = OS_WINDOW_CLASS;
    // Registered by the first window; later ones find it there.
    SysRegisterClass(&windowClass);
}

// The font of a window for drawing and measuring, selected into the paint
// context; null outside OnPaint or for an unknown index.
SysDc* PaintContext(OsWindow* window, uint32_t font) {
    WindowRecord& record = Record(window);
    if (!record.memDc || !record.fonts || font >= record.fonts->Count())
        return nullptr;
    SysGdiObject* object = (*record.fonts)[font].font;
    if (!object)
        return nullptr;
    // The previous font is not put back: each drawing or measuring call selects its own, and the
    // context is deleted when the paint ends.
    SysSelectObject(record.memDc, object);
    return record.memDc;
}

bool IsBlank(char16_t c) { return c == u' '; }

// Japanese, Korean and Chinese text in its own code page breaks anywhere.
bool BreaksAnywhere() {
    uint32_t codePage = OsGetCodePage();
    uint32_t language = OsGetUserLanguage();
    // Both must match: a Japanese code page with another user language still breaks at blanks.
    return (codePage == OS_CODEPAGE_JAPANESE && language == OS_LANGUAGE_JAPANESE) ||
           (codePage == OS_CODEPAGE_KOREAN && language == OS_LANGUAGE_KOREAN) ||
           (codePage == OS_CODEPAGE_CHINESE_TRADITIONAL && language == OS_LANGUAGE_CHINESE_TRADITIONAL) ||
           (codePage == OS_CODEPAGE_CHINESE_SIMPLIFIED && language == OS_LANGUAGE_CHINESE_SIMPLIFIED);
}

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The record is filled before the window is created, because WindowProc uses it during
// SysCreateWindowEx. At that point the derived part of the object is not yet built, so virtual
// calls made from those messages reach OsWindow's own versions.
OsWindow::OsWindow(const char16_t* title, uint32_t width, uint32_t height, bool systemMenu) {
    if (s_free.Count()) {
        m_index = s_free.Top();
        s_free.SetCount(s_free.Count() - 1);
    } else {
        m_index = s_records.Add(WindowRecord{});
    }
    WindowRecord& record = s_records[m_index];
    // A reused record is reset, so nothing of its former window remains.
    record = WindowRecord{};
    record.owner = this;
    record.width = RoundUp4(width);
    record.height = RoundUp4(height);

    uint32_t style = SYS_WS_VISIBLE | SYS_WS_CAPTION | SYS_WS_MINIMIZEBOX | (systemMenu ? SYS_WS_SYSMENU : 0);
    SysRect place;
    // This centres the client area: on a screen 1024 wide, a width of 304 gives left 360 and right
    // 664. SysAdjustWindowRectEx then grows the rectangle outwards by the caption and borders.
    place.left = (SysGetSystemMetrics(SYS_SM_CXSCREEN) - int32_t(record.width)) / 2;
    place.top = (SysGetSystemMetrics(SYS_SM_CYSCREEN) - int32_t(record.height)) / 2;
    place.right = place.left + int32_t(record.width);
    place.bottom = place.top + int32_t(record.height);
    SysAdjustWindowRectEx(&place, style, false, 0);

    RegisterWindowClass();
    SysCreateWindowEx(0, OS_WINDOW_CLASS, title, style, place.left, place.top, place.right - place.left,
                      place.bottom - place.top, nullptr, 0, reinterpret_cast<void*>(uintptr_t(m_index)));
}

// Must not run inside the window's own OnPaint, since Paint goes on using the record and the
// bitmap afterwards. The owner is cleared only after the window is destroyed, so messages sent
// during the destruction still find it.
OsWindow::~OsWindow() {
    WindowRecord& record = Record(this);
    ASSERT_MSG(!record.memDc, "!data->memDc");
    if (record.bitmap)
        SysDeleteObject(record.bitmap);
    if (record.fonts) {
        for (const WindowFont& font : *record.fonts)
            if (font.font)
                SysDeleteObject(font.font);
        delete record.fonts;
    }
    record.bitmap = nullptr;
    record.pixels = nullptr;
    record.fonts = nullptr;
    if (record.window)
        SysDestroyWindow(record.window);   // clears record.window
    record.owner = nullptr;
    s_free.Add(m_index);
    // When every record is free, both arrays are released and the next window starts again at
    // index 0.
    if (s_free.Count() == s_records.Count()) {
        s_records.Free();
        s_free.Free();
    }
}

// The record, bitmap and fonts stay until the destructor, so the object can still be used and its
// index is not given to another window.
void OsWindow::Close() {
    WindowRecord& record = Record(this);
    if (record.window)
        SysDestroyWindow(record.window);
    record.window = nullptr;
}

void OsWindow::StartTimer(uint32_t milliseconds) {
    if (SysHwnd window = Window())
        SysSetTimer(window, kTimerId, milliseconds);
}

void OsWindow::StopTimer() {
    if (SysHwnd window = Window())
        SysKillTimer(window, kTimerId);
}

void OsWindow::Redraw() {
    WindowRecord& record = Record(this);
    // A nested paint would replace the memDc that the running one still needs, so a call from
    // inside OnPaint does nothing.
    if (!record.window || record.memDc)
        return;
    // Copied because the paint may move the records, while the context must be released for the
    // same window.
    SysHwnd window = record.window;
    if (SysDc* dc = SysGetDC(window)) {
        Paint(m_index, dc);
        SysReleaseDC(window, dc);
    }
}

SysHwnd OsWindow::Window() const { return Record(this).window; }

bool OsWindowPumpMessages(bool wait) {
    bool any = false;
    for (const WindowRecord& record : s_records)
        any = any || record.window;
    if (!any)
        return false;
    SysMsg msg;
    // Only looks: the message stays queued for SysGetMessage below. With wait set and an empty
    // queue, OnIdle runs once for each window and the call then blocks until a message comes.
    if (!SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE)) {
        // OnIdle may close or destroy windows, and with the last one the
        // records go: look each index up again.
        for (uint32_t i = 0; i < s_records.Count(); ++i) {
            OsWindow* owner = s_records[i].owner;
            if (owner && s_records[i].window)
                owner->OnIdle();
        }
        if (!wait)
            return true;
    }
    SysGetMessage(&msg, nullptr, 0, 0);
    SysTranslateMessage(&msg);
    SysDispatchMessage(&msg);
    return true;
}

uint32_t OsWindowSetFont(OsWindow* window, int32_t height, bool bold, bool italic) {
    WindowRecord& record = Record(window);
    SysFontDesc desc{};
    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS) {
        // The 9x family: the default interface font, resized.
        SysGetFontDesc(SysGetStockObject(SYS_DEFAULT_GUI_FONT), &desc);
    } else {
        desc.charSet = SYS_DEFAULT_CHARSET;
        desc.outPrecision = SYS_OUT_TT_ONLY_PRECIS;
        desc.clipPrecision = SYS_CLIP_DEFAULT_PRECIS;
        desc.quality = SYS_DEFAULT_QUALITY;
        desc.pitchAndFamily = SYS_VARIABLE_PITCH | SYS_FF_SWISS;
        int32_t absolute = height < 0 ? -height : height;
        if (absolute < kShellDlgHeight)
            StrCopy(desc.faceName, u"MS Shell Dlg", SYS_FACE_CHARS);
    }
    desc.height = height;
    desc.weight = bold ? SYS_FW_BOLD : SYS_FW_NORMAL;
    desc.italic = italic;
    if (!record.fonts)
        record.fonts = new TArray<WindowFont>;
    // The entry is added even when the font could not be created, so later indices keep their
    // order; PaintContext refuses such a font.
    return record.fonts->Add({SysCreateFont(&desc), height < 0 ? -height : height});
}

void OsWindowDrawText(OsWindow* window, uint32_t font, const uint8_t colour[3], const SysRect& rect,
                      uint32_t flags, const char16_t* text, const char16_t** next) {
    ASSERT(text);
    // Set before the early return: outside OnPaint *next does not advance, so a loop that runs
    // until the text is used up would not end there.
    if (next)
        *next = text;
    SysDc* dc = PaintContext(window, font);
    if (!dc)
        return;
    int32_t fontHeight = OsWindowGetFontHeight(window, font);

    int32_t length = 0;
    while (text[length] && text[length] != u'\n')
        ++length;
    int32_t end = length;
    if (flags & OS_TEXT_WRAP) {
        int32_t fit = 0;
        SysSize size;
        SysGetTextExtentExPoint(dc, text, length, rect.right - rect.left, &fit, nullptr, &size);
        // Traced with "hello world" and fit 7: end becomes 8, at the 'r', and the search back
        // finds the blank at 5, so end is 6 and the next line starts at "world". With fit 10 the
        // whole line is drawn. A word with no blank before it is split at end, and since end is at
        // least 1 here, each wrapped line makes progress.
        if (fit + 1 < length) {
            end = fit + 1;
            if (IsLowSurrogate(text[end]))
                ++end;   // never between the halves of a pair
            if (!IsBlank(text[end]) && !BreaksAnywhere()) {
                int32_t blank = end - 1;
                while (blank > 0 && !IsBlank(text[blank]))
                    --blank;
                if (blank > 0)
                    end = blank + 1;
            }
        }
    }

    int32_t x = rect.left;
    uint32_t align = SYS_TA_LEFT;
    if (flags & OS_TEXT_CENTER) {
        // With centre alignment x is the middle of the text, not its left edge.
        x = (rect.left + rect.right) / 2;
        align = SYS_TA_CENTER;
    } else if (flags & OS_TEXT_RIGHT) {
        x = rect.right;
        align = SYS_TA_RIGHT;
    }
    int32_t y = rect.top;
    if (flags & OS_TEXT_BOTTOM) {
        y = rect.bottom;
        align |= SYS_TA_BOTTOM;
    } else if ((flags & OS_TEXT_VCENTER) && fontHeight < rect.bottom - rect.top) {
        // A font of height 16 in a rectangle from 0 to 40 starts at 12. Text as tall as the
        // rectangle or taller stays at the top.
        y = rect.top + (rect.bottom - rect.top - fontHeight) / 2;
    }
    SysSetTextAlign(dc, align);
    SysSetBkMode(dc, SYS_TRANSPARENT);
    // The bytes come blue first, while SysRgb takes red first.
    SysSetTextColor(dc, SysRgb(colour[2], colour[1], colour[0]));
    // Wrapped text is not clipped, so the one character beyond the fit may pass the right edge.
    if (flags & OS_TEXT_WRAP)
        SysTextOut(dc, x, y, text, end);
    else
        SysExtTextOut(dc, x, y, SYS_ETO_CLIPPED, &rect, text, end);

    if (next) {
        const char16_t* p = text + end;
        // Blanks go first, then at most one line feed, so "a\n\nb" gives "a", an empty line and
        // "b".
        while (IsBlank(*p))
            ++p;
        if (*p == u'\n')
            ++p;
        *next = p;
    }
}

// Measures the whole string as a single line; unlike OsWindowDrawText it does not stop at a line
// feed.
int32_t OsWindowMeasureText(OsWindow* window, uint32_t font, const char16_t* text) {
    ASSERT(text);
    SysDc* dc = PaintContext(window, font);
    SysSize size{0, 0};
    if (!dc || !SysGetTextExtentPoint32(dc, text, int32_t(StrLen(text)), &size))
        return 0;
    return size.cx;
}

int32_t OsWindowGetFontHeight(OsWindow* window, uint32_t font) {
    WindowRecord& record = Record(window);
    if (!record.fonts || font >= record.fonts->Count())
        return 0;
    return (*record.fonts)[font].height;
}

uint32_t OsWindowGetFontClass(OsWindow* window, uint32_t font) {
    if (OsGetCodePage() == 0 || OsGetUserLanguage() == 0)
        return 0;
    // An unknown font index has height 0 and so falls into class 1.
    int32_t height = OsWindowGetFontHeight(window, font);
    if (height <= 11)
        return 1;
    return height <= 17 ? 2 : 3;
}

void OsWindowSetInputTranslation(OsWindowInputProc proc) { s_input = proc; }

SysHwnd OsWindowGetCurrent() { return s_current; }

void OsWindowCenterOnScreen(SysHwnd window) {
    SysRect rect;
    if (!SysGetWindowRect(window, &rect))
        return;
    int32_t screenWidth = SysGetSystemMetrics(SYS_SM_CXSCREEN);
    int32_t screenHeight = SysGetSystemMetrics(SYS_SM_CYSCREEN);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    int32_t x = (screenWidth - width) / 2;
    int32_t y = (screenHeight - height) / 2;
    // A window too large for the screen keeps its top left corner visible: 1200 wide on 1024 gives
    // x = -88, raised to 0.
    if (x < 0)
        x = 0;
    else if (x + width > screenWidth)
        x = screenWidth - width;
    if (y < 0)
        y = 0;
    else if (y + height > screenHeight)
        y = screenHeight - height;
    // The two zeros are the size, which SYS_SWP_NOSIZE makes the system ignore.
    SysSetWindowPos(window, nullptr, x, y, 0, 0, SYS_SWP_NOSIZE | SYS_SWP_NOZORDER | SYS_SWP_NOACTIVATE);
}

// The handle is checked first, so one whose window is already gone is ignored.
void OsWindowMinimize(SysHwnd window) {
    if (SysIsWindow(window) && !SysIsIconic(window))
        SysShowWindow(window, SYS_SW_MINIMIZE);
}

void OsWindowRestore(SysHwnd window) {
    if (SysIsWindow(window))
        SysShowWindow(window, SYS_SW_RESTORE);
}
