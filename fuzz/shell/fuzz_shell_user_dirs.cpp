// user-dirs.dirs is the user's own file. Whatever it holds: no crash, and a
// folder it names is an absolute path or lies below the home folder.
#include "sys/shell/shell_internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string home = "/home/user";
    for (const char* key : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"}) {
        std::string path;
        if (!SysShellParseUserDirs(text, key, home, &path))
            continue;
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
            std::abort();
        if (path.size() > 1 && path.back() == '/')
            std::abort();
    }
    return 0;
}
