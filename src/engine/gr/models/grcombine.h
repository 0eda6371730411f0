// The model combiner: a graphics model's world transforms (bones) become
// one transform per vertex group, the average of the group's one to four
// world transforms, and its submodels get world bounds from their groups'
// local bounds. A small instruction program, built once per change of the
// model's geometry, does the averaging in place: each world transform
// lives in the combined transform of one group that reads it (or in a
// spare one after the groups), and every group that needs it reads it
// before that group's own instruction overwrites it.
#pragma once

#include "engine/gr/transform/grbound.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>
#include <vector>

class CGrGeoset;
class CGrDynGeo;

// What the combiner needs of one submodel's geometry: a static geoset or a
// piece of dynamic geometry, with its groups, the world transforms each
// group refers to (transformIndices holds each group's indices one group
// after another) and how many world transforms the geometry refers to.
struct GrCombinerGeometry {
    const CGrGeoset* geoset;   // local group bounds from its vertices, or null
    CGrDynGeo* dynamic;        // its current bound for its first group, or null
    uint32_t groupCount;
    uint32_t worldCount;
    const uint32_t* groupTransformCounts;
    const uint32_t* transformIndices;
};
// The geometry of a geoset or of dynamic geometry.
GrCombinerGeometry GrCombinerGeometryOfGeoset(const CGrGeoset* geoset);
GrCombinerGeometry GrCombinerGeometryOfDynamic(CGrDynGeo* geometry);

constexpr uint32_t GR_COMBINER_SECTION_END = 0xFFFFFFFF;

struct GrCombiner {
    struct DynasetBound {
        CGrDynGeo* geometry;
        uint32_t group;   // its first group's entry in m_combinedBound
    };
    std::vector<DynasetBound> m_dynasetToBound;
    std::vector<GrBound> m_combinedBound;       // local bound per group
    uint32_t m_combinedDirty = 0;
    std::vector<uint32_t> m_groupOffsets;       // submodel count + 1 entries
    std::vector<GrMatrix> m_combinedTransforms; // the groups', then the spare world transforms
    std::vector<GrSphere> m_combinedTransformedBound;
    std::vector<uint32_t> m_instructions;
    std::vector<int32_t> m_worldToCombined;     // -1: no group uses it
    std::vector<GrBound> m_submodelBound;       // world bound per submodel, after an update
    std::vector<GrCombinerGeometry> m_submodels;
    uint32_t m_ownerTag = 0;                    // names the model in the log
    // Advances each time the combined transforms are recomputed: whoever
    // keeps it (cloth) can tell the transforms it last read from newer ones.
    uint32_t m_stamp = 0;
};

// (Re)builds the state from the submodels' geometry and marks it dirty.
void GrCombinerBuild(GrCombiner* combiner, uint32_t submodelCount, const GrCombinerGeometry* submodels);
// Runs the program when dirty and refreshes the bounds.
void GrCombinerUpdate(GrCombiner* combiner);
// The current value of every world transform, in world-index order, into
// scratch (m_worldToCombined.size() entries); the first count of them back
// (marking the state dirty).
void GrCombinerSaveWorld(const GrCombiner* combiner, GrMatrix* scratch);
void GrCombinerRestoreWorld(GrCombiner* combiner, uint32_t count, const GrMatrix* saved);
// The submodel's group count and first combined transform.
void GrCombinerGetGroupTransforms(const GrCombiner* combiner, uint32_t submodel, uint32_t* count, uint32_t* first);
// Sets world transform index (marking the state dirty).
void GrCombinerSetWorld(GrCombiner* combiner, uint32_t index, const GrMatrix* matrix);
