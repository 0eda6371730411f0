// A bounded little-endian reader over a chunk payload. Every read checks
// the bytes left first and fails without moving when they are too few, so
// a layer's parser can chain reads and test once.
#pragma once

#include "core/endian/endian.h"

#include <bit>
#include <cstddef>
#include <cstdint>

class CMapReader {
public:
    CMapReader(const uint8_t* data, const uint8_t* end) : m_cursor(data), m_end(end) {}

    const uint8_t* Cursor() const { return m_cursor; }
    const uint8_t* End() const { return m_end; }
    size_t Left() const { return size_t(m_end - m_cursor); }
    bool Has(size_t bytes) const { return bytes <= Left(); }

    bool Skip(size_t bytes) {
        if (!Has(bytes))
            return false;
        m_cursor += bytes;
        return true;
    }
    bool U8(uint8_t* value) {
        if (!Has(1))
            return false;
        *value = *m_cursor++;
        return true;
    }
    bool U16(uint16_t* value) {
        if (!Has(2))
            return false;
        *value = EndianLoad16(m_cursor);
        m_cursor += 2;
        return true;
    }
    bool U32(uint32_t* value) {
        if (!Has(4))
            return false;
        *value = EndianLoad32(m_cursor);
        m_cursor += 4;
        return true;
    }
    bool I32(int32_t* value) {
        uint32_t bits = 0;
        if (!U32(&bits))
            return false;
        *value = int32_t(bits);
        return true;
    }
    bool F32(float* value) {
        uint32_t bits = 0;
        if (!U32(&bits))
            return false;
        *value = std::bit_cast<float>(bits);
        return true;
    }
    // Whether the next bytes are the u32 signature and u8 version, taking
    // them either way when there are enough.
    bool Header(uint32_t signature, uint8_t version) {
        uint32_t foundSignature = 0;
        uint8_t foundVersion = 0;
        if (!Has(5))
            return false;
        U32(&foundSignature);
        U8(&foundVersion);
        return foundSignature == signature && foundVersion == version;
    }

private:
    const uint8_t* m_cursor;
    const uint8_t* m_end;
};

// Little-endian appends for the writers of the same payloads.
template <class TBuffer>
void MapWriteU8(TBuffer* buffer, uint8_t value) {
    buffer->Add(value);
}
template <class TBuffer>
void MapWriteU16(TBuffer* buffer, uint16_t value) {
    uint8_t bytes[2];
    EndianStore16(bytes, value);
    buffer->Append(bytes, 2);
}
template <class TBuffer>
void MapWriteU32(TBuffer* buffer, uint32_t value) {
    uint8_t bytes[4];
    EndianStore32(bytes, value);
    buffer->Append(bytes, 4);
}
template <class TBuffer>
void MapWriteF32(TBuffer* buffer, float value) {
    MapWriteU32(buffer, std::bit_cast<uint32_t>(value));
}
