// The stored preference record's bytes: reading and writing them, and the
// form of a window entry, shared by the record's codec and its upgrades.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

namespace PrefRecord {

// Bytes in and out, little-endian.
struct Out {
    TArray<uint8_t>* bytes;

    void U8(uint32_t value) { bytes->Add(uint8_t(value)); }
    void U16(uint32_t value) {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    void Raw(const uint8_t* data, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            U8(data[i]);
    }
    uint32_t Pos() const { return bytes->Count(); }
    // A section: the tag, then its body's length filled in by End.
    uint32_t Begin(char tag) {
        U8(uint8_t(tag));
        U16(0);
        return Pos();
    }
    void End(uint32_t start) {
        uint32_t length = Pos() - start;
        (*bytes)[start - 2] = uint8_t(length);
        (*bytes)[start - 1] = uint8_t(length >> 8);
    }
};

struct In {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos;

    uint32_t Left() const { return size - pos; }
    bool Has(uint32_t count) const { return Left() >= count; }
    bool U8(uint32_t* value) {
        if (!Has(1))
            return false;
        *value = data[pos++];
        return true;
    }
    bool U16(uint32_t* value) {
        if (!Has(2))
            return false;
        *value = data[pos] | uint32_t(data[pos + 1]) << 8;
        pos += 2;
        return true;
    }
    const uint8_t* Take(uint32_t count) {
        if (!Has(count))
            return nullptr;
        const uint8_t* at = data + pos;
        pos += count;
        return at;
    }
};

inline bool BitSet(const uint8_t* set, uint32_t key) { return set[key / 8] & (1u << (key % 8)); }
inline void SetBit(uint8_t* set, uint32_t key) { set[key / 8] |= uint8_t(1u << (key % 8)); }
// Four bytes for every 32 keys, enough to hold the highest key.
inline uint32_t SetBytes(uint32_t highestKey, bool any) { return any ? (highestKey / 32 + 1) * 4 : 0; }

// A window entry's form byte.
constexpr uint32_t FORM_VISIBLE = 0x01;
constexpr uint32_t FORM_SHORT_H = 0x20;
constexpr uint32_t FORM_SHORT_V = 0x40;

// The length of a window entry, for the upgrades that copy or drop them.
inline bool SkipWindowEntry(In& in, uint32_t* form) {
    if (!in.U8(form))
        return false;
    uint32_t bytes = (*form & FORM_SHORT_H ? 2 : 4) + (*form & FORM_SHORT_V ? 2 : 4);
    return in.Take(bytes) != nullptr;
}

// Upgrades of older records, one version at a time (prupgrade.cpp). Each
// reads the whole record of its version and writes the next; false when the
// record is not of that form.
using UpgradeStep = bool (*)(In& in, Out& out);
// By location and the version upgraded from; null: no upgrade.
UpgradeStep FindStep(uint32_t location, uint32_t version);

}  // namespace PrefRecord
