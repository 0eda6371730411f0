// The sample models of the model writer.
#include "engine/model/writer/mdlbuild_testing.h"

#include "core/endian/endian.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/file/mdlmtl.h"

#include <cstring>

namespace {

// Grows the buffer when the word does not fit, so storing at the very end appends and storing
// further out leaves zero bytes in the gap. The store takes data() after the resize, since growing
// may move the bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    if (v.size() < at + 4)
        v.resize(at + 4);
    EndianStore32(v.data() + at, value);
}

void PutF32(std::vector<uint8_t>& v, size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(v, at, bits);
}

// Storing at the current size makes Put32 grow the buffer by exactly four bytes.
void Append32(std::vector<uint8_t>& v, uint32_t value) { Put32(v, v.size(), value); }
// The low byte goes first and bits above the sixteenth are dropped.
void Append16(std::vector<uint8_t>& v, uint32_t value) {
    v.push_back(uint8_t(value));
    v.push_back(uint8_t(value >> 8));
}
void AppendF32(std::vector<uint8_t>& v, float value) { PutF32(v, v.size(), value); }

// The offset is taken before the bytes are added, so it names the start of this record. Records
// lie back to back without padding, and an empty list begins at offset 0.
void AddRecord(CMdlRecordList* list, const std::vector<uint8_t>& record) {
    list->offsets.push_back(uint32_t(list->bytes.size()));
    list->bytes.insert(list->bytes.end(), record.begin(), record.end());
}

// A list record of a head of headBytes with n at countAt, then n items of
// itemBytes whose bytes count up from seed.
std::vector<uint8_t> CountedRecord(uint32_t headBytes, uint32_t countAt, uint32_t n, uint32_t itemBytes,
                                   uint8_t seed) {
    std::vector<uint8_t> r(headBytes + size_t(n) * itemBytes);
    // The pattern wraps after 0xFF, as only the low byte of seed + i is kept.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(seed + i);
    // Stored after the pattern, which would otherwise overwrite it. A head of 12 with the count at
    // 4, two items of 4 and seed 0x10 gives 20 bytes, 0x10 to 0x23, with bytes 4 to 7 replaced by
    // the number 2.
    Put32(r, countAt, n);
    return r;
}

// A key track: count times (model ticks, step apart) then count values of
// valueBytes.
void AppendTrack(std::vector<uint8_t>& v, uint32_t count, uint32_t step, uint32_t valueBytes) {
    // The first key is at tick 0: three keys with a step of 5000 are at 0, 5000 and 10000.
    for (uint32_t k = 0; k < count; ++k)
        Append32(v, k * step);
    // The values are floats that rise by 0.25, so valueBytes has to be a multiple of 4. Two keys
    // of 12 bytes give six floats, 0.25 to 1.5.
    for (uint32_t k = 0; k < count * valueBytes / 4; ++k)
        AppendF32(v, 0.25f * float(k + 1));
}

// A geoset over the given vertex attributes; indices make triangles of
// consecutive vertices.
CModelGeoset MakeGeoset(uint16_t mtl, uint32_t vertexCount, uint32_t texSets, bool tangents, uint32_t groupCount,
                        const std::vector<uint32_t>& transformIds, bool forceGroup) {
    CModelGeoset set{};
    uint32_t vertexSize;
    set.mtlIndex = mtl;
    // The file's vertex format is made first, because the engine's format and the vertex size both
    // follow from it. The interleaving below must use this same pair.
    set.fileFvf = MdlFvfMake(true, tangents, tangents, forceGroup, texSets, groupCount, &vertexSize);
    set.fvf = MdlFvfToGrFvf(set.fileFvf);
    set.vertexSize = vertexSize;
    set.vertexCount = vertexCount;
    std::vector<float> positions, normals, frame, uv[MDL_FVF_MAX_TEXCOORDS];
    for (uint32_t i = 0; i < vertexCount; ++i) {
        // The vertices lie on a grid 97 wide, with a small ripple in z. Vertex 100 is at (3, 1,
        // 1.0): column 100 % 97, row 100 / 97 and 100 % 7 = 2 halves.
        positions.insert(positions.end(), {float(i % 97), float(i / 97), float(i % 7) * 0.5f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        frame.insert(frame.end(), {1.0f, 0.0f, 0.0f});
        for (uint32_t s = 0; s < texSets; ++s)
            uv[s].insert(uv[s].end(), {float(i % 97) / 96.0f, float(s) + float(i / 97) / 1024.0f});
    }
    const float* texCoords[MDL_FVF_MAX_TEXCOORDS];
    // Slots past texSets point into empty vectors, so nothing may be read through them.
    for (uint32_t s = 0; s < MDL_FVF_MAX_TEXCOORDS; ++s)
        texCoords[s] = uv[s].data();
    // Rounded up so that the shares cover the vertices even when they do not divide evenly: 24 in
    // two groups give 12 each. groupCount must not be 0, here or in the division of the transform
    // ids.
    std::vector<uint32_t> perGroup(groupCount, (vertexCount + groupCount - 1) / groupCount);
    // The interleaver writes through a raw pointer, so the buffer must have its full size first.
    set.vertices.resize(size_t(vertexCount) * vertexSize);
    MdlFvfInterleave(set.vertices.data(), set.fvf, vertexSize, vertexCount, positions.data(), normals.data(),
                     frame.data(), frame.data(), texCoords, groupCount, perGroup.data());
    // The test keeps vertexCount - 2 from wrapping below zero when there are fewer than three
    // vertices. Each triangle starts one vertex after the last: 24 vertices give 22 triangles and
    // 66 indices.
    const uint32_t triangles = vertexCount / 3 ? vertexCount - 2 : 0;
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            set.indices.push_back(uint16_t(t + k));
    // Until AddLevels runs, the three levels share one range of indices.
    set.indexCount[0] = set.indexCount[1] = set.indexCount[2] = uint32_t(set.indices.size());
    set.indexStart[0] = set.indexStart[1] = set.indexStart[2] = 0;
    set.groupCount = groupCount;
    const uint32_t perGroupIds = uint32_t(transformIds.size()) / groupCount;
    // The last group takes what the division leaves over. Three ids in two groups give counts of 1
    // and 2, so the counts add up to the number of ids.
    for (uint32_t g = 0; g < groupCount; ++g)
        set.groups.push_back(g + 1 < groupCount ? perGroupIds : uint32_t(transformIds.size()) - perGroupIds * g);
    set.transforms = transformIds;
    set.transformCount = uint32_t(transformIds.size());
    return set;
}

// Gives the geoset two reduced levels: the first half of its triangles,
// then the first quarter.
void AddLevels(CModelGeoset* set) {
    const uint32_t i0 = set->indexCount[0];
    // Dividing before multiplying by 3 keeps whole triangles. From 66 indices the levels get 33
    // and 15, that is 11 and 5 triangles out of 22.
    const uint32_t i1 = (i0 / 6) * 3, i2 = (i0 / 12) * 3;
    // A copy is needed because a vector must not be given a range of itself to insert.
    std::vector<uint16_t> level0(set->indices.begin(), set->indices.begin() + i0);
    set->indices = level0;
    set->indices.insert(set->indices.end(), level0.begin(), level0.begin() + i1);
    set->indices.insert(set->indices.end(), level0.begin(), level0.begin() + i2);
    set->indexCount[1] = i1;
    set->indexCount[2] = i2;
    // The levels lie one after the other in the same array: with 66, 33 and 15 indices they start
    // at 0, 66 and 99.
    set->indexStart[1] = i0;
    set->indexStart[2] = i0 + i1;
}

// Takes the flags, operation and mode in the file's numbering and converts them to the model's, so
// the writer has to convert them back.
CModelLayer Layer(uint32_t fileFlags, int32_t texArray, uint32_t fileOp, uint8_t path, uint8_t fileMode) {
    CModelLayer layer{};
    layer.texFlags = MdlMtlConvertTexFlags(fileFlags);
    layer.texArray = texArray;
    // A layer with a negative texture array gets no transform id. Otherwise the id follows the
    // operation: operation 1 gives 0x1235, the id that the texture animation in MdlBuildFull
    // carries.
    layer.texTransform = texArray < 0 ? 0 : 0x1234u + fileOp;
    layer.texOp = MdlMtlConvertTexOp(fileOp);
    layer.texPathIndex = path;
    layer.mode = MdlMtlConvertMode(fileMode, path);
    return layer;
}

// The one byte of file flags feeds two fields: the conversion returns renderFlags and also gets
// flags2 to write to.
CModelLayeredMtl LayeredMtl(uint8_t fileFlags, uint8_t fileSort, uint8_t layers, uint32_t first) {
    CModelLayeredMtl mtl{};
    mtl.renderFlags = MdlMtlConvertRenderFlags(fileFlags, &mtl.flags2);
    mtl.sortMode = MdlMtlConvertSortMode(fileSort);
    // Adding the first layer's index gives materials with different first layers different values.
    mtl.value = 0xA0B0C0D0u + first;
    mtl.pixelShaderId = 1;
    mtl.shaderCount = layers;
    mtl.firstLayer = first;
    return mtl;
}

// Geo anims and sequences are appended and not replaced, so the skeleton passed in should be a
// fresh one. The callers see to that by resetting the file or the skeleton first.
void BuildMinimalSkeleton(CModelSkeleton* skel, uint32_t geoAnims) {
    skel->version = MDL_VERSION;
    skel->modelSignature = 0x5A5A0001;
    skel->visSignature = 0x5A5A0002;
    skel->impostorDistance = 3000;
    skel->m_geoAnimCount = geoAnims;
    for (uint32_t i = 0; i < geoAnims; ++i) {
        std::vector<uint8_t> fixed(MDL_GEO_ANIM_BYTES);
        PutF32(fixed, 0, float(i));
        Put32(fixed, 12, i ? 1 : 0);   // siblings under the root
        skel->geoAnims.fixed.insert(skel->geoAnims.fixed.end(), fixed.begin(), fixed.end());
        // Three 16-bit key counts of zero: the anim has a key record, but no tracks follow it.
        AddRecord(&skel->geoAnims.keys, std::vector<uint8_t>(6, 0));
    }
    skel->seqTimes = {{0, 0.0f}, {1, 1.0f}};
    CModelSequence seq{};
    seq.animationId = 1;
    // Covers both entries of seqTimes, since firstTime stays 0.
    seq.timeCount = 2;
    skel->sequences.push_back(seq);
}

}  // namespace

// Drops whatever the file held, then makes one of each thing a drawable model needs.
// MdlBuildCharacter goes on to edit layer 0, material 0, geoset 0 and the flag word of the first
// geo anim, so at least one of each has to remain here.
void MdlBuildMinimal(CModelFile* file) {
    *file = CModelFile();
    file->hasGeometry = file->hasSkeleton = true;
    CModelGeometry& geom = file->geom;
    geom.version = MDL_VERSION;
    geom.modelSignature = 0x5A5A0001;
    geom.visSignature = 0x5A5A0002;
    geom.texturePaths.strings = {u"tex\\minimal.dds"};
    geom.m_layers.push_back(Layer(0x1 | 0x4, 0, 1, 0, 0));
    geom.m_layeredMtls.push_back(LayeredMtl(0x1, 1, 1, 0));
    // The smallest geoset MakeGeoset gives a triangle: three vertices, one group and transform 0,
    // which is the skeleton's one geo anim.
    geom.geosets.push_back(MakeGeoset(0, 3, 1, false, 1, {0}, false));
    BuildMinimalSkeleton(&file->skel, 1);
}

// Puts a small sample into most sections at once. The parts refer to each other by index, such as
// geosets, lightnings, streaks and clouds to materials, so adding or reordering entries means
// following those numbers through the whole function.
void MdlBuildFull(CModelFile* file) {
    *file = CModelFile();
    file->hasGeometry = file->hasSkeleton = true;
    CModelGeometry& geom = file->geom;
    geom.version = MDL_VERSION;
    geom.sectionFlags = 0x2 | 0x8 | 0x10 | 0x40 | 0x100 | 0x200 | 0x400 | 0x4;
    geom.modelSignature = 0x5A5A0011;
    geom.visSignature = 0x5A5A0012;
    geom.textureModeFlag = 1;
    geom.classFlags = 0x1000;
    geom.reduction1 = 0.5f;
    geom.reduction2 = 0.25f;
    geom.texturePaths.strings = {u"tex\\body.dds", u"tex\\cloak.dds", u"tex\\glow.dds"};
    geom.materialPaths.strings = {u"mtl\\skin.mmat"};

    geom.m_lightCount = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        // Each light is a record of fixed size with its index in byte 0. lights has to hold as
        // many records as m_lightCount says, because the writer copies the bytes without checking.
        std::vector<uint8_t> light(MDL_LIGHT_BYTES);
        light[0] = uint8_t(i);
        light[1] = 0xFF, light[2] = 0x80, light[3] = 0x40;
        PutF32(light, 4, 1.5f);
        PutF32(light, 8, 10.0f);
        PutF32(light, 12, 400.0f);
        PutF32(light, 16, 0.0f), PutF32(light, 20, 1.0f), PutF32(light, 24, -1.0f);
        geom.lights.insert(geom.lights.end(), light.begin(), light.end());
    }
    {
        // Light 2 changes colour and intensity over half a second.
        std::vector<uint8_t> anim;
        // Six head words, with the colour key count in the third and three more key counts, 2, 0
        // and 0, after it. The colour track follows as two times and two values of three bytes,
        // then the intensity track as two times and two floats: 24 + 14 + 16 = 54 bytes.
        // WriteLightAnims walks this same layout.
        Append32(anim, 2), Append32(anim, 0), Append32(anim, 2), Append32(anim, 2), Append32(anim, 0), Append32(anim, 0);
        Append32(anim, 0), Append32(anim, 50000);
        for (uint8_t c : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60})
            anim.push_back(c);
        Append32(anim, 0), Append32(anim, 25000);
        AppendF32(anim, 1.0f), AppendF32(anim, 2.0f);
        AddRecord(&geom.lightAnims, anim);
    }

    // Two layered materials (two layers, on coordinate sets 0 and 1, and one)
    // and one binary material.
    geom.m_layers.push_back(Layer(0x1 | 0x4, 0, 1, 0, 1));
    geom.m_layers.push_back(Layer(0x2 | 0x800, 1, 8, 1 | 0x80, 0x20 | 5));
    geom.m_layers.push_back(Layer(0x1 | 0x1000 | 0x40, -2, 12, 2, 7));
    geom.m_layeredMtls.push_back(LayeredMtl(0x1 | 0x8, 8, 2, 0));
    geom.m_layeredMtls.push_back(LayeredMtl(0x2 | 0x4 | 0x10, 3, 1, 2));
    // A material is marked when one of its layers has a texture flag in 0x60, the bits that
    // MdlBuildTexFlags writes as 0x8 and 0x1000. The layers are found through firstLayer and
    // shaderCount, so both lists must be filled before this runs.
    for (uint32_t i = 0; i < geom.m_layeredMtls.size(); ++i)
        for (uint32_t s = 0; s < geom.m_layeredMtls[i].shaderCount; ++s)
            if (geom.m_layers[geom.m_layeredMtls[i].firstLayer + s].texFlags & 0x60)
                geom.m_layeredMtls[i].flags2 |= 1;
    CModelBinaryMtl binary{};
    binary.flags2 = 1;
    binary.renderFlags = MdlMtlConvertRenderFlags(0x1, &binary.flags2);
    binary.value1 = 0;
    binary.value = 7;
    binary.pixelShaderId = 2;
    // The constants are entries 0 and 1 of m_mtlConsts, pushed below. endConst is one past the
    // last, so it equals firstConst plus this count.
    binary.constCount = 2;
    binary.value8 = 1;
    binary.firstConst = 0;
    binary.endConst = 2;
    geom.m_binaryMtls.push_back(binary);
    geom.m_binaryTexs.push_back({MdlMtlConvertTexFlags(0x1 | 0x8), 2, MdlMtlConvertMode(2, 2)});
    geom.m_mtlConsts.push_back({0x3F800000u, 4, 0, 0, "glowColour"});
    geom.m_mtlConsts.push_back({0, 1, 0, 0, "rimScale"});
    geom.m_uvAnims.push_back({0x10, 0, 3});

    // One cloth over a 2 × 2 grid, its first row locked to transform 0, on
    // layered material 0: the record as the expansion makes it.
    {
        CMdlCompactCloth grid;
        MdlBuildGridCloth(&grid, 2, 2);
        grid.a = {1};
        grid.b = {0};
        // Sized from lockCount, so the grid has to be built before this line.
        grid.values.assign(grid.lockCount, 0);   // the locked row's group
        std::vector<uint8_t> compact;
        MdlWriteCompactCloth(grid, &compact);
        // The expansion gets the address of this cursor and the end of the buffer, so compact must
        // stay alive and unchanged until it returns.
        const uint8_t* in = compact.data();
        MdlDecompCloths(&in, compact.data() + compact.size(), 1, &geom.cloths);
        Put32(geom.cloths, 8, 0);   // the material index word
        geom.clothCount = 1;
    }

    // One lightning of two sources and one target.
    geom.lightningCount = 1;
    geom.lightningSourceCount = 2;
    geom.lightningTargetCount = 1;
    geom.lightnings.assign(MDL_LIGHTNING_BYTES, 0x11);
    // The counts inside the record agree with the totals above, two sources and one target. They
    // are stored after the fill, which would otherwise cover them.
    Put32(geom.lightnings, 40, 2);
    Put32(geom.lightnings, 44, 1);
    Put32(geom.lightnings, 4, 1);    // its material
    Put32(geom.lightnings, 20, 8);   // segments
    geom.lightningSources.assign(2 * MDL_LIGHTNING_SOURCE_BYTES, 0x22);
    geom.lightningTargets.assign(MDL_LIGHTNING_TARGET_BYTES, 0x33);

    // A skinned geoset of two groups with tangents and two reduced levels,
    // and a plain one on the binary material.
    CModelGeoset skinned = MakeGeoset(0, 24, 2, true, 2, {0, 1, 2}, false);
    // The levels are added before push_back, which stores a copy.
    AddLevels(&skinned);
    skinned.flags = 1;
    skinned.recordCount = 2;
    skinned.records.assign(2 * MDL_GEOSET_RECORD_BYTES, 0);
    EndianStore16(skinned.records.data(), 3);
    EndianStore16(skinned.records.data() + MDL_GEOSET_RECORD_BYTES, 17);
    geom.geosets.push_back(skinned);
    // Material indexes run through the layered materials first and then the binary ones. With two
    // layered materials, index 2 is the first binary one.
    geom.geosets.push_back(MakeGeoset(2, 6, 1, false, 1, {1}, true));

    CModelCollisionMesh mesh;
    // Two triangles that share the edge from 1 to 2 and together cover a unit square at z = 0.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    geom.collisionMeshes.push_back(mesh);
    {
        // The mesh section counted at header offset 78.
        std::vector<uint8_t> m;
        // After the first word come two counts of three, then three 16-bit indices and nine
        // floats: 12 + 6 + 36 = 54 bytes.
        Append32(m, 7), Append32(m, 3), Append32(m, 3);
        Append16(m, 0), Append16(m, 1), Append16(m, 2);
        for (float f : {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f})
            AppendF32(m, f);
        AddRecord(&geom.meshes, m);
    }

    geom.streakSystemCount = 1;
    geom.m_streakCount = 2;
    geom.streakSystems.assign(MDL_STREAK_SYSTEM_BYTES, 0x44);
    Put32(geom.streakSystems, 8, 1);
    Put32(geom.streakSystems, 0, 2);   // its material
    geom.streakEmitters.assign(2 * MDL_STREAK_EMITTER_BYTES, 0x55);
    Put32(geom.streakEmitters, 4, 0), Put32(geom.streakEmitters, MDL_STREAK_EMITTER_BYTES + 4, 0);   // their system

    {
        // Track 0 switches geoset 0 and cloud 0, track 1 action point 0 and light 1.
        std::vector<uint8_t> track;
        // A count, then a pair of kind and index for each thing switched. Read with the line
        // above, kind 0 is a geoset, 1 a light, 2 a cloud and 3 an action point.
        Append32(track, 2), Append32(track, 0), Append32(track, 0), Append32(track, 2), Append32(track, 0);
        AddRecord(&geom.visTracks, track);
        track.clear();
        Append32(track, 2), Append32(track, 3), Append32(track, 0), Append32(track, 1), Append32(track, 1);
        AddRecord(&geom.visTracks, track);
    }

    // Two clouds: the first owns two emitters, the second one; sort keys
    // interleave the clouds.
    geom.cloudCount = 2;
    geom.m_emitterCount = 3;
    geom.obstacleCount = 2;
    geom.clouds.assign(2 * MDL_CLOUD_BYTES, 0x66);
    // Offset 8 holds the cloud's material, 1 here and 2 for the second cloud, and offset 80 its
    // number of emitters. The two emitter counts, 2 and 1, add up to m_emitterCount.
    Put32(geom.clouds, 4, 2), Put32(geom.clouds, 8, 1), Put32(geom.clouds, 80, 2);
    Put32(geom.clouds, MDL_CLOUD_BYTES + 4, 0xFFFFFFFF), Put32(geom.clouds, MDL_CLOUD_BYTES + 8, 2);
    Put32(geom.clouds, MDL_CLOUD_BYTES + 80, 1);
    for (uint32_t c = 0; c < 2; ++c) {
        const size_t at = c * MDL_CLOUD_BYTES;
        Put32(geom.clouds, at + 12, 0);   // no scale animation
        for (size_t field = 60; field <= 76; field += 4)
            Put32(geom.clouds, at + field, 0);   // no flipbook
        Put32(geom.clouds, at + 84, 1);          // one obstacle
    }
    // The emitters are stored by rising key, not by cloud, and the two arrays below say which
    // cloud owns each and its place there. WriteClouds undoes this: the emitters filled with 0x70,
    // 0x71 and 0x72 go out as 0x70, 0x72, 0x71.
    const uint8_t keys[3] = {1, 2, 4};   // sorted: cloud 0's key 1, cloud 1's key 2, cloud 0's key 4
    const uint8_t owners[3] = {0, 1, 0};
    const uint8_t ordinals[3] = {0, 0, 1};
    for (uint32_t k = 0; k < 3; ++k) {
        std::vector<uint8_t> emitter(MDL_CLOUD_EMITTER_BYTES, uint8_t(0x70 + k));
        emitter[16] = keys[k];
        geom.cloudEmitters.insert(geom.cloudEmitters.end(), emitter.begin(), emitter.end());
        geom.emitterCloud.push_back(owners[k]);
        geom.emitterOrdinal.push_back(ordinals[k]);
    }
    geom.obstaclePlanes.assign(2 * MDL_OBSTACLE_PLANE_BYTES, 0);
    PutF32(geom.obstaclePlanes, 8, 1.0f);
    PutF32(geom.obstaclePlanes, 16 + 12, -5.0f);
    // Four bytes of drag for each of the two obstacles.
    geom.obstacleDrags.assign(8, 0);
    geom.obstacleTypes = {1, 3};
    // Layered material 1 and the first binary material, index 2, are the ones the two clouds name
    // at offset 8.
    geom.m_layeredMtls[1].flags2 |= 0x8;   // what the cloud marks
    geom.m_binaryMtls[0].flags2 |= 0x8;

    CModelSkeleton& skel = file->skel;
    // Runs before the rest because it sets defaults that are replaced below, such as the impostor
    // distance, the times and the sequences. It is asked for no geo anims, so the three below are
    // the only ones.
    BuildMinimalSkeleton(&skel, 0);
    skel.headerFlags = 0x2;
    skel.classFlags = 0x20;
    skel.impostorDistance = 5000;
    skel.value36 = 36, skel.value40 = 40, skel.value48 = -1;
    const float cylinders[3][3] = {{40, 90, 0}, {50, 100, 1}, {60, 110, 2}};
    // None of these equals the default of 36, 72, 0, so MdlWriteSkeleton writes the cylinders out.
    std::memcpy(skel.boundingCylinders, cylinders, sizeof(cylinders));
    skel.actionPointCount = 2;
    skel.actionPoints.assign(2 * MDL_ACTION_POINT_BYTES, 0);
    Put32(skel.actionPoints, 0, 0xAB01);
    Put32(skel.actionPoints, 20, 1);
    Put32(skel.actionPoints, MDL_ACTION_POINT_BYTES, 0xAB02);

    // Three geo anims: a root, its child carrying both action points, and
    // the child's sibling.
    skel.m_geoAnimCount = 3;
    // Bits 8 to 12 hold the number of action points on the anim, the field that
    // MdlBuildSetActionPoints masks with 0x1F00. The counts must add up to actionPointCount: 0 + 2
    // + 0.
    const uint32_t flags[3] = {0, 2 << 8, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> fixed(MDL_GEO_ANIM_BYTES);
        PutF32(fixed, 0, float(i)), PutF32(fixed, 4, 1.0f), PutF32(fixed, 8, 2.0f);
        Put32(fixed, 12, flags[i]);
        skel.geoAnims.fixed.insert(skel.geoAnims.fixed.end(), fixed.begin(), fixed.end());
    }
    {
        std::vector<uint8_t> keys0;
        // Three key counts, then a track for each count that is not zero. Two keys with values of
        // 12 bytes and two with values of 16 make 6 + 32 + 40 = 78 bytes.
        Append16(keys0, 2), Append16(keys0, 2), Append16(keys0, 0);
        AppendTrack(keys0, 2, 10000, 12);
        AppendTrack(keys0, 2, 10000, 16);
        AddRecord(&skel.geoAnims.keys, keys0);
        // Each geo anim needs a key record in the same order as its fixed part, even one without
        // keys.
        AddRecord(&skel.geoAnims.keys, std::vector<uint8_t>(6, 0));
        std::vector<uint8_t> keys2;
        Append16(keys2, 0), Append16(keys2, 0), Append16(keys2, 3);
        AppendTrack(keys2, 3, 5000, 12);
        AddRecord(&skel.geoAnims.keys, keys2);
    }
    skel.m_visTrackCount = 2;
    AddRecord(&skel.visTracks, CountedRecord(12, 4, 2, 4, 0x10));
    // An empty list, of which only the head of 12 bytes remains.
    AddRecord(&skel.visTracks, CountedRecord(12, 4, 0, 4, 0x20));
    skel.seqTimes = {{0, 0.0f}, {1, 0.5f}, {0, 1.0f}, {2, 2.5f}};
    skel.sequences.clear();
    for (uint32_t i = 0; i < 2; ++i) {
        CModelSequence seq{};
        seq.animationId = 10 + i;
        seq.byte0 = i;
        seq.word5 = 100 * i, seq.word9 = 200 * i + 1, seq.word15 = 7, seq.word19 = 9;
        // The sequences split the four times above, entries 0 and 1 for the first and 2 and 3 for
        // the second.
        seq.firstTime = 2 * i;
        seq.timeCount = 2;
        skel.sequences.push_back(seq);
    }
    AddRecord(&skel.transformLists, CountedRecord(16, 12, 2, 4, 0));
    // Replaces the pattern in the two items with real indexes. The offsets count from the start of
    // the list, which works because this is its first record.
    Put32(skel.transformLists.bytes, 16, 1);
    Put32(skel.transformLists.bytes, 20, 3);

    skel.soundPaths.strings = {u"snd\\step.wav", u"snd\\swing.wav"};
    skel.soundKeyCount = 2;
    skel.soundEntryCount = 1;
    // The writer copies these bytes as they are, so they must already be in file order: two words,
    // the two keys, then the entry.
    Append32(skel.sounds, 0), Append32(skel.sounds, 1);
    for (uint32_t k = 0; k < 2; ++k) {
        std::vector<uint8_t> key(MDL_SOUND_KEY_BYTES, 0);
        Put32(key, 0, 20000 * k);
        Put32(key, 4, k);
        skel.sounds.insert(skel.sounds.end(), key.begin(), key.end());
    }
    skel.sounds.insert(skel.sounds.end(), MDL_SOUND_ENTRY_BYTES, 0x5E);

    {
        std::vector<uint8_t> fixed(MDL_TEX_ANIM_BYTES, 0);
        Put32(fixed, 12, 0x8000000);
        // The id of the layers made with operation 1, so this animation belongs to them.
        Put32(fixed, 16, 0x1235);
        skel.texAnims.fixed = fixed;
        std::vector<uint8_t> keys;
        Append16(keys, 2), Append16(keys, 0);
        AppendTrack(keys, 2, 30000, 12);
        AddRecord(&skel.texAnims.keys, keys);
    }
    // Each list has its own item size and seed, so their bytes differ. The record sizes are 24,
    // 32, 18 and 28 bytes, and the odd item size of 5 leaves a list whose length is no multiple of
    // four.
    AddRecord(&skel.keyLists80, CountedRecord(8, 4, 2, 8, 0x80));
    AddRecord(&skel.keyLists84, CountedRecord(8, 4, 3, 8, 0x84));
    AddRecord(&skel.byteKeyLists, CountedRecord(8, 4, 2, 5, 0x86));
    AddRecord(&skel.wideKeyLists, CountedRecord(8, 4, 1, 20, 0x87));
    skel.pairedKeys = {5, 9};
    // Eight bytes of values for each of the two paired keys.
    skel.pairedValues.assign(16, 0x99);
    skel.lineage.strings = {u"models\\base.mdl"};
    skel.strings.strings = {u"kept", u""};
    skel.m_skeletonFlags = MODEL_SKELETON_FLAG_IMPOSTOR | MODEL_SKELETON_FLAG_ANIMATED;
}

// Spreads the vertices over as many geosets as the index size demands. A count below 3 is raised
// to 3, so there is at least one triangle.
void MdlBuildLarge(CModelFile* file, uint32_t vertexCount) {
    MdlBuildMinimal(file);
    CModelGeometry& geom = file->geom;
    geom.geosets.clear();
    // 16-bit indices: at most 65535 vertices a geoset (a multiple of 3).
    for (uint32_t left = vertexCount < 3 ? 3 : vertexCount; left;) {
        uint32_t count = left > 65535 ? 65535 : left;
        // With 65537 vertices a full geoset would leave 2, too few for a triangle. Taking 65532
        // instead leaves 5 for the next one.
        if (left > count && left - count < 3)
            count -= 3;   // no geoset of fewer than 3 vertices
        geom.geosets.push_back(MakeGeoset(0, count, 1, false, 2, {0, 1, 2, 3}, false));
        left -= count;
    }
    // Reset first because BuildMinimalSkeleton appends. The four geo anims match the transform ids
    // 0 to 3 that the geosets use.
    file->skel = CModelSkeleton();
    BuildMinimalSkeleton(&file->skel, 4);
}
