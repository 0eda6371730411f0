// The model validator. The reader checks that every section fits its chunk;
// this checks what the sections say about each other: the indices, ids and
// counts that the build, the animation and the effects use to index other
// tables. A model that fails is not used (its owner shows the placeholder),
// where the later stages would assert or read out of bounds.
#include "engine/model/file/mdlfile.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/file/mdlmtl.h"

#include <algorithm>

namespace {

// Vis tracks switch bits of a 32-bit mask.
constexpr uint32_t MDL_MAX_VIS_TRACKS = 32;
// Transform stack depth a skeleton's hierarchy may reach: the posing pushes
// one level more than its deepest geo anim, and the graphics front end's
// stacks hold 30 pushes and 96 matrices (up to three a level), with room
// left for the levels and matrices of the caller that places the model.
constexpr uint32_t MDL_MAX_POSE_DEPTH = 24;

// The largest transform slot the geometry's own ids name, plus one (the
// root id -1 excluded).
uint32_t SlotsNamed(const CModelGeometry& geom) {
    uint64_t needed = 0;
    auto name = [&needed](uint32_t id) {
        if (id != 0xFFFFFFFF && uint64_t(id) + 1 > needed)
            needed = uint64_t(id) + 1;
    };
    for (const CModelGeoset& set : geom.geosets)
        for (uint32_t id : set.transforms)
            name(id);
    for (uint32_t i = 0; i < geom.cloudCount; ++i)
        name(EndianLoad32(geom.clouds.data() + MDL_CLOUD_BYTES * i + 4));
    for (uint32_t i = 0; i < geom.streakSystemCount; ++i)
        name(EndianLoad32(geom.streakSystems.data() + MDL_STREAK_SYSTEM_BYTES * i + 8));
    return needed > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(needed);
}

// Whether every index is below limit. The largest is found without an
// early exit, sixteen lanes at a time, which the compiler turns into vector
// compares (a model holds hundreds of thousands of indices).
bool IndicesBelow(const uint16_t* indices, uint64_t count, uint64_t limit) {
    constexpr uint32_t LANES = 16;
    uint16_t lanes[LANES] = {};
    uint64_t i = 0;
    for (; i + LANES <= count; i += LANES)
        for (uint32_t k = 0; k < LANES; ++k)
            lanes[k] = indices[i + k] > lanes[k] ? indices[i + k] : lanes[k];
    uint16_t largest = 0;
    for (; i < count; ++i)
        largest = indices[i] > largest ? indices[i] : largest;
    for (uint16_t lane : lanes)
        largest = lane > largest ? lane : largest;
    return !count || largest < limit;
}

const char* CheckGeoset(const CModelGeometry& geom, const CModelGeoset& set) {
    if (!(set.fvf & GR_FVF_POSITION))
        return "a geoset without positions";
    if (set.mtlIndex >= geom.MaterialCount())
        return "a geoset's material is not there";
    for (uint32_t level = 0; level < 3; ++level) {
        if (set.indexCount[level] % 3)
            return "a geoset's indices are not whole triangles";
        // A level that shares the previous one's indices was checked with it.
        if (level && set.indexStart[level] == set.indexStart[level - 1] &&
            set.indexCount[level] == set.indexCount[level - 1])
            continue;
        if (!IndicesBelow(set.indices.data() + set.indexStart[level], set.indexCount[level], set.vertexCount))
            return "a geoset index is past its vertices";
    }
    if (set.groupCount > 1 && !(set.fvf & GR_FVF_GROUP))
        return "a geoset of several groups without group indices";
    uint64_t listed = 0;
    for (uint32_t n : set.groups) {
        if (!n)
            return "a geoset group without transforms";
        listed += n;
    }
    if (listed != set.transformCount)
        return "a geoset's group transform counts do not add up";
    if (set.fvf & GR_FVF_GROUP) {
        // Four running maxima, so that no vertex waits on the one before.
        const uint8_t* group = set.vertices.data() + GrFvfGetVertexSize(set.fvf & GR_FVF_POSITION);
        const uint64_t stride = set.vertexSize;
        uint32_t largest[4] = {};
        uint32_t v = 0;
        for (; v + 4 <= set.vertexCount; v += 4, group += 4 * stride)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t word = EndianLoad32(group + k * stride);
                largest[k] = word > largest[k] ? word : largest[k];
            }
        for (; v < set.vertexCount; ++v, group += stride) {
            const uint32_t word = EndianLoad32(group);
            largest[0] = word > largest[0] ? word : largest[0];
        }
        if (std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3])) >= set.groupCount)
            return "a vertex names a group that is not there";
    }
    for (uint32_t r = 0; r < set.recordCount; ++r)
        if (EndianLoad16(set.records.data() + MDL_GEOSET_RECORD_BYTES * r) >= set.vertexCount)
            return "a geoset vertex record is past its vertices";
    return nullptr;
}

}  // namespace

bool MdlNameIsContained(const std::u16string& name) {
    if (name.size() >= 260 || (!name.empty() && (name[0] == u'\\' || name[0] == u'/')))
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == u':')
            return false;
        if (i == name.size() || name[i] == u'\\' || name[i] == u'/') {
            if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

namespace {

bool NamesContained(const CMdlStringList& list) {
    for (const std::u16string& name : list.strings)
        if (!MdlNameIsContained(name))
            return false;
    return true;
}

const char* CheckGeometry(const CModelGeometry& geom, bool namesChecked) {
    if (!namesChecked && (!NamesContained(geom.texturePaths) || !NamesContained(geom.materialPaths)))
        return "a texture or material name outside the content's folder";
    for (const CModelLayeredMtl& mtl : geom.m_layeredMtls)
        if (mtl.shaderCount >= MDLEXP_MAX_MTL_SHADERS)
            return "a material of too many layers";
    for (const CModelBinaryTex& tex : geom.m_binaryTexs)
        if (!(tex.texFlags & MDL_LAYER_FLAG_NO_PATH) && (tex.texPathIndex & 0x7F) >= geom.texturePaths.Count())
            return "a binary material texture path is not there";
    for (uint32_t i = 0; i < geom.lightAnims.Count(); ++i) {
        const uint32_t light = EndianLoad32(geom.lightAnims.Record(i));
        if (!light || light > geom.m_lightCount)
            return "a light animation's light is not there";
    }
    for (const CModelGeoset& set : geom.geosets)
        if (const char* why = CheckGeoset(geom, set))
            return why;
    for (const CModelCollisionMesh& mesh : geom.collisionMeshes) {
        if (mesh.indices.size() % 3)
            return "a collision mesh's indices are not whole triangles";
        if (!IndicesBelow(mesh.indices.data(), mesh.indices.size(), mesh.positions.size() / 3))
            return "a collision mesh index is past its vertices";
    }
    if (geom.visTracks.Count() > MDL_MAX_VIS_TRACKS)
        return "too many geometry vis tracks";
    const uint32_t limits[] = {uint32_t(geom.geosets.size()), geom.m_lightCount, geom.cloudCount,
                               0xFFFFFFFF /* action points: checked with the skeleton */, geom.clothCount,
                               uint32_t(geom.geosets.size())};
    return MdlVisTrackWalk(geom.visTracks, [&](uint32_t, uint32_t type, uint32_t index) -> const char* {
        if (type >= 6)
            return "a vis track object of no known type";
        if (index >= limits[type])
            return "a vis track object is not there";
        return nullptr;
    });
}

const char* CheckSkeleton(const CModelSkeleton& skel) {
    if (!NamesContained(skel.soundPaths) || !NamesContained(skel.lineage))
        return "a sound or lineage name outside the content's folder";
    if (skel.m_visTrackCount > MDL_MAX_VIS_TRACKS)
        return "too many skeleton vis tracks";
    for (uint32_t i = 0; i < skel.actionPointCount; ++i)
        if (EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i + 20) > skel.m_visTrackCount)
            return "an action point's vis track is not there";

    uint64_t attached = 0;
    uint32_t depth = 0;
    for (uint32_t i = 0; i < skel.m_geoAnimCount; ++i) {
        const uint32_t flags = EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12);
        const uint32_t points = (flags >> 8) & 0x1F;
        if (points >= MDLEXP_MAX_ANIM_ACTIONPOINTS)
            return "a geo anim of too many action points";
        attached += points;
        const uint32_t hierarchy = flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        if (skel.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) {
            if (hierarchy > i)
                return "a geo anim's parent does not come before it";
        } else {
            // Each geo anim pushes the transform, then climbs its pop count,
            // at most back to the model's own matrix.
            if (hierarchy > depth)
                return "a geo anim pops more than was pushed";
            depth = depth + 1 - hierarchy;
            if (depth > MDL_MAX_POSE_DEPTH)
                return "a geo anim hierarchy too deep";
        }
        const uint8_t* keys = skel.geoAnims.keys.Record(i);
        const uint32_t a = EndianLoad16(keys), b = EndianLoad16(keys + 2), c = EndianLoad16(keys + 4);
        const uint8_t* track = keys + 6;
        if (!MdlTrackTimesOk(track, a) || !MdlTrackTimesOk(track + 16 * uint64_t(a), b) ||
            !MdlTrackTimesOk(track + 16 * uint64_t(a) + 20 * uint64_t(b), c))
            return "a geo anim track of one key or out of time order";
    }
    if (attached > skel.actionPointCount)
        return "geo anims place more action points than there are";

    for (uint32_t i = 0; i < skel.texAnims.Count(); ++i) {
        const uint8_t* keys = skel.texAnims.keys.Record(i);
        const uint32_t a = EndianLoad16(keys), b = EndianLoad16(keys + 2);
        if (!MdlTrackTimesOk(keys + 4, a) || !MdlTrackTimesOk(keys + 4 + 16 * uint64_t(a), b))
            return "a texture animation track of one key or out of time order";
    }

    for (uint32_t i = 0; i < skel.transformLists.Count(); ++i) {
        const uint8_t* list = skel.transformLists.Record(i);
        const uint32_t n = EndianLoad32(list + 12);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t id = EndianLoad32(list + 16 + 4 * k);
            if (!id || id > skel.m_geoAnimCount)
                return "a transform list names a geo anim that is not there";
        }
    }

    const uint8_t* sequenceIndexes = skel.sounds.data();
    const uint8_t* soundKeys = sequenceIndexes + 4 * uint64_t(skel.soundKeyCount);
    for (uint32_t k = 0; k < skel.soundKeyCount; ++k) {
        const uint32_t sequence = EndianLoad32(sequenceIndexes + 4 * k);
        // The expansion keys a sound that plays in every sequence past all
        // sequences, at MDL_SOUND_KEY_ANY_SEQUENCE.
        const bool any = sequence == MDL_SOUND_KEY_ANY_SEQUENCE;
        if ((sequence >= skel.sequences.size() && !any) ||
            (k && sequence < EndianLoad32(sequenceIndexes + 4 * (k - 1))))
            return "a sound key's sequence is not there or out of order";
        if (EndianLoad32(soundKeys + MDL_SOUND_KEY_BYTES * uint64_t(k) + 4) >= skel.SoundPathCount())
            return "a sound key's sound path is not there";
    }
    return nullptr;
}

const char* CheckPair(const CModelGeometry& geom, const CModelSkeleton& skel) {
    uint32_t slots = 0;
    for (uint32_t i = 0; i < skel.m_geoAnimCount; ++i)
        if (!(EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12) & 0x10000000))
            ++slots;
    if (SlotsNamed(geom) > slots)
        return "the geometry names transforms the skeleton does not pose";
    return MdlVisTrackWalk(geom.visTracks, [&](uint32_t, uint32_t type, uint32_t index) -> const char* {
        return type == 3 && index >= skel.actionPointCount ? "a vis track's action point is not there" : nullptr;
    });
}

}  // namespace

namespace {

const char* ValidateWhy(const CModelGeometry* geom, const CModelSkeleton* skel, bool namesChecked) {
    if (geom)
        if (const char* why = CheckGeometry(*geom, namesChecked))
            return why;
    if (skel)
        if (const char* why = CheckSkeleton(*skel))
            return why;
    if (geom && skel)
        return CheckPair(*geom, *skel);
    return nullptr;
}

}  // namespace

const char* MdlValidateWhy(const CModelGeometry* geom, const CModelSkeleton* skel) {
    return ValidateWhy(geom, skel, false);
}

const char* MdlValidateCombinedWhy(const CModelGeometry* geom, const CModelSkeleton* skel) {
    return ValidateWhy(geom, skel, true);
}

bool MdlValidate(const CModelGeometry* geom, const CModelSkeleton* skel, const char16_t* name) {
    const char* why = MdlValidateWhy(geom, skel);
    if (!why)
        return true;
    LogMsg(LOG_SEVERITY_WARNING, u"Model: '%s' refused: %S", name ? name : u"", why);
    return false;
}

// Strictly increasing: the interpolation divides by the time between keys.
bool MdlTrackTimesOk(const uint8_t* times, uint32_t count) {
    if (count == 1)
        return false;
    for (uint32_t k = 1; k < count; ++k)
        if (int32_t(EndianLoad32(times + 4 * k)) <= int32_t(EndianLoad32(times + 4 * (k - 1))))
            return false;
    return true;
}
