// What the first build of a geometry record leaves in it for every later
// instance: the binding of its materials and layers to the skeleton's
// animation tables, and its geosets at three detail levels.
#include "engine/model/inst/mdlinst_internal.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/model/file/mdlmtl.h"

namespace {

// The texture animation of the skeleton with that key (the u32 at byte 16
// of its fixed record); 0 also when none matches.
uint32_t TexAnimFind(const CModelSkeleton& skel, uint32_t key) {
    for (uint32_t a = 0; a < skel.texAnims.Count(); ++a)
        if (EndianLoad32(skel.texAnims.fixed.data() + uint64_t(MDL_TEX_ANIM_BYTES) * a + 16) == key)
            return a;
    return 0;
}

// Texture animation flag: follow with the projective mapping.
constexpr uint32_t MDL_TEX_ANIM_PROJECTIVE = 0x20000000;

}  // namespace

void MdlInstBind(CMdlGeometryRecord* record, CModelSkeleton* skel) {
    CModelGeometry& geom = record->m_geom;
    const uint32_t texAnims = skel->texAnims.Count();
    const bool reserveIdentity = geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // The reserved slots follow the skeleton's texture animations: the
    // identity first when it is reserved, then the projection.
    const uint32_t identitySlot = texAnims;
    const uint32_t projectionSlot = texAnims + (reserveIdentity ? 1 : 0);

    // Materials that name a colour track (a key list at 80) by key.
    record->m_layeredKeyLists.assign(geom.m_layeredMtls.size(), 0);
    for (size_t i = 0; i < geom.m_layeredMtls.size(); ++i)
        if (geom.m_layeredMtls[i].value)
            record->m_layeredKeyLists[i] = MdlKeyListFind(skel->keyLists80, geom.m_layeredMtls[i].value);
    record->m_binaryKeyLists.assign(geom.m_binaryMtls.size(), 0);
    for (size_t i = 0; i < geom.m_binaryMtls.size(); ++i)
        if (geom.m_binaryMtls[i].value)
            record->m_binaryKeyLists[i] = MdlKeyListFind(skel->keyLists80, geom.m_binaryMtls[i].value);

    // Layers that follow a texture animation, and projected layers.
    record->m_layerTexTransform.assign(geom.m_layers.size(), 0);
    for (size_t i = 0; i < geom.m_layers.size(); ++i) {
        CModelLayer& layer = geom.m_layers[i];
        uint32_t slot = 0;
        if (layer.texTransform)
            slot = TexAnimFind(*skel, layer.texTransform);
        if (layer.texArray >= 0) {
            record->m_layerTexTransform[i] = slot;
            continue;
        }
        if (layer.texFlags & MDL_LAYER_FLAG_PROJECTED) {
            // Checked before the build: the animation is there.
            ASSERT_MSG(slot < texAnims, "0");
            uint8_t* flags = skel->texAnims.fixed.data() + uint64_t(MDL_TEX_ANIM_BYTES) * slot + 12;
            EndianStore32(flags, EndianLoad32(flags) | MDL_TEX_ANIM_PROJECTIVE);
        } else {
            ASSERT_MSG(!layer.texTransform, "!texAnimHash");
            slot = projectionSlot;
            layer.texFlags |= MDL_LAYER_FLAG_PROJECTED;
        }
        record->m_layerTexTransform[i] = slot;
    }

    // Material constants name a track by key; two bits of the constant's
    // first word choose the kind of list.
    record->m_constKeyLists.assign(geom.m_mtlConsts.size(), 0);
    for (size_t i = 0; i < geom.m_mtlConsts.size(); ++i) {
        const CModelMtlConst& c = geom.m_mtlConsts[i];
        const CMdlRecordList* lists = &skel->wideKeyLists;
        if ((c.first & 0x2) && (c.first & 0x4))
            lists = &skel->byteKeyLists;
        else if (c.first & 0x2)
            lists = &skel->keyLists85;
        else if (c.first & 0x4)
            lists = &skel->keyLists80;
        record->m_constKeyLists[i] = MdlKeyListFind(*lists, c.second);
    }

    // UV animations follow a texture animation by key, or take a reserved
    // slot (checked before the build to be reserved).
    record->m_uvAnimSlots.assign(geom.m_uvAnims.size(), 0);
    for (size_t i = 0; i < geom.m_uvAnims.size(); ++i) {
        const CModelUvAnim& uv = geom.m_uvAnims[i];
        if (uv.first) {
            record->m_uvAnimSlots[i] = TexAnimFind(*skel, uv.first);
        } else if (uv.second & 1) {
            ASSERT_MSG(geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM,
                       "m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM");
            record->m_uvAnimSlots[i] = projectionSlot;
        } else {
            ASSERT_MSG(reserveIdentity, "m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM");
            record->m_uvAnimSlots[i] = identitySlot;
        }
    }
    record->m_bound = true;
}

void MdlInstMakeGeosets(CMdlGeometryRecord* record) {
    const std::vector<CModelGeoset>& geosets = record->m_geom.geosets;
    const size_t count = geosets.size();
    record->m_grGeosets.assign(3 * count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const CModelGeoset& set = geosets[i];
        HHandle* levels[3] = {&record->m_grGeosets[i], &record->m_grGeosets[count + i],
                              &record->m_grGeosets[2 * count + i]};
        *levels[0] = GrGeosetCreateEx(set.vertexCount, set.fvf, set.vertices.data(), set.indexCount[0],
                                      set.indices.data() + set.indexStart[0], set.groupCount, set.groups.data(),
                                      set.transformCount, set.transforms.data(), 0);
        // A level of as many indices as the one before is that level.
        for (uint32_t level = 1; level < 3; ++level)
            *levels[level] = set.indexCount[level] == set.indexCount[level - 1]
                                 ? HandleDuplicate(*levels[level - 1])
                                 : GrGeosetCreateWithIndices(*levels[0], set.indexCount[level],
                                                             set.indices.data() + set.indexStart[level], 0);
    }
}
