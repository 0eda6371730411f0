// A bounded read cursor over one chunk: every read checks that its bytes are
// there, and the first one that is not marks the cursor failed; later reads
// then give 0 and null, so a section reads straight through and checks
// Ok() once.
#pragma once

#include "core/endian/endian.h"

#include <cstdint>
#include <cstring>
#include <vector>

class CMdlCursor {
public:
    CMdlCursor(const uint8_t* data, uint32_t bytes) : m_p(data), m_end(data + bytes) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    uint64_t Left() const { return m_ok ? uint64_t(m_end - m_p) : 0; }
    const uint8_t* Pos() const { return m_p; }

    // The next bytes (null, and failed, when fewer are left).
    const uint8_t* Take(uint64_t bytes) {
        if (!m_ok || bytes > uint64_t(m_end - m_p)) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_p;
        m_p += bytes;
        return at;
    }
    // Whether count records of recordBytes each are left, without reading.
    bool Has(uint64_t count, uint64_t recordBytes) {
        if (recordBytes && count > Left() / recordBytes)
            m_ok = false;
        return m_ok;
    }

    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return p ? EndianLoad16(p) : 0;
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? EndianLoad32(p) : 0;
    }
    float F32() {
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok = true;
};

// A section's bytes into the record's block.
inline void MdlCopy(std::vector<uint8_t>* dest, const uint8_t* source, uint64_t bytes) {
    dest->assign(source, source + bytes);
}

inline float MdlLoadF32(const uint8_t* p) {
    uint32_t bits = EndianLoad32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
