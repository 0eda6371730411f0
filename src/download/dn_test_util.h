// Shared by this folder's tests.
#pragma once

#include "base/os/exe/exeapi.h"

#include <mutex>

// The platform table is prepared once per process.
inline void DnTestInitIo() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}
