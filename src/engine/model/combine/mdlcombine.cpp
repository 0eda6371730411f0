// Model combining: the parts are gathered into one ComboSet per distinct
// material, their texture paths pooled, and the geometry, skeleton and
// material steps run in order on them. Everything is computed before
// anything is written, so that a combine that cannot be drawn leaves the
// output and the skeleton as they were.
#include "engine/model/combine/mdlcombine_internal.h"

#include "base/file/file.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "core/endian/endian.h"
#include "engine/gr/models/grfvf.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlmtl.h"
#include "engine/model/file/mdlsort.h"

#include <cstring>

namespace MdlCombine {

// The key is the path with its ASCII letters in upper case, while the list keeps the first
// spelling seen. A new path's number is the list size before it is added, so numbers and list
// positions agree: a.tga, b.tga and A.TGA give 0, 1 and 0.
uint32_t PathTable::FindOrAdd(const std::u16string& path) {
    std::u16string folded = path;
    for (char16_t& ch : folded)
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
    auto [it, added] = index.emplace(std::move(folded), uint32_t(paths.size()));
    if (added)
        paths.push_back(path);
    return it->second;
}

namespace {

constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
// Texture path numbers of a layer's path word.
constexpr uint32_t TEX_PATH_MASK = 0x7F;
// The low five bits of a mode byte name the blit slot; a number from MDL_COMBINE_BLIT_SLOTS up is
// treated as no slot. The upper bits are neither compared nor written to the output.
constexpr uint32_t BLIT_SLOT_MASK = 0x1F;
// Combined vertices hold position, group, normal and texture coordinates.
constexpr uint32_t COMBINED_FVF_REQUIRED = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
constexpr uint32_t COMBINED_FVF_REFUSED = GR_FVF_DIFFUSE | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_TANGENT_FRAME;
// Cloud numbers and a texture path word's path number are bytes and 7 bits.
constexpr uint32_t MAX_COMBINED_CLOUDS = 256;
// ModelCombine checks both limits before any material or cloud is written. Path number 128 would
// spill into the high bit that a path byte carries over from its part, and cloud number 256 would
// wrap to 0 in emitterCloud.
constexpr uint32_t MAX_COMBINED_TEXTURE_PATHS = 128;

// Gives an empty string rather than null, so callers can log the name or test its first character
// without a check.
const char16_t* PartName(const ComboTable& table, uint32_t part) {
    const char16_t* const* names = table.parts->fileNames;
    return names && names[part] ? names[part] : u"";
}

uint32_t CloudEmitterCount(const uint8_t* cloud) { return EndianLoad32(cloud + 80); }
uint32_t CloudObstacleCount(const uint8_t* cloud) { return EndianLoad32(cloud + 84); }

// The combined index of a part's texture path: joined to the part's folder
// when the part came from a disk file and the path is relative.
uint32_t ResolvePath(PathTable* table, const std::u16string& path, const char16_t* partName) {
    // An absolute path, or one from an unnamed or archive part, is pooled as it stands. Joining
    // the folder keeps files of equal name apart: moss.tga named by parts in two folders makes two
    // entries.
    if (!*partName || ExtractArchiveFileId(partName) || !PathIsRelative(path.c_str()))
        return table->FindOrAdd(path);
    char16_t dir[SYS_MAX_PATH];
    char16_t joined[SYS_MAX_PATH];
    PathGetDir(dir, partName, SYS_MAX_PATH);
    PathCombine(joined, dir, path.c_str(), SYS_MAX_PATH);
    return table->FindOrAdd(joined);
}

// Decides whether two sets of equal hash can be drawn as one material. Texture paths are compared
// by their pooled index, since each part numbers its own path list. The vis track must agree as
// well, because a set is shown or hidden as a whole.
bool LayeredEqual(const ComboSet& a, const ComboSet& b) {
    if (a.mtlType != b.mtlType || a.visIndex != b.visIndex || a.layerCount != b.layerCount)
        return false;
    const CModelLayeredMtl& ma = a.part->m_layeredMtls[a.material];
    const CModelLayeredMtl& mb = b.part->m_layeredMtls[b.material];
    if (ma.renderFlags != mb.renderFlags || ma.flags2 != mb.flags2 || ma.sortMode != mb.sortMode ||
        ma.value != mb.value || ma.pixelShaderId != mb.pixelShaderId)
        return false;
    for (uint32_t i = 0; i < a.layerCount; ++i) {
        const CModelLayer& la = a.part->m_layers[ma.firstLayer + i];
        const CModelLayer& lb = b.part->m_layers[mb.firstLayer + i];
        if (a.texPathIndex[i] != b.texPathIndex[i] || a.texWord[i] != b.texWord[i] ||
            (la.mode & BLIT_SLOT_MASK) != (lb.mode & BLIT_SLOT_MASK) || la.texFlags != lb.texFlags ||
            la.texArray != lb.texArray || a.texTransformHash[i] != b.texTransformHash[i] || la.texOp != lb.texOp)
            return false;
    }
    return true;
}

// The counts of textures, constants and UV animations are compared before the loops that walk both
// sides with one index. Constants and animations must also agree in order, so the same constants
// listed differently make two sets.
bool BinaryEqual(const ComboSet& a, const ComboSet& b) {
    if (a.mtlType != b.mtlType || a.visIndex != b.visIndex || a.mmatPathIndex != b.mmatPathIndex ||
        a.layerCount != b.layerCount)
        return false;
    const CModelBinaryMtl& ma = a.part->m_binaryMtls[a.material];
    const CModelBinaryMtl& mb = b.part->m_binaryMtls[b.material];
    if (ma.renderFlags != mb.renderFlags || ma.flags2 != mb.flags2 || ma.value != mb.value ||
        ma.pixelShaderId != mb.pixelShaderId || ma.value8 != mb.value8 || ma.constCount != mb.constCount)
        return false;
    for (uint32_t i = 0; i < a.layerCount; ++i) {
        const CModelBinaryTex& ta = a.part->m_binaryTexs[a.firstTexture + i];
        const CModelBinaryTex& tb = b.part->m_binaryTexs[b.firstTexture + i];
        if (a.texPathIndex[i] != b.texPathIndex[i] || a.texWord[i] != b.texWord[i] ||
            (ta.mode & BLIT_SLOT_MASK) != (tb.mode & BLIT_SLOT_MASK) || ta.texFlags != tb.texFlags)
            return false;
    }
    for (uint32_t k = 0; k < ma.constCount; ++k) {
        const CModelMtlConst& ca = a.part->m_mtlConsts[ma.firstConst + k];
        const CModelMtlConst& cb = b.part->m_mtlConsts[mb.firstConst + k];
        if (ca.first != cb.first || ca.second != cb.second || ca.name != cb.name)
            return false;
    }
    for (uint32_t k = 0; k < ma.value8; ++k) {
        const CModelUvAnim& ua = a.part->m_uvAnims[a.firstUvAnim + k];
        const CModelUvAnim& ub = b.part->m_uvAnims[b.firstUvAnim + k];
        if (ua.first != ub.first || ua.second != ub.second)
            return false;
    }
    return true;
}

// The texture path index of a layer or binary texture: the blit slot's
// cached one, or the part's path pooled.
uint32_t ResolveTexture(ComboTable* table, const CModelGeometry& geom, const char16_t* partName, uint32_t slot,
                        uint32_t texFlags, uint8_t pathWord) {
    uint32_t index = 0;
    if (!(texFlags & MDL_LAYER_FLAG_NO_PATH)) {
        // The first path seen on a blit slot stands for that slot in the whole combine. If slot 2
        // was first met with path index 5, every later texture on slot 2 gets 5 and its own path
        // is not pooled.
        if (slot < MDL_COMBINE_BLIT_SLOTS && table->blitPathCache[slot] != NONE) {
            index = table->blitPathCache[slot];
        } else {
            index = ResolvePath(&table->texPaths, geom.texturePaths.strings[pathWord & TEX_PATH_MASK], partName);
            if (slot < MDL_COMBINE_BLIT_SLOTS)
                table->blitPathCache[slot] = index;
        }
    }
    // Each slot counts once, even for a texture without a path; the total becomes the output's
    // textureModeFlag.
    if (slot < MDL_COMBINE_BLIT_SLOTS && !table->blitUsed[slot]) {
        table->blitUsed[slot] = 1;
        ++table->blitSlotCount;
    }
    return index;
}

// The hash only narrows the search and equal decides. Sets are appended and never moved to another
// index, so an index stays good for the whole combine, but a reference into combos does not
// survive the next call, which may grow the vector. Callers see from the size whether the set was
// new.
uint32_t AddSet(ComboTable* table, ComboSet&& set, bool (*equal)(const ComboSet&, const ComboSet&)) {
    auto [lo, hi] = table->comboHash.equal_range(set.hash);
    for (auto it = lo; it != hi; ++it)
        if (equal(table->combos[it->second], set))
            return it->second;
    const uint32_t index = uint32_t(table->combos.size());
    table->comboHash.emplace(set.hash, index);
    table->combos.push_back(std::move(set));
    return index;
}

// A binary material's ComboSet: its textures, constants and UV animations
// lie in the part's tables behind those of the binary materials before it.
uint32_t BinarySetFindOrAdd(ComboTable* table, uint32_t part, uint32_t binary, uint32_t visIndex) {
    const CModelGeometry& geom = *table->parts->geomPtrs[part];
    const CModelBinaryMtl& mtl = geom.m_binaryMtls[binary];
    ComboSet set;
    set.mtlType = BINARY_MTL;
    set.part = &geom;
    set.material = binary;
    set.visIndex = visIndex;
    set.layerCount = mtl.value1;
    // A binary material stores no start for its textures and UV animations, so the counts of those
    // before it are summed. With 2 and 3 textures in the first two, the third starts at texture 5.
    for (uint32_t m = 0; m < binary; ++m) {
        set.firstTexture += geom.m_binaryMtls[m].value1;
        set.firstUvAnim += geom.m_binaryMtls[m].value8;
    }
    const CModelBinaryTex* textures = geom.m_binaryTexs.data() + set.firstTexture;
    // The filter runs before any path is pooled or slot marked, so a dropped material leaves no
    // trace in the output.
    if (table->out->m_geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_FILTER)
        for (uint32_t i = 0; i < mtl.value1; ++i) {
            const uint32_t slot = textures[i].mode & BLIT_SLOT_MASK;
            if (slot < MDL_COMBINE_BLIT_SLOTS && !table->blitIds[slot])
                return NONE;
        }
    const char16_t* partName = PartName(*table, part);
    set.mmatPathIndex = ResolvePath(&table->mtlPaths, geom.materialPaths.strings[binary], partName);
    // Only values that BinaryEqual also compares may go into the hash; otherwise equal sets could
    // land under different hashes and never be found.
    uint32_t h = set.mmatPathIndex;
    for (uint32_t i = 0; i < mtl.value1; ++i) {
        set.texPathIndex[i] = ResolveTexture(table, geom, partName, textures[i].mode & BLIT_SLOT_MASK,
                                             textures[i].texFlags, textures[i].texPathIndex);
        set.texWord[i] = textures[i].texPathIndex;
        h = Rotl3(h ^ set.texPathIndex[i]);
    }
    set.hash = h;
    const size_t before = table->combos.size();
    const uint32_t index = AddSet(table, std::move(set), BinaryEqual);
    // The totals grow only for a new set. WriteMaterials checks its output against them.
    if (table->combos.size() != before) {
        ++table->binaryMtlCount;
        table->binaryTextureCount += mtl.value1;
        table->binaryMtlConstCount += mtl.constCount;
        table->binaryMtlUVAnimCount += mtl.value8;
    }
    return index;
}

}  // namespace

// The ComboSet of a part's material on a vis track, or NONE when the blit
// filter drops the material.
uint32_t ComboSetFindOrAdd(ComboTable* table, uint32_t part, uint32_t material, uint32_t visIndex) {
    // Material numbers run through the layered materials first and then the binary ones: with two
    // layered materials, number 3 is binary material 1.
    const CModelGeometry& geom = *table->parts->geomPtrs[part];
    if (material >= geom.m_layeredMtls.size())
        return BinarySetFindOrAdd(table, part, uint32_t(material - geom.m_layeredMtls.size()), visIndex);
    const CModelLayeredMtl& mtl = geom.m_layeredMtls[material];
    const CModelLayer* layers = geom.m_layers.data() + mtl.firstLayer;

    if (table->out->m_geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_FILTER)
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            const uint32_t slot = layers[i].mode & BLIT_SLOT_MASK;
            if (slot < MDL_COMBINE_BLIT_SLOTS && !table->blitIds[slot])
                return NONE;
        }

    ComboSet set;
    set.mtlType = 0;
    set.part = &geom;
    set.material = material;
    set.visIndex = visIndex;
    set.layerCount = mtl.shaderCount;
    const char16_t* partName = PartName(*table, part);
    // Path indices and the vis track are left out of the hash, so sets that differ only there
    // share a hash and LayeredEqual keeps them apart.
    uint32_t h = mtl.renderFlags;
    for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
        const CModelLayer& layer = layers[i];
        set.texPathIndex[i] =
            ResolveTexture(table, geom, partName, layer.mode & BLIT_SLOT_MASK, layer.texFlags, layer.texPathIndex);
        set.texWord[i] = layer.texPathIndex;
        set.texTransformHash[i] = layer.texTransform;
        h = Rotl3(h ^ layer.texOp ^ layer.texFlags);
    }
    set.hash = h;
    const size_t before = table->combos.size();
    const uint32_t index = AddSet(table, std::move(set), LayeredEqual);
    if (table->combos.size() != before) {
        ++table->layeredMtlCount;
        table->shaderCount += mtl.shaderCount;
    }
    return index;
}

namespace {

// Per object kind of a part, the 1-based vis track that names it last.
struct PartTracks {
    // The value 0 means that no track names the object, which is why track numbers are stored plus
    // one.
    std::vector<uint32_t> geosets, clouds, cloths;
};

PartTracks ReadPartTracks(const CModelGeometry& geom) {
    PartTracks tracks;
    tracks.geosets.assign(geom.geosets.size(), 0);
    tracks.clouds.assign(geom.cloudCount, 0);
    tracks.cloths.assign(geom.clothCount, 0);
    MdlVisTrackWalk(geom.visTracks, [&](uint32_t t, uint32_t type, uint32_t index) -> const char* {
        // Types 0, 2 and 4 are geosets, clouds and cloths; others are passed over. A later track
        // overwrites an earlier one, so when tracks 0 and 2 both name geoset 1, its entry ends as
        // 3.
        std::vector<uint32_t>* kind = type == 0 ? &tracks.geosets : type == 2 ? &tracks.clouds
                                                                : type == 4 ? &tracks.cloths : nullptr;
        if (kind && index < kind->size())
            (*kind)[index] = t + 1;
        return nullptr;
    });
    return tracks;
}

// Sorts the clouds, cloths and geosets of one part into the sets of their materials. The part must
// have passed MdlCombinePartWhyNot, since table indices are used here unchecked. The sets keep
// pointers into the part's tables, so the part must stay unchanged until the output is written.
void GatherPart(ComboTable* table, uint32_t part) {
    const CModelGeometry& geom = *table->parts->geomPtrs[part];
    const PartTracks tracks = ReadPartTracks(geom);

    uint32_t obstacle = 0;
    for (uint32_t c = 0; c < geom.cloudCount; ++c) {
        const uint8_t* cloud = geom.clouds.data() + MDL_CLOUD_BYTES * c;
        const uint32_t obstacles = CloudObstacleCount(cloud);
        const uint32_t s = ComboSetFindOrAdd(table, part, EndianLoad32(cloud + 8), tracks.clouds[c]);
        if (s != NONE) {
            ComboSet& set = table->combos[s];
            set.clouds.push_back(cloud);
            // Emitters are collected by their ordinal, cloud after cloud. WriteClouds relies on
            // this when it deals them back to the clouds by count alone.
            for (uint32_t k = 0; k < CloudEmitterCount(cloud); ++k)
                for (uint32_t e = 0; e < geom.m_emitterCount; ++e)
                    if (geom.emitterCloud[e] == c && geom.emitterOrdinal[e] == k) {
                        set.emitters.push_back(geom.cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * e);
                        break;
                    }
            for (uint32_t b = obstacle; b < obstacle + obstacles; ++b) {
                set.obPlanes.push_back(geom.obstaclePlanes.data() + MDL_OBSTACLE_PLANE_BYTES * b);
                set.obDrags.push_back(geom.obstacleDrags.data() + 4 * b);
                set.obTypes.push_back(geom.obstacleTypes[b]);
            }
        }
        // Clouds find their obstacles by the counts before them, so a dropped cloud must still
        // advance the start. Counts of 2, 0 and 3 give starts 0, 2 and 2.
        obstacle += obstacles;
    }

    std::vector<ClothLayout> cloths;
    ClothLayoutsRead(geom, &cloths);
    for (uint32_t c = 0; c < cloths.size(); ++c) {
        const uint32_t s = ComboSetFindOrAdd(table, part, cloths[c].material, tracks.cloths[c]);
        if (s != NONE)
            table->combos[s].cloths.push_back(cloths[c]);
    }

    for (uint32_t g = 0; g < geom.geosets.size(); ++g) {
        const CModelGeoset& header = geom.geosets[g];
        const uint32_t s = ComboSetFindOrAdd(table, part, header.mtlIndex, tracks.geosets[g]);
        if (s == NONE)
            continue;
        ComboSet& set = table->combos[s];
        // The first geoset fixes the vertex format of the set. A later one of another format is
        // logged and left out, while the rest of its part is still combined.
        if (set.geoHdrs.empty() && !set.vertexTotal) {
            set.fvf = header.fvf;
            set.vertexSize = header.vertexSize;
            // Position, group and normal take 28 bytes and each uv set 8 more, so a vertex of 44
            // bytes has two sets.
            set.uvSets = (header.vertexSize - 28) / 8;
        } else if (header.fvf != set.fvf) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model: combine left out a geoset of '%s': another vertex format",
                   PartName(*table, part));
            continue;
        }
        set.geoHdrs.push_back(&header);
        set.vertexTotal += header.vertexCount;
        // Index counts are kept apart for each of the three detail levels.
        for (uint32_t d = 0; d < 3; ++d)
            set.indexCounts[d] += header.indexCount[d];
    }
}

// Writes the materials and gives each set its outIndex, the material number in the output.
// WriteClouds stores that number, so this has to run first.
void WriteMaterials(ComboTable* table) {
    CModelGeometry* out = table->out;
    out->textureModeFlag = table->blitSlotCount;
    out->m_layeredMtls.reserve(table->layeredMtlCount);
    out->m_layers.reserve(table->shaderCount);
    for (ComboSet& set : table->combos) {
        if (set.mtlType == BINARY_MTL)
            continue;
        set.outIndex = int32_t(out->m_layeredMtls.size());
        CModelLayeredMtl mtl = set.part->m_layeredMtls[set.material];
        const CModelLayer* layers = set.part->m_layers.data() + mtl.firstLayer;
        // The start is moved to the output's table only after the layers pointer was taken with
        // the part's own start.
        mtl.firstLayer = uint32_t(out->m_layers.size());
        for (uint32_t i = 0; i < set.layerCount; ++i) {
            CModelLayer layer = layers[i];
            layer.mode = uint8_t(layer.mode & BLIT_SLOT_MASK);
            layer.texTransform = set.texTransformHash[i];
            // The low seven bits become the pooled path number and the high bit comes from the
            // part: byte 0x82 with pooled path 5 is written as 0x85.
            layer.texPathIndex = uint8_t(set.texPathIndex[i] | (set.texWord[i] & ~TEX_PATH_MASK));
            out->m_layers.push_back(layer);
        }
        out->m_layeredMtls.push_back(mtl);
    }
    ASSERT(out->m_layeredMtls.size() == table->layeredMtlCount && out->m_layers.size() == table->shaderCount);

    // Binary materials follow the layered ones; each names its material
    // file by its own index in the material path list.
    for (ComboSet& set : table->combos) {
        if (set.mtlType != BINARY_MTL)
            continue;
        // The number counts all layered materials first, so the layered pass must be finished
        // before this loop starts.
        set.outIndex = int32_t(out->m_layeredMtls.size() + out->m_binaryMtls.size());
        CModelBinaryMtl mtl = set.part->m_binaryMtls[set.material];
        const CModelMtlConst* consts = set.part->m_mtlConsts.data() + mtl.firstConst;
        mtl.firstConst = uint32_t(out->m_mtlConsts.size());
        mtl.endConst = mtl.firstConst + mtl.constCount;
        for (uint32_t k = 0; k < mtl.constCount; ++k) {
            CModelMtlConst c = consts[k];
            c.zero = 0;
            c.grConstId = 0;
            out->m_mtlConsts.push_back(std::move(c));
        }
        for (uint32_t i = 0; i < set.layerCount; ++i) {
            CModelBinaryTex tex = set.part->m_binaryTexs[set.firstTexture + i];
            tex.mode = uint8_t(tex.mode & BLIT_SLOT_MASK);
            tex.texPathIndex = uint8_t(set.texPathIndex[i] | (set.texWord[i] & ~TEX_PATH_MASK));
            out->m_binaryTexs.push_back(tex);
        }
        for (uint32_t k = 0; k < mtl.value8; ++k) {
            CModelUvAnim anim = set.part->m_uvAnims[set.firstUvAnim + k];
            anim.zero = 0;
            // One animation with a zero second value is enough to set the flag on the whole output
            // geometry.
            if (!anim.second)
                out->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
            out->m_uvAnims.push_back(anim);
        }
        out->m_binaryMtls.push_back(mtl);
        // One path is added per binary material, even when two sets use the same file, so that
        // material and path positions stay in step.
        out->materialPaths.strings.push_back(table->mtlPaths.paths[set.mmatPathIndex]);
    }
    ASSERT(out->m_binaryMtls.size() == table->binaryMtlCount && out->m_binaryTexs.size() == table->binaryTextureCount &&
           out->m_mtlConsts.size() == table->binaryMtlConstCount && out->m_uvAnims.size() == table->binaryMtlUVAnimCount);
}

void WriteClouds(ComboTable* table) {
    CModelGeometry* out = table->out;
    uint32_t clouds = 0, emitters = 0, obstacles = 0;
    for (const ComboSet& set : table->combos) {
        clouds += uint32_t(set.clouds.size());
        emitters += uint32_t(set.emitters.size());
        obstacles += uint32_t(set.obTypes.size());
    }
    if (!clouds && !emitters && !obstacles)
        return;
    out->cloudCount = clouds;
    out->m_emitterCount = emitters;
    out->obstacleCount = obstacles;
    std::vector<uint8_t> unsorted;
    unsorted.reserve(uint64_t(emitters) * MDL_CLOUD_EMITTER_BYTES);
    uint32_t k = 0;
    for (const ComboSet& set : table->combos) {
        for (const uint8_t* cloud : set.clouds) {
            const size_t at = out->clouds.size();
            out->clouds.insert(out->clouds.end(), cloud, cloud + MDL_CLOUD_BYTES);
            // The pointer is taken after the insert, which may move the buffer.
            uint8_t* copy = out->clouds.data() + at;
            const int32_t transform = int32_t(EndianLoad32(copy + 4));
            // A cloud transform of -1 means none and is kept; any other is replaced by its new
            // number from the remap table.
            if (transform >= 0)
                EndianStore32(copy + 4, uint32_t(table->remap[transform].transform));
            EndianStore32(copy + 8, uint32_t(set.outIndex));
        }
        for (const uint8_t* emitter : set.emitters) {
            const size_t at = unsorted.size();
            unsorted.insert(unsorted.end(), emitter, emitter + MDL_CLOUD_EMITTER_BYTES);
            // The map is one flat list with an entry per emitter, read in the order of this walk
            // over sets and their emitters. A change of order here needs the same change where the
            // map is filled.
            EndianStore32(unsorted.data() + at + 16, table->emitterActPtMap[k++]);
        }
        for (uint32_t b = 0; b < set.obTypes.size(); ++b) {
            out->obstaclePlanes.insert(out->obstaclePlanes.end(), set.obPlanes[b],
                                       set.obPlanes[b] + MDL_OBSTACLE_PLANE_BYTES);
            out->obstacleDrags.insert(out->obstacleDrags.end(), set.obDrags[b], set.obDrags[b] + 4);
            out->obstacleTypes.push_back(set.obTypes[b]);
        }
    }

    // The emitters go in the order of the low byte of their action point,
    // each remembering its cloud and its place among that cloud's.
    struct Entry {
        uint32_t key;
        uint32_t cloud;
        uint32_t emitter;
    };
    std::vector<Entry> entries;
    entries.reserve(emitters);
    uint32_t e = 0;
    // Emitters are dealt out by count: clouds that count 2 and 1 take emitters 0 and 1, then
    // emitter 2. The key is the byte at offset 16, the low byte of the action point stored above.
    for (uint32_t c = 0; c < clouds; ++c)
        for (uint32_t n = 0; n < CloudEmitterCount(out->clouds.data() + MDL_CLOUD_BYTES * c) && e < emitters; ++n, ++e)
            entries.push_back({unsorted[MDL_CLOUD_EMITTER_BYTES * e + 16], c, e});
    MdlSort(entries.data(), uint32_t(entries.size()), [](const Entry& entry) { return entry.key; });
    out->cloudEmitters.resize(uint64_t(emitters) * MDL_CLOUD_EMITTER_BYTES);
    out->emitterCloud.resize(emitters);
    out->emitterOrdinal.resize(emitters);
    std::vector<uint32_t> ordinal(clouds, 0);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        std::memcpy(out->cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * i,
                    unsorted.data() + MDL_CLOUD_EMITTER_BYTES * entries[i].emitter, MDL_CLOUD_EMITTER_BYTES);
        out->emitterCloud[i] = uint8_t(entries[i].cloud);
        // Ordinals are given after sorting, so they follow the new order. If a cloud's emitters
        // have keys 7 and 3, the one with key 3 gets ordinal 0.
        out->emitterOrdinal[i] = uint8_t(ordinal[entries[i].cloud]++);
    }
}

// Each track becomes a 32-bit count of pairs followed by the pairs, type before index. A track of
// two pairs takes 4 + 16 = 20 bytes, and its offset is the size of the buffer before it was added.
void WriteVisTracks(ComboTable* table, const std::vector<std::vector<uint32_t>>& pairs) {
    CMdlRecordList& tracks = table->out->visTracks;
    for (const std::vector<uint32_t>& track : pairs) {
        tracks.offsets.push_back(uint32_t(tracks.bytes.size()));
        const size_t at = tracks.bytes.size();
        tracks.bytes.resize(at + 4 + 4 * track.size());
        EndianStore32(tracks.bytes.data() + at, uint32_t(track.size() / 2));
        for (size_t i = 0; i < track.size(); ++i)
            EndianStore32(tracks.bytes.data() + at + 4 + 4 * i, track[i]);
    }
}

}  // namespace

// The vis tracks of the output: the skeleton's action points (given as
// pairs by the skeleton step), then per ComboSet its geoset, cloths and
// clouds.
void CombineAddObjectTracks(ComboTable* table, std::vector<std::vector<uint32_t>>* pairs) {
    // The counters advance for sets without a track too, because they number the objects of the
    // whole output. These numbers hold only while the objects are written in the same order of
    // sets, as WriteClouds does; a set without vertices takes no geoset number.
    uint32_t geoset = 0, cloth = 0, cloud = 0;
    for (const ComboSet& set : table->combos) {
        std::vector<uint32_t>* track =
            set.visIndex && set.visIndex <= pairs->size() ? &(*pairs)[set.visIndex - 1] : nullptr;
        if (set.vertexTotal) {
            if (track)
                track->insert(track->end(), {0, geoset});
            ++geoset;
        }
        for (size_t c = 0; c < set.cloths.size(); ++c, ++cloth)
            if (track)
                track->insert(track->end(), {4, cloth});
        for (size_t c = 0; c < set.clouds.size(); ++c, ++cloud)
            if (track)
                track->insert(track->end(), {2, cloud});
    }
}

void CombineWriteOutput(ComboTable* table, const std::vector<std::vector<uint32_t>>& pairs) {
    CModelGeometry* out = table->out;
    out->texturePaths.strings = table->texPaths.paths;
    WriteMaterials(table);
    CombineCreateGeosets(table);
    WriteClouds(table);
    ClothWrite(table);
    WriteVisTracks(table, pairs);
}

}  // namespace MdlCombine

using namespace MdlCombine;

// Returns the first reason found, or null when the part can be combined. It proves the indices and
// counts that GatherPart and the writing steps then use without checks, so a new use of a part's
// table needs its check here. Only the part is judged; limits on the combined model are checked in
// ModelCombine.
const char* MdlCombinePartWhyNot(const CModelGeometry& part, uint32_t transformCount) {
    if (part.m_lightCount || part.lightningCount || part.streakSystemCount)
        return "lights, lightning or streaks";
    const char* track = MdlVisTrackWalk(part.visTracks, [&](uint32_t, uint32_t type, uint32_t index) -> const char* {
        if (type == 1) {
            LogMsg(LOG_SEVERITY_ERROR, "unsupported visobject");
            return "a light on a vis track";
        }
        // A track object of type 3 passes without an index check, and ReadPartTracks ignores it.
        if (type > 4 || (type == 0 && index >= part.geosets.size()) || (type == 2 && index >= part.cloudCount) ||
            (type == 4 && index >= part.clothCount))
            return "a vis track object that is not there";
        return nullptr;
    });
    if (track)
        return track;
    const uint32_t materials = part.MaterialCount();
    // The sums are 64 bits wide, so large 32-bit counts cannot wrap around and slip under the
    // table sizes.
    uint64_t textures = 0, uvAnims = 0;
    for (uint32_t m = 0; m < part.m_binaryMtls.size(); ++m) {
        const CModelBinaryMtl& mtl = part.m_binaryMtls[m];
        if (mtl.value1 > MAX_LAYERS)
            return "a binary material of too many textures";
        if (m >= part.materialPaths.Count())
            return "a binary material without its material file";
        if (textures + mtl.value1 > part.m_binaryTexs.size() || uvAnims + mtl.value8 > part.m_uvAnims.size() ||
            mtl.firstConst > mtl.endConst || mtl.endConst > part.m_mtlConsts.size() ||
            mtl.endConst - mtl.firstConst != mtl.constCount)
            return "a binary material past its tables";
        for (uint64_t t = textures; t < textures + mtl.value1; ++t) {
            const CModelBinaryTex& tex = part.m_binaryTexs[t];
            // A texture flagged as having no path may carry any number, since ResolveTexture does
            // not look it up.
            if (!(tex.texFlags & MDL_LAYER_FLAG_NO_PATH) && (tex.texPathIndex & TEX_PATH_MASK) >= part.texturePaths.Count())
                return "a texture path that is not there";
        }
        textures += mtl.value1;
        uvAnims += mtl.value8;
    }
    for (const CModelLayeredMtl& mtl : part.m_layeredMtls) {
        if (mtl.shaderCount >= MAX_LAYERS || mtl.firstLayer + uint64_t(mtl.shaderCount) > part.m_layers.size())
            return "a material of too many layers";
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            const CModelLayer& layer = part.m_layers[mtl.firstLayer + i];
            if (layer.texTransform && !(layer.texFlags & GR_TEXFLAG_TRANSFORM))
                return "a texture transform on a layer without one";
            if (!(layer.texFlags & MDL_LAYER_FLAG_NO_PATH) &&
                (layer.texPathIndex & TEX_PATH_MASK) >= part.texturePaths.Count())
                return "a texture path that is not there";
        }
    }
    if (const char* why = ClothWhyNot(part, transformCount, materials))
        return why;
    auto transformOk = [transformCount](uint32_t id) { return id < transformCount; };
    for (const CModelGeoset& set : part.geosets) {
        if (set.mtlIndex >= materials)
            return "a geoset on a material the part does not have";
        if ((set.fvf & COMBINED_FVF_REQUIRED) != COMBINED_FVF_REQUIRED || (set.fvf & COMBINED_FVF_REFUSED))
            return "a vertex format the combiner cannot weld";
        if (set.groups.size() != set.groupCount || set.transforms.size() != set.transformCount ||
            set.vertices.size() != uint64_t(set.vertexCount) * set.vertexSize ||
            set.records.size() != uint64_t(set.recordCount) * MDL_GEOSET_RECORD_BYTES)
            return "a geoset whose tables do not match its counts";
        // Each entry of groups is the number of transforms that group owns, and the groups share
        // the transform list one after another. Counts of 1, 2 and 4 therefore need exactly 7
        // entries.
        uint64_t ids = 0;
        for (uint32_t n : set.groups) {
            if (!n || n > MDL_MAX_TRANSFORM_IDS)
                return "a skinning group of no or more than four transforms";
            ids += n;
        }
        if (ids != set.transformCount)
            return "a geoset's group transform counts do not add up";
        for (uint32_t id : set.transforms)
            if (!transformOk(id))
                return "a geoset transform the skeleton does not have";
        for (uint32_t v = 0; v < set.vertexCount; ++v)
            if (EndianLoad32(set.vertices.data() + uint64_t(v) * set.vertexSize + 12) >= set.groupCount)
                return "a vertex names a group that is not there";
        for (uint32_t level = 0; level < 3; ++level) {
            // The start is widened before the addition, so a start near the 32-bit limit cannot
            // wrap to a small sum.
            if (uint64_t(set.indexStart[level]) + set.indexCount[level] > set.indices.size())
                return "a geoset detail level past its indices";
            for (uint32_t i = 0; i < set.indexCount[level]; ++i)
                if (set.indices[set.indexStart[level] + i] >= set.vertexCount)
                    return "a geoset index past its vertices";
        }
        for (uint32_t r = 0; r < set.recordCount; ++r) {
            const uint32_t v = EndianLoad32(set.records.data() + MDL_GEOSET_RECORD_BYTES * r);
            // The vertex numbers must rise strictly, so a repeat is refused as well: 3, 7, 7 fails
            // at the third record.
            if (v >= set.vertexCount || (r && v <= EndianLoad32(set.records.data() + MDL_GEOSET_RECORD_BYTES * (r - 1))))
                return "seam vertices out of order or past the vertices";
        }
    }
    uint64_t obstacles = 0;
    for (uint32_t c = 0; c < part.cloudCount; ++c) {
        const uint8_t* cloud = part.clouds.data() + MDL_CLOUD_BYTES * c;
        // Written as a negated comparison so that a scale that is not a number is refused along
        // with negative ones.
        if (!(MdlLoadF32(cloud + 16) >= 0))
            return "a cloud of negative scale";
        const int32_t transform = int32_t(EndianLoad32(cloud + 4));
        if (transform < -1 || (transform >= 0 && !transformOk(uint32_t(transform))))
            return "a cloud transform the skeleton does not have";
        if (EndianLoad32(cloud + 8) >= materials)
            return "a cloud on a material the part does not have";
        obstacles += CloudObstacleCount(cloud);
        // Every emitter the cloud counts must be there, once.
        for (uint32_t k = 0; k < CloudEmitterCount(cloud); ++k) {
            uint32_t found = 0;
            for (uint32_t e = 0; e < part.m_emitterCount; ++e)
                found += part.emitterCloud[e] == c && part.emitterOrdinal[e] == k;
            // None would leave the cloud short of emitters, and GatherPart would take only the
            // first of two. An emitter whose ordinal lies beyond its cloud's count is not refused;
            // it is just never gathered.
            if (found != 1)
                return "a cloud's emitters do not match its count";
        }
    }
    if (obstacles != part.obstacleCount)
        return "obstacle counts do not add up";
    // This covers every emitter in the table, including those that no cloud gathers.
    for (uint32_t e = 0; e < part.m_emitterCount; ++e)
        if (!transformOk(EndianLoad32(part.cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * e)))
            return "an emitter transform the skeleton does not have";
    return nullptr;
}

// Expects out to hold nothing but its geometry flags, since the writing steps append to its
// tables. A part that does not fit is left out and the combine goes on; false is returned when the
// skeletons, the skeleton step or the limits of a model rule the whole result out.
bool ModelCombine(CModelGeometry* out, const MdlCombineParts& parts, const MdlCombineSkeleton& skeleton,
                  const uint32_t* blitIds, uint32_t* partResult) {
    ASSERT(out && skeleton.skel && blitIds && partResult && (parts.geomPtrs || !parts.count));
    CModelSkeleton& skel = *skeleton.skel;
    const uint32_t transformCount = skel.m_geoAnimCount;
    const uint32_t geometryFlags = out->m_geometryFlags;
    // All skeletons of the lineage must share one transform count, because a single remap table of
    // that size serves the combine.
    for (uint32_t i = 0; i < skeleton.kinCount; ++i)
        if (skeleton.kin[i]->m_geoAnimCount != transformCount) {
            LogMsg(LOG_SEVERITY_ERROR, "Model: a lineage skeleton of another transform count cannot be combined");
            return false;
        }

    ComboTable table;
    table.parts = &parts;
    table.skeleton = &skeleton;
    table.blitIds = blitIds;
    table.out = out;
    out->version = MDL_VERSION;
    out->modelSignature = skel.modelSignature;
    out->visSignature = skel.visSignature;

    for (uint32_t p = 0; p < parts.count; ++p) {
        partResult[p] = 0;
        const CModelGeometry* part = parts.geomPtrs[p];
        // A missing part or one made for another skeleton is passed over without a message and
        // keeps the result 0.
        if (!part || part->modelSignature != skel.modelSignature || part->visSignature != skel.visSignature)
            continue;
        if (const char* why = MdlCombinePartWhyNot(*part, transformCount)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model: combine left out part '%s': %S", PartName(table, p), why);
            continue;
        }
        // An accepted part without class flags also reports 0, so 0 alone does not prove that a
        // part was left out.
        partResult[p] = part->classFlags;
        out->classFlags |= part->classFlags;
        // The flags join before GatherPart, which reads the blit filter flag from the output, so a
        // part's own filter flag already applies to that part.
        out->m_geometryFlags |= part->m_geometryFlags;
        GatherPart(&table, p);
    }

    table.remap.assign(transformCount, TransformRemap());
    CombineBuildGroupMaps(&table);
    CombineGatherVertices(&table);
    CombineMergeSeamGroups(&table);
    CombineNumberGroups(&table);

    std::vector<std::vector<uint32_t>> pairs;
    SkeletonRewrite rewrite;
    bool ok = CombineSkeletonStep(&table, &pairs, &rewrite);
    // Has to follow the skeleton step, which supplies the pairs that each set's vis track number
    // points into. Only this local list changes, so it may run even when that step failed.
    CombineAddObjectTracks(&table, &pairs);
    uint32_t clouds = 0;
    for (const ComboSet& set : table.combos)
        clouds += uint32_t(set.clouds.size());
    // Numbers start at 0, so exactly 128 paths and 256 clouds still fit.
    if (ok && (table.texPaths.paths.size() > MAX_COMBINED_TEXTURE_PATHS || clouds > MAX_COMBINED_CLOUDS)) {
        LogMsg(LOG_SEVERITY_ERROR, "Model: the combined parts have more texture paths or clouds than a model holds");
        ok = false;
    }
    if (ok && !CombineEmitVertices(&table)) {
        LogMsg(LOG_SEVERITY_ERROR, "Model: a combined material has more vertices than 16-bit indices reach");
        ok = false;
    }
    if (!ok) {
        *out = CModelGeometry();
        // Only the flags the caller passed in survive the reset; those joined from the parts are
        // dropped. The results of accepted parts are cleared too, as none of them was drawn into
        // the output.
        out->m_geometryFlags = geometryFlags;
        for (uint32_t p = 0; p < parts.count; ++p)
            partResult[p] = 0;
        return false;
    }
    CombineBuildTriangles(&table);
    // From here on nothing can turn the combine down, so every check that may fail belongs above
    // this point.
    CombineWriteOutput(&table, pairs);
    CombineWriteSkeleton(&table, rewrite);
    if (out->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM) {
        uint32_t skinned = 0;
        // Only entries whose boneFlags are exactly 1 are counted; an entry with other bits beside
        // that one is not.
        for (const TransformRemap& entry : table.remap)
            skinned += entry.boneFlags == 1;
        out->m_neededTransformCount = skinned;
    }
    return true;
}
