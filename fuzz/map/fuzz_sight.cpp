// Bloated Sight payloads as a converted map holds them, through the load
// and then queried: a byte of query count, that many 32-byte queries (from
// and to as three floats each, a radius, a mask byte, a placement id byte
// and the state to set it to, a spare byte), then the payload.
#include "engine/map/sight/sight.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t QUERY_BYTES = 32;

float Float(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const size_t count = data[0] & 15;
    if (size < 1 + count * QUERY_BYTES)
        return 0;
    const uint8_t* payload = data + 1 + count * QUERY_BYTES;
    Sight* sight = SightLoad(uint32_t(size - 1 - count * QUERY_BYTES), payload);
    if (!sight)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* q = data + 1 + i * QUERY_BYTES;
        const CVector3 from = {Float(q), Float(q + 4), Float(q + 8)};
        const CVector3 to = {Float(q + 12), Float(q + 16), Float(q + 20)};
        SightSetState(sight, q[29], q[30] % 3);
        float fraction = 0;
        SightQuery(sight, from, to, q[28], &fraction, Float(q + 24));
    }
    SightDestroy(sight);
    return 0;
}
