// The key of the frame system's caches of art files (model textures,
// cursor images): the file name, hashed and compared without case.
#pragma once

#include "base/rtl/container/hash.h"
#include "base/rtl/str/str.h"

#include <cstdint>

struct FrameArtKey {
    const char* m_name = nullptr;
    uint32_t GetHash() const {
        uint32_t h = HASH_MIX_START;
        for (const char* p = m_name; *p; ++p) {
            uint8_t c = uint8_t(*p);
            if (c >= 'a' && c <= 'z')
                c = uint8_t(c - 'a' + 'A');
            h += HASH_MIX_TABLE[h >> 24] ^ HASH_MIX_TABLE[c] ^ (h >> 6);
        }
        return h;
    }
    bool operator==(const FrameArtKey& other) const { return !StrCmpI(m_name, other.m_name); }
};
