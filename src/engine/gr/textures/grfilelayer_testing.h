// The file layer's platform table, prepared once for the whole test
// program by whichever fixture opens files first: the texture fixture, the
// font and image tests and the model archive share this one start, since a
// second IoApiInit in one process is an error.
#pragma once

#include "base/os/exe/exeapi.h"

#include <mutex>

inline void GrTestingStartFileLayer() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}
