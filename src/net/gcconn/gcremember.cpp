// The remembered login server: the address of the last login connection,
// tried first while it is fresh.
#include "net/gcconn/gcconn.h"

#include "base/file/file.h"
#include "base/rtl/time.h"
#include "core/endian/endian.h"

#include <cstring>

namespace {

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
    const uint32_t seconds = EndianLoad32(record + sizeof(SockAddr));
    if (TimeGetSeconds() - seconds > GC_REMEMBERED_MAX_AGE_SECONDS)
        return false;
    // Stored as the platform keeps it: family, port and address as they are
    // in memory (family little-endian, port and address in network order).
    address->family = EndianLoad16(record);
    std::memcpy(&address->port, record + 2, 2);
    std::memcpy(&address->addr, record + 4, 4);
    return address->family == ADDR_FAMILY_INET;
}

void GcRememberLoginServer(const SockAddr* address) {
    SockAddr current;
    GcGetRememberedLoginServer(&current);
    if (!std::memcmp(&current, address, sizeof current))
        return;
    uint8_t record[GC_REMEMBERED_BYTES] = {};
    EndianStore16(record, address->family);
    std::memcpy(record + 2, &address->port, 2);
    std::memcpy(record + 4, &address->addr, 4);
    EndianStore32(record + sizeof(SockAddr), TimeGetSeconds());
    HFile file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, record, sizeof record);
    HandleClose(file);
}
