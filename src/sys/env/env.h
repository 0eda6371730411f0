// The process environment: the variables the program was started with.
//
// Names and values are wide here; the system's are UTF-8. Tests replace
// what the program sees (env_testing.h) rather than the real environment,
// which every thread of the test program shares.
#pragma once

#include <cstdint>

// The value of the variable into dst (dstChars units with the terminator).
// Its length in units; 0 with dst empty when the variable is unset, empty,
// not valid UTF-8, or does not fit.
uint32_t SysGetEnv(const char16_t* name, char16_t* dst, uint32_t dstChars);

// What SysGetEnv reads: the real environment, or a replacement for tests.
// The lookup sets *value (UTF-8) and returns true when the variable is set.
using SysEnvLookup = bool (*)(const char* name, const char** value);
SysEnvLookup SysEnvSetLookup(SysEnvLookup lookup);
