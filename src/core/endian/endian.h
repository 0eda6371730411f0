// Little-endian loads and stores of the fixed-width fields that reach disk
// or the wire. Every format is read and written field by field through these,
// never by casting a struct over a buffer; the pointers need no alignment.
//
// Header only and below every layer, so that the platform stand-ins and the
// formats above them share the one definition.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace IEndian {

template <class T>
constexpr T Load(const uint8_t* p) {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
        T value = 0;
        for (unsigned i = 0; i < sizeof(T); ++i)
            value |= T(T(p[i]) << (8 * i));
        return value;
    }
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T>
constexpr void Store(uint8_t* p, T value) {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
        for (unsigned i = 0; i < sizeof(T); ++i)
            p[i] = uint8_t(value >> (8 * i));
        return;
    }
    std::memcpy(p, &value, sizeof(T));
}

}  // namespace IEndian

constexpr uint16_t EndianLoad16(const uint8_t* p) { return IEndian::Load<uint16_t>(p); }
constexpr uint32_t EndianLoad32(const uint8_t* p) { return IEndian::Load<uint32_t>(p); }
constexpr uint64_t EndianLoad64(const uint8_t* p) { return IEndian::Load<uint64_t>(p); }

constexpr void EndianStore16(uint8_t* p, uint16_t value) { IEndian::Store(p, value); }
constexpr void EndianStore32(uint8_t* p, uint32_t value) { IEndian::Store(p, value); }
constexpr void EndianStore64(uint8_t* p, uint64_t value) { IEndian::Store(p, value); }
