// The objects each instance makes for itself from its geometry: clouds,
// cloths, lightnings and streaks (drawn as submodels of its graphics model),
// lights, and the ambient sounds of its skeleton. The build has checked the
// records against each other before any of this runs.
#include "engine/model/inst/mdlinst_internal.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/materials/mdlmtlset.h"
#include "sys/fs/fs.h"

#include <cstring>

namespace {

// The device metric of the capability bits.

GrVector3 LoadVector(const uint8_t* p) {
    // The three components lie 4 bytes apart, x first. Each goes through MdlLoadF32, so p needs no
    // float alignment.
    return {MdlLoadF32(p), MdlLoadF32(p + 4), MdlLoadF32(p + 8)};
}

// Reads two adjacent floats, the first at p and the second at p + 4, in the order GrRangeF takes
// them.
GrRangeF LoadRange(const uint8_t* p) {
    return {MdlLoadF32(p), MdlLoadF32(p + 4)};
}

// Unaligned little-endian arrays copied out of a record.
std::vector<float> LoadFloats(const uint8_t* p, uint64_t count) {
    // The vector owns its copy, so the front end can be given a plain aligned array. A count of 0
    // gives an empty vector, whose data() may be null.
    std::vector<float> out(count);
    for (uint64_t i = 0; i < count; ++i)
        out[i] = MdlLoadF32(p + 4 * i);
    return out;
}

// Same scheme as LoadFloats, with 4-byte words left as integers.
std::vector<uint32_t> LoadWords(const uint8_t* p, uint64_t count) {
    std::vector<uint32_t> out(count);
    for (uint64_t i = 0; i < count; ++i)
        out[i] = EndianLoad32(p + 4 * i);
    return out;
}

// Here the stride is 2 bytes: element 3 is read from p + 6.
std::vector<uint16_t> LoadShorts(const uint8_t* p, uint64_t count) {
    std::vector<uint16_t> out(count);
    for (uint64_t i = 0; i < count; ++i)
        out[i] = EndianLoad16(p + 2 * i);
    return out;
}

// A key list (8-byte head {key, n}, then n × {time, value}): its times in
// seconds and its values as words.
struct CKeyList {
    std::vector<float> times;
    std::vector<uint32_t> values;
};

// Takes a 1-based index, so that 0 can mean "no list". Returns false for that, for a record too
// short for its head and for a count that is zero or overruns the record. In those cases out is
// left as it was.
bool KeyListLoad(const CMdlRecordList& lists, uint32_t index1, CKeyList* out) {
    if (!index1)
        return false;
    const uint8_t* list = lists.Record(index1 - 1);
    const uint64_t bytes = lists.RecordBytes(index1 - 1);
    // This test must come before the one on n: bytes - 8 is unsigned and would wrap for a shorter
    // record.
    if (bytes < 8)
        return false;
    const uint32_t n = EndianLoad32(list + 4);
    // The product is taken in 64 bits. A count of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass as fitting.
    if (!n || uint64_t(n) * 8 > bytes - 8)   // a ramp needs a key
        return false;
    // All times come first and all values follow. With n = 3 the times fill bytes 8 to 19 and the
    // values bytes 20 to 31, so the record must hold at least 32 bytes.
    out->times.resize(n);
    out->values.resize(n);
    // The times, then the values: the layout the per-frame tracks read
    // from the same lists.
    const uint8_t* values = list + 8 + 4 * uint64_t(n);
    for (uint32_t k = 0; k < n; ++k) {
        // File times are signed integers, 100000 to the second: 50000 becomes 0.5.
        out->times[k] = float(int32_t(EndianLoad32(list + 8 + 4 * k))) * 0.00001f;
        // Values stay raw words because their meaning depends on the caller: the cloud scale ramp
        // reads them as floats, the colour ramps pass them on as words.
        out->values[k] = EndianLoad32(values + 4 * k);
    }
    return true;
}

// The 1-based colour track of a material when its second flag word asks for
// one (bit 0x1), else 0.
uint32_t MaterialColorTrack(const CMdlGeometryRecord* record, uint32_t mtlIndex) {
    // Material indexes run through the layered materials first and then the binary ones. With 3
    // layered materials, index 2 is the last layered one and index 4 is binary material 1. The
    // result can go straight to KeyListLoad, which takes 0 as "no track".
    const CModelGeometry& geom = record->m_geom;
    const uint32_t layered = uint32_t(geom.m_layeredMtls.size());
    if (mtlIndex < layered)
        return (geom.m_layeredMtls[mtlIndex].flags2 & 0x1) ? record->m_layeredKeyLists[mtlIndex] : 0;
    // The subtraction cannot wrap, since every index below layered has returned above.
    ASSERT_MSG(mtlIndex - layered < geom.m_binaryMtls.size(), "mtlIndex<m_binaryMtls.mtlCount");
    return (geom.m_binaryMtls[mtlIndex - layered].flags2 & 0x1) ? record->m_binaryKeyLists[mtlIndex - layered] : 0;
}

// An id of 0xFFFFFFFF names no transform of its own and is mapped to the model's root slot. Any
// other id is used as the slot unchanged.
uint32_t SlotOf(const CModel* model, uint32_t transformId) {
    return transformId == 0xFFFFFFFF ? ModelRootSlot(model) : transformId;
}

// Translates the file's kind number by table position, so the order of the entries is part of the
// file format: kind 2 gives the mesh shape. Kinds of 5 and above fall back to the sphere.
uint32_t CloudShape(uint32_t kind) {
    static const uint32_t shapes[] = {GR_CLOUD_SHAPE_RING, GR_CLOUD_SHAPE_LINE, GR_CLOUD_SHAPE_MESH,
                                      GR_CLOUD_SHAPE_SPHERE, GR_CLOUD_SHAPE_RECT};
    return kind < 5 ? shapes[kind] : GR_CLOUD_SHAPE_SPHERE;
}

// Unlike the cloud shapes, these kinds are used as the front end's values without a table. A kind
// outside its range becomes a ring.
uint32_t LightningShape(uint32_t kind) {
    return kind < GR_LIGHTNING_END_SHAPES ? kind : GR_LIGHTNING_END_RING;
}

}  // namespace

// Works in three passes: create and set up each cloud, add the emitters, then list the handles.
// Emitters name their cloud by index, so the clouds they refer to must be in m_iClouds before the
// second pass.
void MdlInstMakeClouds(CModel* model, CMdlComponents* components) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    uint32_t obstacle = 0;
    // Makes room but leaves the count at 0. The Add calls below then put cloud i at index i, which
    // the later passes rely on.
    model->m_iClouds.SetCountAlloc(geom.cloudCount, 0);
    for (uint32_t i = 0; i < geom.cloudCount; ++i) {
        const uint8_t* rec = geom.clouds.data() + uint64_t(MDL_CLOUD_BYTES) * i;
        const GrVector3 force = LoadVector(rec + 28), gravity = LoadVector(rec + 40);
        const GrRangeF life = LoadRange(rec + 52);
        HGrCloud cloud = GrCloudCreate(SlotOf(model, EndianLoad32(rec + 4)), MdlLoadF32(rec + 16), &force, &gravity,
                                       MdlLoadF32(rec + 24), &life, 0.0f, nullptr, EndianLoad32(rec));
        // Added even when the handle is null, so that the indexes of later clouds still match the
        // file's.
        model->m_iClouds.Add({1, cloud});
        if (!cloud)
            continue;   // refused by the front end: the build gives the placeholder

        // A key of 0 means the cloud has no scale ramp. A key that is set but yields no usable
        // list is logged, and the cloud stays without a ramp.
        if (const uint32_t key = EndianLoad32(rec + 12)) {
            CKeyList ramp;
            if (KeyListLoad(skel.keyLists84, MdlKeyListFind(skel.keyLists84, key), &ramp)) {
                std::vector<float> scales(ramp.values.size());
                // The words hold the bit patterns of floats. Copying the bytes keeps those
                // patterns, where a conversion from integer would change the values.
                std::memcpy(scales.data(), ramp.values.data(), 4 * scales.size());
                GrCloudSetScaleRamp(cloud, uint32_t(scales.size()), ramp.times.data(), scales.data());
            } else {
                LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, u"%s: missing cloud scale anim",
                              model->m_skel->Name());
            }
        }

        const uint32_t obstacles = EndianLoad32(rec + 84);
        if (obstacles) {
            const std::vector<float> planes =
                LoadFloats(geom.obstaclePlanes.data() + uint64_t(MDL_OBSTACLE_PLANE_BYTES) * obstacle, 4 * obstacles);
            const std::vector<float> drags = LoadFloats(geom.obstacleDrags.data() + 4 * uint64_t(obstacle), obstacles);
            GrCloudSetObstacles(cloud, obstacles, planes.data(), geom.obstacleTypes.data() + obstacle, drags.data());
            obstacle += obstacles;
        }

        // A column count of 0 means that the cloud has no flipbook, and the other flipbook fields
        // are then not read.
        if (const uint32_t columns = EndianLoad32(rec + 60))
            GrCloudSetFlipbook(cloud, columns, EndianLoad32(rec + 64), EndianLoad32(rec + 68), EndianLoad32(rec + 72),
                               MdlLoadF32(rec + 76));

        // The list is found through the cloud's material. A material without a colour track gives
        // index 0, KeyListLoad refuses it, and no ramp is set.
        CKeyList colors;
        if (KeyListLoad(skel.keyLists80, MaterialColorTrack(model->m_geom, MdlCloudMtlIndex(geom, i)), &colors))
            GrCloudSetColorRamp(cloud, uint32_t(colors.times.size()), colors.times.data(), colors.values.data());
    }

    for (uint32_t e = 0; e < geom.m_emitterCount; ++e) {
        // emitterCloud maps the emitter to its cloud. Emitters of a refused cloud are skipped;
        // since e also indexes the emitter records, skipping one does not shift the rest.
        HGrCloud cloud = model->m_iClouds[geom.emitterCloud[e]].cloud;
        if (!cloud)
            continue;
        const uint8_t* rec = geom.cloudEmitters.data() + uint64_t(MDL_CLOUD_EMITTER_BYTES) * e;
        const GrRangeF size = LoadRange(rec + 28), path = LoadRange(rec + 48), radial = LoadRange(rec + 56);
        const GrRangeF random = LoadRange(rec + 64), mass = LoadRange(rec + 72);
        const GrVector3 velocity = LoadVector(rec + 36);
        GrCloudAddEmitter(cloud, CloudShape(EndianLoad32(rec + 20)), MdlLoadF32(rec + 24), &size, &velocity, &path,
                          &radial, &random, &mass);
    }
    // Null handles are passed on too, in cloud order, so each cloud keeps its place in the
    // component list.
    for (uint32_t i = 0; i < geom.cloudCount; ++i)
        components->handles.push_back(model->m_iClouds[i].cloud);
}

// Cloth records vary in length, so they are walked in file order with a byte offset, unlike the
// fixed-size records of the other effects. Each cloth is created with its full mesh, then given
// springs, an optional reduced mesh, colliders and soft-lock weights.
void MdlInstMakeCloths(CModel* model, CMdlComponents* components) {
    ASSERT_MSG(!model->m_iCloths.Count(), "!m_iCloths");
    const CModelGeometry& geom = model->m_geom->m_geom;
    // Without the device's normal-map capability the cloth keeps its normals
    // unit length itself.
    const bool normalize = !GrDeviceIsCreated() || !(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_HARDWARE_TNL);
    uint64_t at = 0;
    model->m_iCloths.SetCountAlloc(geom.clothCount, 0);
    for (uint32_t i = 0; i < geom.clothCount; ++i) {
        CMdlClothRecord c;
        // The read stands outside the ASSERT so that it happens whatever the macro does with its
        // argument: everything below uses c.
        const bool read = MdlClothRecordRead(geom.cloths.data() + at, geom.cloths.size() - at, &c);
        ASSERT(read);   // checked before the build
        // Advanced before any continue, so a refused cloth still leaves the offset at the start of
        // the next record.
        at += c.bytes;

        // The file's flag bits and the front end's are separate sets, so each is translated by
        // name instead of being passed through.
        uint32_t flags = 0;
        if (c.flags & MDL_CLOTH_DOUBLE_SIDED)
            flags |= GR_CLOTH_DOUBLE_SIDED;
        if (c.flags & MDL_CLOTH_ALL_VERTEX_VALUES)
            flags |= GR_CLOTH_SOFT_LOCK;
        if (normalize)
            flags |= GR_CLOTH_NORMALIZE;
        // A vertex is three floats plus two for each texture set: with two sets it takes 7 floats,
        // and 10 vertices take 70.
        const std::vector<float> vertices = LoadFloats(c.vertices, uint64_t(c.vertexCount) * (3 + 2 * c.texSets));
        const std::vector<uint16_t> indices = LoadShorts(c.indices, c.indexCount);
        const std::vector<uint32_t> perVertex = LoadWords(c.perVertex, c.perVertexCount);
        const std::vector<uint32_t> groups = LoadWords(c.groups, c.groupCount);
        const std::vector<uint32_t> transforms = LoadWords(c.transforms, c.transformCount);
        HGrCloth cloth = GrClothCreate(c.texSets, c.vertexCount, vertices.data(), c.indexCount, indices.data(),
                                       c.lockCount, perVertex.data(), c.groupCount, groups.data(), c.transformCount,
                                       transforms.data(), flags);
        model->m_iCloths.Add(cloth);
        // Pushed before the null test, so that a refused cloth keeps its place among the
        // components.
        components->handles.push_back(cloth);
        if (!cloth)
            continue;   // refused by the front end: the build gives the placeholder

        // A spring joins two vertices, hence two indexes and one rest value for each. Level 0 is
        // the full mesh.
        const std::vector<uint16_t> pairs = LoadShorts(c.pairs, 2 * uint64_t(c.springCount));
        const std::vector<float> rests = LoadFloats(c.rests, c.springCount);
        GrClothSetConstraints(cloth, 0, c.springCount, pairs.data(), rests.data());
        // The reduced mesh becomes level 1, which is why it is added before the springs of level 1
        // are set. Each of its baryCount entries has three weights and three source indexes.
        if (!(c.flags & MDL_CLOTH_NO_REDUCED)) {
            const std::vector<uint16_t> reduced = LoadShorts(c.reducedIndices, c.reducedIndexCount);
            const std::vector<float> weights = LoadFloats(c.baryWeights, 3 * uint64_t(c.baryCount));
            const std::vector<uint16_t> sources = LoadShorts(c.baryIndices, 3 * uint64_t(c.baryCount));
            GrClothAddLod(cloth, c.reducedVertexCount, c.reducedIndexCount, reduced.data(), weights.data(),
                          sources.data());
            const std::vector<uint16_t> reducedPairs = LoadShorts(c.reducedPairs, 2 * uint64_t(c.reducedSpringCount));
            const std::vector<float> reducedRests = LoadFloats(c.reducedRests, c.reducedSpringCount);
            GrClothSetConstraints(cloth, 1, c.reducedSpringCount, reducedPairs.data(), reducedRests.data());
        }
        // Attachments: the transform first (the combiner rewrites it), then
        // the collider's type, position, direction and radius.
        for (uint32_t k = 0; k < c.attachCount; ++k) {
            const uint8_t* a = c.attachments + uint64_t(MDL_CLOTH_ATTACH_BYTES) * k;
            const GrVector3 position = LoadVector(a + 8), direction = LoadVector(a + 20);
            // The first two words go to the call in the reverse of their record order: the one at
            // offset 4, then the one at offset 0.
            GrClothAddCollider(cloth, EndianLoad32(a + 4), EndianLoad32(a), &position, &direction,
                               MdlLoadF32(a + 32));
        }
        // There is one weight for each vertex that is not locked: 20 vertices with 4 locked need
        // 16 weights. A count of 0 leaves the soft lock unset.
        if (c.softLockCount) {
            ASSERT_MSG(c.softLockCount == c.vertexCount - c.lockCount,
                       "pCloth->softLockCount == pCloth->vertexCount - pCloth->lockCount");
            const std::vector<float> weights = LoadFloats(c.softWeights, c.softLockCount);
            GrClothSetSoftLock(cloth, c.softLockCount, weights.data());
        }
    }
}

void MdlInstMakeLightnings(CModel* model, CMdlComponents* components) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    // Sources and targets of all the lightnings lie in two shared arrays without an index. These
    // are the positions where the current lightning's runs begin.
    uint32_t source = 0, target = 0;
    model->m_iLightnings.SetCountAlloc(geom.lightningCount, 0);
    for (uint32_t i = 0; i < geom.lightningCount; ++i) {
        const uint8_t* rec = geom.lightnings.data() + uint64_t(MDL_LIGHTNING_BYTES) * i;
        const GrRangeF life = LoadRange(rec + 8);
        HGrLightning lightning =
            GrLightningCreate(ModelRootSlot(model), &life, MdlLoadF32(rec + 16), EndianLoad32(rec + 20),
                              MdlLoadF32(rec + 24), MdlLoadF32(rec + 28), MdlLoadF32(rec + 32), MdlLoadF32(rec + 36),
                              (EndianLoad32(rec) & 0x4) ? GR_LIGHTNING_RANDOM_PHASE : 0);
        model->m_iLightnings.Add(lightning);
        components->handles.push_back(lightning);
        // Read before the null test because the counts are needed below even when the lightning
        // was refused.
        const uint32_t sources = EndianLoad32(rec + 40), targets = EndianLoad32(rec + 44);
        if (lightning) {
            const GrVector3 sourceOffset = {-100, 0, 0}, targetOffset = {100, 0, 0};
            for (uint32_t k = 0; k < sources; ++k) {
                const uint8_t* s = geom.lightningSources.data() + uint64_t(MDL_LIGHTNING_SOURCE_BYTES) * (source + k);
                const GrRangeF scatter = LoadRange(s + 12);
                GrLightningAddSource(lightning, LightningShape(EndianLoad32(s + 4)), MdlLoadF32(s + 8), &scatter,
                                     &sourceOffset, EndianLoad32(s + 20));
            }
            for (uint32_t k = 0; k < targets; ++k) {
                const uint8_t* t = geom.lightningTargets.data() + uint64_t(MDL_LIGHTNING_TARGET_BYTES) * (target + k);
                const GrRangeF scatter = LoadRange(t + 8);
                GrLightningAddTarget(lightning, LightningShape(EndianLoad32(t + 4)), &scatter, &targetOffset);
            }
            CKeyList colors;
            if (KeyListLoad(skel.keyLists80, MaterialColorTrack(model->m_geom, MdlLightningMtlIndex(geom, i)),
                            &colors))
                GrLightningSetColorRamp(lightning, uint32_t(colors.times.size()), colors.times.data(),
                                        colors.values.data());
        }
        // Must run for every lightning, created or not. If the first has 2 sources and 3 targets,
        // the second starts at source 2 and target 3; leaving out a step would give it the wrong
        // ends.
        source += sources;
        target += targets;
    }
}

// Streak systems are created first because the emitters refer to them by index. The emitters then
// fill m_streakEnds, one entry for each in file order.
void MdlInstMakeStreaks(CModel* model, CMdlComponents* components) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    ASSERT_MSG(!model->m_streakEnds.Count(), "iStreaks&&!*iStreaks");
    model->m_iStreaks.SetCountAlloc(geom.streakSystemCount, 0);
    for (uint32_t i = 0; i < geom.streakSystemCount; ++i) {
        const uint8_t* rec = geom.streakSystems.data() + uint64_t(MDL_STREAK_SYSTEM_BYTES) * i;
        HGrStreak streak = GrStreakCreate(SlotOf(model, EndianLoad32(rec + 8)));
        model->m_iStreaks.Add(streak);
        components->handles.push_back(streak);
    }
    // Unlike the handle arrays, this one gets its full count at once, since its entries are
    // written by index and not through Add.
    model->m_streakEnds.SetCountAlloc(geom.m_streakCount, geom.m_streakCount);
    for (uint32_t e = 0; e < geom.m_streakCount; ++e) {
        const uint8_t* rec = geom.streakEmitters.data() + uint64_t(MDL_STREAK_EMITTER_BYTES) * e;
        CModelStreakEnd& end = model->m_streakEnds[e];
        end = CModelStreakEnd{};
        const uint32_t key = EndianLoad32(rec + 80);
        // Looked up once here and kept with the end. 0 stands for "no list", both for an emitter
        // without a key and for a failed lookup.
        end.keyList = key ? MdlKeyListFind(skel.keyLists80, key) : 0;
        // Only the front end call depends on the streak. The end above is filled in even for a
        // refused one.
        if (HGrStreak streak = model->m_iStreaks[EndianLoad32(rec + 4)])
            GrStreakAddEmitter(streak, MdlLoadF32(rec + 68), MdlLoadF32(rec + 72), MdlLoadF32(rec + 76),
                               EndianLoad32(rec) & 0x7);
    }
}

// Lights go into m_iLights alone. They take no component list, because they are not drawn as
// submodels.
void MdlInstMakeLights(CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    model->m_iLights.SetCountAlloc(geom.m_lightCount, 0);
    for (uint32_t i = 0; i < geom.m_lightCount; ++i) {
        const uint8_t* rec = geom.lights.data() + uint64_t(MDL_LIGHT_BYTES) * i;
        // The file's 0 is a point light, 1 a directional one.
        const uint32_t type = rec[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        // Packs the three colour bytes below a full alpha: bytes 0x10, 0x20, 0x30 give 0xFF102030.
        const uint32_t color = 0xFF000000u | uint32_t(rec[1]) << 16 | uint32_t(rec[2]) << 8 | rec[3];
        HGrLight light = GrLightCreate(type, &color, MdlLoadF32(rec + 4));
        model->m_iLights.Add(light);
        // A directional light reaches everywhere: a range the file gives
        // one is not the front end's to take.
        const float farDistance = MdlLoadF32(rec + 12);
        // A far distance of 0 means the file sets no range, and the light keeps the one it was
        // created with.
        if (farDistance != 0 && type != GR_LIGHT_DIRECTIONAL)
            GrLightSetRange(light, MdlLoadF32(rec + 8), farDistance);
    }
}

// Starts the sounds that belong to no sequence and stores their handles in m_ambientSounds, which
// the destructor closes.
void MdlInstStartAmbientSounds(CModel* model) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const uint32_t keys = skel.soundKeyCount;
    // The block holds all the 4-byte sequence indexes first, then the key records. With 5 keys the
    // records start at byte 20.
    const uint8_t* sequenceIndexes = skel.sounds.data();
    const uint8_t* soundKeys = sequenceIndexes + 4 * uint64_t(keys);
    // Sequence indexes ascend: the ambient keys, which belong to no
    // sequence, are the trailing ones.
    uint32_t first = keys;
    // Walks back from the end while the index names no sequence. With 3 sequences and indexes 0,
    // 2, 7, 7 it stops at first = 2, so keys 2 and 3 are ambient. The test on first ends the walk
    // when every key is ambient.
    while (first && EndianLoad32(sequenceIndexes + 4 * uint64_t(first - 1)) >= skel.sequences.size())
        --first;
    if (first == keys)
        return;
    // Set once there is an ambient key, even if none of the paths below resolves.
    model->m_flags |= MODEL_FLAG_SOUNDS_PLAYING;

    // The world matrix: model y along forward, model -z along up, and x to
    // their right.
    const GrVector3 f = model->m_forward, u = model->m_up;
    const GrVector3 r = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const float s = model->m_scale;
    for (uint32_t k = first; k < keys; ++k) {
        const uint8_t* key = soundKeys + uint64_t(MDL_SOUND_KEY_BYTES) * k;
        // A model read from a disk path finds its sounds beside it; an
        // archive model names archive content only.
        const std::u16string& soundPath = skel.soundPaths.strings[EndianLoad32(key + 4)];
        char16_t path[SYS_MAX_PATH];
        // A key whose path does not resolve adds no entry, so positions in m_ambientSounds need
        // not match key numbers.
        if (!ModelResolveContentPath(model->m_skel->Name(), soundPath.c_str(), path, SYS_MAX_PATH))
            continue;
        // Positions are signed 16-bit numbers. The cast to int16_t keeps the sign: 0xFFF6 is -10,
        // not 65526.
        const GrVector3 local = {float(int16_t(EndianLoad16(key + 12))), float(int16_t(EndianLoad16(key + 14))),
                                 float(int16_t(EndianLoad16(key + 16)))};
        // Turns, scales and then moves the local position. With forward (1, 0, 0), up (0, 0, 1)
        // and scale 2, the local point (0, 10, -5) lies at (20, 0, 10) from the model's position.
        const GrVector3 world = {
            model->m_position.x + s * (local.x * r.x + local.y * f.x - local.z * u.x),
            model->m_position.y + s * (local.x * r.y + local.y * f.y - local.z * u.y),
            model->m_position.z + s * (local.x * r.z + local.y * f.z - local.z * u.z),
        };
        HSound sound = MdlSound()->SndPlay3d(path, MDL_AMBIENT_SOUND_FLAGS, &world, MdlLoadF32(key + 8));
        // Keeps the position in model space, not the world position just computed. The entry is
        // added even if the handle is null.
        model->m_ambientSounds.Add({sound, local});
        // A new sound knows nothing of the parameters already set on the model, so they are sent
        // to it now.
        if (sound)
            for (const CModelSoundParam& param : model->m_soundParams)
                MdlSound()->SndSetScriptParam(sound, param.key, param.value);
    }
}
