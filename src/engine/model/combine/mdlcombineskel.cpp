// The skeleton side of model combining: the skeleton's action points and
// the parts' emitters become one list sorted by transform, the transforms
// that nothing uses are dropped and the rest rewritten from parent numbers
// into the pop counts the posing walks, and the texture animations no
// combined material refers to are cut.
#include "engine/model/combine/mdlcombine_internal.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "engine/model/file/mdlsort.h"

#include <cstring>

namespace MdlCombine {

namespace {

// Works out which transforms survive the combine and under what numbers, then replaces the
// skeleton's tables to match. CombineSkeletonStep only reads the skeleton: it starts from the
// marks already in the shared remap, such as those of ClothBuildGroups, adds the transforms of
// action points and their ancestors, and fills the remap, the emitter map and the SkeletonRewrite.
// CombineWriteSkeleton then carries that rewrite out on the skeleton and its kin. The combos must
// be complete before the first call, and the second needs the remap as the first left it.
constexpr uint32_t MAX_STACK_COUNT = 0xFF;   // pop counts and the last-pop count are bytes
constexpr uint32_t MAX_POINTS_ON_TRANSFORM = MDLEXP_MAX_ANIM_ACTIONPOINTS - 1;

struct MergedPoint {
    uint32_t words[6];          // key, three words, transform, track
    int32_t emitter;            // running emitter number, -1 for the skeleton's
    int32_t source;             // the skeleton's point number, -1 for emitters
};

// Parents are 1-based in the low byte of the fourth word, with 0 for a root; the bits above it are
// flags and must be masked off.
uint32_t ParentOf(const CModelSkeleton& skel, uint32_t i) {
    return EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12) & 0xFF;
}

}  // namespace

bool CombineSkeletonStep(ComboTable* table, std::vector<std::vector<uint32_t>>* pairs, SkeletonRewrite* rewrite) {
    const CModelSkeleton& skel = *table->skeleton->skel;
    const uint32_t transformCount = skel.m_geoAnimCount;
    std::vector<TransformRemap>& remap = table->remap;
    const bool filtered = table->out->m_geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;

    // Merged action points.
    std::vector<MergedPoint> points;
    // A blit-filtered model takes none of the skeleton's own points, but the emitters below still
    // join the list.
    if (!filtered)
        for (uint32_t i = 0; i < skel.actionPointCount; ++i) {
            MergedPoint point;
            for (uint32_t k = 0; k < 6; ++k)
                point.words[k] = EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i + 4 * k);
            point.emitter = -1;
            point.source = int32_t(i);
            if (point.words[4] >= transformCount) {
                LogMsg(LOG_SEVERITY_ERROR, "Model: an action point on a transform the skeleton does not have");
                continue;
            }
            points.push_back(point);
        }
    int32_t emitter = 0;
    for (const ComboSet& set : table->combos)
        for (const uint8_t* record : set.emitters) {
            MergedPoint point = {};
            point.words[0] = 0;
            for (uint32_t k = 1; k < 4; ++k)
                point.words[k] = EndianLoad32(record + 4 * k);
            // An emitter record leads with its transform, while a point holds it in word 4. Key
            // and track stay 0, which keeps emitters out of the vis track pairs.
            point.words[4] = EndianLoad32(record);
            point.words[5] = 0;
            point.emitter = emitter++;
            point.source = -1;
            points.push_back(point);
        }
    for (const MergedPoint& point : points) {
        TransformRemap& entry = remap[point.words[4]];
        // Only an unmarked transform becomes 2, so one that skinning already marked 1 keeps its
        // matrix.
        if (!entry.boneFlags)
            entry.boneFlags = 2;
        ++entry.actionPtCount;
    }
    MdlSort(points.data(), uint32_t(points.size()), [](const MergedPoint& point) { return point.words[4]; });
    rewrite->actionPoints.resize(points.size() * MDL_ACTION_POINT_BYTES);
    // Emitters were numbered in the order of the combos before the sort; the map leads from that
    // number to the point's place after it.
    table->emitterActPtMap.assign(uint32_t(emitter), 0);
    for (uint32_t i = 0; i < points.size(); ++i) {
        for (uint32_t k = 0; k < 6; ++k)
            EndianStore32(rewrite->actionPoints.data() + MDL_ACTION_POINT_BYTES * i + 4 * k, points[i].words[k]);
        if (points[i].emitter >= 0)
            table->emitterActPtMap[points[i].emitter] = i;
    }

    // The skeleton's points on the vis tracks, in the skeleton's order.
    pairs->assign(skel.m_visTrackCount, {});
    if (!filtered) {
        // Inverts the sort for the skeleton's points. A point dropped for its bad transform stays
        // at -1 and is passed over below.
        std::vector<int32_t> position(skel.actionPointCount, -1);
        for (uint32_t i = 0; i < points.size(); ++i)
            if (points[i].source >= 0)
                position[points[i].source] = int32_t(i);
        for (uint32_t i = 0; i < skel.actionPointCount; ++i) {
            if (position[i] < 0)
                continue;
            const uint32_t* words = points[position[i]].words;
            // Tracks are 1-based, so a point on track 3 goes to list 2. Each point adds two words,
            // the object type 3 and its place in the merged list.
            if (words[0] && words[5] && words[5] <= skel.m_visTrackCount)
                (*pairs)[words[5] - 1].insert((*pairs)[words[5] - 1].end(), {3, uint32_t(position[i])});
        }
    }

    // Ancestors of what is used stay, from the leaves up (parents come
    // before their children).
    for (uint32_t i = transformCount; i-- > 0;) {
        const uint32_t parent = ParentOf(skel, i);
        // Going down through the indices lets a mark climb a whole chain in one pass, because a
        // parent is reached after its children. The test parent <= i holds it to an earlier
        // transform.
        if (remap[i].boneFlags && parent && parent <= i && !remap[parent - 1].boneFlags)
            remap[parent - 1].boneFlags = 2;
    }

    // Holds the old 1-based numbers of the open ancestor chain, to compare directly with the
    // parent words. For parents 0, 1, 2, 1 the stack grows to 1, 2, 3; the fourth transform pops
    // two and leaves 1, 4, so the last pop count is 2.
    std::vector<uint32_t> stack;
    int32_t nextIndex = 0, nextMatrix = 0;
    bool ok = true;
    for (uint32_t i = 0; i < transformCount; ++i) {
        TransformRemap& entry = remap[i];
        if (!entry.boneFlags)
            continue;
        // Two numberings run side by side: newIndex counts the kept transforms, the matrix number
        // only those marked 1. Marks 1, 2, 0, 1 give indices 0, 1, none, 2 and matrices 0, -1,
        // none, 1.
        entry.newIndex = nextIndex++;
        uint32_t flag = 0;
        if (entry.boneFlags == 1) {
            entry.transform = nextMatrix++;
        } else {
            entry.transform = -1;
            flag = MDL_GEOANIM_FLAG_NO_SLOT;
        }
        const uint32_t parent = ParentOf(skel, i);
        // A root, or a parent not on the stack, empties it.
        uint32_t popCount = uint32_t(stack.size());
        if (parent)
            for (uint32_t k = uint32_t(stack.size()); k-- > 0;)
                if (stack[k] == parent) {
                    popCount = uint32_t(stack.size()) - 1 - k;
                    break;
                }
        stack.resize(stack.size() - popCount);
        stack.push_back(i + 1);
        if (popCount > MAX_STACK_COUNT || entry.actionPtCount > MAX_POINTS_ON_TRANSFORM)
            ok = false;
        const uint32_t old = EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12);
        // The pop count fills the low byte and the point count the five bits above it: two pops
        // and three points give 0x302 besides the flags. Counts too large are masked here, so the
        // result is usable only when the step returns true.
        entry.flags = (old & MDL_GEOANIM_FLAG_KEEP) | flag | (popCount & MAX_STACK_COUNT) |
                      ((entry.actionPtCount & 0x1F) << 8);
        rewrite->used.push_back(i);
    }
    rewrite->lastPopCount = uint32_t(stack.size());
    if (rewrite->lastPopCount > MAX_STACK_COUNT)
        ok = false;
    if (!ok)
        LogMsg(LOG_SEVERITY_ERROR, "Model: the combined skeleton is deeper or holds more action points than it can say");

    // Texture animations that a combined layer still names.
    rewrite->keepTexAnim.assign(skel.texAnims.Count(), 0);
    // Marks the first texture animation with this id and stops; an id that matches none is
    // ignored.
    auto mark = [&](uint32_t id) {
        for (uint32_t a = 0; a < skel.texAnims.Count(); ++a)
            if (EndianLoad32(skel.texAnims.fixed.data() + MDL_TEX_ANIM_BYTES * a + 16) == id) {
                rewrite->keepTexAnim[a] = 1;
                return;
            }
    };
    for (const ComboSet& set : table->combos) {
        if (set.mtlType == BINARY_MTL) {
            // Binary materials keep their ids in the part's uv animation list rather than in the
            // set's hashes. An id of 0 names no animation in either case.
            for (uint32_t k = 0; k < set.part->m_binaryMtls[set.material].value8; ++k)
                if (const uint32_t id = set.part->m_uvAnims[set.firstUvAnim + k].second)
                    mark(id);
            continue;
        }
        for (uint32_t i = 0; i < set.layerCount; ++i)
            if (set.texTransformHash[i])
                mark(set.texTransformHash[i]);
    }
    return ok;
}

namespace {

// Flags and the first 12 bytes come from skel, the keys from target, so target's key records must
// follow skel's old transform order. The new list is built aside because both may be the same
// skeleton.
void RewriteTransforms(const CModelSkeleton& skel, CModelSkeleton* target, const std::vector<TransformRemap>& remap,
                       const std::vector<uint32_t>& used) {
    CMdlAnimList geoAnims;
    geoAnims.fixed.resize(used.size() * MDL_GEO_ANIM_BYTES);
    for (uint32_t n = 0; n < used.size(); ++n) {
        const uint32_t i = used[n];
        uint8_t* fixed = geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * n;
        std::memcpy(fixed, skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i, 12);
        EndianStore32(fixed + 12, remap[i].flags);
        geoAnims.keys.offsets.push_back(uint32_t(geoAnims.keys.bytes.size()));
        const uint8_t* keys = target->geoAnims.keys.Record(i);
        geoAnims.keys.bytes.insert(geoAnims.keys.bytes.end(), keys, keys + target->geoAnims.keys.RecordBytes(i));
    }

    CMdlRecordList lists = target->transformLists;
    for (uint32_t l = 0; l < lists.Count(); ++l) {
        uint8_t* list = lists.Record(l);
        const uint32_t n = EndianLoad32(list + 12);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t id = EndianLoad32(list + 16 + 4 * k);
            // List ids are 1-based and start after a 16-byte head. An id of 0 or past the remap
            // becomes 0; old id 5 whose entry has newIndex 2 becomes 3.
            const uint32_t renumbered = id && id <= remap.size() ? uint32_t(remap[id - 1].newIndex + 1) : 0;
            EndianStore32(list + 16 + 4 * k, renumbered);
        }
    }
    // The old blocks go with the assignment.
    target->geoAnims = std::move(geoAnims);
    target->m_geoAnimCount = uint32_t(used.size());
    target->transformLists = std::move(lists);
}

}  // namespace

void CombineWriteSkeleton(ComboTable* table, const SkeletonRewrite& rewrite) {
    CModelSkeleton& skel = *table->skeleton->skel;
    // The kin go first because their rewrite still reads the skeleton's old fixed blocks by old
    // index.
    for (uint32_t i = 0; i < table->skeleton->kinCount; ++i)
        RewriteTransforms(skel, table->skeleton->kin[i], table->remap, rewrite.used);
    // The skeleton's own words are read before its blocks are replaced.
    RewriteTransforms(skel, &skel, table->remap, rewrite.used);
    skel.m_lastPopCount = rewrite.lastPopCount;
    skel.actionPoints = rewrite.actionPoints;
    skel.actionPointCount = uint32_t(rewrite.actionPoints.size() / MDL_ACTION_POINT_BYTES);

    CMdlAnimList texAnims;
    for (uint32_t a = 0; a < skel.texAnims.Count(); ++a) {
        // The keep marks go by old position, so the list is compacted in order and the key offsets
        // are built anew.
        if (!rewrite.keepTexAnim[a])
            continue;
        const uint8_t* fixed = skel.texAnims.fixed.data() + MDL_TEX_ANIM_BYTES * a;
        texAnims.fixed.insert(texAnims.fixed.end(), fixed, fixed + MDL_TEX_ANIM_BYTES);
        texAnims.keys.offsets.push_back(uint32_t(texAnims.keys.bytes.size()));
        const uint8_t* keys = skel.texAnims.keys.Record(a);
        texAnims.keys.bytes.insert(texAnims.keys.bytes.end(), keys, keys + skel.texAnims.keys.RecordBytes(a));
    }
    skel.texAnims = std::move(texAnims);
}

}  // namespace MdlCombine
