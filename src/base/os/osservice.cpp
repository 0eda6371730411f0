/*
 * Offers small system services: FPU precision, GUIDs and clearing a file's read-only attribute.
 */
#include "base/os/osservice.h"

#include "core/error/error.h"
#include "base/os/oscall.h"
#include "base/rtl/mem/mem.h"
#include "sys/sysinfo/sysinfo.h"

uint32_t OsGetFpuPrecision() { return SysGetFpuControlWord() & OS_FPU_PRECISION_MASK; }

uint32_t OsSetFpuPrecision(uint32_t bits) {
    uint16_t word = SysGetFpuControlWord();
    uint32_t previous = word & OS_FPU_PRECISION_MASK;
    // Only the precision bits change; rounding and exception bits stay. Control word 0x037F with
    // bits 0x200 becomes 0x027F, and 0x300 is returned.
    if (previous != (bits & OS_FPU_PRECISION_MASK))
        SysSetFpuControlWord(uint16_t((word & ~OS_FPU_PRECISION_MASK) | (bits & OS_FPU_PRECISION_MASK)));
    return previous;
}

bool OsCreateGuid(SysGuid* guid) {
    ASSERT(guid);
    if (SysCreateGuid(guid))
        return true;
    MemZero(guid, sizeof(*guid));
    return false;
}

void OsSetFileAccessAll(const char16_t* path) {
    ASSERT(path);
    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS)
        return;
    uint32_t attributes = OsGetFileAttributes(path);
    // The invalid marker has to be ruled out first, since its bits would pass for attributes,
    // read-only included.
    if (attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~SYS_FILE_ATTRIBUTE_READONLY);
}
