#include "base/os/oscmd.h"

#include "core/error/error.h"
#include "base/os/osstr.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/process.h"

namespace {

// The wide copy, freed at exit.
struct WideCommandLine {
    char16_t* text;

    WideCommandLine() {
        const char* ansi = SysGetCommandLine();
        ASSERT(ansi);
        // Every UTF-8 sequence gives at most one unit per byte.
        unsigned chars = StrLen(ansi) + 1;
        text = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
        StrToUnicode(text, ansi, chars);
    }
    ~WideCommandLine() { MemFree(text); }
};

}  // namespace

const char16_t* OsGetCommandLine() {
    static WideCommandLine commandLine;
    return commandLine.text;
}
