/*
 * Builds string records in memory for tests, from text or from raw header fields. A record's
 * payload is laid out or packed first, then enciphered if there is a key, and only then measured
 * and put behind its header. The file writer joins finished records with nothing between them, so
 * a reader finds the next one from the size in the header.
 */
#include "engine/text/textstrfile_testing.h"

#include "base/crypt/crypt.h"
#include "base/crypt/cryptkey.h"
#include "base/rtl/shared/handle.h"
#include "engine/text/textstrfile.h"

namespace {

void PutU16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

// The index is shifted by one because code 0 ends the string; here 0 means the character is not in
// the table.
uint32_t TableCode(char16_t unit) {
    for (uint32_t i = 0; i < TEXT_STRING_CODE_TABLE_COUNT; ++i)
        if (s_textStringCodeTable[i] == unit)
            return i + 1;
    return 0;
}

// Characters outside the table set the base and the width. If 0xFC is the only one, the base is
// 0xFC, the highest code 32 and the width 6; text wholly in the table takes base 0 and 5 bits.
void Pack(const std::u16string& text, uint16_t* base, uint8_t* bits, std::vector<uint8_t>* payload) {
    uint32_t low = 0xFFFF, high = 0;
    for (char16_t unit : text) {
        if (TableCode(unit))
            continue;
        low = unit < low ? unit : low;
        high = unit > high ? unit : high;
    }
    *base = uint16_t(low == 0xFFFF ? 0 : low);
    uint32_t maxCode = low == 0xFFFF ? 31 : high - low + 32;
    uint32_t width = 1;
    while ((1u << width) <= maxCode)
        ++width;
    *bits = uint8_t(width);

    uint64_t accumulator = 0;
    uint32_t held = 0;
    // Whole bytes leave at once, so at most 7 bits wait for the next code.
    auto put = [&](uint32_t code) {
        accumulator |= uint64_t(code) << held;
        held += width;
        while (held >= 8) {
            payload->push_back(uint8_t(accumulator));
            accumulator >>= 8;
            held -= 8;
        }
    };
    for (char16_t unit : text) {
        uint32_t code = TableCode(unit);
        put(code ? code : unit - *base + 32);
    }
    put(0);
    // The leftover bits go out in a last byte whose upper bits are zero.
    if (held)
        payload->push_back(uint8_t(accumulator));
}

// RC4 is a stream cipher, so the payload keeps its length.
void Encipher(uint64_t key, std::vector<uint8_t>* payload) {
    uint8_t keyBytes[8];
    for (uint32_t i = 0; i < 8; ++i)
        keyBytes[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> material;
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, sizeof(keyBytes), keyBytes, &material);
    HCryptKey cryptKey = CryptKeyCreate(CRYPT_ALGORITHM_RC4, material.Count(), material.Ptr());
    TArray<uint8_t> out;
    CryptProcess(cryptKey, &out, uint32_t(payload->size()), payload->data());
    HandleClose(cryptKey);
    payload->assign(out.Ptr(), out.Ptr() + out.Count());
}

}  // namespace

std::vector<uint8_t> TextStringRecordWrite(const TextStringFileEntry& entry) {
    uint16_t base = entry.base;
    uint8_t bits = entry.bits;
    std::vector<uint8_t> payload = entry.payload;
    if (entry.form == TEXT_STRING_FORM_PLAIN) {
        base = 0;
        bits = 16;
        for (char16_t unit : entry.text)
            PutU16(&payload, unit);
    } else if (entry.form == TEXT_STRING_FORM_PACKED) {
        Pack(entry.text, &base, &bits, &payload);
    }
    // The header is never enciphered, and a raw payload is enciphered too when a key is given.
    if (entry.key && !payload.empty())
        Encipher(entry.key, &payload);
    // A raw entry keeps its stated size even if it disagrees with the payload, which is how
    // malformed records are made.
    uint32_t bytes = entry.form == TEXT_STRING_FORM_RAW ? entry.bytes : uint32_t(payload.size() + TEXT_STRING_HEADER_BYTES);

    std::vector<uint8_t> record;
    PutU16(&record, bytes);
    PutU16(&record, base);
    record.push_back(bits);
    record.push_back(0);
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

std::vector<uint8_t> TextStringFileWrite(const std::vector<TextStringFileEntry>& entries) {
    std::vector<uint8_t> file;
    for (const TextStringFileEntry& entry : entries) {
        std::vector<uint8_t> record = TextStringRecordWrite(entry);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}
