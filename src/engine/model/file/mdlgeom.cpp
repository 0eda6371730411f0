// The geometry chunk (4000): an 84-byte header, then its sections back to
// back in a fixed order, each failing the load with its own code.
#include "engine/model/file/mdlfile.h"

#include "engine/model/file/mdlcloth.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/file/mdlmtl.h"
#include "engine/model/file/mdlsort.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// A transform id of a cloud, streak system or geoset: -1 rides the root
// slot, anything else needs that many slots below it.
void NeedTransform(CModelGeometry* geom, uint32_t id) {
    if (id == 0xFFFFFFFF) {
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM;
        if (geom->m_neededTransformCount < 1)
            geom->m_neededTransformCount = 1;
    } else if (uint64_t(id) + 1 > geom->m_neededTransformCount) {
        // The sum cannot wrap, because -1, whose successor would be 0, took the first branch. The
        // count only grows: ids 2, 6 and 4 leave it at 7.
        geom->m_neededTransformCount = id + 1;
    }
}

// Key times in float seconds become model time (1/100000 s), truncated. A
// time beyond what the model clock holds is held at its end.
void ConvertKeyTimes(uint8_t* times, uint32_t count) {
    // Works in place, so it must run once per track: a second pass would read the ticks as floats.
    // 1.5 s becomes 150000.
    for (uint32_t i = 0; i < count; ++i) {
        const float t = MdlLoadF32(times + 4 * i) * 100000.0f;
        int32_t ticks;
        // A float outside the int32_t range, or one that is not a number, has no defined
        // conversion, so those cases are settled before the cast. The literal 2147483647.0f rounds
        // to 2^31, the first value that no longer fits, and >= therefore catches it.
        if (!(t == t))
            ticks = 0;
        else if (t >= 2147483647.0f)
            ticks = INT32_MAX;
        else if (t <= -2147483648.0f)
            ticks = INT32_MIN;
        else
            ticks = int32_t(t);
        EndianStore32(times + 4 * i, uint32_t(ticks));
    }
}

// Runs in two passes. The first walks the variable-length animation records in the chunk to check
// their bounds and note their offsets; the second converts key times in the geometry's own copy,
// as the chunk is read-only.
bool ReadLights(CModelGeometry* geom, CMdlCursor& cur, const uint8_t* header) {
    geom->m_lightCount = header[48];
    const uint8_t* lights = cur.Take(uint64_t(geom->m_lightCount) * MDL_LIGHT_BYTES);
    if (!lights)
        return false;
    MdlCopy(&geom->lights, lights, uint64_t(geom->m_lightCount) * MDL_LIGHT_BYTES);
    const uint32_t animCount = EndianLoad16(header + 80);
    CMdlRecordList& anims = geom->lightAnims;
    const uint8_t* first = cur.Pos();
    for (uint32_t i = 0; i < animCount; ++i) {
        const uint8_t* head = cur.Take(MDL_LIGHT_ANIM_HEAD_BYTES);
        if (!head)
            return false;
        // Widened to 64 bits so that the byte count below cannot wrap for large key counts and
        // pass as a small one.
        const uint64_t c = EndianLoad32(head + 8), b = EndianLoad32(head + 12);
        const uint64_t d = EndianLoad32(head + 16), e = EndianLoad32(head + 20);
        // The first track has 7 bytes a key and the other three have 8. With c = 2, b = 1 and d =
        // e = 0 the keys take 14 + 8 = 22 bytes.
        if (!cur.Take(7 * c + 8 * (b + d + e)))
            return false;
        // Offsets count from the first record, so they hold for the copied bytes as well as for
        // the chunk.
        anims.offsets.push_back(uint32_t(head - first));
    }
    MdlCopy(&anims.bytes, first, uint64_t(cur.Pos() - first));
    for (uint32_t i = 0; i < animCount; ++i) {
        uint8_t* p = anims.Record(i);
        const uint32_t c = EndianLoad32(p + 8);
        uint8_t* track = p + MDL_LIGHT_ANIM_HEAD_BYTES;
        // A track stores its times together at the front. With c = 2 the times are the first 8
        // bytes, and the step of 14 below also passes the 3 remaining bytes of both keys.
        ConvertKeyTimes(track, c);
        track += 7 * uint64_t(c);
        for (uint32_t k = 0; k < 3; ++k) {
            // Reads the counts at 12, 16 and 20 in turn, in the order in which their tracks follow
            // the head.
            const uint32_t n = EndianLoad32(p + 12 + 4 * k);
            ConvertKeyTimes(track, n);
            track += 8 * uint64_t(n);
        }
    }
    return true;
}

// The layer data is stored as columns, one array per property, and is gathered here into one
// CModelLayer per shader. The columns are taken in file order before anything is decoded, with one
// check for all of them.
bool ReadLayeredMaterials(CModelGeometry* geom, CMdlCursor& cur, uint32_t mtlCount, uint32_t shaderCount) {
    const uint8_t* records = cur.Take(uint64_t(mtlCount) * MDL_LAYERED_MTL_BYTES);
    const uint8_t* texFlags = cur.Take(2 * uint64_t(shaderCount));
    const uint8_t* texArrays = cur.Take(shaderCount);
    const uint8_t* hashes = cur.Take(4 * uint64_t(shaderCount));
    const uint8_t* ops = cur.Take(shaderCount);
    const uint8_t* paths = cur.Take(shaderCount);
    // This column exists only with a non-zero texture mode flag. Taking it without the flag would
    // shift all sections after it.
    const uint8_t* modes = geom->textureModeFlag ? cur.Take(shaderCount) : nullptr;
    if (!cur.Ok())
        return false;

    geom->m_layers.resize(shaderCount);
    for (uint32_t s = 0; s < shaderCount; ++s) {
        CModelLayer& layer = geom->m_layers[s];
        layer.texFlags = MdlMtlConvertTexFlags(EndianLoad16(texFlags + 2 * s));
        // The byte is signed: 0xFF stands for -1, and the negative values matter in the test
        // further down.
        if (!MdlMtlConvertTexArray(int8_t(texArrays[s]), &layer.texArray))
            return false;
        layer.texTransform = EndianLoad32(hashes + 4 * s);
        layer.texOp = MdlMtlConvertTexOp(ops[s]);
        layer.texPathIndex = paths[s];
        // The low seven bits index the texture paths, which must therefore be in the geometry
        // before this runs. Layers flagged as having no path skip the test, so their byte may hold
        // anything.
        if (!(layer.texFlags & MDL_LAYER_FLAG_NO_PATH) && (paths[s] & 0x7F) >= geom->texturePaths.Count())
            return false;
        layer.mode = modes ? MdlMtlConvertMode(modes[s], paths[s]) : MDL_MODE_NO_BLIT;
        // A negative array without the projected flag must come with a zero transform word, and it
        // makes the model reserve the projection transform.
        if (layer.texArray < 0 && !(layer.texFlags & MDL_LAYER_FLAG_PROJECTED)) {
            if (layer.texTransform)
                return false;
            geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
    }

    geom->m_layeredMtls.resize(mtlCount);
    // Materials own consecutive runs of layers. Shader counts of 2 and 3 give first layers 0 and
    // 2, and the sum must come to the shader count exactly.
    uint32_t layer = 0;
    for (uint32_t m = 0; m < mtlCount; ++m) {
        const uint8_t* r = records + MDL_LAYERED_MTL_BYTES * m;
        CModelLayeredMtl& mtl = geom->m_layeredMtls[m];
        mtl.flags2 = 0;
        mtl.renderFlags = MdlMtlConvertRenderFlags(r[0], &mtl.flags2);
        mtl.sortMode = MdlMtlConvertSortMode(r[1]);
        mtl.value = EndianLoad32(r + 2);
        mtl.pixelShaderId = r[6];
        mtl.shaderCount = r[7];
        mtl.firstLayer = layer;
        // layer never exceeds shaderCount, so the subtraction cannot wrap. This test also keeps
        // the loop below inside m_layers.
        if (mtl.pixelShaderId == MDLEXP_PIXELSHADER_MMAT || mtl.shaderCount > shaderCount - layer)
            return false;
        for (uint32_t s = layer; s < layer + mtl.shaderCount; ++s)
            if (geom->m_layers[s].texFlags & 0x60)
                mtl.flags2 |= 0x1;
        layer += mtl.shaderCount;
    }
    // Layers that no material claims fail the load too.
    return layer == shaderCount;
}

// The constant names are strings of varying length in the middle of the section, so the texture
// animation columns behind them can be located only after the names have been walked.
bool ReadBinaryMaterials(CModelGeometry* geom, CMdlCursor& cur, const uint8_t* header) {
    const uint32_t mtlCount = header[25];
    const uint32_t constCount = EndianLoad16(header + 26);
    const uint32_t texCount = header[29];
    const uint32_t uvCount = EndianLoad16(header + 30);
    const uint8_t* records = cur.Take(uint64_t(mtlCount) * MDL_BINARY_MTL_BYTES);
    const uint8_t* texFlags = cur.Take(2 * uint64_t(texCount));
    const uint8_t* paths = cur.Take(texCount);
    const uint8_t* modes = geom->textureModeFlag ? cur.Take(texCount) : nullptr;
    const uint8_t* constFirst = cur.Take(4 * uint64_t(constCount));
    const uint8_t* constSecond = cur.Take(4 * uint64_t(constCount));
    if (!cur.Ok())
        return false;
    geom->m_mtlConsts.resize(constCount);
    for (uint32_t k = 0; k < constCount; ++k) {
        CModelMtlConst& c = geom->m_mtlConsts[k];
        c.first = EndianLoad32(constFirst + 4 * k);
        c.second = EndianLoad32(constSecond + 4 * k);
        c.zero = 0;
        c.grConstId = 0;
        const uint8_t* name = cur.Pos();
        const uint64_t left = cur.Left();
        // The search is limited to the bytes left, so a name without its terminator fails instead
        // of running past the chunk.
        const void* nul = left ? std::memchr(name, 0, left) : nullptr;
        if (!nul)
            return false;
        const uint64_t length = static_cast<const uint8_t*>(nul) - name;
        c.name.assign(reinterpret_cast<const char*>(name), length);
        // Steps over the terminator as well: "abc" moves the cursor 4 bytes.
        cur.Take(length + 1);
    }
    const uint8_t* uvFirst = cur.Take(4 * uint64_t(uvCount));
    const uint8_t* uvSecond = cur.Take(4 * uint64_t(uvCount));
    if (!cur.Ok())
        return false;
    geom->m_uvAnims.resize(uvCount);
    for (uint32_t u = 0; u < uvCount; ++u) {
        CModelUvAnim& anim = geom->m_uvAnims[u];
        anim.first = EndianLoad32(uvFirst + 4 * u);
        anim.zero = 0;
        anim.second = EndianLoad32(uvSecond + 4 * u);
        // An animation whose second word is zero makes the model reserve the identity transform.
        if (!anim.second)
            geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    geom->m_binaryTexs.resize(texCount);
    for (uint32_t t = 0; t < texCount; ++t) {
        CModelBinaryTex& tex = geom->m_binaryTexs[t];
        tex.texFlags = MdlMtlConvertTexFlags(EndianLoad16(texFlags + 2 * t));
        tex.texPathIndex = paths[t];
        tex.mode = modes ? MdlMtlConvertMode(modes[t], paths[t]) : MDL_MODE_NO_BLIT;
    }
    geom->m_binaryMtls.resize(mtlCount);
    uint32_t first = 0;
    for (uint32_t m = 0; m < mtlCount; ++m) {
        const uint8_t* r = records + MDL_BINARY_MTL_BYTES * m;
        CModelBinaryMtl& mtl = geom->m_binaryMtls[m];
        // Bit 0 is set from the start here, while a layered material gets it from its layers. It
        // has to be set before the conversion, which receives the same word.
        mtl.flags2 = 0x1;
        mtl.renderFlags = MdlMtlConvertRenderFlags(r[0], &mtl.flags2);
        mtl.value1 = r[1];
        mtl.value = EndianLoad32(r + 2);
        mtl.pixelShaderId = r[6];
        mtl.constCount = r[7];
        mtl.value8 = r[8];
        // first never exceeds constCount, so the subtraction cannot wrap. Counts of 2 and 3 give
        // the ranges 0 to 2 and 2 to 5, the end not included.
        if (mtl.constCount > constCount - first)
            return false;
        mtl.firstConst = first;
        first += mtl.constCount;
        mtl.endConst = first;
    }
    // As with layers, constants left over without a material are an error.
    return first == constCount;
}

bool ReadLightnings(CModelGeometry* geom, CMdlCursor& cur, uint32_t count) {
    const uint8_t* records = cur.Take(uint64_t(count) * MDL_LIGHTNING_BYTES);
    // The caller comes here only when the section bit is set, so a count of zero contradicts the
    // header and fails.
    if (!records || !count)
        return false;
    // The records hold 32-bit counts, and up to 65535 of them are added, which 64 bits hold
    // without wrapping.
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sources += EndianLoad32(records + MDL_LIGHTNING_BYTES * i + 40);
        targets += EndianLoad32(records + MDL_LIGHTNING_BYTES * i + 44);
    }
    if (!sources || !targets || !cur.Has(sources, MDL_LIGHTNING_SOURCE_BYTES))
        return false;
    const uint8_t* source = cur.Take(sources * MDL_LIGHTNING_SOURCE_BYTES);
    const uint8_t* target = cur.Take(targets * MDL_LIGHTNING_TARGET_BYTES);
    if (!cur.Ok())
        return false;
    geom->lightningCount = count;
    geom->lightningSourceCount = uint32_t(sources);
    geom->lightningTargetCount = uint32_t(targets);
    MdlCopy(&geom->lightnings, records, uint64_t(count) * MDL_LIGHTNING_BYTES);
    MdlCopy(&geom->lightningSources, source, sources * MDL_LIGHTNING_SOURCE_BYTES);
    MdlCopy(&geom->lightningTargets, target, targets * MDL_LIGHTNING_TARGET_BYTES);
    geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM;
    return true;
}

// count little-endian words into dest. On a little-endian machine the
// file's words are the memory's, and one copy reads them all.
template <class T>
bool ReadWords(std::vector<T>* dest, CMdlCursor& cur, uint32_t count) {
    // The bounds check comes before the resize, so a large count in a short chunk fails without
    // allocating.
    const uint8_t* p = cur.Take(uint64_t(count) * sizeof(T));
    if (!p)
        return false;
    if constexpr (std::endian::native == std::endian::little) {
        dest->resize(count);
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (count)
            std::memcpy(dest->data(), p, size_t(count) * sizeof(T));
    } else {
        dest->resize(count);
        for (uint32_t i = 0; i < count; ++i)
            (*dest)[i] = sizeof(T) == 2 ? T(EndianLoad16(p + 2 * i)) : T(EndianLoad32(p + 4 * i));
    }
    return true;
}

// Reads a fixed head and then the arrays whose lengths it gives: indices, vertices, groups,
// transforms and records. No lengths are stored between them, so a wrong size in one would
// misplace all that follow.
bool ReadGeoset(CModelGeometry* geom, CMdlCursor& cur, CModelGeoset* set) {
    const uint8_t* head = cur.Take(MDL_GEOSET_HEAD_BYTES);
    if (!head)
        return false;
    set->mtlIndex = EndianLoad16(head);
    set->flags = EndianLoad16(head + 2);
    for (uint32_t level = 0; level < 3; ++level)
        set->indexCount[level] = EndianLoad32(head + 4 + 4 * level);
    set->vertexCount = EndianLoad32(head + 16);
    set->fileFvf = EndianLoad32(head + 20);
    set->groupCount = EndianLoad32(head + 24);
    set->transformCount = EndianLoad32(head + 28);
    set->recordCount = EndianLoad32(head + 32);
    // The later index levels and the records may be empty; the first level, the vertices, the
    // groups and the transforms may not.
    if (!set->indexCount[0] || !set->vertexCount || !set->groupCount || !set->transformCount)
        return false;
    set->fvf = MdlFvfToGrFvf(set->fileFvf);
    // The size follows from the converted word and not from the file word: 0x15 becomes 0x105,
    // which is 32 bytes, so 100 vertices take 3200.
    set->vertexSize = GrFvfGetVertexSize(set->fvf);

    // A level whose count equals the one before shares its indices.
    uint64_t stored = set->indexCount[0];
    // Counts of 300, 300 and 120 give starts 0, 0 and 300 with 420 indices stored. The comparison
    // is with the level just before, so 300, 120 and 300 share nothing: the starts are 0, 300 and
    // 420, with 720 stored.
    set->indexStart[0] = 0;
    set->indexStart[1] = set->indexStart[0];
    if (set->indexCount[1] != set->indexCount[0]) {
        set->indexStart[1] = uint32_t(stored);
        stored += set->indexCount[1];
    }
    set->indexStart[2] = set->indexStart[1];
    if (set->indexCount[2] != set->indexCount[1]) {
        set->indexStart[2] = uint32_t(stored);
        stored += set->indexCount[2];
    }
    // Three 32-bit counts can add up to more than 32 bits, so the full sum is tested first. A sum
    // that passes fits the cast below, since the chunk's own size is a 32-bit number.
    if (!cur.Has(stored, 2))
        return false;
    if (!ReadWords(&set->indices, cur, uint32_t(stored)))
        return false;
    const uint8_t* vertices = cur.Take(uint64_t(set->vertexCount) * set->vertexSize);
    if (!vertices)
        return false;
    MdlCopy(&set->vertices, vertices, uint64_t(set->vertexCount) * set->vertexSize);
    if (!cur.Has(set->groupCount, 4) || !ReadWords(&set->groups, cur, set->groupCount))
        return false;
    if (!cur.Has(set->transformCount, 4) || !ReadWords(&set->transforms, cur, set->transformCount))
        return false;
    const uint8_t* records = cur.Take(uint64_t(set->recordCount) * MDL_GEOSET_RECORD_BYTES);
    if (!records)
        return false;
    MdlCopy(&set->records, records, uint64_t(set->recordCount) * MDL_GEOSET_RECORD_BYTES);
    // Ids 0, 2 and 5 need six slots, so the model's count becomes at least 6.
    for (uint32_t id : set->transforms)
        NeedTransform(geom, id);
    return true;
}

bool ReadCollisionMeshes(CModelGeometry* geom, CMdlCursor& cur, uint32_t count) {
    // The count comes from a 16-bit header field, which bounds this reservation before any mesh
    // has been checked.
    geom->collisionMeshes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t indexCount = cur.U32();
        const uint32_t vertexCount = cur.U32();
        // Empty meshes are refused: a mesh needs at least one index and one vertex.
        if (!cur.Ok() || !indexCount || !vertexCount || !cur.Has(indexCount, 2))
            return false;
        CModelCollisionMesh mesh;
        if (!ReadWords(&mesh.indices, cur, indexCount))
            return false;
        const uint8_t* positions = cur.Take(uint64_t(vertexCount) * 12);
        if (!positions)
            return false;
        mesh.positions.resize(uint64_t(vertexCount) * 3);
        // Three floats per vertex, loaded one at a time because an odd index count leaves them off
        // a 4-byte boundary.
        for (uint64_t k = 0; k < mesh.positions.size(); ++k)
            mesh.positions[k] = MdlLoadF32(positions + 4 * k);
        geom->collisionMeshes.push_back(std::move(mesh));
    }
    return true;
}

// The mesh section the compact form's expansion writes after the collision
// meshes: count × {u32, u32 index count, u32 vertex count, the indices as
// u16, the positions as three f32}. No stage of this client draws it; it is
// kept as it stands so that a file holding it loads.
bool ReadMeshes(CModelGeometry* geom, CMdlCursor& cur, uint32_t count) {
    // Records are checked one by one and then copied as a single run, with an offset noted for
    // each.
    CMdlRecordList& meshes = geom->meshes;
    const uint8_t* first = cur.Pos();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(12);
        if (!head)
            return false;
        const uint64_t indexCount = EndianLoad32(head + 4);
        const uint64_t vertexCount = EndianLoad32(head + 8);
        // Nothing is padded: 3 indices and 3 vertices take 6 + 36 bytes after the 12-byte head, so
        // the next record starts 54 bytes further on.
        if (!indexCount || !vertexCount || !cur.Take(2 * indexCount + 12 * vertexCount))
            return false;
        meshes.offsets.push_back(uint32_t(head - first));
    }
    MdlCopy(&meshes.bytes, first, uint64_t(cur.Pos() - first));
    return true;
}

bool ReadStreaks(CModelGeometry* geom, CMdlCursor& cur, const uint8_t* header) {
    const uint32_t systems = header[49];
    const uint32_t emitters = header[50];
    // Without systems nothing is read, whatever the emitter count says. With systems, at least one
    // emitter is required.
    if (!systems)
        return true;
    if (!emitters)
        return false;
    const uint8_t* s = cur.Take(uint64_t(systems) * MDL_STREAK_SYSTEM_BYTES);
    const uint8_t* e = cur.Take(uint64_t(emitters) * MDL_STREAK_EMITTER_BYTES);
    if (!cur.Ok())
        return false;
    geom->streakSystemCount = systems;
    geom->m_streakCount = emitters;
    MdlCopy(&geom->streakSystems, s, uint64_t(systems) * MDL_STREAK_SYSTEM_BYTES);
    MdlCopy(&geom->streakEmitters, e, uint64_t(emitters) * MDL_STREAK_EMITTER_BYTES);
    for (uint32_t i = 0; i < systems; ++i)
        NeedTransform(geom, EndianLoad32(s + MDL_STREAK_SYSTEM_BYTES * i + 8));
    return true;
}

bool ReadVisTracks(CMdlRecordList* tracks, CMdlCursor& cur, uint32_t count) {
    // The count is a full 32-bit header word. A track takes at least its 4-byte head, so this test
    // keeps the reservation below within the size of the chunk.
    if (!cur.Has(count, 4))
        return false;
    const uint8_t* first = cur.Pos();
    tracks->offsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(4);
        // A track is its key count and 8 bytes per key: 3 keys make 28 bytes with the head.
        if (!head || !cur.Take(8 * uint64_t(EndianLoad32(head))))
            return false;
        tracks->offsets.push_back(uint32_t(head - first));
    }
    MdlCopy(&tracks->bytes, first, uint64_t(cur.Pos() - first));
    return true;
}

struct EmitterEntry {
    // Byte 16 of the emitter record, the sort key.
    uint8_t key;
    uint8_t cloud;
    uint32_t index;   // the emitter's place in the file
};

// Must run after the materials are read, since clouds refer to them by number and change their
// flags. It checks the sizes, gives emitters their owners, sorts them by key, stores the results
// and finally marks the materials in use.
bool ReadClouds(CModelGeometry* geom, CMdlCursor& cur, const uint8_t* header) {
    const uint32_t sectionBytes = EndianLoad32(header + 52);
    if (!sectionBytes)
        return true;
    const uint64_t clouds = EndianLoad32(header + 56);
    const uint64_t emitters = EndianLoad32(header + 60);
    const uint64_t obstacles = EndianLoad32(header + 64);
    // The parts must add up to the stated section size exactly. The 8 bytes per obstacle are its
    // drag and its type, stored as two separate columns after the planes.
    if (!clouds || !emitters ||
        clouds * MDL_CLOUD_BYTES + emitters * MDL_CLOUD_EMITTER_BYTES + obstacles * (MDL_OBSTACLE_PLANE_BYTES + 8) !=
            sectionBytes)
        return false;
    // The owner and ordinal tables hold bytes.
    if (clouds > 256)
        return false;
    const uint8_t* c = cur.Take(clouds * MDL_CLOUD_BYTES);
    const uint8_t* e = cur.Take(emitters * MDL_CLOUD_EMITTER_BYTES);
    const uint8_t* planes = cur.Take(obstacles * MDL_OBSTACLE_PLANE_BYTES);
    const uint8_t* drags = cur.Take(obstacles * 4);
    const uint8_t* types = cur.Take(obstacles * 4);
    if (!cur.Ok())
        return false;

    // Each cloud owns the next emitters its record counts; every emitter has
    // one owner.
    std::vector<EmitterEntry> entries;
    // The size equation above has already tied the emitter count to the 32-bit section size.
    entries.reserve(emitters);
    for (uint32_t i = 0; i < clouds; ++i) {
        const uint32_t own = EndianLoad32(c + MDL_CLOUD_BYTES * i + 80);
        // The limit of 256 keeps ordinals within a byte. entries never outgrows emitters, so the
        // subtraction cannot wrap.
        if (own > 256 || own > emitters - entries.size())
            return false;
        for (uint32_t k = 0; k < own; ++k) {
            const uint32_t index = uint32_t(entries.size());
            // Owners follow from file order: with counts of 2 and 3, emitters 0 and 1 go to cloud
            // 0 and emitters 2 to 4 to cloud 1.
            entries.push_back({e[MDL_CLOUD_EMITTER_BYTES * index + 16], uint8_t(i), index});
        }
    }
    if (entries.size() != emitters)
        return false;
    for (uint32_t i = 0; i < clouds; ++i) {
        const uint8_t* record = c + MDL_CLOUD_BYTES * i;
        // Tested for all clouds before anything is stored; the last loop of this function indexes
        // the material lists with the same number.
        if (EndianLoad32(record + 8) >= geom->MaterialCount())
            return false;
    }

    // Sorting comes before the ordinals are given out, so an ordinal is the emitter's place within
    // its cloud in key order, not in file order. If cloud 0 owns keys 7 and 3, the emitter with
    // key 3 gets ordinal 0.
    MdlSort(entries.data(), uint32_t(entries.size()), [](const EmitterEntry& entry) { return uint32_t(entry.key); });
    geom->cloudEmitters.resize(emitters * MDL_CLOUD_EMITTER_BYTES);
    geom->emitterCloud.resize(emitters);
    geom->emitterOrdinal.resize(emitters);
    // One counter per possible cloud, matching the limit of 256 clouds above.
    uint32_t ordinal[256] = {};
    for (uint32_t k = 0; k < emitters; ++k) {
        const EmitterEntry& entry = entries[k];
        std::memcpy(geom->cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * k, e + MDL_CLOUD_EMITTER_BYTES * entry.index,
                    MDL_CLOUD_EMITTER_BYTES);
        geom->emitterCloud[k] = entry.cloud;
        geom->emitterOrdinal[k] = uint8_t(ordinal[entry.cloud]++);
    }

    geom->cloudCount = uint32_t(clouds);
    geom->m_emitterCount = uint32_t(emitters);
    geom->obstacleCount = uint32_t(obstacles);
    MdlCopy(&geom->clouds, c, clouds * MDL_CLOUD_BYTES);
    MdlCopy(&geom->obstaclePlanes, planes, obstacles * MDL_OBSTACLE_PLANE_BYTES);
    MdlCopy(&geom->obstacleDrags, drags, obstacles * 4);
    geom->obstacleTypes.resize(obstacles);
    for (uint32_t i = 0; i < obstacles; ++i) {
        const uint32_t type = EndianLoad32(types + 4 * i);
        // Types above 3 do not fail the load; they are stored as 0.
        geom->obstacleTypes[i] = type <= 3 ? type : 0;
    }

    for (uint32_t i = 0; i < clouds; ++i) {
        const uint8_t* record = c + MDL_CLOUD_BYTES * i;
        NeedTransform(geom, EndianLoad32(record + 4));
        const uint32_t mtl = EndianLoad32(record + 8);
        // Numbers run through the layered materials first and then the binary ones: with 2 layered
        // materials, number 3 is binary material 1.
        if (mtl < geom->m_layeredMtls.size()) {
            CModelLayeredMtl& layered = geom->m_layeredMtls[mtl];
            layered.flags2 |= 0x8;
            // Sort modes 0 and 11 give way to 15 on a layered material used by a cloud; other
            // modes stay as the file set them.
            if (layered.sortMode == 0 || layered.sortMode == 11)
                layered.sortMode = 15;
        } else {
            geom->m_binaryMtls[mtl - geom->m_layeredMtls.size()].flags2 |= 0x8;
        }
    }
    return true;
}

// Returns 0 or the code of the first section that fails, and may leave the geometry half filled;
// MdlGeometryRead clears it then. The sections carry no positions of their own, so the order of
// the calls below is the file layout.
uint32_t ReadGeometry(CModelGeometry* geom, const uint8_t* chunk, uint32_t bytes) {
    // The version needs just 4 bytes and is tested before the header size, so a short chunk of
    // another version reports the version and not the header.
    if (bytes < 4 || EndianLoad32(chunk) != MDL_VERSION)
        return MDL_ERR_VERSION;
    if (bytes < MDL_GEOMETRY_HEADER_BYTES)
        return MDL_ERR_HEADER;
    const uint8_t* h = chunk;
    geom->version = EndianLoad32(h);
    geom->sectionFlags = EndianLoad32(h + 8);
    geom->modelSignature = EndianLoad32(h + 12);
    geom->visSignature = EndianLoad32(h + 16);
    geom->textureModeFlag = EndianLoad32(h + 32);
    geom->classFlags = EndianLoad32(h + 36);
    geom->reduction1 = MdlLoadF32(h + 40);
    geom->reduction2 = MdlLoadF32(h + 44);
    // These class bits set flags directly. The section readers add to the same word later, so it
    // is only ever or-ed into.
    if (geom->classFlags & 0x1000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    if (geom->classFlags & 0x8000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    if (geom->classFlags & 0x10000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;

    // The size test above keeps this subtraction from wrapping.
    CMdlCursor cur(chunk + MDL_GEOMETRY_HEADER_BYTES, bytes - MDL_GEOMETRY_HEADER_BYTES);
    if (!ReadLights(geom, cur, h))
        return MDL_ERR_LIGHTS;

    const uint32_t layeredCount = h[24];
    const uint32_t shaderCount = h[28];
    // These limits are tested before any material bytes are taken. The texture mode flag matters
    // to both material readers, as it decides whether their mode column is there.
    if (layeredCount == 255 || shaderCount > MDL_MAX_SHADERS || geom->textureModeFlag > MDL_MAX_TEXTURE_MODE)
        return MDL_ERR_MATERIALS;
    // With no layered materials the shader columns are not read either, even if the header gives a
    // shader count.
    if (layeredCount && !ReadLayeredMaterials(geom, cur, layeredCount, shaderCount))
        return MDL_ERR_MATERIALS;
    if (h[25] && !ReadBinaryMaterials(geom, cur, h))
        return MDL_ERR_MATERIALS;

    if (geom->sectionFlags & MDL_SECTION_CLOTHS) {
        // The section starts with its byte length and the cloth count. The records are checked
        // against both before they are copied.
        const uint32_t clothBytes = cur.U32();
        geom->clothCount = cur.U32();
        const uint8_t* cloths = cur.Take(clothBytes);
        if (!cloths || !MdlClothSectionFits(cloths, clothBytes, geom->clothCount))
            return MDL_ERR_CLOTHS;
        MdlCopy(&geom->cloths, cloths, clothBytes);
    }
    if ((geom->sectionFlags & MDL_SECTION_LIGHTNINGS) && !ReadLightnings(geom, cur, EndianLoad16(h + 82)))
        return MDL_ERR_LIGHTNINGS;

    const uint32_t geosetCount = EndianLoad32(h + 68);
    // The count is a raw 32-bit word, so it is limited before the resize below allocates for it.
    if (geosetCount > MDL_MAX_GEOSETS)
        return MDL_ERR_GEOSETS;
    geom->geosets.resize(geosetCount);
    for (CModelGeoset& set : geom->geosets)
        if (!ReadGeoset(geom, cur, &set))
            return MDL_ERR_GEOSETS;
    if (!ReadCollisionMeshes(geom, cur, EndianLoad16(h + 76)) || !ReadMeshes(geom, cur, EndianLoad16(h + 78)))
        return MDL_ERR_GEOSETS;
    if (!ReadStreaks(geom, cur, h))
        return MDL_ERR_STREAKS;
    if (!ReadVisTracks(&geom->visTracks, cur, EndianLoad32(h + 72)))
        return MDL_ERR_GEO_VIS_TRACKS;
    if (!ReadClouds(geom, cur, h))
        return MDL_ERR_CLOUDS;
    // The sections must use up the chunk. A count that is too small but otherwise plausible is
    // caught here by the bytes it leaves over.
    if (cur.Left())
        return MDL_ERR_TRAILING;

    // Clouds, cloths and lightnings raise this flag; lights and streaks alone do not.
    if (geom->cloudCount || (geom->sectionFlags & (MDL_SECTION_CLOTHS | MDL_SECTION_LIGHTNINGS)))
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    return 0;
}

}  // namespace

// The caller fills the path lists beforehand, and they survive both success and failure.
// Everything else is reset first, so the same object can be read into again, and after an error
// nothing of the failed chunk stays behind.
uint32_t MdlGeometryRead(CModelGeometry* geom, const uint8_t* chunk, uint32_t bytes) {
    // Set aside before the reset, because the layered materials are checked against the number of
    // texture paths.
    CMdlStringList texturePaths = std::move(geom->texturePaths);
    CMdlStringList materialPaths = std::move(geom->materialPaths);
    *geom = CModelGeometry();
    geom->texturePaths = std::move(texturePaths);
    geom->materialPaths = std::move(materialPaths);
    const uint32_t code = ReadGeometry(geom, chunk, bytes);
    if (code) {
        // The same exchange again, as the failed read has left sections partly filled.
        texturePaths = std::move(geom->texturePaths);
        materialPaths = std::move(geom->materialPaths);
        *geom = CModelGeometry();
        geom->texturePaths = std::move(texturePaths);
        geom->materialPaths = std::move(materialPaths);
    }
    return code;
}
