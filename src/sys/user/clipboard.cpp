// The clipboard: text kept in this process.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/error.h"
#include "sys/kernel/thread.h"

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
    Lock hold(S().lock);
    if (S().clipboard.openThread && S().clipboard.openThread != me) {
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return false;
    }
    S().clipboard.openThread = me;
    return true;
}

bool SysCloseClipboard() {
    Lock hold(S().lock);
    if (!OpenHereLocked())
        return false;
    S().clipboard.openThread = 0;
    return true;
}

bool SysEmptyClipboard() {
    Lock hold(S().lock);
    if (!OpenHereLocked())
        return false;
    S().clipboard.hasText = false;
    S().clipboard.text.clear();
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
    return true;
}

const char16_t* SysGetClipboardText() {
    Lock hold(S().lock);
    if (!OpenHereLocked() || !S().clipboard.hasText)
        return nullptr;
    return S().clipboard.text.c_str();
}

bool SysIsClipboardTextAvailable() {
    Lock hold(S().lock);
    return S().clipboard.hasText;
}
