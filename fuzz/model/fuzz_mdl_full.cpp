// Whole model files through the reader and the validator, as they come from
// the archive or a loose file: any bytes load or fail with a code, never
// fault. A model that loads is written back by the model writer, and what it
// wrote loads again.
//
// An input that is not a chunk file goes to one chunk reader directly, so
// that the fuzzer reaches the sections without building the container: the
// first byte 'G' for the geometry chunk, 'S' for the skeleton, 'L' for a
// string list; the rest is the chunk.
//
// A geometry that loads is also combined, as a composite's part is, onto its
// own file's skeleton (or a small one of its signatures), twice over and
// through the blit filter: a part the combiner cannot use is left out,
// never faulted on.
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/combine/mdlcombine.h"
#include "engine/model/file/mdlfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void RoundTrip(const CModelFile& file) {
    std::vector<uint8_t> bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    CModelFile again;
    uint32_t chunk;
    Check(MdlFileRead(&again, bytes.data(), uint32_t(bytes.size()), u"again", &chunk) == 0);
    Check(again.geom.geosets.size() == file.geom.geosets.size());
    Check(again.skel.sequences.size() == file.skel.sequences.size());
}

// A skeleton of four transforms in a chain, made for the part.
CModelSkeleton ChainFor(const CModelGeometry& part) {
    CModelSkeleton skel;
    skel.modelSignature = part.modelSignature;
    skel.visSignature = part.visSignature;
    skel.m_geoAnimCount = 4;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t w = 0; w < 3; ++w)
            skel.geoAnims.fixed.insert(skel.geoAnims.fixed.end(), {0, 0, 0, 0});
        const uint8_t parent = uint8_t(i);
        skel.geoAnims.fixed.insert(skel.geoAnims.fixed.end(), {parent, 0, 0, 0});
        skel.geoAnims.keys.offsets.push_back(uint32_t(skel.geoAnims.keys.bytes.size()));
    }
    return skel;
}

void CombineAsPart(const CModelFile& file) {
    CModelSkeleton skel = file.hasSkeleton && file.skel.m_geoAnimCount ? file.skel : ChainFor(file.geom);
    skel.modelSignature = file.geom.modelSignature;
    skel.visSignature = file.geom.visSignature;
    const CModelGeometry* parts[] = {&file.geom, &file.geom};
    const char16_t* names[] = {u"art\\part.mdl", nullptr};
    MdlCombineParts in;
    in.count = 2;
    in.geomPtrs = parts;
    in.fileNames = names;
    MdlCombineSkeleton target;
    for (uint32_t filter : {0u, uint32_t(MODEL_GEOMETRY_FLAG_BLIT_FILTER)}) {
        CModelSkeleton copy = skel;
        target.skel = &copy;
        CModelGeometry out;
        out.m_geometryFlags = filter;
        const uint32_t blitIds[MDL_COMBINE_BLIT_SLOTS] = {1, 0, 1, 0, 1, 0};
        uint32_t results[2] = {};
        ModelCombine(&out, in, target, blitIds, results);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24))
        return 0;
    if (size >= RIFF_HEADER_BYTES && RiffGetType(unsigned(size), data) != RIFF_TYPE_INVALID) {
        CModelFile file;
        uint32_t chunk;
        if (MdlFileRead(&file, data, uint32_t(size), u"fuzz", &chunk) == 0) {
            RoundTrip(file);
            if (file.hasGeometry)
                CombineAsPart(file);
        }
        return 0;
    }
    if (!size)
        return 0;
    const uint8_t* chunk = data + 1;
    const uint32_t bytes = uint32_t(size - 1);
    CModelFile file;
    switch (data[0]) {
    case 'G':
        file.geom.texturePaths.strings.assign(4, u"t");
        file.hasGeometry = MdlGeometryRead(&file.geom, chunk, bytes) == 0;
        if (file.hasGeometry && MdlValidateWhy(&file.geom, nullptr) == nullptr) {
            RoundTrip(file);
            CombineAsPart(file);
        }
        break;
    case 'S':
        file.skel.soundPaths.strings.assign(4, u"s");
        file.hasSkeleton = MdlSkeletonRead(&file.skel, chunk, bytes) == 0;
        if (file.hasSkeleton && MdlValidateWhy(nullptr, &file.skel) == nullptr)
            RoundTrip(file);
        break;
    case 'L': {
        CMdlStringList list;
        MdlStringListParse(&list, chunk, bytes);
        Check(list.Count() <= bytes / 2);
        break;
    }
    default:
        break;
    }
    return 0;
}
