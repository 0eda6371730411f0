// The remembered login server: the address of the last login connection,
// tried first while it is fresh.
#include "net/gcconn/gcconn.h"

#include "base/file/file.h"
#include "base/rtl/context/clienttime.h"
#include "core/endian/endian.h"

#include <cstddef>
#include <cstring>

namespace {

// The record: the socket address as the platform keeps it, then the time
// it was stored.
constexpr uint32_t REMEMBERED_TIME = sizeof(SockAddr);
static_assert(REMEMBERED_TIME + sizeof(uint32_t) == GC_REMEMBERED_BYTES);

bool Read(uint8_t record[GC_REMEMBERED_BYTES]) {
    HFile file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool ok = data && bytes == GC_REMEMBERED_BYTES;
    if (ok)
        std::memcpy(record, data, GC_REMEMBERED_BYTES);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

}  // namespace

bool GcGetRememberedLoginServer(SockAddr* address) {
    std::memset(address, 0, sizeof *address);
    uint8_t record[GC_REMEMBERED_BYTES];
    if (!Read(record))
        return false;
    const uint32_t seconds = EndianLoad32(record + REMEMBERED_TIME);
    if (TimeGetSeconds() - seconds > GC_REMEMBERED_MAX_AGE_SECONDS)
        return false;
    // Stored as the platform keeps it: family, port and address as they are
    // in memory (family little-endian, port and address in network order).
    address->family = EndianLoad16(record + offsetof(SockAddr, family));
    std::memcpy(&address->port, record + offsetof(SockAddr, port), sizeof address->port);
    std::memcpy(&address->addr, record + offsetof(SockAddr, addr), sizeof address->addr);
    return address->family == ADDR_FAMILY_INET;
}

void GcRememberLoginServer(const SockAddr* address) {
    SockAddr current;
    GcGetRememberedLoginServer(&current);
    if (!std::memcmp(&current, address, sizeof current))
        return;
    uint8_t record[GC_REMEMBERED_BYTES] = {};
    EndianStore16(record + offsetof(SockAddr, family), address->family);
    std::memcpy(record + offsetof(SockAddr, port), &address->port, sizeof address->port);
    std::memcpy(record + offsetof(SockAddr, addr), &address->addr, sizeof address->addr);
    EndianStore32(record + REMEMBERED_TIME, TimeGetSeconds());
    HFile file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, record, sizeof record);
    HandleClose(file);
}
