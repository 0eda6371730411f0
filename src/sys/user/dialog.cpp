// The built-in controls, dialogs built from templates, their modal loop,
// and message boxes.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"

#include <algorithm>

namespace ISysUser {

namespace {

// Dialog units: the average character of the dialog font is taken as 6 x 13
// pixels whatever the font, so that layouts are the same everywhere.
constexpr int32_t BASE_X = 6;
constexpr int32_t BASE_Y = 13;

int32_t DluX(int32_t x) { return (x * BASE_X + (x >= 0 ? 2 : -2)) / 4; }
int32_t DluY(int32_t y) { return (y * BASE_Y + (y >= 0 ? 4 : -4)) / 8; }

void NotifyParent(SysHwnd control, uint16_t code) {
    SysHwnd parent = SysGetParent(control);
    if (!parent)
        return;
    const uintptr_t id = uintptr_t(SysGetWindowLongPtr(control, SYS_GWLP_ID));
    SysSendMessage(parent, SYS_WM_COMMAND, (id & 0xFFFF) | uintptr_t(code) << 16, reinterpret_cast<intptr_t>(control));
}

// Painting, for every control: it draws its whole client area, and shows
// again what a new text, check or enabled state changes.
bool PaintMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam, ControlKind kind,
                  intptr_t* result) {
    switch (message) {
    case SYS_WM_PAINT:
        PaintControl(window, kind);
        *result = 0;
        return true;
    case SYS_WM_ERASEBKGND:
        *result = 1;
        return true;
    case SYS_WM_SETTEXT:
    case SYS_WM_ENABLE:
        *result = SysDefWindowProc(window, message, wParam, lParam);
        SysInvalidateRect(window, nullptr, false);
        return true;
    default:
        return false;
    }
}

// Fonts, for every control.
bool FontMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t* result) {
    if (message != SYS_WM_SETFONT && message != SYS_WM_GETFONT)
        return false;
    Lock hold(S().lock);
    Window* w = FindLocked(window);
    *result = 0;
    if (!w)
        return true;
    if (message == SYS_WM_SETFONT)
        w->font = reinterpret_cast<SysGdiObject*>(wParam);
    else
        *result = reinterpret_cast<intptr_t>(w->font);
    return true;
}

intptr_t ButtonProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result;
    if (FontMessage(window, message, wParam, &result) ||
        PaintMessage(window, message, wParam, lParam, ControlKind::Button, &result))
        return result;
    switch (message) {
    case SYS_BM_GETCHECK: {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        return w ? intptr_t(w->check) : 0;
    }
    case SYS_BM_SETCHECK: {
        {
            Lock hold(S().lock);
            if (Window* w = FindLocked(window))
                w->check = uint32_t(wParam);
        }
        SysInvalidateRect(window, nullptr, false);
        return 0;
    }
    case SYS_BM_CLICK: {
        {
            Lock hold(S().lock);
            Window* w = FindLocked(window);
            if (!w || (w->style & SYS_WS_DISABLED))
                return 0;
            if ((w->style & SYS_BS_TYPEMASK) == SYS_BS_AUTOCHECKBOX)
                w->check = w->check == SYS_BST_CHECKED ? SYS_BST_UNCHECKED : SYS_BST_CHECKED;
        }
        SysInvalidateRect(window, nullptr, false);
        NotifyParent(window, SYS_BN_CLICKED);
        return 0;
    }
    case SYS_WM_LBUTTONDOWN:
        SysSetCapture(window);
        return 0;
    case SYS_WM_LBUTTONUP: {
        if (SysGetCapture() != window)
            return 0;
        SysReleaseCapture();
        SysRect client;
        SysGetClientRect(window, &client);
        const int32_t x = LoWord(lParam), y = HiWord(lParam);
        if (x >= 0 && y >= 0 && x < client.right && y < client.bottom)
            SysSendMessage(window, SYS_BM_CLICK, 0, 0);
        return 0;
    }
    case SYS_WM_KEYUP:
        if (wParam == SYS_VK_SPACE)
            SysSendMessage(window, SYS_BM_CLICK, 0, 0);
        return 0;
    default:
        return SysDefWindowProc(window, message, wParam, lParam);
    }
}

intptr_t EditProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result;
    if (FontMessage(window, message, wParam, &result) ||
        PaintMessage(window, message, wParam, lParam, ControlKind::Edit, &result))
        return result;
    switch (message) {
    case SYS_EM_LIMITTEXT: {
        Lock hold(S().lock);
        if (Window* w = FindLocked(window))
            w->limit = wParam ? uint32_t(std::min<uintptr_t>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
        return 0;
    }
    case SYS_EM_GETLIMITTEXT: {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        return w ? intptr_t(w->limit) : 0;
    }
    case SYS_WM_CHAR:
    case WM_USER_TYPED: {
        {
            Lock hold(S().lock);
            Window* w = FindLocked(window);
            if (!w || (w->style & SYS_ES_READONLY))
                return 0;
            std::u16string text = w->text;
            if (message == WM_USER_TYPED) {
                text = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
            } else if (wParam == u'\b') {
                if (!text.empty())
                    text.pop_back();
            } else if (wParam == u'\r') {
                if ((w->style & (SYS_ES_MULTILINE | SYS_ES_WANTRETURN)) != (SYS_ES_MULTILINE | SYS_ES_WANTRETURN))
                    return 0;
                text += u"\r\n";
            } else if (wParam >= 0x20 && wParam != 0x7F) {
                text.push_back(char16_t(wParam));
            } else {
                return 0;
            }
            if (text.size() > w->limit)
                text.resize(w->limit);
            if (text == w->text)
                return 1;
            w->text = text;
        }
        SysInvalidateRect(window, nullptr, false);
        NotifyParent(window, SYS_EN_CHANGE);
        return 1;
    }
    default:
        return SysDefWindowProc(window, message, wParam, lParam);
    }
}

intptr_t StaticProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result;
    if (FontMessage(window, message, wParam, &result) ||
        PaintMessage(window, message, wParam, lParam, ControlKind::Static, &result))
        return result;
    return SysDefWindowProc(window, message, wParam, lParam);
}

SysHwnd FirstTabStop(SysHwnd dialog) {
    Lock hold(S().lock);
    Window* d = FindLocked(dialog);
    if (!d)
        return nullptr;
    for (SysHwnd child : d->children) {
        Window* c = FindLocked(child);
        if (c && (c->style & SYS_WS_TABSTOP) && (c->style & SYS_WS_VISIBLE) && !(c->style & SYS_WS_DISABLED))
            return child;
    }
    return nullptr;
}

// Messages whose handled result is what the dialog procedure returned.
bool ReturnsProcResult(uint32_t message) { return message == SYS_WM_INITDIALOG; }

bool IsClass(const Window* w, const char* name) { return EqualsNoCase(w->cls->name, name); }

}  // namespace

void RegisterControlClassesLocked() {
    ASSERT(S().lock.IsHeld());
    struct Builtin {
        const char* name;
        SysWndProc proc;
    };
    const Builtin builtins[] = {
        {"Button", ButtonProc}, {"Edit", EditProc}, {"Static", StaticProc}, {"Dialog", DialogWndProc}};
    for (const Builtin& b : builtins) {
        auto c = std::make_unique<Class>();
        c->name = b.name;
        c->info = SysWndClass{0, b.proc, 0, SysLoadCursor(SYS_IDC_ARROW), nullptr, nullptr};
        c->atom = S().nextAtom++;
        c->windows = 0;
        S().classes.push_back(std::move(c));
    }
}

intptr_t DialogWndProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SysDlgProc proc = nullptr;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (w && w->dialog)
            proc = w->dialog->proc;
    }
    if (proc) {
        intptr_t handled = proc(window, message, wParam, lParam);
        if (handled) {
            if (ReturnsProcResult(message))
                return handled;
            Lock hold(S().lock);
            Window* w = FindLocked(window);
            return w && w->dialog ? w->dialog->msgResult : 0;
        }
    }
    switch (message) {
    case SYS_WM_CLOSE: {
        SysHwnd cancel = SysGetDlgItem(window, SYS_IDCANCEL);
        if (cancel && !SysIsWindowEnabled(cancel))
            return 0;
        SysSendMessage(window, SYS_WM_COMMAND, SYS_IDCANCEL | uintptr_t(SYS_BN_CLICKED) << 16,
                       reinterpret_cast<intptr_t>(cancel));
        return 0;
    }
    case SYS_WM_ACTIVATE: {
        if ((wParam & 0xFFFF) == SYS_WA_INACTIVE)
            return 0;
        SysHwnd focus;
        {
            Lock hold(S().lock);
            Window* w = FindLocked(window);
            focus = w && FindLocked(w->lastFocus) && IsDescendantLocked(window, w->lastFocus) ? w->lastFocus
                                                                                             : nullptr;
        }
        if (!focus)
            focus = FirstTabStop(window);
        SysSetFocus(focus ? focus : window);
        return 0;
    }
    case SYS_WM_SETFONT:
    case SYS_WM_GETFONT: {
        intptr_t result;
        FontMessage(window, message, wParam, &result);
        return result;
    }
    case SYS_WM_PAINT:
        PaintControl(window, ControlKind::Dialog);
        return 0;
    case SYS_WM_ERASEBKGND:
        return 1;
    default:
        return SysDefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace ISysUser

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Message boxes

int SysMessageBoxDefaultButton(uint32_t type) {
    static const int buttons[6][3] = {
        {SYS_IDOK, 0, 0},
        {SYS_IDOK, SYS_IDCANCEL, 0},
        {SYS_IDABORT, SYS_IDRETRY, SYS_IDIGNORE},
        {SYS_IDYES, SYS_IDNO, SYS_IDCANCEL},
        {SYS_IDYES, SYS_IDNO, 0},
        {SYS_IDRETRY, SYS_IDCANCEL, 0},
    };
    const uint32_t set = (type & 0xF) < 6 ? type & 0xF : 0;
    uint32_t which = (type >> 8) & 0xF;
    while (which > 0 && !buttons[set][std::min(which, 2u)])
        --which;
    return buttons[set][std::min(which, 2u)];
}

int SysMessageBox(SysHwnd owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    const SysUserBackend& backend = Backend();
    int answer = backend.messageBox ? backend.messageBox(owner, text ? text : u"", caption ? caption : u"Error", type)
                                    : 0;
    return answer ? answer : SysMessageBoxDefaultButton(type);
}

int SysMessageBox(SysHwnd owner, const char* text, const char* caption, uint32_t type) {
    std::u16string wideText = Utf8To16(text);
    std::u16string wideCaption = Utf8To16(caption);
    return SysMessageBox(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

// ---------------------------------------------------------------------------
// Dialogs

SysHwnd SysCreateDialogIndirectParam(SysHwnd owner, const SysDialogTemplate* dialog, SysDlgProc proc,
                                     intptr_t param) {
    if (!dialog || (dialog->itemCount && !dialog->items)) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint32_t style = dialog->style;
    const uint32_t exStyle = dialog->exStyle | ((style & SYS_DS_MODALFRAME) ? SYS_WS_EX_DLGMODALFRAME : 0u);
    SysRect rect{0, 0, DluX(dialog->cx), DluY(dialog->cy)};
    SysAdjustWindowRectEx(&rect, style, false, exStyle);
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    int32_t x, y;
    if (style & SYS_DS_CENTER) {
        // In the work area of the owner's monitor (the primary one without
        // an owner), as the display reported it; one larger than the area
        // keeps its top-left corner, and so its caption, on the screen.
        SysRect area{0, 0, SysGetSystemMetrics(SYS_SM_CXSCREEN), SysGetSystemMetrics(SYS_SM_CYSCREEN)};
        SysMonitorInfo info{sizeof(SysMonitorInfo), {}, {}, 0};
        if (owner && SysGetMonitorInfo(SysMonitorFromWindow(owner, SYS_MONITOR_DEFAULTTOPRIMARY), &info))
            area = info.work;
        else if (!owner)
            SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, &area, 0);
        x = area.left + std::max((area.right - area.left - width) / 2, 0);
        y = area.top + std::max((area.bottom - area.top - height) / 2, 0);
    } else {
        SysPoint origin{0, 0};
        if (owner && !(style & SYS_WS_CHILD))
            SysClientToScreen(owner, &origin);
        x = origin.x + DluX(dialog->x) + rect.left;
        y = origin.y + DluY(dialog->y) + rect.top;
    }

    auto* data = new DialogData;
    data->proc = proc;
    SysGdiObject* font = nullptr;
    if ((style & SYS_DS_SETFONT) && dialog->fontName) {
        SysFontDesc desc{};
        desc.height = -((int32_t(dialog->pointSize) * 96 + 36) / 72);
        desc.weight = SYS_FW_NORMAL;
        desc.charSet = SYS_DEFAULT_CHARSET;
        for (int i = 0; i < SYS_FACE_CHARS - 1 && dialog->fontName[i]; ++i)
            desc.faceName[i] = dialog->fontName[i];
        font = data->font = SysCreateFont(&desc);
    }
    if (!font)
        font = SysGetStockObject(SYS_DEFAULT_GUI_FONT);

    SysHwnd window = SysCreateWindowEx(exStyle, "Dialog", dialog->title ? dialog->title : u"",
                                       style & ~SYS_WS_VISIBLE, x, y, width, height, owner, 0, nullptr);
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w) {
            if (data->font)
                SysDeleteObject(data->font);
            delete data;
            return nullptr;
        }
        w->dialog.reset(data);
    }
    SysSendMessage(window, SYS_WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    for (uint16_t i = 0; i < dialog->itemCount; ++i) {
        const SysDialogItem& item = dialog->items[i];
        SysHwnd control = SysCreateWindowEx(item.exStyle, item.className, item.text ? item.text : u"",
                                            item.style | SYS_WS_CHILD | SYS_WS_VISIBLE, DluX(item.x), DluY(item.y),
                                            DluX(item.cx), DluY(item.cy), window, item.id, nullptr);
        if (!control) {
            SysDestroyWindow(window);
            return nullptr;
        }
        SysSendMessage(control, SYS_WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    }
    SysHwnd first = FirstTabStop(window);
    if (SysSendMessage(window, SYS_WM_INITDIALOG, reinterpret_cast<uintptr_t>(first), param) && first)
        SysSetFocus(first);
    if (!SysIsWindow(window))
        return nullptr;
    if (style & SYS_WS_VISIBLE)
        SysShowWindow(window, SYS_SW_SHOWNORMAL);
    if (style & SYS_DS_SETFOREGROUND)
        SysSetForegroundWindow(window);
    return window;
}

intptr_t SysDialogBoxIndirectParam(SysHwnd owner, const SysDialogTemplate* dialog, SysDlgProc proc,
                                   intptr_t param) {
    SysHwnd top = nullptr;
    if (owner) {
        Lock hold(S().lock);
        top = TopLevelOfLocked(owner);
    }
    SysHwnd window = SysCreateDialogIndirectParam(top, dialog, proc, param);
    if (!window)
        return -1;
    const bool disabledOwner = top && !SysEnableWindow(top, false);
    if (!SysIsWindowVisible(window))
        SysShowWindow(window, SYS_SW_SHOWNORMAL);

    auto ended = [window](intptr_t* result) {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w || !w->dialog)
            return true;   // destroyed under the loop
        *result = w->dialog->result;
        return w->dialog->ended;
    };
    intptr_t result = 0;
    while (!ended(&result)) {
        SysMsg msg;
        if (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
            if (msg.message == SYS_WM_QUIT) {
                // For the loop that runs outside this one.
                SysPostQuitMessage(int(intptr_t(msg.wParam)));
                result = 0;
                break;
            }
            if (!SysIsDialogMessage(window, &msg)) {
                SysTranslateMessage(&msg);
                SysDispatchMessage(&msg);
            }
            continue;
        }
        const bool acted = Backend().dialogIdle && Backend().dialogIdle(window);
        if (ended(&result))
            break;
        if (!acted && !SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE))
            SysWaitMessage();
    }
    // The owner first, so that the activation goes back to it.
    if (disabledOwner)
        SysEnableWindow(top, true);
    SysDestroyWindow(window);
    return result;
}

bool SysEndDialog(SysHwnd dialog, intptr_t result) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(dialog);
    if (!w || !w->dialog)
        return false;
    w->dialog->ended = true;
    w->dialog->result = result;
    // The modal loop looks again once the procedure returns.
    WakeLocked(w->queue);
    return true;
}

bool SysMapDialogRect(SysHwnd dialog, SysRect* rect) {
    if (!rect || !SysIsWindow(dialog))
        return false;
    *rect = {DluX(rect->left), DluY(rect->top), DluX(rect->right), DluY(rect->bottom)};
    return true;
}

bool SysIsDialogMessage(SysHwnd dialog, SysMsg* msg) {
    if (!msg)
        return false;
    SysHwnd target = msg->hwnd;
    bool wantsReturn = false;
    {
        Lock hold(S().lock);
        if (!FindLocked(dialog) || !target || !IsDescendantLocked(dialog, target))
            return false;
        Window* t = FindLocked(target);
        wantsReturn = t && IsClass(t, "Edit") &&
                      (t->style & (SYS_ES_MULTILINE | SYS_ES_WANTRETURN)) == (SYS_ES_MULTILINE | SYS_ES_WANTRETURN);
    }
    if (msg->message == SYS_WM_KEYDOWN) {
        switch (msg->wParam) {
        case SYS_VK_ESCAPE:
            SysSendMessage(dialog, SYS_WM_CLOSE, 0, 0);
            return true;
        case SYS_VK_RETURN: {
            if (wantsReturn)
                break;
            SysHwnd button = nullptr;
            {
                Lock hold(S().lock);
                Window* d = FindLocked(dialog);
                for (SysHwnd child : d ? d->children : std::vector<SysHwnd>()) {
                    Window* c = FindLocked(child);
                    if (c && IsClass(c, "Button") && (c->style & SYS_BS_TYPEMASK) == SYS_BS_DEFPUSHBUTTON) {
                        button = child;
                        break;
                    }
                }
            }
            const uintptr_t id = button ? uintptr_t(SysGetDlgCtrlID(button)) : uintptr_t(SYS_IDOK);
            if (!button || SysIsWindowEnabled(button))
                SysSendMessage(dialog, SYS_WM_COMMAND, id | uintptr_t(SYS_BN_CLICKED) << 16,
                               reinterpret_cast<intptr_t>(button));
            return true;
        }
        case SYS_VK_TAB: {
            std::vector<SysHwnd> stops;
            SysHwnd focus = SysGetFocus();
            {
                Lock hold(S().lock);
                Window* d = FindLocked(dialog);
                for (SysHwnd child : d ? d->children : std::vector<SysHwnd>()) {
                    Window* c = FindLocked(child);
                    if (c && (c->style & SYS_WS_TABSTOP) && (c->style & SYS_WS_VISIBLE) &&
                        !(c->style & SYS_WS_DISABLED))
                        stops.push_back(child);
                }
            }
            if (!stops.empty()) {
                const bool back = SysGetKeyState(SYS_VK_SHIFT) < 0;
                auto at = std::find(stops.begin(), stops.end(), focus);
                size_t i = at == stops.end() ? 0 : size_t(at - stops.begin());
                i = at == stops.end() ? (back ? stops.size() - 1 : 0)
                                      : (back ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size());
                SysSetFocus(stops[i]);
            }
            return true;
        }
        default:
            break;
        }
    }
    SysTranslateMessage(msg);
    SysDispatchMessage(msg);
    return true;
}

// ---------------------------------------------------------------------------
// Controls

SysHwnd SysGetDlgItem(SysHwnd dialog, int id) {
    Lock hold(S().lock);
    Window* d = FindOrFailLocked(dialog);
    if (!d)
        return nullptr;
    for (SysHwnd child : d->children) {
        Window* c = FindLocked(child);
        if (c && c->id == uintptr_t(intptr_t(id)))
            return child;
    }
    SysSetLastError(SYS_ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int SysGetDlgCtrlID(SysHwnd control) { return int(SysGetWindowLongPtr(control, SYS_GWLP_ID)); }

intptr_t SysSendDlgItemMessage(SysHwnd dialog, int id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    return control ? SysSendMessage(control, message, wParam, lParam) : 0;
}

bool SysSetDlgItemText(SysHwnd dialog, int id, const char16_t* text) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    return control && SysSetWindowText(control, text);
}

bool SysSetDlgItemText(SysHwnd dialog, int id, const char* text) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    return control && SysSetWindowText(control, text);
}

uint32_t SysGetDlgItemText(SysHwnd dialog, int id, char16_t* text, int chars) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    if (!control) {
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return uint32_t(SysGetWindowText(control, text, chars));
}

uint32_t SysGetDlgItemText(SysHwnd dialog, int id, char* text, int chars) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    if (!control) {
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return uint32_t(SysGetWindowText(control, text, chars));
}

bool SysCheckDlgButton(SysHwnd dialog, int id, uint32_t check) {
    SysHwnd control = SysGetDlgItem(dialog, id);
    if (!control)
        return false;
    SysSendMessage(control, SYS_BM_SETCHECK, check, 0);
    return true;
}

uint32_t SysIsDlgButtonChecked(SysHwnd dialog, int id) {
    return uint32_t(SysSendDlgItemMessage(dialog, id, SYS_BM_GETCHECK, 0, 0));
}

// ---------------------------------------------------------------------------
// The user at a dialog

namespace {

// Whether a user could reach the control: it and its windows up to the
// top are visible and enabled, and it is of that class.
bool Reachable(SysHwnd control, const char* className, uint32_t refusedStyle) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(control);
    if (!w || !IsClass(w, className) || !IsVisibleLocked(w) || (w->style & refusedStyle))
        return false;
    for (Window* up = w; up; up = (up->style & SYS_WS_CHILD) ? FindLocked(up->parent) : nullptr)
        if (up->style & SYS_WS_DISABLED)
            return false;
    return true;
}

}  // namespace

bool SysUserClick(SysHwnd control) {
    if (!Reachable(control, "Button", 0))
        return false;
    SysSendMessage(control, SYS_BM_CLICK, 0, 0);
    return true;
}

bool SysUserType(SysHwnd control, const char16_t* text) {
    if (!Reachable(control, "Edit", SYS_ES_READONLY))
        return false;
    SysSendMessage(control, WM_USER_TYPED, 0, reinterpret_cast<intptr_t>(text ? text : u""));
    return true;
}
