#include "base/os/osservice.h"

#include "base/crypt/crypt.h"
#include "base/os/error/error.h"
#include "base/os/oscall.h"
#include "sys/sysinfo/sysinfo.h"

uint32_t OsGetFpuPrecision() { return SysGetFpuControlWord() & OS_FPU_PRECISION_MASK; }

uint32_t OsSetFpuPrecision(uint32_t bits) {
    uint16_t word = SysGetFpuControlWord();
    uint32_t previous = word & OS_FPU_PRECISION_MASK;
    if (previous != (bits & OS_FPU_PRECISION_MASK))
        SysSetFpuControlWord(uint16_t((word & ~OS_FPU_PRECISION_MASK) | (bits & OS_FPU_PRECISION_MASK)));
    return previous;
}

bool OsCreateGuid(OsGuid* guid) {
    ASSERT(guid);
    uint8_t bytes[16];
    CryptRandomFill(bytes, sizeof(bytes));
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);   // version 4: random
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);   // the standard variant
    guid->data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid->data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid->data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid->data4[i] = bytes[8 + i];
    return true;
}

void OsSetFileAccessAll(const char16_t* path) {
    ASSERT(path);
    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS)
        return;
    uint32_t attributes = OsGetFileAttributes(path);
    if (attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~SYS_FILE_ATTRIBUTE_READONLY);
}
