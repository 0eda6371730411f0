/*
 * Turns 8-bit input-method text into UTF-16. ImeNarrowToWide walks the text by character and can
 * note the byte where each unit began; ImeNarrowUnitOfByte searches those notes to turn byte
 * positions into unit positions. ImeNarrowCandidateList uses the same walk twice for each string,
 * first to size the new list and then to fill it.
 */
#include "base/os/ime/imenarrow.h"

#include "base/os/ime/imerecord.h"
#include "base/rtl/mem/mem.h"
#include "sys/text/codepage.h"

#include <cstring>

uint32_t ImeNarrowToWide(const char* text, uint32_t bytes, uint32_t codePage, const bool leadBytes[256],
                         char16_t* out, uint32_t maxUnits, uint32_t* byteOfUnit) {
    uint32_t units = 0;
    uint32_t at = 0;
    while (at < bytes) {
        // A lead byte cut off at the end is converted alone, so the walk never reads past the
        // text.
        const uint32_t length = leadBytes[uint8_t(text[at])] && at + 1 < bytes ? 2 : 1;
        char16_t wide[4];
        uint32_t n = uint32_t(SysMultiByteToWideChar(codePage, text + at, length, wide, 4));
        if (n == 0 || n > 2) {
            wide[0] = u'\uFFFD';
            n = 1;
        }
        // Stops before a character that does not fit whole, so a surrogate pair is never split.
        if (units + n > maxUnits)
            break;
        for (uint32_t i = 0; i < n; ++i) {
            if (byteOfUnit)
                byteOfUnit[units] = at;
            out[units++] = wide[i];
        }
        at += length;
    }
    if (byteOfUnit)
        byteOfUnit[units] = at;
    return units;
}

// Needs ascending starts: with 0, 1, 3, position 2 gives unit 2.
uint32_t ImeNarrowUnitOfByte(const uint32_t* byteOfUnit, uint32_t count, uint32_t position) {
    for (uint32_t i = 0; i < count; ++i)
        if (byteOfUnit[i] >= position)
            return i;
    return count;
}

SysCandidateList* ImeNarrowCandidateList(const SysCandidateList* list, uint32_t bytes, uint32_t codePage,
                                         const bool leadBytes[256], uint32_t* wideBytes) {
    bytes = ImeCandidateListBytes(list, bytes);
    if (!bytes)
        return nullptr;
    const uint32_t count = list->count;
    // Offsets may share bytes, so the strings are measured before the list
    // is made: each at most IME_MAX_STRING units, as the records take.
    const char* in = reinterpret_cast<const char*>(list);
    // An offset outside the list gives an empty string, and a missing terminator ends at the
    // list's last byte.
    auto convert = [&](uint32_t i, char16_t* units) -> uint32_t {
        const uint32_t offset = SysCandidateOffset(list, i);
        if (offset < sizeof(SysCandidateList) || offset >= bytes)
            return 0;
        uint32_t length = 0;
        while (offset + length < bytes && in[offset + length] != 0)
            ++length;
        return ImeNarrowToWide(in + offset, length, codePage, leadBytes, units, IME_MAX_STRING, nullptr);
    };
    char16_t units[IME_MAX_STRING];
    // Summed in 64 bits so that many strings sharing bytes cannot wrap the size.
    uint64_t size = sizeof(SysCandidateList) + 4ull * count;
    for (uint32_t i = 0; i < count; ++i)
        size += 2ull * (convert(i, units) + 1);
    if (size > UINT32_MAX)
        return nullptr;
    auto* wide = static_cast<SysCandidateList*>(MEM_ALLOC_ZERO(size_t(size)));
    *wide = *list;
    auto* base = reinterpret_cast<uint8_t*>(wide);
    uint32_t at = uint32_t(sizeof(SysCandidateList) + 4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = convert(i, units);
        for (int b = 0; b < 4; ++b)
            base[sizeof(SysCandidateList) + 4 * i + b] = uint8_t(at >> (8 * b));
        // The terminator is already there, from the zeroed block.
        std::memcpy(base + at, units, 2 * n);
        at += 2 * (n + 1);
    }
    wide->size = at;
    *wideBytes = at;
    return wide;
}
