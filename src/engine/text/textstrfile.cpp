/*
 * Reads string records, each a small header followed by a payload of codes, and turns them into
 * 0-terminated UTF-16. TextStringRecordCheck comes first: it tests a record against the file's
 * bounds and its code width. TextStringUnpack then decrypts the payload if there is a key, and
 * either copies it as plain 16-bit units or has UnpackPacked read it code by code through the
 * shared table.
 */
#include "engine/text/textstrfile.h"

#include "base/crypt/crypt.h"
#include "base/crypt/cryptkey.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"

#include <bit>
#include <cstring>

// Indexed by code - 1, because code 0 ends a string: code 8 is 's'. The position of an entry is
// part of the file format.
const char16_t s_textStringCodeTable[TEXT_STRING_CODE_TABLE_COUNT] = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6',              // 1 .. 7
    u's', u't', u'r', u'n', u'u', u'm',                     // 8 .. 13
    u'(', u')', u'[', u']', u'<', u'>',                     // 14 .. 19
    u'%', u'#', u'/', u':', u'-', u'\'', u'"',              // 20 .. 26
    u' ', u',', u'.', u'!', u'\n',                          // 27 .. 31
};

TextStringHeader TextStringReadHeader(const uint8_t* record) {
    TextStringHeader header;
    header.bytes = uint16_t(record[0] | record[1] << 8);
    header.base = uint16_t(record[2] | record[3] << 8);
    header.bits = record[4];
    return header;
}

// Returns the record's whole length, header included, or 0 when it cannot be read. Sizes are
// compared by subtraction after offset > size is ruled out, so nothing wraps.
uint32_t TextStringRecordCheck(const uint8_t* data, uint32_t size, uint32_t offset) {
    if (offset > size || size - offset < TEXT_STRING_HEADER_BYTES)
        return 0;
    TextStringHeader header = TextStringReadHeader(data + offset);
    // A record shorter than its header, or with no code width, cannot be
    // read: it is bad file data like a record running past the end.
    if (header.bytes < TEXT_STRING_HEADER_BYTES || header.bytes > size - offset)
        return 0;
    if (header.bits == 0 || header.bits > 16)
        return 0;
    return header.bytes;
}

namespace {

bool UnpackPacked(const TextStringHeader& header, const uint8_t* payload, uint32_t payloadBytes,
                  TArray<char16_t>* string) {
    // One code more than fit whole, since zeros are read past the end. Two bytes of 5-bit codes
    // give 16 / 5 + 1 = 4 codes, the last being one real bit and four zeros; it ends the string if
    // that bit is 0.
    uint32_t codes = payloadBytes * 8 / header.bits + 1;
    uint32_t mask = (1u << header.bits) - 1;
    uint32_t accumulator = 0;
    uint32_t held = 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < codes; ++i) {
        // Refills to at least 25 bits, enough for the widest code of 16, and stops before a shift
        // could lose bits off the top.
        while (held <= 24) {
            uint32_t byte = next < payloadBytes ? payload[next] : 0;
            ++next;
            accumulator |= byte << held;
            held += 8;
        }
        uint32_t code = accumulator & mask;
        accumulator >>= header.bits;
        held -= header.bits;
        if (!code) {
            string->Add(0);
            return true;
        }
        // Codes from 32 up count from the record's base, so code 33 is base + 1. The sum is kept
        // in 32 bits to catch one beyond 0xFFFF.
        uint32_t unit = code <= TEXT_STRING_CODE_TABLE_COUNT ? s_textStringCodeTable[code - 1]
                                                             : header.base + code - 32;
        if (unit > 0xFFFF)
            return false;
        string->Add(char16_t(unit));
    }
    return false;   // no end code
}

}  // namespace

// Needs a record that passed TextStringRecordCheck, as UnpackPacked divides by the code width. A
// key of 0 means the payload is not encrypted.
bool TextStringUnpack(const uint8_t* record, uint64_t key, TArray<char16_t>* string, TArray<uint8_t>* scratch) {
    TextStringHeader header = TextStringReadHeader(record);
    ASSERT_MSG(header.bytes >= TEXT_STRING_HEADER_BYTES, "data->bytes >= sizeof(StringHeader)");
    uint32_t payloadBytes = header.bytes - TEXT_STRING_HEADER_BYTES;
    const uint8_t* payload = record + TEXT_STRING_HEADER_BYTES;
    if (key) {
        uint8_t keyBytes[8];
        for (uint32_t i = 0; i < 8; ++i)
            keyBytes[i] = uint8_t(key >> (8 * i));
        // scratch serves twice, first for the derived key and then for the decrypted payload, so
        // the key handle must be created before CryptProcess runs.
        CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, sizeof(keyBytes), keyBytes, scratch);
        HCryptKey cryptKey = CryptKeyCreate(CRYPT_ALGORITHM_RC4, scratch->Count(), scratch->Ptr());
        CryptProcess(cryptKey, scratch, payloadBytes, payload);
        HandleClose(cryptKey);
        payload = scratch->Ptr();
    }

    string->SetCount(0);
    if (header.base == 0 && header.bits == 16 && payloadBytes % 2 == 0) {
        uint32_t units = payloadBytes / 2;
        string->SetCountAlloc(units + 1, units + 1);
        char16_t* out = string->Ptr();
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, payload, size_t(units) * sizeof(char16_t));
        } else {
            for (uint32_t i = 0; i < units; ++i)
                out[i] = char16_t(payload[2 * i] | payload[2 * i + 1] << 8);
        }
        out[units] = 0;
        return true;
    }
    if (UnpackPacked(header, payload, payloadBytes, string))
        return true;
    // Drops the units unpacked before the failure, so the caller gets an empty, terminated string.
    string->SetCount(0);
    string->Add(0);
    return false;
}
