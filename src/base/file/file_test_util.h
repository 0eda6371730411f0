// Shared by this folder's tests.
#pragma once

#include "base/os/exe/exeapi.h"

#include <mutex>
#include <string>

// The platform table is prepared once per process.
inline void FileTestInitIo() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

inline std::u16string FileTestProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}
