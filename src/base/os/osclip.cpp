#include "base/os/osclip.h"

#include "base/os/error/error.h"
#include "base/rtl/str.h"
#include "sys/clipboard/clipboard.h"

const char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text) {
    ASSERT(text);
    ASSERT(!text->Count());
    ASSERT(maxChars > 0);
    if (SysOpenClipboard()) {
        size_t bytes = 0;
        if (const auto* data = static_cast<const char16_t*>(SysGetClipboardData(SYS_CF_UNICODETEXT, &bytes))) {
            size_t units = bytes / sizeof(char16_t);
            size_t count = 0;
            while (count < units && count < maxChars - 1 && data[count])
                ++count;
            text->SetCountAlloc(uint32_t(count) + 1, uint32_t(count));
            MemCopy(text->Ptr(), data, count * sizeof(char16_t));
        }
        SysCloseClipboard();
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERT(text);
    if (!SysOpenClipboard())
        return;
    if (SysEmptyClipboard())
        SysSetClipboardData(SYS_CF_UNICODETEXT, text, StrBytes(text));
    SysCloseClipboard();
}
