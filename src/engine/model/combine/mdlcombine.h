// Model combining: the geometries of the parts of a composite model (a body,
// a head, armour pieces, all made for one skeleton) become one geometry, one
// geoset per distinct material, with the vertices that the parts share along
// their seams welded, and the composite skeleton is rewritten to keep only
// the transforms that something uses, in the matrix-stack encoding the
// posing walks.
//
// The parts are downloaded content: a part that the combiner cannot use
// (lights, lightning or streaks, a vertex format it cannot weld, indices
// past what it names, a cloud with a negative scale) is left out and
// logged, never asserted on.
#pragma once

#include <cstdint>

struct CModelGeometry;
struct CModelSkeleton;

// m_geometryFlags of the output, set by the caller: drop every material that
// names an empty blit slot, and the skeleton's own action points with it.
constexpr uint32_t MODEL_GEOMETRY_FLAG_BLIT_FILTER = 0x10;
// Skeleton transforms of one skinning group.
constexpr uint32_t MDL_MAX_TRANSFORM_IDS = 4;
// The geo anim flag of a transform that takes no matrix slot.
constexpr uint32_t MDL_GEOANIM_FLAG_NO_SLOT = 0x10000000;
// Geo anim flag bits that survive the rewrite (billboards).
constexpr uint32_t MDL_GEOANIM_FLAG_KEEP = 0xC0000000;
// Blit texture slots an instance has.
constexpr uint32_t MDL_COMBINE_BLIT_SLOTS = 6;

struct MdlCombineParts {
    uint32_t count = 0;
    const CModelGeometry* const* geomPtrs = nullptr;
    // Each part's file name: a disk path (its relative texture paths are
    // joined to its folder) or an archive path (used as written). Null
    // entries or a null array count as archive paths.
    const char16_t* const* fileNames = nullptr;
};

struct MdlCombineSkeleton {
    CModelSkeleton* skel = nullptr;          // the instance's own derived copy
    const char16_t* fileName = nullptr;      // for the log
    CModelSkeleton* const* kin = nullptr;    // its lineage copies, rewritten with it
    uint32_t kinCount = 0;
};

// Fills out (a fresh geometry, whose m_geometryFlags may hold
// MODEL_GEOMETRY_FLAG_BLIT_FILTER) with the union of the parts and rewrites
// the skeleton and its kin; blitIds holds MDL_COMBINE_BLIT_SLOTS words (0:
// the slot is empty), partResult one word per part: its class flags, or 0
// when it was left out. False, with out left fresh and the skeleton
// untouched, when the result cannot be drawn (a material of more vertices
// than 16-bit indices reach, a kin of another transform count).
bool ModelCombine(CModelGeometry* out, const MdlCombineParts& parts, const MdlCombineSkeleton& skeleton,
                  const uint32_t* blitIds, uint32_t* partResult);

// Why a part cannot be combined onto a skeleton of transformCount
// transforms, or null when it can.
const char* MdlCombinePartWhyNot(const CModelGeometry& part, uint32_t transformCount);
