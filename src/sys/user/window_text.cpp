// Window texts, class names and the fields a window keeps by index.
#include "sys/user/user_internal.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"

#include <algorithm>

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Texts and fields

bool SysSetWindowText(SysHwnd window, const char16_t* text) {
    // The thread check decides the route. The window's own thread sends SYS_WM_SETTEXT, so its
    // procedure can see or change the text, while any other thread stores the text directly and
    // then tells the back end. The inner scope ends the hold on the window before either call is
    // made. A null text counts as empty.
    bool own;
    {
        HeldWindow w(window);
        if (!w)
            return false;
        own = w->threadId == SysGetCurrentThreadId();
        if (!own)
            w->text = text ? text : u"";
    }
    if (own)
        return SysSendMessage(window, SYS_WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text ? text : u"")) != 0;
    NotifyBackend(window, SYS_USER_CHANGE_TEXT);
    return true;
}

bool SysSetWindowText(SysHwnd window, const char* text) {
    std::u16string wide = Utf8To16(text);
    return SysSetWindowText(window, wide.c_str());
}

// The window's text: through SYS_WM_GETTEXT on its own thread.
static bool ReadText(SysHwnd window, std::u16string* text) {
    // There are three sources: the title in the published record for a window of another process,
    // the stored text for another thread of this process, and the window procedure for the own
    // thread.
    bool own;
    size_t length = 0;
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return false;
        *text = Utf8To16(record.title.c_str());
        return true;
    }
    {
        HeldWindow w(window);
        if (!w)
            return false;
        own = w->threadId == SysGetCurrentThreadId();
        if (!own) {
            *text = w->text;
            return true;
        }
    }
    length = size_t(SysSendMessage(window, SYS_WM_GETTEXTLENGTH, 0, 0));
    // One unit more than the length leaves room for the terminator that the procedure writes.
    text->assign(length + 1, u'\0');
    intptr_t got = SysSendMessage(window, SYS_WM_GETTEXT, length + 1, reinterpret_cast<intptr_t>(text->data()));
    // The procedure may return any number, so it is held to the range of the buffer: with a length
    // of 12, an answer of 20 gives 12 and an answer of -1 gives 0. This also drops the terminator.
    text->resize(size_t(std::clamp<intptr_t>(got, 0, intptr_t(length))));
    return true;
}

int SysGetWindowText(SysHwnd window, char16_t* text, int chars) {
    std::u16string value;
    if (!ReadText(window, &value)) {
        // A failed read still leaves an empty string, provided there is room for the terminator.
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return CopyText(value, text, chars);
}

int SysGetWindowText(SysHwnd window, char* text, int chars) {
    std::u16string value;
    if (!ReadText(window, &value)) {
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return CopyText(value, text, chars);
}

int SysGetWindowTextLength(SysHwnd window) {
    std::u16string value;
    // Reads the whole text to measure it, in UTF-16 units, so it costs as much as fetching the
    // text.
    return ReadText(window, &value) ? int(value.size()) : 0;
}

int SysGetClassName(SysHwnd window, char* name, int chars) {
    std::string className;
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record)) {
            if (name && chars > 0)
                name[0] = 0;
            return 0;
        }
        className = record.className;
    } else {
        HeldWindow w(window);
        if (!w)
            return 0;
        className = w->cls->name;
    }
    // The name goes through UTF-16 because CopyText takes its source in that form, as with window
    // texts.
    return CopyText(Utf8To16(className.c_str()), name, chars);
}

intptr_t SysGetWindowLongPtr(SysHwnd window, int index) {
    HeldWindow w(window);
    if (!w)
        return 0;
    switch (index) {
    case SYS_GWLP_WNDPROC:
        return reinterpret_cast<intptr_t>(w->proc);
    case SYS_GWLP_HWNDPARENT:
        // One index serves two relations: a child reports its parent, any other window its owner.
        return reinterpret_cast<intptr_t>((w->style & SYS_WS_CHILD) ? w->parent : w->owner);
    case SYS_GWLP_ID:
        return intptr_t(w->id);
    case SYS_GWL_STYLE:
        return intptr_t(w->style);
    case SYS_GWL_EXSTYLE:
        return intptr_t(w->exStyle);
    case SYS_GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // These fields exist only while the window has dialog data. Without it, the indexes fall
    // through to the invalid index error below.
    if (w->dialog) {
        switch (index) {
        case SYS_DWLP_MSGRESULT:
            return w->dialog->msgResult;
        case SYS_DWLP_DLGPROC:
            return reinterpret_cast<intptr_t>(w->dialog->proc);
        case SYS_DWLP_USER:
            return w->dialog->user;
        default:
            break;
        }
    }
    SysSetLastError(SYS_ERROR_INVALID_INDEX);
    return 0;
}

// Returns the field's previous value, so 0 can mean either failure or an old value of 0.
// SYS_GWLP_HWNDPARENT can be read but has no case here, so setting it ends in the invalid index
// error.
intptr_t SysSetWindowLongPtr(SysHwnd window, int index, intptr_t value) {
    HeldWindow w(window);
    if (!w)
        return 0;
    intptr_t old;
    switch (index) {
    case SYS_GWLP_WNDPROC:
        // A window must keep a procedure to receive messages, so null is refused and the old one
        // stays.
        if (!value) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<intptr_t>(w->proc);
        w->proc = reinterpret_cast<SysWndProc>(value);
        return old;
    case SYS_GWLP_ID:
        old = intptr_t(w->id);
        w->id = uintptr_t(value);
        return old;
    case SYS_GWL_STYLE: {
        // These bits describe state that a style write must not alter. Writing popup, visible and
        // system menu to a hidden pop-up stores popup and system menu only. The frame is not
        // recalculated here; that takes SysSetWindowPos with SYS_SWP_FRAMECHANGED.
        constexpr uint32_t kept = SYS_WS_VISIBLE | SYS_WS_DISABLED | SYS_WS_MINIMIZE | SYS_WS_CHILD;
        old = intptr_t(w->style);
        w->style = (w->style & kept) | (uint32_t(value) & ~kept);
        return old;
    }
    case SYS_GWL_EXSTYLE:
        old = intptr_t(w->exStyle);
        // The topmost bit goes with the window's place in the order, so it keeps its value here
        // and changes through SysSetWindowPos.
        w->exStyle = (w->exStyle & SYS_WS_EX_TOPMOST) | (uint32_t(value) & ~SYS_WS_EX_TOPMOST);
        return old;
    case SYS_GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        break;
    }
    if (w->dialog) {
        switch (index) {
        case SYS_DWLP_MSGRESULT:
            old = w->dialog->msgResult;
            w->dialog->msgResult = value;
            return old;
        case SYS_DWLP_DLGPROC:
            old = reinterpret_cast<intptr_t>(w->dialog->proc);
            w->dialog->proc = reinterpret_cast<SysDlgProc>(value);
            return old;
        case SYS_DWLP_USER:
            old = w->dialog->user;
            w->dialog->user = value;
            return old;
        default:
            break;
        }
    }
    // Reached for an unknown index and also for a dialog index on a window that is no dialog.
    SysSetLastError(SYS_ERROR_INVALID_INDEX);
    return 0;
}
