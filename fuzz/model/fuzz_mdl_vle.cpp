// The compact form's number codes: any bytes decode or fail, and what
// decodes is encoded again by the model writer into codes that decode to
// the same values.
//
// The first byte picks the code: 'D' a count byte and delta-delta codes,
// 'W' a previous value (u16) and signed delta codes, 'R' three angle words.
#include "core/endian/endian.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/compact/mdldecomp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void DeltaDelta(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const uint32_t count = data[0];
    std::vector<uint32_t> values(count);
    const uint8_t* p = data + 1;
    if (!ExpandUnsignedDeltaDeltaVLEToDword(values.data(), &p, data + size, count))
        return;
    Check(p <= data + size);
    for (uint32_t i = 1; i < count; ++i)
        Check(values[i] >= values[i - 1]);
    std::vector<uint8_t> codes;
    MdlEncodeDeltaDelta(values.data(), count, &codes);
    std::vector<uint32_t> again(count);
    const uint8_t* q = codes.data();
    Check(ExpandUnsignedDeltaDeltaVLEToDword(again.data(), &q, codes.data() + codes.size(), count) == 1);
    Check(again == values && q == codes.data() + codes.size());
}

void SignedDelta(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    uint16_t previous = EndianLoad16(data);
    const uint8_t* p = data + 2;
    const uint8_t* end = data + size;
    uint16_t value = 0;
    while (p < end && ExpandSignedDeltaVLEToWord(&p, end, &value, previous)) {
        std::vector<uint8_t> code;
        MdlEncodeSignedDelta(value, previous, &code);
        const uint8_t* q = code.data();
        uint16_t again = 0;
        Check(ExpandSignedDeltaVLEToWord(&q, code.data() + code.size(), &again, previous) == 1);
        Check(again == value);
        previous = value;
    }
}

void Rotation(const uint8_t* data, size_t size) {
    if (size < 6)
        return;
    const uint16_t angles[3] = {EndianLoad16(data), EndianLoad16(data + 2), EndianLoad16(data + 4)};
    float q[4];
    MdlDecompRotation(angles, q);
    const float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    Check(std::fabs(length - 1.0f) < 0.1f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 16))
        return 0;
    switch (data[0]) {
    case 'D':
        DeltaDelta(data + 1, size - 1);
        break;
    case 'W':
        SignedDelta(data + 1, size - 1);
        break;
    case 'R':
        Rotation(data + 1, size - 1);
        break;
    default:
        break;
    }
    return 0;
}
