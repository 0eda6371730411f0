// The working records of one combine, shared by the material and skeleton
// steps (mdlcombine*.cpp) and the geometry and seam steps (mdlseam.cpp).
// Records refer to each other by index into the table's vectors, which live
// for one call and go with it.
#pragma once

#include "engine/model/combine/mdlcombine.h"
#include "engine/model/file/mdlfile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace MdlCombine {

constexpr uint32_t BINARY_MTL = 1;
constexpr uint32_t MAX_LAYERS = 16;
constexpr uint32_t NONE = 0xFFFFFFFF;

// One skinning group of a material.
struct GroupData {
    uint32_t hash = 0;
    uint32_t flags = 0;                  // 0x1 vertices use it, 0x2 a cloth does
    int32_t groupIndex = -1;
    uint32_t count = 0;
    uint32_t transforms[MDL_MAX_TRANSFORM_IDS] = {};
    std::vector<uint32_t> copies;        // CopyVertex records, in the order added
};

// A run of source vertices of one header on one group, or one seam vertex.
struct CopyVertex {
    uint32_t header = 0;                 // into the set's geoHdrs
    uint32_t first = 0;
    uint32_t vertexCount = 0;
    uint32_t seamVert = NONE;            // the SeamVertex it stands for
};

// One output vertex of a seam vertex in one material.
struct SeamCopyCmd {
    uint32_t set = 0;
    uint32_t rep = 0;                    // the CopyVertex that is written
    std::vector<uint32_t> verts;         // CopyVertex records merged into it
    uint32_t group = 0;                  // its current GroupData
};

// One occurrence of a seam vertex: the group its own vertex names.
struct SeamGroup {
    uint32_t set = 0;
    uint32_t group = 0;
};

struct SeamVertex {
    uint32_t a = 0, b = 0;
    float position[3] = {};
    float normal[3] = {};
    std::vector<uint32_t> cmds;          // SeamCopyCmd records
    std::vector<SeamGroup> groups;
};

// Where the parts of a cloth record lie (offsets into the record).
struct ClothLayout {
    const uint8_t* record = nullptr;
    uint32_t bytes = 0;
    uint32_t material = 0;
    uint32_t groupCount = 0, idCount = 0, attachmentCount = 0;
    uint32_t groupsAt = 0, idsAt = 0, attachmentsAt = 0;
};

struct ComboSet {
    uint32_t mtlType = 0;
    const CModelGeometry* part = nullptr;
    uint32_t material = 0;               // the part's layered or binary index
    uint32_t visIndex = 0;
    uint32_t hash = 0;
    uint32_t layerCount = 0;
    uint32_t texPathIndex[MAX_LAYERS] = {};
    uint32_t texWord[MAX_LAYERS] = {};
    uint32_t texTransformHash[MAX_LAYERS] = {};
    int32_t outIndex = -1;
    // Binary only: the table index of its material file path, and where its
    // textures, constants and UV animations start in the part's tables.
    uint32_t mmatPathIndex = 0;
    uint32_t firstTexture = 0, firstUvAnim = 0;

    uint32_t fvf = 0, vertexSize = 0, uvSets = 0;
    uint64_t vertexTotal = 0;
    uint64_t indexCounts[3] = {};
    std::vector<const CModelGeoset*> geoHdrs;
    std::vector<ClothLayout> cloths;
    std::vector<const uint8_t*> clouds;
    std::vector<const uint8_t*> emitters;
    std::vector<const uint8_t*> obPlanes, obDrags;
    std::vector<uint32_t> obTypes;

    // The group set, its hash, and per header the group and vertex maps.
    std::vector<GroupData> groups;
    std::unordered_multimap<uint32_t, uint32_t> groupHash;
    uint32_t groupIdTotal = 0;
    std::vector<std::vector<uint32_t>> groupMaps;
    std::vector<std::vector<uint32_t>> vertexMaps;
    std::vector<CopyVertex> copies;
    std::vector<uint8_t> verts;
    std::vector<uint16_t> tris[3];
};

// Pooled paths, found case-insensitively.
struct PathTable {
    std::vector<std::u16string> paths;
    std::unordered_map<std::u16string, uint32_t> index;   // by folded path

    uint32_t FindOrAdd(const std::u16string& path);
};

// One entry per skeleton transform.
struct TransformRemap {
    uint32_t boneFlags = 0;              // 0 unused, 1 skinned, 2 kept for the hierarchy
    int32_t newIndex = -1;
    int32_t transform = -1;              // matrix number
    uint32_t actionPtCount = 0;
    uint32_t flags = 0;                  // the rewritten flags word
};

struct ComboTable {
    const MdlCombineParts* parts = nullptr;
    const MdlCombineSkeleton* skeleton = nullptr;
    const uint32_t* blitIds = nullptr;
    CModelGeometry* out = nullptr;

    std::vector<ComboSet> combos;
    std::unordered_multimap<uint32_t, uint32_t> comboHash;
    PathTable texPaths, mtlPaths;
    uint32_t blitUsed[MDL_COMBINE_BLIT_SLOTS] = {};
    uint32_t blitSlotCount = 0;
    uint32_t blitPathCache[MDL_COMBINE_BLIT_SLOTS] = {NONE, NONE, NONE, NONE, NONE, NONE};
    uint32_t layeredMtlCount = 0, shaderCount = 0;
    uint32_t binaryMtlCount = 0, binaryTextureCount = 0, binaryMtlConstCount = 0, binaryMtlUVAnimCount = 0;

    std::vector<SeamVertex> seams;
    std::unordered_multimap<uint32_t, uint32_t> seamHash;   // key a + key b
    std::vector<SeamCopyCmd> seamCmds;

    std::vector<TransformRemap> remap;
    std::vector<uint32_t> emitterActPtMap;
};

// What the skeleton step computes before anything is written.
struct SkeletonRewrite {
    std::vector<uint8_t> actionPoints;     // the merged list, 24 bytes each
    std::vector<uint32_t> used;            // old numbers of the kept transforms, in order
    uint32_t lastPopCount = 0;
    std::vector<uint8_t> keepTexAnim;      // per texture animation
};

uint32_t ComboSetFindOrAdd(ComboTable* table, uint32_t part, uint32_t material, uint32_t visIndex);

// The merged action points, the skeleton's pairs of the output vis tracks
// (one list of {type, index} words per track) and the transform rewrite;
// false when the rewrite breaks a limit of the encoding.
bool CombineSkeletonStep(ComboTable* table, std::vector<std::vector<uint32_t>>* pairs, SkeletonRewrite* rewrite);
void CombineAddObjectTracks(ComboTable* table, std::vector<std::vector<uint32_t>>* pairs);
void CombineWriteSkeleton(ComboTable* table, const SkeletonRewrite& rewrite);
void CombineWriteOutput(ComboTable* table, const std::vector<std::vector<uint32_t>>& pairs);

// Cloth records: their layout (false when one does not fit what is left),
// why a part's cloths cannot be combined, their groups in their material's
// group set, and their copies in the output.
bool ClothLayoutRead(const uint8_t* record, uint64_t left, ClothLayout* layout);
bool ClothLayoutsRead(const CModelGeometry& geom, std::vector<ClothLayout>* layouts);
const char* ClothWhyNot(const CModelGeometry& part, uint32_t transformCount, uint32_t materialCount);
void ClothBuildGroups(ComboTable* table, ComboSet* set);
void ClothWrite(ComboTable* table);

// The geometry steps, in this order.
uint32_t GroupSetFindOrAdd(ComboSet* set, uint32_t count, const uint32_t* ids);
void CombineBuildGroupMaps(ComboTable* table);
void CombineGatherVertices(ComboTable* table);
void CombineMergeSeamGroups(ComboTable* table);
void CombineNumberGroups(ComboTable* table);
// False when a material's vertices are more than 16-bit indices reach.
bool CombineEmitVertices(ComboTable* table);
void CombineBuildTriangles(ComboTable* table);
void CombineCreateGeosets(ComboTable* table);

inline uint32_t Rotl3(uint32_t h) { return (h << 3) | (h >> 29); }

}  // namespace MdlCombine
