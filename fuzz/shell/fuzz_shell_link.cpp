// Link files, Internet shortcuts and desktop entries are read from the
// user's disk, where anything may have been written to them. Whatever the
// bytes: no crash; a link or address that reads writes out as a file that
// reads back the same; and a link that reads can always become a launcher
// or fails cleanly.
#include "sys/shell/shell_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SameLink(const SysShellLink& a, const SysShellLink& b) {
    auto same = [](const char16_t* x, const char16_t* y) {
        return std::u16string(x) == std::u16string(y);
    };
    return same(a.target, b.target) && same(a.arguments, b.arguments) &&
           same(a.workingFolder, b.workingFolder) && same(a.description, b.description) &&
           same(a.iconPath, b.iconPath) && a.iconIndex == b.iconIndex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    static SysShellLink link, again;
    if (SysShellParseLink(text, &link)) {
        std::string written;
        if (!SysShellFormatLink(link, &written))
            std::abort();
        if (!SysShellParseLink(written, &again) || !SameLink(link, again))
            std::abort();
        std::string entry;
        if (SysShellFormatDesktopLink(link, "name", &entry) &&
            (!SysShellParseLink(entry, &again) || !SameLink(link, again)))
            std::abort();
    }

    std::string url;
    if (SysShellParseUrl(text, &url)) {
        std::string back;
        if (!SysShellParseUrl(SysShellFormatUrlFile(url), &back) || back != url)
            std::abort();
        if (!SysShellParseUrl(SysShellFormatDesktopUrl(url, " name"), &back) || back != url)
            std::abort();
    }
    return 0;
}
