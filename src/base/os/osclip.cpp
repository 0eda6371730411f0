/*
 * Opens the clipboard for each read or write and closes it again on every path that opened it.
 */
#include "base/os/osclip.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "sys/user/user.h"

const char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text) {
    ASSERT(text);
    ASSERT(!text->Count());
    ASSERT(maxChars > 0);
    if (SysOpenClipboard(nullptr)) {
        if (const char16_t* data = SysGetClipboardText()) {
            uint32_t count = 0;
            // One unit is left for the terminator: with maxChars 4, "hello" gives "hel" and a
            // final count of 4.
            while (count < maxChars - 1 && data[count])
                ++count;
            text->SetCountAlloc(count + 1, count);
            MemCopy(text->Ptr(), data, count * sizeof(char16_t));
        }
        SysCloseClipboard();
    }
    // Outside the branches, so a failed open still yields an empty string.
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERT(text);
    if (!SysOpenClipboard(nullptr))
        return;
    if (SysEmptyClipboard())
        SysSetClipboardText(text, StrLen(text));
    SysCloseClipboard();
}
