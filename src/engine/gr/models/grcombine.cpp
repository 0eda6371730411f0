// The model combiner's transform placement, instruction program and bounds.
#include "engine/gr/models/grcombine.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grgeoset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keys rank groups by source count first and then by group number downwards: n * SINGLE_KEY - g. A
// lone source in group 0 gives 0x1000000 and in group 5 gives 0xFFFFFB, while two sources in group
// 0 give 0x2000000. As long as there are fewer than 0x1000000 groups, a key at or below SINGLE_KEY
// means a group of one.
constexpr uint32_t SINGLE_KEY = 0x1000000;
constexpr uint32_t MAX_SOURCES = 4;
// Indexed by the source count. Counts start at 1, so entry 0 only fills the place.
const float AVERAGE[MAX_SOURCES + 1] = {0, 1.0f, 0.5f, 0.33333334f, 0.25f};

// Goes by the flags and not by the cells, so a matrix handed to the combiner must carry flags that
// match its contents, or the bounds take the translation-only path.
bool HasRotationOrScale(const GrMatrix& m) { return m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE); }

}  // namespace

GrCombinerGeometry GrCombinerGeometryOfGeoset(const CGrGeoset* geoset) {
    GrCombinerGeometry g{};
    g.geoset = geoset;
    g.groupCount = IGrGeosetGetGroupCount(geoset);
    g.worldCount = IGrGeosetGetBoneCount(geoset);
    // Both arrays are borrowed from the geoset, not copied.
    IGrGeosetGetGroupBones(geoset, &g.groupTransformCounts, &g.transformIndices);
    return g;
}

// The layout pointers lead into the geometry's own vectors, so the geometry has to outlive the
// combiner's use of the result.
GrCombinerGeometry GrCombinerGeometryOfDynamic(CGrDynGeo* geometry) {
    GrCombinerGeometry g{};
    g.dynamic = geometry;
    g.groupCount = geometry->m_groupCount;
    g.worldCount = geometry->m_transformCount;
    geometry->GetGroupLayout(&g.groupTransformCounts, &g.transformIndices);
    return g;
}

void GrCombinerBuild(GrCombiner* combiner, uint32_t submodelCount, const GrCombinerGeometry* submodels) {
    GrCombiner& c = *combiner;
    // Kept so that CheckInstruction can build again later. Only the structs are copied: the count
    // and index arrays they point to must stay valid for as long as the combiner holds them.
    c.m_submodels.assign(submodels, submodels + submodelCount);

    // 1, 2: the world transforms referred to, the group offsets.
    uint32_t worldCount = 0;
    // Running sums with one extra entry, so submodel s owns the groups from entry s up to entry s
    // + 1. Submodels of 3 and 1 groups give 0, 3, 4.
    c.m_groupOffsets.assign(submodelCount + 1, 0);
    for (uint32_t s = 0; s < submodelCount; ++s) {
        worldCount = std::max(worldCount, submodels[s].worldCount);
        c.m_groupOffsets[s + 1] = c.m_groupOffsets[s] + submodels[s].groupCount;
    }
    const uint32_t combinedTransformRange = c.m_groupOffsets[submodelCount];
    ASSERT_MSG(combinedTransformRange, "combinedTransformRange");

    // 3: each world transform's home: the group with the fewest transforms
    // that uses it, the highest-numbered among those.
    std::vector<uint32_t> scratch(worldCount, 0xFFFFFFFF);
    // World indices are shared by all submodels: index 2 means the same transform in each of them,
    // so the table is as long as the largest worldCount.
    c.m_worldToCombined.assign(worldCount, -1);
    uint32_t totalTransformCount = 0;
    // g numbers the groups across all submodels and is never reset, while at walks one submodel's
    // flat index list.
    for (uint32_t s = 0, g = 0; s < submodelCount; ++s) {
        const GrCombinerGeometry& geo = submodels[s];
        for (uint32_t group = 0, at = 0; group < geo.groupCount; ++group, ++g) {
            const uint32_t n = geo.groupTransformCounts[group];
            ASSERT_MSG(n, "transformCount");
            ASSERT_MSG(n <= MAX_SOURCES, "transformCount <= 4");
            totalTransformCount += n;
            for (uint32_t k = 0; k < n; ++k, ++at) {
                const uint32_t w = geo.transformIndices[at];
                ASSERT_MSG(w < worldCount, "index < worldCount");
                // The smallest key picks the last reader. The program runs larger source counts
                // first and lower groups first within a count, so every other group that reads w
                // has run by the time its home group is overwritten.
                const uint32_t key = n * SINGLE_KEY - g;
                if (key < scratch[w]) {
                    scratch[w] = key;
                    c.m_worldToCombined[w] = int32_t(g);
                }
            }
        }
    }

    // 4: placement, from the highest world index down.
    const std::vector<int32_t> home = c.m_worldToCombined;
    uint32_t next = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t w = worldCount; w-- > 0;) {
        // A group of one has a single source, so no other world transform can claim its slot and
        // the search for sharers is not needed.
        if (scratch[w] <= SINGLE_KEY) {
            ++directPlacements;
        } else if (home[w] == -1) {
            // Spare slots start after the last group. A world transform no group reads gets one
            // too, so setting and saving it still work.
            c.m_worldToCombined[w] = int32_t(next++);
        } else {
            // When several world transforms have the same home, the lowest-numbered keeps the
            // group's slot and the others move to spare ones. With groups {0}, {0, 1}, {1, 2, 3},
            // worlds 2 and 3 both want group 2: world 2 stays and world 3 goes to slot 3.
            bool shared = false;
            for (uint32_t lower = 0; lower < w && !shared; ++lower)
                shared = home[lower] == home[w];
            if (shared)
                c.m_worldToCombined[w] = int32_t(next++);
        }
    }
    // 5.
    GrMatrix zero;
    std::memset(&zero, 0, sizeof(zero));
    // Every slot starts as a zero matrix, not an identity, so the world transforms have to be set
    // after a build and before the update.
    c.m_combinedTransforms.assign(next, zero);
    ASSERT_MSG(combinedTransformRange >= directPlacements, "combinedTransformRange >= directPlacements");
    ASSERT_MSG(totalTransformCount >= combinedTransformRange, "totalTransformCount >= combinedTransformRange");

    // 6: the program, sections of 4, 3, 2 and 1 sources.
    const uint32_t instructionCount =
        (combinedTransformRange - directPlacements) + (totalTransformCount - directPlacements) + MAX_SOURCES;
    c.m_instructions.clear();
    c.m_instructions.reserve(instructionCount);
    for (uint32_t n = MAX_SOURCES; n >= 1; --n) {
        for (uint32_t s = 0, g = 0; s < submodelCount; ++s) {
            const GrCombinerGeometry& geo = submodels[s];
            for (uint32_t group = 0, at = 0; group < geo.groupCount; ++group, ++g) {
                const uint32_t count = geo.groupTransformCounts[group];
                const uint32_t* indices = geo.transformIndices + at;
                at += count;
                if (count != n)
                    continue;
                // The group already holds the transform it would copy. A second group of one on
                // the same world transform still needs its copy, and gets it here.
                if (n == 1 && c.m_worldToCombined[indices[0]] == int32_t(g))
                    continue;   // the direct placement
                c.m_instructions.push_back(g);
                for (uint32_t k = 0; k < n; ++k)
                    c.m_instructions.push_back(uint32_t(c.m_worldToCombined[indices[k]]));
            }
        }
        // Written even for an empty section, because RunProgram knows the source count only from
        // how many ends it has passed.
        c.m_instructions.push_back(GR_COMBINER_SECTION_END);
    }
    ASSERT_MSG(c.m_instructions.size() == instructionCount, "instruction == instructionCount");

    // 7: local bounds per group.
    c.m_combinedBound.assign(combinedTransformRange, GrBound{});
    c.m_combinedTransformedBound.assign(combinedTransformRange, GrSphere{});
    c.m_submodelBound.assign(submodelCount, GrBound{});
    c.m_dynasetToBound.clear();
    for (uint32_t s = 0; s < submodelCount; ++s) {
        const uint32_t first = c.m_groupOffsets[s];
        if (submodels[s].geoset) {
            // Writes one bound per group from the submodel's first entry on.
            IGrGeosetComputeGroupBounds(submodels[s].geoset, &c.m_combinedBound[first]);
            const GrBound& b = c.m_combinedBound[first];
            c.m_combinedTransformedBound[first] = {b.center.x, b.center.y, b.center.z, b.m_sphereRadius};
        } else if (submodels[s].dynamic) {
            c.m_combinedBound[first] = submodels[s].dynamic->m_bound;
            // Remembered so that each update can fetch the bound again; the owner may change it
            // without a rebuild.
            c.m_dynasetToBound.push_back({submodels[s].dynamic, first});
        }
    }
    // 8.
    c.m_combinedDirty = 1;
}

namespace {

// Logs the faulty program and rebuilds the state; false when it did.
bool CheckInstruction(GrCombiner* combiner, size_t at, uint32_t sources) {
    GrCombiner& c = *combiner;
    const size_t words = c.m_instructions.size();
    const uint32_t combined = uint32_t(c.m_combinedTransforms.size());
    bool ok = at + sources < words;
    for (uint32_t k = 0; ok && k <= sources; ++k)
        ok = c.m_instructions[at + k] < combined;
    if (ok)
        return true;
    // The log comes before the rebuild, which replaces the faulty words.
    LogMsg(LOG_SEVERITY_ERROR, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", uint32_t(at),
           uint32_t(words), c.m_ownerTag);
    std::string line;
    char word[16];
    if (words < 8) {
        line = "GrCombiner: All instructions: ";
        for (uint32_t w : c.m_instructions) {
            std::snprintf(word, sizeof(word), "%08x ", w);
            line += word;
        }
    } else {
        line = "GrCombiner: Instructions: ";
        for (size_t i = at; i < words && i < at + 8; ++i) {
            std::snprintf(word, sizeof(word), "%08x ", c.m_instructions[i]);
            line += word;
        }
    }
    LogMsg(LOG_SEVERITY_ERROR, "%s", line.c_str());
    // A copy, because GrCombinerBuild assigns to m_submodels and must not read from the vector it
    // is replacing.
    const std::vector<GrCombinerGeometry> submodels = c.m_submodels;
    GrCombinerBuild(combiner, uint32_t(submodels.size()), submodels.data());
    return false;
}

// Runs the program in place; false when it met a bad instruction.
bool RunProgram(GrCombiner* combiner) {
    GrCombiner& c = *combiner;
    size_t at = 0;
    for (uint32_t n = MAX_SOURCES; n >= 1; --n) {
        while (at < c.m_instructions.size() && c.m_instructions[at] != GR_COMBINER_SECTION_END) {
            if (!CheckInstruction(combiner, at, n))
                return false;
            const uint32_t* word = &c.m_instructions[at];
            // Summed in a local matrix, since the destination is often one of its own sources: in
            // 2, 1, 2, 3 slot 2 is both read and written.
            GrMatrix sum = c.m_combinedTransforms[word[1]];
            for (uint32_t k = 2; k <= n; ++k) {
                const GrMatrix& source = c.m_combinedTransforms[word[k]];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 4; ++j)
                        sum.m[i][j] += source.m[i][j];
                // The average counts as rotated or scaled if one of its sources does.
                sum.flags |= source.flags;
            }
            if (n > 1)
                for (auto& row : sum.m)
                    for (float& f : row)
                        f *= AVERAGE[n];
            c.m_combinedTransforms[word[0]] = sum;
            at += n + 1;
        }
        ++at;   // the section's end
    }
    return true;
}

}  // namespace

void GrCombinerUpdate(GrCombiner* combiner) {
    GrCombiner& c = *combiner;
    ASSERT_MSG(c.m_combinedDirty || c.m_dynasetToBound.size(), "m_combinedDirty || m_dynasetToBound.Count()");
    // Run only when dirty: the program overwrites its inputs, so a second run over the same slots
    // would average averages.
    if (c.m_combinedDirty) {
        // Cleared before the program runs, because a rebuild inside it sets the flag again and
        // that setting must survive the return.
        c.m_combinedDirty = 0;
        ++c.m_stamp;
        if (!RunProgram(combiner))
            return;
    }
    for (const GrCombiner::DynasetBound& pair : c.m_dynasetToBound)
        c.m_combinedBound[pair.group] = pair.geometry->m_bound;

    ASSERT_MSG(c.m_combinedTransformedBound.size(), "m_combinedTransformedBound.Count()");
    ASSERT_MSG(c.m_combinedTransformedBound.size() == c.m_combinedBound.size(),
               "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    for (size_t g = c.m_combinedBound.size(); g-- > 0;) {
        const GrBound& local = c.m_combinedBound[g];
        const GrMatrix& m = c.m_combinedTransforms[g];
        GrSphere& out = c.m_combinedTransformedBound[g];
        // A pure translation moves the center and leaves the radius alone.
        if (!HasRotationOrScale(m)) {
            out = {local.center.x + m.m[0][3], local.center.y + m.m[1][3], local.center.z + m.m[2][3],
                   local.m_sphereRadius};
        } else {
            GrVector3 center;
            GrMatrixTransformPoint(&center, &m, &local.center);
            // The largest scale is used so that the sphere still encloses its contents when the
            // axes are scaled differently.
            out = {center.x, center.y, center.z, local.m_sphereRadius * GrMatrixGetMaxScale(&m)};
        }
    }
    for (size_t s = 0; s + 1 < c.m_groupOffsets.size(); ++s) {
        const uint32_t first = c.m_groupOffsets[s];
        const uint32_t count = c.m_groupOffsets[s + 1] - first;
        // A submodel without groups keeps the default bound from the build.
        if (!count)
            continue;
        const GrMatrix& m = c.m_combinedTransforms[first];
        // A single group that is only translated can keep its whole local bound with the center
        // moved. Otherwise the bound is formed from the groups' world spheres.
        if (count == 1 && !HasRotationOrScale(m)) {
            GrBound b = c.m_combinedBound[first];
            b.center.x += m.m[0][3];
            b.center.y += m.m[1][3];
            b.center.z += m.m[2][3];
            c.m_submodelBound[s] = b;
        } else {
            GrBoundFromSpheres(&c.m_submodelBound[s], count, &c.m_combinedTransformedBound[first]);
        }
    }
}

// Reads the slots as they stand. After an update, a transform placed in a group of several reads
// as that group's average, so values that are to be fed in again are saved before it.
void GrCombinerSaveWorld(const GrCombiner* combiner, GrMatrix* scratch) {
    for (size_t w = 0; w < combiner->m_worldToCombined.size(); ++w) {
        const int32_t at = combiner->m_worldToCombined[w];
        if (at >= 0)
            scratch[w] = combiner->m_combinedTransforms[size_t(at)];
        else
            GrMatrixIdentity(&scratch[w]);
    }
}

void GrCombinerRestoreWorld(GrCombiner* combiner, uint32_t count, const GrMatrix* saved) {
    // Lets a save taken with a different number of world transforms be restored.
    count = std::min(count, uint32_t(combiner->m_worldToCombined.size()));
    for (uint32_t w = 0; w < count; ++w) {
        const int32_t at = combiner->m_worldToCombined[w];
        if (at >= 0)
            combiner->m_combinedTransforms[size_t(at)] = saved[w];
    }
    combiner->m_combinedDirty = 1;
}

void GrCombinerGetGroupTransforms(const GrCombiner* combiner, uint32_t submodel, uint32_t* count, uint32_t* first) {
    ASSERT(submodel + 1 < combiner->m_groupOffsets.size());
    const uint32_t offset = combiner->m_groupOffsets[submodel];
    *count = combiner->m_groupOffsets[submodel + 1] - offset;
    // There is one bound per group and none for spare slots, so this keeps the range within the
    // groups.
    ASSERT_MSG(offset + *count <= combiner->m_combinedBound.size(), "offset + count <= m_combinedBound.Count()");
    *first = offset;
}

// Finds the slot through the table of the latest build. A rebuild moves the slots and zeroes them,
// so earlier settings do not carry over.
void GrCombinerSetWorld(GrCombiner* combiner, uint32_t index, const GrMatrix* matrix) {
    ASSERT_MSG(index < combiner->m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    const int32_t at = combiner->m_worldToCombined[index];
    if (at >= 0)
        combiner->m_combinedTransforms[size_t(at)] = *matrix;
    combiner->m_combinedDirty = 1;
}
