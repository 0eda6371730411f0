// The input method's packed strings.
#include "engine/controls/ctlime_internal.h"

#include "base/rtl/mem/array.h"

#include <cstring>

// Reads one UTF-16 string at *offset and moves the offset past its terminator, so repeated calls
// walk the packed strings. *out is always terminated; null input or spent bytes give an empty
// string.
void CtlImeNextString(const void* strings, uint32_t bytes, uint32_t* offset, TArray<char16_t>* out) {
    out->SetCount(0);
    const uint8_t* base = static_cast<const uint8_t*>(strings);
    while (base && uint64_t(*offset) + sizeof(char16_t) <= bytes) {
        char16_t unit;
        std::memcpy(&unit, base + *offset, sizeof(unit));
        *offset += sizeof(unit);
        if (!unit)
            break;
        out->Add(unit);
    }
    out->Add(0);
}
