// The "record" back end: the runtime core with a call log.
#include "sys/d3d9/d3d9_device.h"

#include <cstdio>
#include <cstring>

namespace {

// The function-local static is built on first use, so calls made during static initialisation of
// other units can log too.
std::vector<SysD3d9Call>& LogRecords() {
    static std::vector<SysD3d9Call> s_log;
    return s_log;
}

}   // namespace

// Listed resource types are matched by exact class first, then other objects by a cast to
// Identified. Null fails both and gives 0.
uint32_t SysD3d9ObjectId(const SysD3d9Unknown* object) {
    if (const d3d9::Resource* resource = d3d9::ResourceOf(object))
        return resource->m_id;
    const auto* identified = dynamic_cast<const d3d9::Identified*>(object);
    return identified ? identified->m_id : 0;
}

// This is the live list, not a copy: a later Log or clear changes it and may invalidate iterators
// and element references.
const std::vector<SysD3d9Call>& SysD3d9GetLog() { return LogRecords(); }
void SysD3d9ClearLog() { LogRecords().clear(); }

std::string SysD3d9CallText(const SysD3d9Call& call) {
    std::string text = SysD3d9CallName(call.call);
    text += '(';
    char buf[40];
    for (uint32_t i = 0; i < call.argCount; ++i) {
        const uint64_t v = call.args[i];
        switch (call.kinds[i]) {
        case SYS_D3D9_ARG_UINT:
            std::snprintf(buf, sizeof(buf), "%llu", (unsigned long long)v);
            break;
        case SYS_D3D9_ARG_INT:
            std::snprintf(buf, sizeof(buf), "%lld", (long long)int64_t(v));
            break;
        case SYS_D3D9_ARG_HEX:
            std::snprintf(buf, sizeof(buf), "0x%llx", (unsigned long long)v);
            break;
        case SYS_D3D9_ARG_OBJECT:
            if (v)
                std::snprintf(buf, sizeof(buf), "#%llu", (unsigned long long)v);
            else
                std::snprintf(buf, sizeof(buf), "null");
            break;
        case SYS_D3D9_ARG_FLOAT: {
            // The low 32 bits are copied back into a float, so 0x3f800000 prints as 1 and not as
            // 1065353216.
            const uint32_t bits = uint32_t(v);
            float f;
            std::memcpy(&f, &bits, 4);
            std::snprintf(buf, sizeof(buf), "%g", double(f));
            break;
        }
        }
        if (i)
            text += ", ";
        text += buf;
    }
    text += ')';
    if (call.result != SYS_D3D_OK) {
        std::snprintf(buf, sizeof(buf), " = 0x%08x", uint32_t(call.result));
        text += buf;
    }
    return text;
}

// A test can note the log's size, make its calls, then pass that size as first to see just the new
// entries. A first past the end gives an empty list.
std::vector<std::string> SysD3d9LogLines(const std::vector<uint32_t>& calls, size_t first) {
    std::vector<std::string> lines;
    const std::vector<SysD3d9Call>& log = LogRecords();
    for (size_t i = first; i < log.size(); ++i) {
        bool wanted = calls.empty();
        for (uint32_t c : calls)
            wanted |= c == log[i].call;
        if (wanted)
            lines.push_back(SysD3d9CallText(log[i]));
    }
    return lines;
}

size_t SysD3d9LogCount(uint32_t call) {
    size_t n = 0;
    for (const SysD3d9Call& c : LogRecords())
        n += c.call == call;
    return n;
}

std::vector<std::string> SysD3d9LogNames(size_t first) {
    std::vector<std::string> names;
    const std::vector<SysD3d9Call>& log = LogRecords();
    for (size_t i = first; i < log.size(); ++i)
        names.push_back(SysD3d9CallName(log[i].call));
    return names;
}

namespace d3d9 {

const SysD3d9Backend g_recordBackend = {"record", true, false, nullptr};

// The result passes through unchanged whether or not a record is made, so methods can end with
// "return Log(...)".
SysHResult Log(uint32_t call, const SysD3d9Unknown* object, SysHResult result, Args args, const uint32_t* data,
               size_t words) {
    if (!SysD3d9GetBackend().record)
        return result;
    SysD3d9Call record = {};
    record.call = call;
    // The id is stored instead of the pointer, so a record stays readable after its object is
    // deleted.
    record.object = SysD3d9ObjectId(object);
    record.result = result;
    for (const Arg& a : args) {
        // Arguments past SYS_D3D9_LOG_ARGS are dropped; the fixed arrays would overflow without
        // this stop.
        if (record.argCount == SYS_D3D9_LOG_ARGS)
            break;
        record.kinds[record.argCount] = a.kind;
        record.args[record.argCount++] = a.value;
    }
    // The words are copied, so the caller's array may go away after the call.
    if (data)
        record.data.assign(data, data + words);
    LogRecords().push_back(std::move(record));
    return result;
}

}   // namespace d3d9
