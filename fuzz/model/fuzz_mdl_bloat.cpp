// Compact model files through the expansion and the model reader: any bytes
// expand or are refused, never fault, and whatever the expansion writes the
// reader loads or refuses with a code. Lineage files come from an in-memory
// archive (one ancestor names the expanded model back, one is missing).
//
// An input that is not a chunk file goes to one expansion directly: the
// first byte 'G' for the geometry chunk, 'S' for the skeleton, 'C' for a
// cloth count byte and cloth records; the rest is the chunk.
#include "base/services/riff.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/writer/mdlseeds_testing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

CMdlMemArchive* Archive() {
    static CMdlMemArchive* s_archive = [] {
        auto* archive = new CMdlMemArchive;
        MdlBuildSeedArchive(archive);
        return archive;
    }();
    return s_archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cloths place every dropped vertex on every reduced triangle: bound the
    // work an input can ask for.
    if (!size || size > (1u << 17))
        return 0;
    if (size >= RIFF_HEADER_BYTES && RiffGetType(unsigned(size), data) != RIFF_TYPE_INVALID) {
        std::vector<uint8_t> model, collision;
        const uint32_t result = MdlBloatBytes(data, uint32_t(size), MdlArchiveName(MDL_SEED_MODEL_ID), Archive(),
                                              &model, &collision);
        Check(result == MDL_BLOAT_NOTHING ? model.empty() : !model.empty() && !collision.empty());
        if (!model.empty()) {
            CModelFile file;
            uint32_t chunk = 0;
            MdlFileRead(&file, model.data(), uint32_t(model.size()), u"fuzz", &chunk);
        }
        return 0;
    }
    const uint8_t* chunk = data + 1;
    const uint32_t bytes = uint32_t(size - 1);
    std::vector<uint8_t> out;
    switch (data[0]) {
    case 'G': {
        uint32_t classFlags = 0;
        if (MdlDecompGeometry(chunk, bytes, &out, &classFlags) && !out.empty()) {
            CModelGeometry geom;
            geom.texturePaths.strings.assign(4, u"t");
            MdlGeometryRead(&geom, out.data(), uint32_t(out.size()));
        }
        break;
    }
    case 'S': {
        CMdlSkeletonExpansion result;
        if (MdlDecompSkeleton(chunk, bytes, &out, u"fuzz", nullptr, nullptr, &result) && !out.empty()) {
            CModelSkeleton skel;
            MdlSkeletonRead(&skel, out.data(), uint32_t(out.size()));
        }
        break;
    }
    case 'C': {
        if (!bytes)
            break;
        const uint8_t* in = chunk + 1;
        MdlDecompCloths(&in, chunk + bytes, chunk[0], &out);
        break;
    }
    default:
        break;
    }
    return 0;
}
