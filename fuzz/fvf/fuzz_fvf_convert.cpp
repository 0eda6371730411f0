// Vertex conversion: every fast path against the generic path, byte for
// byte, on random vertices, palettes and group bytes; other format pairs
// through ConvertFvf for what the generic path reads and writes. Nothing may
// be written outside the destination range.
//
// Input: a choice byte (below 44: that fast path's triple; otherwise two
// format words and a transform flag follow), the palette size, the vertex
// count, then matrices and vertex bytes. Float patterns that are not
// numbers become infinities: the payload of a NaN that meets another in an
// operation depends on which operand the compiler put first, which is no
// property of the conversion.
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grmatrix.h"
#include "testing/fuzz_input.h"

#include <cstring>
#include <vector>

namespace {

uint32_t Finite(uint32_t word) {
    if ((word & 0x7F800000) == 0x7F800000 && (word & 0x007FFFFF))
        return word & 0xFF800000;
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFvfRegisterConverters();
    FuzzReader in{data, size};
    const uint32_t choice = in.Byte();
    uint32_t sourceFvf, destFvf;
    bool transform;
    if (choice < GR_FVF_FAST_PATHS) {
        sourceFvf = GR_FVF_FAST_PATH_PAIRS[choice].sourceFvf;
        destFvf = GR_FVF_FAST_PATH_PAIRS[choice].destFvf;
        transform = GR_FVF_FAST_PATH_PAIRS[choice].transform;
    } else {
        sourceFvf = in.Word16() | (choice & 1 ? 0x00010000u : 0);   // high bits are ignored
        destFvf = in.Word16();
        transform = in.Byte() & 1;
    }
    const bool effective = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    if (effective)
        destFvf &= ~GR_FVF_GROUP;   // transforming into a grouped format is a program error
    const uint32_t matrixCount = 1 + in.Byte() % 8;
    const uint32_t count = in.Byte() % 40;

    std::vector<GrMatrix> matrices(matrixCount);
    for (GrMatrix& m : matrices) {
        for (auto& row : m.m)
            for (float& f : row) {
                const uint32_t word = Finite(in.Word32());
                std::memcpy(&f, &word, 4);
            }
        m.flags = in.Byte();
    }
    const uint32_t sourceSize = GrFvfGetVertexSize(sourceFvf);
    std::vector<uint8_t> source(size_t(sourceSize) * count + 4);
    for (size_t i = 0; i + 4 <= source.size(); i += 4) {
        const uint32_t word = Finite(in.Word32());
        std::memcpy(&source[i], &word, 4);
    }

    const uint32_t destSize = GrFvfGetVertexSize(destFvf);
    // One spare vertex on each side to catch writes outside the range.
    std::vector<uint8_t> viaConvert(size_t(destSize) * (count + 2) + 1, 0xCD);
    std::vector<uint8_t> viaGeneric = viaConvert;
    ConvertFvf(viaConvert.data(), 1, destFvf, source.data(), sourceFvf, count, matrices.data(), matrixCount,
               transform);
    if (!transform && sourceFvf == destFvf) {
        if (count)
            std::memcpy(viaGeneric.data() + destSize, source.data(), size_t(count) * destSize);
    } else {
        IGrFvfConvertGeneric(viaGeneric.data() + destSize, destFvf, source.data(), sourceFvf, count,
                             matrices.data(), matrixCount, effective);
    }
    for (size_t i = 0; i < viaConvert.size(); ++i)
        if (viaConvert[i] != viaGeneric[i])
            FuzzFail("fuzz_fvf_convert", "byte differs from the generic path", uint32_t(i), choice);
    for (size_t i = 0; i < destSize; ++i)
        if (viaConvert[i] != 0xCD || viaConvert[viaConvert.size() - 1 - i] != 0xCD)
            FuzzFail("fuzz_fvf_convert", "written outside the range", uint32_t(i), choice);
    return 0;
}
