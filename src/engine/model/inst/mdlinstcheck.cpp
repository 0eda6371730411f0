// What the build checks before it makes anything: model files come from the
// network, and an inconsistency the build would assert on (a negative cloud
// scale, a half-set flipbook, a material that is not there, a projection on a
// texture animation that is not there, a soft-lock count that does not match,
// a gap in a material's texture coordinate sets)
// or read past gives the placeholder instead.
#include "engine/model/inst/mdlinst_internal.h"

#include "core/endian/endian.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlmtl.h"

#include <algorithm>

namespace {

// Whether count records of recordBytes fill the block exactly.
bool Sized(const std::vector<uint8_t>& block, uint64_t count, uint64_t recordBytes) {
    return block.size() == count * recordBytes;
}

const char* CheckClouds(const CModelGeometry& geom, uint32_t mtlCount) {
    if (!geom.cloudCount)
        return nullptr;
    if (!Sized(geom.clouds, geom.cloudCount, MDL_CLOUD_BYTES) ||
        !Sized(geom.cloudEmitters, geom.m_emitterCount, MDL_CLOUD_EMITTER_BYTES) ||
        geom.emitterCloud.size() != geom.m_emitterCount ||
        !Sized(geom.obstaclePlanes, geom.obstacleCount, MDL_OBSTACLE_PLANE_BYTES) ||
        !Sized(geom.obstacleDrags, geom.obstacleCount, 4) || geom.obstacleTypes.size() != geom.obstacleCount)
        return "cloud tables of the wrong size";
    uint64_t obstacles = 0;
    for (uint32_t i = 0; i < geom.cloudCount; ++i) {
        const uint8_t* cloud = geom.clouds.data() + uint64_t(MDL_CLOUD_BYTES) * i;
        if (!(MdlLoadF32(cloud + 16) >= 0))
            return "a cloud of negative scale";
        if (!EndianLoad32(cloud + 60) &&
            (EndianLoad32(cloud + 64) || EndianLoad32(cloud + 68) || EndianLoad32(cloud + 72) ||
             MdlLoadF32(cloud + 76) != 0))
            return "a cloud's flipbook without columns";
        if (EndianLoad32(cloud + 8) >= mtlCount)
            return "a cloud's material is not there";
        obstacles += EndianLoad32(cloud + 84);
    }
    if (obstacles > geom.obstacleCount)
        return "clouds name more obstacles than there are";
    for (uint8_t owner : geom.emitterCloud)
        if (owner >= geom.cloudCount)
            return "a cloud emitter's cloud is not there";
    return nullptr;
}

// A geoset's groups name the skeleton's transforms; the root slot (-1) that
// clouds and streaks may ride is no bone the front end can skin with.
const char* CheckGeosets(const CModelGeometry& geom) {
    for (const CModelGeoset& set : geom.geosets)
        for (uint32_t id : set.transforms)
            if (id == 0xFFFFFFFF)
                return "a geoset skinned to the root slot";
    return nullptr;
}

const char* CheckCloths(const CModelGeometry& geom, uint32_t mtlCount) {
    uint64_t at = 0;
    for (uint32_t i = 0; i < geom.clothCount; ++i) {
        CMdlClothRecord cloth;
        if (!MdlClothRecordRead(geom.cloths.data() + at, geom.cloths.size() - at, &cloth))
            return "a cloth record that does not fit";
        if (cloth.mtlIndex >= mtlCount)
            return "a cloth's material is not there";
        if (cloth.softLockCount && cloth.softLockCount != cloth.vertexCount - cloth.lockCount)
            return "a cloth's soft locks do not match its free vertices";
        at += cloth.bytes;
    }
    return at == geom.cloths.size() ? nullptr : "bytes after the last cloth";
}

const char* CheckLightnings(const CModelGeometry& geom, uint32_t mtlCount) {
    if (!Sized(geom.lightnings, geom.lightningCount, MDL_LIGHTNING_BYTES) ||
        !Sized(geom.lightningSources, geom.lightningSourceCount, MDL_LIGHTNING_SOURCE_BYTES) ||
        !Sized(geom.lightningTargets, geom.lightningTargetCount, MDL_LIGHTNING_TARGET_BYTES))
        return "lightning tables of the wrong size";
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < geom.lightningCount; ++i) {
        const uint8_t* lightning = geom.lightnings.data() + uint64_t(MDL_LIGHTNING_BYTES) * i;
        if (EndianLoad32(lightning + 4) >= mtlCount)
            return "a lightning's material is not there";
        sources += EndianLoad32(lightning + 40);
        targets += EndianLoad32(lightning + 44);
    }
    if (sources > geom.lightningSourceCount || targets > geom.lightningTargetCount)
        return "lightnings name more sources or targets than there are";
    return nullptr;
}

const char* CheckStreaks(const CModelGeometry& geom, uint32_t mtlCount) {
    if (!Sized(geom.streakSystems, geom.streakSystemCount, MDL_STREAK_SYSTEM_BYTES) ||
        !Sized(geom.streakEmitters, geom.m_streakCount, MDL_STREAK_EMITTER_BYTES))
        return "streak tables of the wrong size";
    for (uint32_t i = 0; i < geom.streakSystemCount; ++i)
        if (MdlStreakMtlIndex(geom, i) >= mtlCount)
            return "a streak system's material is not there";
    for (uint32_t i = 0; i < geom.m_streakCount; ++i)
        if (EndianLoad32(geom.streakEmitters.data() + uint64_t(MDL_STREAK_EMITTER_BYTES) * i + 4) >=
            geom.streakSystemCount)
            return "a streak emitter's system is not there";
    return nullptr;
}

// The texture coordinate sets a material's layers read must run from 0
// without a gap: the front end draws a material's stages from the vertex's
// sets in order and holds that as its own invariant.
const char* CheckLayerSets(const CModelGeometry& geom) {
    for (const CModelLayeredMtl& mtl : geom.m_layeredMtls) {
        uint32_t range = 0, sets = 0;
        for (uint32_t i = 0; i < mtl.shaderCount && uint64_t(mtl.firstLayer) + i < geom.m_layers.size(); ++i) {
            const int32_t set = geom.m_layers[mtl.firstLayer + i].texArray;
            if (set < 0)
                continue;
            if (set >= 32)
                return "a layer's texture coordinate set is out of range";
            range = std::max(range, uint32_t(set) + 1);
            sets |= 1u << set;
        }
        if (range && sets != (1u << range) - 1)
            return "a material's layers leave a gap in their texture coordinate sets";
    }
    return nullptr;
}

const char* CheckLayers(const CModelGeometry& geom, const CModelSkeleton& skel) {
    if (const char* why = CheckLayerSets(geom))
        return why;
    const uint32_t texAnims = skel.texAnims.Count();
    for (const CModelLayer& layer : geom.m_layers) {
        if (layer.texArray >= 0)
            continue;
        // A projected layer either follows a texture animation of its own,
        // which must be there, or takes the reserved projection slot, which
        // a layer naming an animation cannot.
        if (layer.texFlags & MDL_LAYER_FLAG_PROJECTED) {
            uint32_t index = 0;
            for (uint32_t a = 0; a < texAnims; ++a)
                if (EndianLoad32(skel.texAnims.fixed.data() + uint64_t(MDL_TEX_ANIM_BYTES) * a + 16) ==
                    layer.texTransform) {
                    index = a;
                    break;
                }
            if (index >= texAnims)
                return "a projected layer's texture animation is not there";
        } else if (layer.texTransform) {
            return "a projected layer names a texture animation";
        }
    }
    for (const CModelUvAnim& uv : geom.m_uvAnims) {
        if (uv.first)   // keyed: resolved against the skeleton, 0 when none
            continue;
        const uint32_t reserve = (uv.second & 1) ? MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM
                                                 : MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
        if (!(geom.m_geometryFlags & reserve))
            return "a UV animation's reserved texture transform is not reserved";
    }
    return nullptr;
}

}  // namespace

uint32_t MdlCloudMtlIndex(const CModelGeometry& geom, uint32_t cloud) {
    return EndianLoad32(geom.clouds.data() + uint64_t(MDL_CLOUD_BYTES) * cloud + 8);
}

uint32_t MdlLightningMtlIndex(const CModelGeometry& geom, uint32_t lightning) {
    return EndianLoad32(geom.lightnings.data() + uint64_t(MDL_LIGHTNING_BYTES) * lightning + 4);
}

uint32_t MdlStreakMtlIndex(const CModelGeometry& geom, uint32_t system) {
    return EndianLoad32(geom.streakSystems.data() + uint64_t(MDL_STREAK_SYSTEM_BYTES) * system);
}

uint32_t MdlKeyListFind(const CMdlRecordList& lists, uint32_t key) {
    for (uint32_t i = 0; i < lists.Count(); ++i)
        if (lists.RecordBytes(i) >= 4 && EndianLoad32(lists.Record(i)) == key)
            return i + 1;
    return 0;
}

const char* MdlInstCheckWhy(const CModelGeometry& geom, const CModelSkeleton& skel, bool combined) {
    if (const char* why = combined ? MdlValidateCombinedWhy(&geom, &skel) : MdlValidateWhy(&geom, &skel))
        return why;
    const uint32_t mtlCount = geom.MaterialCount();
    if (const char* why = CheckGeosets(geom))
        return why;
    if (const char* why = CheckClouds(geom, mtlCount))
        return why;
    if (const char* why = CheckCloths(geom, mtlCount))
        return why;
    if (const char* why = CheckLightnings(geom, mtlCount))
        return why;
    if (const char* why = CheckStreaks(geom, mtlCount))
        return why;
    if (geom.lights.size() != uint64_t(geom.m_lightCount) * MDL_LIGHT_BYTES)
        return "light table of the wrong size";
    return CheckLayers(geom, skel);
}
