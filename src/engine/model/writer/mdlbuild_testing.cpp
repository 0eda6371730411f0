/*
 * Turns models held in memory into the bytes of model files. MdlWriteFile is the entry for a whole
 * model: it has the geometry, the skeleton and the string lists written into a byte buffer one
 * after the other and stores each as a chunk of a RIFF file. The section writers put a header of
 * counts first and then the data in a fixed order, without offsets, so counts, data and order have
 * to agree. Small converters turn the model's flags, modes and times back into the file's
 * encoding. Collision files and plane groups have writers of their own.
 */
#include "engine/model/writer/mdlbuild_testing.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/file/mdlmtl.h"

#include <cmath>
#include <cstring>

namespace {

// Appends values, low byte first, to a vector that it does not own and that must outlive it. It
// keeps no position of its own, so the vector may be cleared and refilled through the same writer,
// as MdlWriteCollisionFile does.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : m_out(out) {}
    // Only the low 8 bits are kept, so a count has to be below 256 to survive; 256 would be
    // written as 0.
    void U8(uint32_t v) { m_out->push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    // The source must not lie in the output vector itself, which may move as it grows.
    void Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out->insert(m_out->end(), b, b + n);
    }
    void Bytes(const std::vector<uint8_t>& v) { Bytes(v.data(), v.size()); }
    size_t Size() const { return m_out->size(); }
    uint8_t* At(size_t offset) { return m_out->data() + offset; }

private:
    std::vector<uint8_t>* m_out;
};

void StoreF32(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EndianStore32(p, bits);
}

// Key times in model ticks back to float seconds.
void KeyTimesToSeconds(uint8_t* times, uint32_t count) {
    // Ticks and floats are both four bytes, so the times are replaced in place and nothing moves.
    // It may run only once over the same bytes, as a second pass would read the floats as ticks.
    for (uint32_t i = 0; i < count; ++i)
        StoreF32(times + 4 * i, MdlBuildKeySeconds(int32_t(EndianLoad32(times + 4 * i))));
}

void WriteLightAnims(Writer& w, const CMdlRecordList& anims) {
    // Works on a copy, since the conversion overwrites the times and the model has to keep its
    // ticks.
    std::vector<uint8_t> bytes = anims.bytes;
    for (uint32_t i = 0; i < anims.Count(); ++i) {
        uint8_t* p = bytes.data() + anims.offsets[i];
        const uint32_t c = EndianLoad32(p + 8);
        uint8_t* track = p + MDL_LIGHT_ANIM_HEAD_BYTES;
        KeyTimesToSeconds(track, c);
        // Skips the colour track: four bytes of time and three of colour per key. Two keys take 14
        // bytes.
        track += 7 * size_t(c);
        for (uint32_t k = 0; k < 3; ++k) {
            // Three more counts stand at offsets 12, 16 and 20, each for a track of four-byte
            // times and four-byte values. A count of zero moves nothing, so the next track starts
            // at the same place.
            const uint32_t n = EndianLoad32(p + 12 + 4 * k);
            KeyTimesToSeconds(track, n);
            track += 8 * size_t(n);
        }
    }
    w.Bytes(bytes);
}

// The materials go out as whole records, but the layers go out field by field: the flags of all
// layers, then all texture arrays, and so on. Each loop must therefore cover the same layers in
// the same order.
void WriteLayered(Writer& w, const CModelGeometry& geom) {
    for (const CModelLayeredMtl& mtl : geom.m_layeredMtls) {
        w.U8(MdlBuildRenderFlags(mtl.renderFlags, mtl.flags2));
        w.U8(MdlBuildSortMode(mtl.sortMode));
        w.U32(mtl.value);
        w.U8(mtl.pixelShaderId);
        w.U8(mtl.shaderCount);
    }
    for (const CModelLayer& layer : geom.m_layers)
        w.U16(MdlBuildTexFlags(layer.texFlags));
    // Stored as a signed byte, so -2 becomes 0xFE.
    for (const CModelLayer& layer : geom.m_layers)
        w.U8(uint8_t(int8_t(layer.texArray)));
    for (const CModelLayer& layer : geom.m_layers)
        w.U32(layer.texTransform);
    for (const CModelLayer& layer : geom.m_layers)
        w.U8(MdlBuildTexOp(layer.texOp));
    for (const CModelLayer& layer : geom.m_layers)
        w.U8(layer.texPathIndex);
    // The mode bytes are there only when the flag is set, and the header carries the same flag.
    // WriteBinary follows the same rule.
    if (geom.textureModeFlag)
        for (const CModelLayer& layer : geom.m_layers)
            w.U8(MdlBuildMode(layer.mode));
}

// Laid out like WriteLayered, with records for the materials and then one field at a time.
// firstConst and endConst are not written, so the constants have to lie in material order with
// constCount of them for each.
void WriteBinary(Writer& w, const CModelGeometry& geom) {
    for (const CModelBinaryMtl& mtl : geom.m_binaryMtls) {
        w.U8(MdlBuildRenderFlags(mtl.renderFlags, mtl.flags2));
        w.U8(mtl.value1);
        w.U32(mtl.value);
        w.U8(mtl.pixelShaderId);
        w.U8(mtl.constCount);
        w.U8(mtl.value8);
    }
    for (const CModelBinaryTex& tex : geom.m_binaryTexs)
        w.U16(MdlBuildTexFlags(tex.texFlags));
    for (const CModelBinaryTex& tex : geom.m_binaryTexs)
        w.U8(tex.texPathIndex);
    if (geom.textureModeFlag)
        for (const CModelBinaryTex& tex : geom.m_binaryTexs)
            w.U8(MdlBuildMode(tex.mode));
    for (const CModelMtlConst& c : geom.m_mtlConsts)
        w.U32(c.first);
    for (const CModelMtlConst& c : geom.m_mtlConsts)
        w.U32(c.second);
    // One byte more than the length, to take in the terminating zero that separates the names.
    for (const CModelMtlConst& c : geom.m_mtlConsts)
        w.Bytes(c.name.c_str(), c.name.size() + 1);
    for (const CModelUvAnim& uv : geom.m_uvAnims)
        w.U32(uv.first);
    for (const CModelUvAnim& uv : geom.m_uvAnims)
        w.U32(uv.second);
}

// The counts come first, because the arrays after them carry no lengths. The index starts are not
// written, only the three counts. The vertices are copied as they are and must already have the
// layout that fileFvf describes.
void WriteGeoset(Writer& w, const CModelGeoset& set) {
    w.U16(set.mtlIndex);
    w.U16(set.flags);
    for (uint32_t level = 0; level < 3; ++level)
        w.U32(set.indexCount[level]);
    w.U32(set.vertexCount);
    w.U32(set.fileFvf);
    w.U32(set.groupCount);
    w.U32(set.transformCount);
    w.U32(set.recordCount);
    for (uint16_t index : set.indices)
        w.U16(index);
    w.Bytes(set.vertices);
    for (uint32_t n : set.groups)
        w.U32(n);
    for (uint32_t id : set.transforms)
        w.U32(id);
    w.Bytes(set.records);
}

// The section of clouds in file order: each cloud's emitters after the
// previous cloud's, in the order of their ordinals.
void WriteClouds(Writer& w, const CModelGeometry& geom) {
    // A copy, because the emitter counts in it are rewritten below.
    std::vector<uint8_t> clouds = geom.clouds;
    // Gathers the emitters of each cloud by their ordinals. Owners 0, 1, 0 with ordinals 0, 0, 1
    // give the lists {0, 2} and {1}. The ordinals of a cloud must run from 0 without gaps, as a
    // gap would stay 0 and write emitter 0 there. Each owner must be below cloudCount.
    std::vector<std::vector<uint32_t>> owned(geom.cloudCount);
    for (uint32_t k = 0; k < geom.m_emitterCount; ++k) {
        std::vector<uint32_t>& list = owned[geom.emitterCloud[k]];
        const uint32_t ordinal = geom.emitterOrdinal[k];
        if (list.size() <= ordinal)
            list.resize(ordinal + 1);
        list[ordinal] = k;
    }
    // The count at offset 80 comes from the lists, so it matches the emitters written below even
    // if the stored one differs.
    for (uint32_t i = 0; i < geom.cloudCount; ++i)
        EndianStore32(clouds.data() + MDL_CLOUD_BYTES * i + 80, uint32_t(owned[i].size()));
    w.Bytes(clouds);
    for (const std::vector<uint32_t>& list : owned)
        for (uint32_t k : list)
            w.Bytes(geom.cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * size_t(k), MDL_CLOUD_EMITTER_BYTES);
    w.Bytes(geom.obstaclePlanes);
    w.Bytes(geom.obstacleDrags);
    for (uint32_t type : geom.obstacleTypes)
        w.U32(type);
}

// Has to give exactly what WriteClouds writes, as the header announces this size before the
// section exists. The 8 is four bytes of drag and four of type for each obstacle.
uint32_t CloudSectionBytes(const CModelGeometry& geom) {
    return geom.cloudCount * MDL_CLOUD_BYTES + geom.m_emitterCount * MDL_CLOUD_EMITTER_BYTES +
           geom.obstacleCount * (MDL_OBSTACLE_PLANE_BYTES + 8);
}

// The fixed parts of all anims come first and then all their key records, which must be in the
// same order.
void WriteAnimList(Writer& w, const CMdlAnimList& list) {
    w.Bytes(list.fixed);
    w.Bytes(list.keys.bytes);
}

// Empty data makes no chunk, which lets callers pass optional parts without a test. The buffer
// gets its full size before the copy, and the lock is released with the same id.
void PutChunk(HRiff riff, uint32_t id, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return;
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, id);
    buffer->SetCountAlloc(uint32_t(bytes.size()), uint32_t(bytes.size()));
    std::memcpy(buffer->Ptr(), bytes.data(), bytes.size());
    RiffChunkUnlockWrite(riff, id);
}

// Closes the handle, so riff must not be used afterwards. The bytes are copied out because image
// ends with this function.
void FinishRiff(HRiff riff, std::vector<uint8_t>* out) {
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleClose(riff);
    out->assign(image.Ptr(), image.Ptr() + image.Count());
}

// Both tables are indexed by the model's value and give the file's byte. Their sizes, 16 and 15,
// are also the bounds that MdlBuildSortMode and MdlBuildTexOp test, so they have to change
// together.
constexpr uint8_t s_sortFile[16] = {0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 8, 0, 0, 0, 10};
constexpr uint8_t s_texOpFile[15] = {0, 8, 9, 1, 2, 3, 12, 4, 5, 10, 11, 0, 0, 6, 7};

}  // namespace

// Bits 0 to 3 stay, bits 4 and 5 move to 12 and 13, and bits 8 to 15 move to 4 to 11. So 0x113
// becomes 0x1013. Other bits are dropped.
uint32_t MdlFvfFromGrFvf(uint32_t grFvf) {
    return (grFvf & 0xF) | (((grFvf >> 4) & 0x3) << 12) | (((grFvf >> 8) & 0xFF) << 4);
}

uint8_t MdlBuildRenderFlags(uint32_t renderFlags, uint32_t flags2) {
    uint8_t b = 0;
    if (renderFlags & 0x80)
        b |= 0x1;
    if (renderFlags & 0x20000)
        b |= 0x2;
    if (renderFlags & 0x80000)
        b |= 0x4;
    if (renderFlags & 0x40)
        b |= 0x8;
    // Bits 2 and 3 of flags2 become bits 4 and 5 of the byte. Render flags 0xC0 with flags2 0x8
    // give 0x1 | 0x8 | 0x20 = 0x29. The lower two bits of flags2 are not written.
    b |= uint8_t((flags2 & 0xC) << 2);
    return b;
}

// A mode outside the table is written as 0 and not read past its end.
uint8_t MdlBuildSortMode(uint32_t sortMode) { return sortMode < 16 ? s_sortFile[sortMode] : 0; }

uint16_t MdlBuildTexFlags(uint32_t texFlags) {
    static constexpr uint32_t s_layerBits[16] = {0x1,   0x2,   0x8,   0x20,  0x200000, 0x40000, 0x800,  0x80,
                                                 0x100, 0x200, 0x400, 0x10,  0x40,     0x4000,  0x8000, 0x20000};
    uint16_t file = 0;
    // The place in the table is the file's bit and the entry is the model's. Flags 0x21 match
    // entries 0 and 3 and give 0x9. Flags without an entry are lost.
    for (uint32_t bit = 0; bit < 16; ++bit)
        if (texFlags & s_layerBits[bit])
            file = uint16_t(file | (1u << bit));
    return file;
}

uint8_t MdlBuildTexOp(uint32_t texOp) { return texOp < 15 ? s_texOpFile[texOp] : 0; }

uint8_t MdlBuildMode(uint8_t mode) {
    const uint8_t slot = mode & 0x1F;
    // Slots are written one higher, which keeps 0 free for a layer without a blit slot. The second
    // texture bit passes through unchanged.
    return uint8_t((slot < MDL_MODE_NO_BLIT ? slot + 1 : 0) | (mode & MDL_MODE_SECOND_TEXTURE));
}

// For 50000 ticks the first try, 0.5, already gives the ticks back. Above 2^24 not each tick count
// exists as a float, and then the limit of 64 steps ends the search with a close value.
float MdlBuildKeySeconds(int32_t ticks) {
    float s = float(double(ticks) / 100000.0);
    // The reader truncates seconds × 100000 in single precision: step to a
    // neighbour until that gives the ticks back.
    for (int step = 0; step < 64; ++step) {
        const float t = s * 100000.0f;
        // Kept in 64 bits, since the largest tick counts round up to 2^31 as a float, which does
        // not fit in 32 bits.
        const int64_t back = int64_t(t);
        if (back == ticks)
            break;
        s = std::nextafter(s, back < ticks ? INFINITY : -INFINITY);
    }
    return s;
}

int32_t MdlBuildSeqTime(float seconds) {
    // Finds the tick count whose single-precision product with 0.00001 is exactly the given float.
    // Rounding can put the first guess one off, so both neighbours are tried as well. If none
    // matches, the guess is returned and the time is only close.
    const int32_t guess = int32_t(std::lround(double(seconds) / 0.00001));
    for (int32_t t : {guess, guess - 1, guess + 1})
        if (float(t) * 0.00001f == seconds)
            return t;
    return guess;
}

void MdlWriteGeometry(const CModelGeometry& geom, std::vector<uint8_t>* out) {
    out->clear();
    Writer w(out);
    // The cloth and lightning bits are worked out from the contents, whatever the model's flags
    // say. The same local value decides below whether those sections are written, so the header
    // and the data cannot disagree.
    uint32_t sectionFlags = geom.sectionFlags & ~(MDL_SECTION_CLOTHS | MDL_SECTION_LIGHTNINGS);
    if (geom.clothCount || !geom.cloths.empty())
        sectionFlags |= MDL_SECTION_CLOTHS;
    if (geom.lightningCount)
        sectionFlags |= MDL_SECTION_LIGHTNINGS;
    w.U32(MDL_VERSION);
    w.U32(0);
    w.U32(sectionFlags);
    w.U32(geom.modelSignature);
    w.U32(geom.visSignature);
    w.U32(0);
    // These counts go out in 8 or 16 bits, so the lists must be small enough to fit.
    w.U8(uint32_t(geom.m_layeredMtls.size()));
    w.U8(uint32_t(geom.m_binaryMtls.size()));
    w.U16(uint32_t(geom.m_mtlConsts.size()));
    w.U8(uint32_t(geom.m_layers.size()));
    w.U8(uint32_t(geom.m_binaryTexs.size()));
    w.U16(uint32_t(geom.m_uvAnims.size()));
    w.U32(geom.textureModeFlag);
    w.U32(geom.classFlags);
    w.F32(geom.reduction1);
    w.F32(geom.reduction2);
    w.U8(geom.m_lightCount);
    w.U8(geom.streakSystemCount);
    w.U8(geom.m_streakCount);
    w.U8(0);
    w.U32(CloudSectionBytes(geom));
    w.U32(geom.cloudCount);
    w.U32(geom.m_emitterCount);
    w.U32(geom.obstacleCount);
    w.U32(uint32_t(geom.geosets.size()));
    w.U32(geom.visTracks.Count());
    w.U16(uint32_t(geom.collisionMeshes.size()));
    w.U16(geom.meshes.Count());
    w.U16(geom.lightAnims.Count());
    w.U16(geom.lightningCount);
    // Stops a field added or written in the wrong width from shifting everything after it. It
    // holds only because out was cleared first, as Size counts from the start of the vector.
    ASSERT(w.Size() == MDL_GEOMETRY_HEADER_BYTES);

    w.Bytes(geom.lights);
    WriteLightAnims(w, geom.lightAnims);
    if (!geom.m_layeredMtls.empty())
        WriteLayered(w, geom);
    if (!geom.m_binaryMtls.empty())
        WriteBinary(w, geom);
    if (sectionFlags & MDL_SECTION_CLOTHS) {
        // The length in bytes comes before the number of cloths, as it cannot be told from that
        // number.
        w.U32(uint32_t(geom.cloths.size()));
        w.U32(geom.clothCount);
        w.Bytes(geom.cloths);
    }
    if (sectionFlags & MDL_SECTION_LIGHTNINGS) {
        // The totals of sources and targets are not written. Only the counts inside the lightning
        // records say how many belong to each.
        w.Bytes(geom.lightnings);
        w.Bytes(geom.lightningSources);
        w.Bytes(geom.lightningTargets);
    }
    for (const CModelGeoset& set : geom.geosets)
        WriteGeoset(w, set);
    for (const CModelCollisionMesh& mesh : geom.collisionMeshes) {
        // The first count is of indices, not triangles, and the second of points with three floats
        // each. The collision mesh of MdlBuildFull gives 6 and 4.
        w.U32(uint32_t(mesh.indices.size()));
        w.U32(uint32_t(mesh.positions.size() / 3));
        for (uint16_t index : mesh.indices)
            w.U16(index);
        for (float f : mesh.positions)
            w.F32(f);
    }
    w.Bytes(geom.meshes.bytes);
    if (geom.streakSystemCount) {
        w.Bytes(geom.streakSystems);
        w.Bytes(geom.streakEmitters);
    }
    w.Bytes(geom.visTracks.bytes);
    if (geom.cloudCount)
        WriteClouds(w, geom);
}

void MdlWriteSkeleton(const CModelSkeleton& skel, std::vector<uint8_t>* out) {
    out->clear();
    Writer w(out);
    // The cylinders are left out when all three are 36, 72, 0. A single different value makes all
    // three go out.
    bool defaultCylinders = true;
    for (const auto& cylinder : skel.boundingCylinders)
        if (cylinder[0] != 36 || cylinder[1] != 72 || cylinder[2] != 0)
            defaultCylinders = false;
    w.U32(MDL_VERSION);
    w.U32(0);
    w.U32(skel.headerFlags);
    w.U32(skel.modelSignature);
    w.U32(skel.visSignature);
    w.U32(defaultCylinders ? 0 : 3);
    w.U32(uint32_t(skel.sequences.size()));
    w.U32(skel.classFlags);
    w.F32(skel.impostorDistance);
    w.U32(skel.value36);
    w.U32(skel.value40);
    w.U32(skel.m_geoAnimCount);
    w.U32(uint32_t(skel.value48));
    w.U32(skel.actionPointCount);
    w.U32(skel.m_visTrackCount);
    w.U16(uint32_t(skel.seqTimes.size()));
    w.U16(uint32_t(skel.pairedKeys.size()));
    w.U32(skel.soundKeyCount);
    w.U32(skel.soundEntryCount);
    w.U32(skel.texAnims.Count());
    w.U32(0);
    w.U16(skel.keyLists80.Count());
    w.U16(skel.transformLists.Count());
    w.U8(skel.keyLists84.Count());
    w.U8(skel.keyLists85.Count());
    w.U8(skel.byteKeyLists.Count());
    w.U8(skel.wideKeyLists.Count());
    ASSERT(w.Size() == MDL_SKELETON_HEADER_BYTES);

    if (!defaultCylinders)
        for (uint32_t slot = 0; slot < 3; ++slot) {
            // Each cylinder is preceded by its slot number, which makes 16 bytes for each.
            w.U32(slot);
            for (float f : skel.boundingCylinders[slot])
                w.F32(f);
        }
    w.Bytes(skel.actionPoints);
    WriteAnimList(w, skel.geoAnims);
    w.Bytes(skel.visTracks.bytes);
    // All times come first as ticks and then all value bytes, so entry i is split over two arrays.
    for (const CModelSeqTime& time : skel.seqTimes)
        w.U32(uint32_t(MdlBuildSeqTime(time.seconds)));
    for (const CModelSeqTime& time : skel.seqTimes)
        w.U8(time.value);
    for (const CModelSequence& seq : skel.sequences) {
        // A sequence names its times by byte indexes.
        ASSERT(seq.firstTime + seq.timeCount <= 0xFF);
        w.U8(seq.byte0);
        w.U32(seq.animationId);
        w.U32(seq.word5);
        w.U32(seq.word9);
        w.U8(seq.firstTime);
        // The end index is one past the last time: a sequence with times 2 and 3 writes 2 and 4.
        w.U8(seq.firstTime + seq.timeCount);
        w.U32(seq.word15);
        w.U32(seq.word19);
    }
    w.Bytes(skel.transformLists.bytes);
    w.Bytes(skel.sounds);
    WriteAnimList(w, skel.texAnims);
    w.Bytes(skel.keyLists80.bytes);
    w.Bytes(skel.keyLists84.bytes);
    w.Bytes(skel.keyLists85.bytes);
    w.Bytes(skel.byteKeyLists.bytes);
    w.Bytes(skel.wideKeyLists.bytes);
    // All keys come before all values, so pairedValues has to follow the order of pairedKeys.
    for (uint32_t key : skel.pairedKeys)
        w.U32(key);
    w.Bytes(skel.pairedValues);
}

void MdlWriteStringList(const CMdlStringList& list, std::vector<uint8_t>* out) {
    out->clear();
    Writer w(out);
    w.U32(list.Count());
    for (const std::u16string& s : list.strings) {
        for (char16_t c : s)
            w.U16(c);
        // The zero ends each string, so a string must not contain one itself. A list with only
        // "kept" takes 4 + 10 = 14 bytes.
        w.U16(0);
    }
}

void MdlWriteFile(const CModelFile& file, const CMdlFileExtras& extras, std::vector<uint8_t>* out) {
    HRiff riff = RiffCreate(extras.type);
    // One buffer serves all chunks: the section writers clear it first, and PutChunk copies it
    // before it is used again.
    std::vector<uint8_t> bytes;
    if (file.hasGeometry) {
        MdlWriteGeometry(file.geom, &bytes);
        PutChunk(riff, MDL_CHUNK_GEOMETRY, bytes);
    }
    if (file.hasSkeleton) {
        MdlWriteSkeleton(file.skel, &bytes);
        PutChunk(riff, MDL_CHUNK_SKELETON, bytes);
    }
    PutChunk(riff, MDL_CHUNK_UI_IMAGE, extras.uiImage);
    // The lists go out whether or not the geometry or skeleton is written, so a model without a
    // skeleton still names its textures.
    const std::pair<uint32_t, const CMdlStringList*> lists[] = {
        {MDL_CHUNK_TEXTURE_PATHS, &file.geom.texturePaths}, {MDL_CHUNK_SOUND_PATHS, &file.skel.soundPaths},
        {MDL_CHUNK_LINEAGE, &file.skel.lineage},            {MDL_CHUNK_MATERIAL_PATHS, &file.geom.materialPaths},
        {MDL_CHUNK_SKELETON_STRINGS, &file.skel.strings},
    };
    for (const auto& [id, list] : lists) {
        // Needed because an empty list would still give the four bytes of its count, which
        // PutChunk would store as a chunk.
        if (!list->Count())
            continue;
        MdlWriteStringList(*list, &bytes);
        PutChunk(riff, id, bytes);
    }
    if (extras.writeUnused) {
        bytes.clear();
        Writer w(&bytes);
        // With this word in front the chunk exists even when extras.unused is empty.
        w.U32(1);
        w.Bytes(extras.unused);
        PutChunk(riff, MDL_CHUNK_UNUSED, bytes);
    }
    PutChunk(riff, MDL_CHUNK_PLANES, extras.planes);
    FinishRiff(riff, out);
}

void MdlWriteCollisionFile(const CMdlCollision& collision, std::vector<uint8_t>* out) {
    HRiff riff = RiffCreate(MDL_RIFF_TYPE);
    std::vector<uint8_t> bytes;
    Writer w(&bytes);
    w.U32(2);
    // Shapes and cylinders are records of 16 bytes, and the count is worked out from the size.
    w.U32(uint32_t(collision.shapes.size() / 16));
    w.Bytes(collision.shapes);
    PutChunk(riff, MDL_CHUNK_COLLISION_SHAPES, bytes);
    // The writer keeps pointing at the same vector, so clearing it is enough to begin the next
    // chunk.
    bytes.clear();
    w.U32(1);
    w.U32(uint32_t(collision.cylinders.size() / 16));
    w.Bytes(collision.cylinders);
    PutChunk(riff, MDL_CHUNK_COLLISION_CYLINDERS, bytes);
    bytes.clear();
    w.U32(1);
    w.U32(collision.geometryClass);
    w.U32(collision.skeletonClass);
    PutChunk(riff, MDL_CHUNK_COLLISION_CLASS, bytes);
    FinishRiff(riff, out);
}

void MdlBuildPlanes(const std::vector<std::vector<uint8_t>>& groups, std::vector<uint8_t>* out) {
    out->clear();
    Writer w(out);
    w.U32(1);
    w.U32(uint32_t(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) {
        w.U32(uint32_t(i));
        // Each plane takes 16 bytes, so a group of 32 bytes counts 2. An empty group still writes
        // its index and a count of 0, which keeps the number of groups above right.
        w.U32(uint32_t(groups[i].size() / 16));
        w.Bytes(groups[i]);
    }
}
