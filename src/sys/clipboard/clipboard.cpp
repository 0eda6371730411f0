/*
 * Keeps one process-wide text clipboard behind free functions that report failures through
 * SysSetLastError. Each call holds the state's mutex only for its own length, while ownership
 * between calls rests on the thread id that SysOpenClipboard records. A write runs open, empty,
 * set, close; a read runs open, get, close, and the stored text outlives the close.
 * SysIsClipboardFormatAvailable takes the mutex but skips the ownership check.
 */
#include "sys/clipboard/clipboard.h"

#include "sys/kernel/error.h"
#include "sys/kernel/thread.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Clipboard {
    std::mutex lock;
    uint32_t openThread = 0;   // 0: closed
    bool emptied = false;      // since it was opened
    bool hasText = false;
    std::vector<unsigned char> text;
};

Clipboard& State() {
    static Clipboard* clipboard = new Clipboard;   // outlives static destructors
    return *clipboard;
}

// The calling thread has the clipboard open; else false with the error.
bool IsOpenHere(const Clipboard& clipboard) {
    // Reads openThread without locking, so the caller must already hold clipboard.lock.
    if (clipboard.openThread != SysGetCurrentThreadId()) {
        SysSetLastError(SYS_ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

}  // namespace

bool SysOpenClipboard() {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    uint32_t self = SysGetCurrentThreadId();
    if (clipboard.openThread && clipboard.openThread != self) {
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return false;
    }
    clipboard.openThread = self;
    // Opening again on the owning thread succeeds but is not counted: one close ends it, and the
    // set needs a fresh empty.
    clipboard.emptied = false;
    return true;
}

bool SysCloseClipboard() {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!IsOpenHere(clipboard))
        return false;
    clipboard.openThread = 0;
    return true;
}

bool SysEmptyClipboard() {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!IsOpenHere(clipboard))
        return false;
    clipboard.hasText = false;
    clipboard.text.clear();
    clipboard.emptied = true;
    return true;
}

bool SysSetClipboardData(uint32_t format, const void* data, size_t bytes) {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!IsOpenHere(clipboard))
        return false;
    if (!clipboard.emptied) {
        SysSetLastError(SYS_ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    // Starts nonzero so that null data, fewer than two bytes or an odd size skip the copy and are
    // refused below. memcpy reads the last unit because data need not be aligned for char16_t.
    char16_t last = 1;
    if (data && bytes >= sizeof(char16_t) && bytes % sizeof(char16_t) == 0)
        std::memcpy(&last, static_cast<const unsigned char*>(data) + bytes - sizeof(char16_t), sizeof last);
    if (format != SYS_CF_UNICODETEXT || last != 0) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto* begin = static_cast<const unsigned char*>(data);
    clipboard.text.assign(begin, begin + bytes);
    clipboard.hasText = true;
    return true;
}

const void* SysGetClipboardData(uint32_t format, size_t* bytes) {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (!IsOpenHere(clipboard))
        return nullptr;
    if (format != SYS_CF_UNICODETEXT || !clipboard.hasText) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes)
        *bytes = clipboard.text.size();
    // Points into the stored vector and is used after the mutex is released. Other threads cannot
    // change the text while this one has the clipboard open, but emptying or setting it on this
    // thread invalidates the pointer.
    return clipboard.text.data();
}

bool SysIsClipboardFormatAvailable(uint32_t format) {
    Clipboard& clipboard = State();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    return format == SYS_CF_UNICODETEXT && clipboard.hasText;
}
