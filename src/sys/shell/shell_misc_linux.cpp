// GUIDs from the kernel's random source, and environment strings.
#include "sys/shell/shell.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/text/utf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/random.h>

// Makes random version 4 GUIDs, writes GUIDs as braced text, and expands %NAME% references in
// UTF-16 text from the process environment. The three functions share no state, and
// SysGuidToString can take what SysCreateGuid fills. A failure in making or expanding comes back
// as false or 0 with the last error set; a text buffer that is too small sets none.
bool SysCreateGuid(SysGuid* guid) {
    ASSERT(guid);
    uint8_t bytes[16];
    size_t have = 0;
    // getrandom may return fewer bytes than asked for, so the loop adds up what came until all 16
    // are there.
    while (have < sizeof bytes) {
        ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            SysSetLastErrorFromErrno(errno);
            std::memset(guid, 0, sizeof *guid);
            return false;
        }
        have += size_t(got);
    }
    // Version 4 (random) in the top bits of data3, the standard variant in
    // the top bits of data4[0].
    guid->data1 = EndianLoad32(bytes);
    guid->data2 = EndianLoad16(bytes + 4);
    // The mask clears the top four bits and 0x4000 sets them to 4: 0xABCD becomes 0x4BCD.
    guid->data3 = uint16_t((EndianLoad16(bytes + 6) & 0x0FFF) | 0x4000);
    std::memcpy(guid->data4, bytes + 8, 8);
    guid->data4[0] = uint8_t((guid->data4[0] & 0x3F) | 0x80);
    return true;
}

uint32_t SysGuidToString(const SysGuid* guid, char16_t* dst, uint32_t chars) {
    ASSERT(guid);
    ASSERT(dst);
    // Two braces, four dashes and 32 hex digits make 38 units; the terminator makes 39.
    constexpr uint32_t UNITS = 39;
    if (chars < UNITS)
        return 0;
    static const char HEX[] = "0123456789ABCDEF";
    char16_t* out = dst;
    auto put = [&out](uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            *out++ = char16_t(HEX[(value >> shift) & 0xF]);
    };
    *out++ = u'{';
    put(guid->data1, 8);
    *out++ = u'-';
    put(guid->data2, 4);
    *out++ = u'-';
    put(guid->data3, 4);
    *out++ = u'-';
    put(guid->data4[0], 2);
    put(guid->data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid->data4[i], 2);
    *out++ = u'}';
    *out = 0;
    return UNITS;
}

uint32_t SysExpandEnvironmentStrings(const char16_t* src, char16_t* dst, uint32_t chars) {
    ASSERT(src);
    std::u16string out;
    const char16_t* p = src;
    while (*p) {
        const char16_t* close = nullptr;
        if (*p == u'%') {
            for (const char16_t* q = p + 1; *q; ++q)
                if (*q == u'%') {
                    close = q;
                    break;
                }
        }
        // A lone "%" or the first of "%%" is copied as it is and the scan goes on at the next
        // unit, so "%%A%" gives "%" and then the value of A.
        if (!close || close == p + 1) {
            out += *p++;
            continue;
        }
        std::string name;
        if (!SysUtf16ToUtf8(p + 1, size_t(close - p - 1), &name)) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return 0;
        }
        const char* value = std::getenv(name.c_str());
        if (!value) {
            // Not set: "%NAME%" stays as written.
            out.append(p, size_t(close - p) + 1);
            p = close + 1;
            continue;
        }
        std::u16string wide;
        if (!SysUtf8ToUtf16(value, std::strlen(value), &wide)) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return 0;
        }
        out += wide;
        p = close + 1;
    }
    // The count includes the terminator and is returned even when dst is null or too small, so a
    // caller can ask for the size first.
    uint32_t units = uint32_t(out.size() + 1);
    if (dst && units <= chars)
        std::memcpy(dst, out.c_str(), units * sizeof(char16_t));
    return units;
}
