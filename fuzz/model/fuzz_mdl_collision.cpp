// Collision files and plane chunks through their readers: any bytes read or
// are refused without a fault, and what is read is self-consistent (each
// plane group's count matches the planes appended, every kind is one the
// format maps to).
#include "engine/model/mdlcoll.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint32_t bytes = uint32_t(size);
    uint32_t skel = 0xDEAD, geom = 0xBEEF;
    TArray<MdlCollisionRecord> shapes, cylinders;
    ModelReadCollisionImage(data, bytes, &skel, &geom, &shapes, &cylinders);
    Check(shapes.Count() * 16ull <= size && cylinders.Count() * 16ull <= size);
    // Asking for one output at a time reads the same.
    uint32_t skelOnly = 1;
    TArray<MdlCollisionRecord> shapesOnly;
    ModelReadCollisionImage(data, bytes, &skelOnly, nullptr, &shapesOnly, nullptr);
    Check(skelOnly == skel && shapesOnly.Count() == shapes.Count());

    TArray<uint32_t> kinds, counts;
    TArray<CPlane> planes;
    ModelReadPlanesImage(data, bytes, &kinds, &counts, &planes);
    Check(kinds.Count() == counts.Count());
    uint64_t total = 0;
    for (uint32_t i = 0; i < kinds.Count(); ++i) {
        const uint32_t k = kinds[i];
        Check(k == 12 || k == 13 || k == 14 || k == 4 || k == 8);
        total += counts[i];
    }
    Check(total == planes.Count());
    return 0;
}
