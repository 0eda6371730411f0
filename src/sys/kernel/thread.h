// Threads of the platform.
#pragma once

#include <cstdint>

// Ends the calling thread at once with the given exit code.
[[noreturn]] void SysExitThread(uint32_t exitCode);
