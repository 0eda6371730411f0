// The Header chunk: the map file's signature and version.
#include "base/rtl/log/log.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/services/mapreader.h"

namespace {

constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;

}  // namespace

// Succeeds only when the data opens with the expected signature and then the expected version;
// whatever follows those two words is not looked at, and the map record is left untouched.
bool MapChunkHeaderLoad(uint32_t, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                        const char16_t*, MsProgress*, MapRecord*) {
    if (!data)
        return false;
    CMapReader reader(data, data + dataBytes);
    uint32_t signature = 0, version = 0;
    // A failed read or a foreign signature is refused silently, before the version is judged.
    if (!reader.U32(&signature) || !reader.U32(&version) || signature != MAP_HEADER_SIGNATURE)
        return false;
    // The match is exact: versions 2 and 4 are both refused, and only this failure is logged.
    if (version != MAP_HEADER_VERSION) {
        LogMsg(LOG_SEVERITY_ERROR, "Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
        return false;
    }
    return true;
}
