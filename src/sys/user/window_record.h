// What a process tells others about its top-level windows: one record file
// per window, and the request datagrams that ask its owner to act on it.
// Both come from other processes and are parsed as untrusted input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ISysUser {

struct WindowRecord {
    uint32_t pid = 0;
    uint32_t tid = 0;
    uint64_t id = 0;          // the window's handle value in its own process
    uint64_t startTime = 0;   // the process's start (clock ticks since boot); 0: unknown
    uint64_t popup = 0;       // its owned window that was active last (a handle value), or 0
    bool visible = false;
    bool topmost = false;
    std::string className;    // UTF-8, at most kRecordMaxClass bytes
    std::string title;        // UTF-8, at most kRecordMaxTitle bytes
};

constexpr size_t kRecordHeader = 44;
constexpr size_t kRecordMaxClass = 256;
constexpr size_t kRecordMaxTitle = 1024;
constexpr size_t kRecordMaxSize = kRecordHeader + kRecordMaxClass + kRecordMaxTitle;

// Little-endian, field by field; texts longer than the limits are cut at a
// character boundary.
std::string EncodeWindowRecord(const WindowRecord& record);
// False for anything that is not exactly one well-formed record.
bool ParseWindowRecord(const uint8_t* data, size_t size, WindowRecord* record);

// A request to the owner of a window.
constexpr uint32_t kRequestForeground = 1;
constexpr uint32_t kRequestShow = 2;
struct WindowRequest {
    uint32_t op = 0;
    uint64_t id = 0;
    int32_t command = 0;   // of kRequestShow
};
constexpr size_t kRequestSize = 24;
void EncodeWindowRequest(const WindowRequest& request, uint8_t out[kRequestSize]);
bool ParseWindowRequest(const uint8_t* data, size_t size, WindowRequest* request);

}  // namespace ISysUser
