// The clipboard: text kept in this process, and shared with the display's
// clipboard when a back end offers one: the program's text goes there when
// it closes the clipboard, and the display's text comes in when it opens it.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"

#include <string>

using namespace ISysUser;

namespace {

// Under the lock: the clipboard is open for the calling thread.
bool OpenHereLocked() {
    ASSERT(S().lock.IsHeld());
    if (S().clipboard.openThread != SysGetCurrentThreadId()) {
        SysSetLastError(SYS_ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

}  // namespace

bool SysOpenClipboard(SysHwnd) {
    const uint32_t me = SysGetCurrentThreadId();
    {
        Lock hold(S().lock);
        if (S().clipboard.openThread && S().clipboard.openThread != me) {
            SysSetLastError(SYS_ERROR_ACCESS_DENIED);
            return false;
        }
        if (S().clipboard.openThread == me)
            return true;
        S().clipboard.openThread = me;
        S().clipboard.changed = false;
    }
    // Outside the lock: the display may take a while to answer. The
    // clipboard is ours meanwhile, so nobody else changes it.
    const SysUserBackend& backend = Backend();
    if (backend.clipboardGet) {
        std::u16string text;
        const bool has = backend.clipboardGet(&text);
        Lock hold(S().lock);
        S().clipboard.hasText = has;
        S().clipboard.text = has ? std::move(text) : std::u16string();
    }
    return true;
}

bool SysCloseClipboard() {
    std::u16string text;
    bool publish;
    {
        Lock hold(S().lock);
        if (!OpenHereLocked())
            return false;
        S().clipboard.openThread = 0;
        publish = S().clipboard.changed && S().clipboard.hasText;
        if (publish)
            text = S().clipboard.text;
    }
    const SysUserBackend& backend = Backend();
    if (publish && backend.clipboardSet)
        backend.clipboardSet(text.c_str(), uint32_t(text.size()));
    return true;
}

bool SysEmptyClipboard() {
    Lock hold(S().lock);
    if (!OpenHereLocked())
        return false;
    S().clipboard.hasText = false;
    S().clipboard.text.clear();
    S().clipboard.changed = true;
    return true;
}

bool SysSetClipboardText(const char16_t* text, uint32_t units) {
    Lock hold(S().lock);
    if (!OpenHereLocked())
        return false;
    if (!text && units) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    S().clipboard.text.assign(text ? text : u"", units);
    S().clipboard.hasText = true;
    S().clipboard.changed = true;
    return true;
}

const char16_t* SysGetClipboardText() {
    Lock hold(S().lock);
    if (!OpenHereLocked() || !S().clipboard.hasText)
        return nullptr;
    return S().clipboard.text.c_str();
}

bool SysIsClipboardTextAvailable() {
    {
        Lock hold(S().lock);
        // While open, what the program sees is what it opened or put there.
        if (S().clipboard.openThread)
            return S().clipboard.hasText;
    }
    const SysUserBackend& backend = Backend();
    if (backend.clipboardGet) {
        std::u16string text;
        return backend.clipboardGet(&text);
    }
    Lock hold(S().lock);
    return S().clipboard.hasText;
}
