/*
 * Packs and unpacks values of up to 32 bits in a byte stream, lowest bit first. Reader and writer
 * each hold a rack of leftover bits, which the reader refills and the writer drains a byte at a
 * time. Writing needs InitArray first and Flush last, or up to seven bits stay behind.
 */
#include "base/compress/bitio.h"

#include "core/error/error.h"
#include "base/rtl/math/math.h"

void CBitReader::Init() {
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_read = m_start = m_end = nullptr;
}

// Keeps the pointer without copying, so the bytes must outlive the reading.
void CBitReader::InitBuffer(const void* data, unsigned bytes) {
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_start = m_read = static_cast<const uint8_t*>(data);
    m_end = m_start + bytes;
}

void CBitReader::InitArray(const TArray<uint8_t>& array) { InitBuffer(array.Ptr(), static_cast<unsigned>(array.Bytes())); }

uint32_t CBitReader::Read(unsigned bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_read == m_end) {
        if (bitCount)
            m_error = 1;
        return 0;
    }
    while (m_rackBitCount < bitCount) {
        if (m_read == m_end) {
            // The missing high bits read as zero.
            m_error = 1;
            // Makes the subtraction below leave zero, so later reads take the early exit.
            m_rackBitCount = bitCount;
            break;
        }
        m_rackData |= static_cast<uint64_t>(*m_read++) << m_rackBitCount;
        m_rackBitCount += 8;
    }
    uint32_t value = static_cast<uint32_t>(m_rackData) & MathBitMaskCreate(bitCount);
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return value;
}

void CBitWriter::Init() {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = nullptr;
}

void CBitWriter::InitArray(TArray<uint8_t>* array) {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = array;
}

void CBitWriter::Write(unsigned bitCount, uint32_t value) {
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(m_targetArray);
    // Write(3, 5) then Write(5, 22) stores 5 + (22 << 3) = 181 as one byte.
    m_rackData |= static_cast<uint64_t>(value) << m_rackBitCount;
    m_rackBitCount += bitCount;
    while (m_rackBitCount >= 8) {
        m_targetArray->Add(static_cast<uint8_t>(m_rackData));
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    // The last byte's unused high bits are zero.
    if (m_rackBitCount)
        m_targetArray->Add(static_cast<uint8_t>(m_rackData));
    m_rackData = 0;
    m_rackBitCount = 0;
}
