/*
 * Loads a map's cube-map samples, makes a texture for each, and answers which texture belongs to a
 * point. A damaged record fails the whole load, while a damaged image costs only that sample its
 * picture. The layer owns one reference to each sample texture and to the default, and gives them
 * up when destroyed. Lookup by distance lends the layer's handle, but the first-sample query hands
 * out a reference of its own.
 */
#include "engine/map/cubemap/cubemaps.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/map/services/mapreader.h"

namespace {

// A power of two has a single bit set, so side & (side - 1) is 0: 8 & 7 = 0 passes, 6 & 5 = 4 does
// not.
bool UsableSide(uint32_t side) { return side >= 4 && !(side & (side - 1)); }

// A cube texture of the image, or null when it is not a usable cube.
HGrTextureCube ReadCube(const uint8_t* image, uint32_t bytes) {
    void*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageReadCube(bytes, image, &faces, &format, &dims, &levels) || !faces)
        return nullptr;
    // The texture's own checks are assertions: what a file may get wrong is
    // refused here.
    if (!UsableSide(dims.x) || !UsableSide(dims.y) || !levels || (ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        // Refused before the texture exists, so the face table still belongs to this function;
        // past this point the texture takes it over.
        MemFree(faces);
        return nullptr;
    }
    const GrDims size{dims.x, dims.y};
    return GrTextureCubeCreate(faces, format, &size, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// On failure the samples read so far stay in the layer, and the caller destroys them with it.
bool ReadSamples(CMapReader* r, CubeMaps* cubeMaps) {
    uint8_t tag = 0;
    uint16_t count = 0;
    if (!r->U8(&tag) || tag != CUBEMAPS_TAG_SAMPLES || !r->U16(&count))
        return false;
    cubeMaps->samples.GrowBy(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t imageBytes = 0;
        CubeMapSample sample{};
        if (!r->U32(&imageBytes) || !r->F32(&sample.position.x) || !r->F32(&sample.position.y) ||
            !r->F32(&sample.position.z) || !r->U32(&sample.flags) || !r->Has(imageBytes))
            return false;
        // The image's length has been checked above, so the reader gets only bytes inside the
        // payload.
        sample.texture = ReadCube(r->Cursor(), imageBytes);
        // Moves by the stored length whatever became of the image, so a bad one does not shift the
        // next sample.
        r->Skip(imageBytes);
        if (!sample.texture) {
            LogMsg(LOG_SEVERITY_ERROR, "Failed to load cubeMap sample cube texture data.");
            sample.solidColor = CUBEMAPS_FAILED_COLOR;
            sample.texture = GrTextureCubeCreateSolid(&sample.solidColor, 0);
        }
        cubeMaps->samples.Add(sample);
    }
    return true;
}

}  // namespace

CubeMaps* CubeMapsCreate() { return new CubeMaps; }

void CubeMapsDestroy(CubeMaps* cubeMaps) {
    ASSERT(cubeMaps);
    for (CubeMapSample& sample : cubeMaps->samples)
        if (sample.texture)
            HandleClose(sample.texture);
    if (cubeMaps->defaultTexture)
        HandleClose(cubeMaps->defaultTexture);
    delete cubeMaps;
}

CubeMaps* CubeMapsLoad(uint32_t bytes, const uint8_t* data, const char16_t*) {
    ASSERT(data || !bytes);
    CMapReader r(data, data ? data + bytes : nullptr);
    CubeMaps* cubeMaps = CubeMapsCreate();
    uint32_t signature = 0, version = 0;
    uint8_t end = 0;
    // The operands run left to right and stop at the first failure, which keeps the reads in
    // payload order.
    const bool loaded = r.U32(&signature) && r.U32(&version) && signature == CUBEMAPS_SIGNATURE &&
                        version == CUBEMAPS_VERSION && ReadSamples(&r, cubeMaps) && r.U8(&end) && end == 255;
    if (!loaded) {
        // Also closes the textures of samples read before the failure.
        CubeMapsDestroy(cubeMaps);
        return nullptr;
    }
    return cubeMaps;
}

HGrTextureCube CubeMapsGetNearest(CubeMaps* cubeMaps, const CVector3& point) {
    ASSERT(cubeMaps);
    const CubeMapSample* best = nullptr;
    float bestDistance = 0;
    for (const CubeMapSample& sample : cubeMaps->samples) {
        const float dx = sample.position.x - point.x, dy = sample.position.y - point.y,
                    dz = sample.position.z - point.z;
        const float d = dx * dx + dy * dy + dz * dz;
        // Squared distances order the same as true ones, so no root is taken. The strict
        // comparison keeps the earlier sample on a tie: from x = 500, samples at 0 and 1000 both
        // give 250000.
        if (!best || d < bestDistance) {
            best = &sample;
            bestDistance = d;
        }
    }
    if (best)
        return best->texture;
    if (!cubeMaps->defaultTexture) {
        const uint32_t grey = CUBEMAPS_DEFAULT_COLOR;
        cubeMaps->defaultTexture = GrTextureCubeCreateSolid(&grey, 0);
    }
    return cubeMaps->defaultTexture;
}

HGrTextureCube CubeMapsGetFirst(const CubeMaps* cubeMaps, uint32_t kind) {
    ASSERT(cubeMaps);
    // Only sample 0 is considered; a flag on a later sample has no effect. The caller closes the
    // handle it gets.
    if (kind != CUBEMAPS_KIND_FIRST || !cubeMaps->samples.Count() ||
        !(cubeMaps->samples[0].flags & CUBEMAPS_FLAG_FIRST))
        return nullptr;
    return HandleDuplicate(cubeMaps->samples[0].texture);
}
