// Parts and skeletons for the combiner's tests, written in memory: geosets
// of position, group, normal and one uv set with their skinning groups and
// seam records, one-layer materials, cloth records, and skeletons of geo
// anims given by their parents. Never in the product.
#pragma once

#include "core/endian/endian.h"
#include "engine/gr/models/grfvf.h"
#include "engine/model/file/mdlfile.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace MdlCombineTesting {

constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr uint32_t VERTEX_BYTES = 36;
constexpr uint32_t SIGNATURE = 0x5157, VIS_SIGNATURE = 0x77;

struct V {
    float x, y, z;
    uint32_t group;
    float u, v;
    float nz = 1;
};

struct Seam {
    uint32_t vertex, a, b;
};

inline void Put32(std::vector<uint8_t>* out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(word >> (8 * i)));
}
inline void PutF(std::vector<uint8_t>* out, float f) { Put32(out, std::bit_cast<uint32_t>(f)); }

// A geoset of one detail level (or two, when lod1 is given).
inline CModelGeoset Geoset(uint16_t mtl, const std::vector<V>& vertices, const std::vector<uint16_t>& indices,
                    const std::vector<std::vector<uint32_t>>& groups, const std::vector<Seam>& seams = {},
                    const std::vector<uint16_t>& lod1 = {}) {
    CModelGeoset set = {};
    set.mtlIndex = mtl;
    set.fvf = FVF;
    set.vertexSize = VERTEX_BYTES;
    set.vertexCount = uint32_t(vertices.size());
    set.indices = indices;
    set.indexCount[0] = set.indexCount[1] = set.indexCount[2] = uint32_t(indices.size());
    if (!lod1.empty()) {
        set.indexStart[1] = set.indexStart[2] = uint32_t(indices.size());
        set.indexCount[1] = set.indexCount[2] = uint32_t(lod1.size());
        set.indices.insert(set.indices.end(), lod1.begin(), lod1.end());
    }
    for (const V& v : vertices) {
        PutF(&set.vertices, v.x);
        PutF(&set.vertices, v.y);
        PutF(&set.vertices, v.z);
        Put32(&set.vertices, v.group);
        PutF(&set.vertices, 0);
        PutF(&set.vertices, 0);
        PutF(&set.vertices, v.nz);
        PutF(&set.vertices, v.u);
        PutF(&set.vertices, v.v);
    }
    for (const std::vector<uint32_t>& ids : groups) {
        set.groups.push_back(uint32_t(ids.size()));
        set.transforms.insert(set.transforms.end(), ids.begin(), ids.end());
    }
    set.groupCount = uint32_t(set.groups.size());
    set.transformCount = uint32_t(set.transforms.size());
    for (const Seam& seam : seams) {
        Put32(&set.records, seam.vertex);
        Put32(&set.records, seam.a);
        Put32(&set.records, seam.b);
    }
    set.recordCount = uint32_t(seams.size());
    return set;
}

// A part whose materials are one-layer materials on the given texture
// paths (material i on path i), each with its blit slot (6: none).
inline CModelGeometry Part(const std::vector<std::u16string>& paths, const std::vector<uint8_t>& slots = {}) {
    CModelGeometry geom;
    geom.modelSignature = SIGNATURE;
    geom.visSignature = VIS_SIGNATURE;
    geom.classFlags = 0x100;
    geom.texturePaths.strings = paths;
    for (uint32_t i = 0; i < paths.size(); ++i) {
        CModelLayer layer = {};
        layer.texOp = 7;
        layer.texPathIndex = uint8_t(i);
        layer.mode = i < slots.size() ? slots[i] : 6;
        geom.m_layers.push_back(layer);
        CModelLayeredMtl mtl = {};
        mtl.renderFlags = 0x80;
        mtl.shaderCount = 1;
        mtl.firstLayer = i;
        geom.m_layeredMtls.push_back(mtl);
    }
    return geom;
}

// Geo anims from 1-based parent numbers, each with its own one-word keys.
inline CModelSkeleton Skeleton(const std::vector<uint32_t>& parents) {
    CModelSkeleton skel;
    skel.modelSignature = SIGNATURE;
    skel.visSignature = VIS_SIGNATURE;
    skel.m_skeletonFlags = MODEL_SKELETON_FLAG_COMPOSITED;
    skel.m_geoAnimCount = uint32_t(parents.size());
    for (uint32_t i = 0; i < parents.size(); ++i) {
        for (uint32_t w = 0; w < 3; ++w)
            Put32(&skel.geoAnims.fixed, 100 * i + w);
        Put32(&skel.geoAnims.fixed, parents[i] | 0x40000000);
        skel.geoAnims.keys.offsets.push_back(uint32_t(skel.geoAnims.keys.bytes.size()));
        Put32(&skel.geoAnims.keys.bytes, 1000 + i);
    }
    return skel;
}

inline void AddActionPoint(CModelSkeleton* skel, uint32_t key, uint32_t transform, uint32_t track) {
    for (uint32_t w : {key, 1u, 2u, 3u, transform, track})
        Put32(&skel->actionPoints, w);
    ++skel->actionPointCount;
}

inline void AddTrack(CModelGeometry* geom, const std::vector<std::pair<uint32_t, uint32_t>>& objects) {
    geom->visTracks.offsets.push_back(uint32_t(geom->visTracks.bytes.size()));
    Put32(&geom->visTracks.bytes, uint32_t(objects.size()));
    for (auto [type, index] : objects) {
        Put32(&geom->visTracks.bytes, type);
        Put32(&geom->visTracks.bytes, index);
    }
}

// A cloth of three locked vertices on material mtl: one skinning group of
// the given transforms and one attachment on another.
inline std::vector<uint8_t> Cloth(uint32_t mtl, const std::vector<uint32_t>& groupIds, uint32_t attached) {
    std::vector<uint8_t> r(46, 0);
    EndianStore32(r.data(), 1);                                  // A: one group
    EndianStore32(r.data() + 4, uint32_t(groupIds.size()));     // B: its ids
    EndianStore32(r.data() + 8, mtl);
    r[12] = 0x2;                                                 // no reduced level
    EndianStore16(r.data() + 20, 3);                             // V
    EndianStore32(r.data() + 22, 3);                             // I
    EndianStore32(r.data() + 26, 3);                             // L
    EndianStore32(r.data() + 30, 1);                             // one attachment
    Put32(&r, uint32_t(groupIds.size()));
    for (uint32_t id : groupIds)
        Put32(&r, id);
    for (int v = 0; v < 3; ++v)
        Put32(&r, 0);                                            // per locked vertex: its group
    for (int f = 0; f < 9; ++f)
        PutF(&r, float(f));
    for (uint16_t i : {0, 1, 2})
        r.insert(r.end(), {uint8_t(i), 0});
    Put32(&r, attached);                                         // the attachment's transform
    Put32(&r, 7);                                                // and its type
    for (int w = 0; w < 7; ++w)
        PutF(&r, 1);
    return r;
}

}  // namespace MdlCombineTesting
