// What the build checks before it makes anything: model files come from the
// network, and an inconsistency the build would assert on (a negative cloud
// scale, a half-set flipbook, a material that is not there, a projection on a
// texture animation that is not there, a soft-lock count that does not match)
// or read past gives the placeholder instead.
#include "engine/model/inst/mdlinst_internal.h"

#include "core/endian/endian.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlmtl.h"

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

const char* CheckLayers(const CModelGeometry& geom, const CModelSkeleton& skel) {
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

bool MdlClothRecordRead(const uint8_t* bytes, uint64_t left, CMdlClothRecord* cloth) {
    CMdlCursor cur(bytes, left > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(left));
    CMdlClothRecord& c = *cloth;
    c = CMdlClothRecord{};
    c.groupCount = cur.U32();
    c.transformCount = cur.U32();
    c.mtlIndex = cur.U32();
    c.flags = cur.U8();
    cur.Take(4);   // weight factor
    c.rigidness = cur.U8();
    cur.U8();      // bend springs
    c.texSets = cur.U8();
    c.vertexCount = cur.U16();
    c.indexCount = cur.U32();
    c.lockCount = cur.U32();
    c.attachCount = cur.U32();
    c.softLockCount = cur.U16();
    c.springCount = cur.U16();
    c.reducedSpringCount = cur.U16();
    c.reducedVertexCount = cur.U16();
    c.reducedIndexCount = cur.U32();
    if (!cur.Ok() || c.lockCount > c.vertexCount || c.reducedVertexCount > c.vertexCount)
        return false;
    c.perVertexCount = (c.flags & MDL_CLOTH_ALL_VERTEX_VALUES) ? c.vertexCount : c.lockCount;
    c.baryCount = (c.flags & MDL_CLOTH_NO_REDUCED) ? 0 : c.vertexCount - c.reducedVertexCount;
    c.groups = cur.Take(4 * uint64_t(c.groupCount));
    c.transforms = cur.Take(4 * uint64_t(c.transformCount));
    c.perVertex = cur.Take(4 * uint64_t(c.perVertexCount));
    c.vertices = cur.Take(uint64_t(c.vertexCount) * (12 + 8 * uint64_t(c.texSets)));
    c.indices = cur.Take(2 * uint64_t(c.indexCount));
    c.attachments = cur.Take(uint64_t(MDL_CLOTH_ATTACH_BYTES) * c.attachCount);
    c.softWeights = cur.Take(4 * uint64_t(c.softLockCount));
    c.pairs = cur.Take(4 * uint64_t(c.springCount));
    c.rests = cur.Take(4 * uint64_t(c.springCount));
    c.reducedPairs = cur.Take(4 * uint64_t(c.reducedSpringCount));
    c.reducedRests = cur.Take(4 * uint64_t(c.reducedSpringCount));
    c.reducedIndices = cur.Take(2 * uint64_t(c.reducedIndexCount));
    c.baryWeights = cur.Take(12 * uint64_t(c.baryCount));
    c.baryIndices = cur.Take(6 * uint64_t(c.baryCount));
    if (!cur.Ok())
        return false;
    c.bytes = uint32_t(cur.Pos() - bytes);
    return true;
}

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

const char* MdlInstCheckWhy(const CModelGeometry& geom, const CModelSkeleton& skel) {
    if (const char* why = MdlValidateWhy(&geom, &skel))
        return why;
    const uint32_t mtlCount = geom.MaterialCount();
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
