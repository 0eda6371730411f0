// The call log of the "record" back end: one record per call with its
// arguments (objects as stable ids, floats as their bits) and its result,
// for tests that check which calls the back end makes, in which order and
// with which flags.
#pragma once

#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_call.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SYS_D3D9_LOG_ARGS = 12;

enum SysD3d9ArgKind : uint8_t {
    SYS_D3D9_ARG_UINT,
    SYS_D3D9_ARG_INT,
    SYS_D3D9_ARG_HEX,
    SYS_D3D9_ARG_OBJECT,   // an object id, 0 for null
    SYS_D3D9_ARG_FLOAT,    // the bits of a float
};

struct SysD3d9Call {
    uint32_t call;       // SysD3d9CallId
    uint32_t object;     // id of the object called (0: the library entry)
    SysHResult result;
    uint32_t argCount;
    uint64_t args[SYS_D3D9_LOG_ARGS];
    SysD3d9ArgKind kinds[SYS_D3D9_LOG_ARGS];
    std::vector<uint32_t> data;   // constants, gamma and declaration words the call passed
};

// Every object has an id, unique in the process, in order of making; 0 for
// null.
uint32_t SysD3d9ObjectId(const SysD3d9Unknown* object);

const std::vector<SysD3d9Call>& SysD3d9GetLog();
void SysD3d9ClearLog();
// "SetRenderState(22, 3)"; a failure adds " = 0x8876086c". Objects print as
// #id, hex arguments as 0x..., floats as numbers.
std::string SysD3d9CallText(const SysD3d9Call& call);
// The texts of the logged calls (from index first on) whose call is in
// calls; every call when calls is empty.
std::vector<std::string> SysD3d9LogLines(const std::vector<uint32_t>& calls = {}, size_t first = 0);
size_t SysD3d9LogCount(uint32_t call);
// The logged calls' names from index first on, one per entry.
std::vector<std::string> SysD3d9LogNames(size_t first = 0);
