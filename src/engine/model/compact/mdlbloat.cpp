// The expansion driver: every chunk of a compact model file into the full
// model file and the collision file, and, in the archive, into the streams
// the loader reads.
#include "engine/model/compact/mdldecomp.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/compact/mdldecomp_internal.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlname.h"

#include <algorithm>

using namespace IMdlDecomp;

namespace {

// Writes no chunk at all for empty bytes. MdlDecompExpandAll relies on this: a failed expansion
// leaves its buffer empty, and the chunk is then simply absent from the output.
void PutChunk(HRiff riff, uint32_t id, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return;
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, id);
    buffer->SetCountAlloc(uint32_t(bytes.size()), uint32_t(bytes.size()));
    std::memcpy(buffer->Ptr(), bytes.data(), bytes.size());
    RiffChunkUnlockWrite(riff, id);
}

// A compact chunk's data (null, 0 when missing) for the length of a scope.
class ChunkView {
public:
    // The member initializers have already set m_data to null and m_bytes to 0 when the body runs,
    // so the lock call writes over defined values.
    ChunkView(HRiff riff, uint32_t id) : m_riff(riff), m_id(id) { m_data = RiffChunkLock(riff, id, &m_bytes); }
    ~ChunkView() {
        // Only a lock that returned data is paired with an unlock.
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    // A copy would unlock the same chunk a second time when it is destroyed.
    ChunkView(const ChunkView&) = delete;
    ChunkView& operator=(const ChunkView&) = delete;
    const uint8_t* Data() const { return m_data; }
    uint32_t Bytes() const { return m_bytes; }

private:
    HRiff m_riff;
    uint32_t m_id;
    const uint8_t* m_data = nullptr;
    unsigned m_bytes = 0;
};

void Report(const std::u16string& name, uint32_t chunkId, const ChunkView& chunk, uint32_t flags,
            std::vector<uint8_t>* out) {
    MdlDecompReportFailure(MdlNameReference(name).c_str(), chunkId, chunk.Bytes(), flags, chunk.Data(), out);
}

}  // namespace

// Folds each byte into a running 32-bit value that wraps on overflow. For the single byte 1, the
// start value is xored with 1 and 4, giving 0xa20b56f0, and doubling leaves 0x4416ade0. No bytes
// at all return the start value.
uint32_t MdlDecompChecksum(const uint8_t* bytes, uint32_t count) {
    uint32_t h = 0xa20b56f5;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = bytes[i];
        h = (h ^ c ^ (c << 2)) * 2;
    }
    return h;
}

// Logs the failure and empties the output buffer, releasing its memory, so that no half-expanded
// data reaches a chunk.
void MdlDecompReportFailure(const char16_t* fileName, uint32_t chunkId, uint32_t size, uint32_t flags,
                            const uint8_t* chunk, std::vector<uint8_t>* out) {
    LogMsg(LOG_SEVERITY_ERROR, "Model Decomp failed on '%S' chunk %u size %u flags %x", fileName, chunkId, size,
           flags);
    // A null chunk is summed as zero bytes, so it is not read even if size is not 0.
    LogMsg(LOG_SEVERITY_ERROR, "checksum %x", MdlDecompChecksum(chunk, chunk ? size : 0));
    out->clear();
    out->shrink_to_fit();
}

// Expands chunk by chunk and returns 1 only if none failed. A failure clears ok but does not stop
// the run, so the other chunks are still written. Geometry and skeleton come before the collision
// class and cylinder chunks, which are built from their results.
uint32_t MdlDecompExpandAll(HRiff compact, HRiff model, HRiff collision, const std::u16string& name,
                            CMdlLineageSource* source, CMdlBloatResult* result) {
    *result = CMdlBloatResult();
    uint32_t ok = 1;
    std::vector<uint8_t> out;

    uint32_t geometryClass = 0;
    {
        ChunkView chunk(compact, MDL_CHUNK_COMPACT_GEOMETRY);
        if (!MdlDecompGeometry(chunk.Data(), chunk.Bytes(), &out, &geometryClass)) {
            Report(name, MDL_CHUNK_COMPACT_GEOMETRY, chunk, geometryClass, &out);
            ok = 0;
        }
        PutChunk(model, MDL_CHUNK_GEOMETRY, out);
    }

    static constexpr uint32_t s_lists[][2] = {{MDL_CHUNK_COMPACT_TEXTURE_PATHS, MDL_CHUNK_TEXTURE_PATHS},
                                              {MDL_CHUNK_COMPACT_SOUND_PATHS, MDL_CHUNK_SOUND_PATHS},
                                              {MDL_CHUNK_COMPACT_MATERIAL_PATHS, MDL_CHUNK_MATERIAL_PATHS},
                                              {MDL_CHUNK_COMPACT_SKELETON_STRINGS, MDL_CHUNK_SKELETON_STRINGS},
                                              {MDL_CHUNK_COMPACT_UNUSED, MDL_CHUNK_UNUSED}};
    for (const auto& [from, to] : s_lists) {
        ChunkView chunk(compact, from);
        out.clear();
        // A missing list is not a failure; its output chunk is just left out.
        if (!chunk.Data())
            continue;
        // The length test comes first because the version word takes 4 bytes.
        if (chunk.Bytes() < 4 || EndianLoad32(chunk.Data()) != 1) {
            Report(name, from, chunk, 0, &out);
            ok = 0;
            continue;
        }
        // The unused chunk keeps its version word; the string lists drop it.
        const uint32_t skip = from == MDL_CHUNK_COMPACT_UNUSED ? 0 : 4;
        // A 20-byte string list gives 16 bytes of output. One that holds nothing but its version
        // word gives none, so PutChunk writes no chunk.
        PutBytes(&out, chunk.Data() + skip, chunk.Bytes() - skip);
        PutChunk(model, to, out);
    }

    // Lives outside the block below because the class flags and cylinders are needed again further
    // down.
    CMdlSkeletonExpansion skeleton;
    {
        ChunkView chunk(compact, MDL_CHUNK_COMPACT_SKELETON);
        const bool expanded = MdlDecompSkeleton(chunk.Data(), chunk.Bytes(), &out, name, compact, source, &skeleton);
        if (!expanded) {
            Report(name, MDL_CHUNK_COMPACT_SKELETON, chunk, skeleton.classFlags, &out);
            // Handed on so that MdlBloatBytes can tell a missing lineage, which yields no output,
            // from other failures, which yield a partial one.
            result->lineageMissing = skeleton.lineageMissing;
            ok = 0;
        }
        PutChunk(model, MDL_CHUNK_SKELETON, out);
        // out still holds the skeleton until it has been written above, so the lineage reuses the
        // buffer only now.
        if (expanded && skeleton.lineageCount) {
            out.clear();
            Put32(&out, skeleton.lineageCount);
            PutBytes(&out, skeleton.lineageNames.data(), skeleton.lineageNames.size());
            PutChunk(model, MDL_CHUNK_LINEAGE, out);
        }
    }

    // This chunk is written even if geometry or skeleton failed: a version word of 1, then the two
    // class values, 12 bytes in all.
    out.clear();
    Put32(&out, 1);
    Put32(&out, geometryClass);
    Put32(&out, skeleton.classFlags);
    PutChunk(collision, MDL_CHUNK_COLLISION_CLASS, out);

    {
        ChunkView chunk(compact, MDL_CHUNK_COMPACT_COLLISION);
        out.clear();
        // Both header words must be present before they are read, and this also keeps the
        // subtraction of 8 below from wrapping. A shorter or missing chunk is skipped without an
        // error.
        if (chunk.Bytes() >= 8) {
            const uint32_t count = EndianLoad32(chunk.Data() + 4);
            // Each shape takes 16 bytes, so a count of 3 needs 56 bytes with the header. The
            // product is made in 64 bits so that a huge count cannot wrap and pass. Bytes after
            // the last shape are not copied.
            if (EndianLoad32(chunk.Data()) != 2 || uint64_t(count) * 16 > chunk.Bytes() - 8) {
                Report(name, MDL_CHUNK_COMPACT_COLLISION, chunk, 0, &out);
                ok = 0;
            } else {
                PutBytes(&out, chunk.Data(), 8 + uint64_t(count) * 16);
                PutChunk(collision, MDL_CHUNK_COLLISION_SHAPES, out);
            }
        }
    }

    if (skeleton.cylinderCount) {
        out.clear();
        Put32(&out, 1);
        Put32(&out, skeleton.cylinderCount);
        PutBytes(&out, skeleton.cylinders.data(), skeleton.cylinders.size());
        PutChunk(collision, MDL_CHUNK_COLLISION_CYLINDERS, out);
    }

    {
        ChunkView chunk(compact, MDL_CHUNK_COMPACT_PLANES);
        out.clear();
        if (chunk.Bytes() > 4) {
            CMdlCursor cur(chunk.Data(), chunk.Bytes());
            // The declarators are evaluated from left to right, so the version is read before the
            // count.
            const uint32_t version = cur.U32(), count = cur.U32();
            const uint8_t* first = cur.Pos();
            // An entry takes at least 8 bytes, so this bounds the count by the chunk's size before
            // the loop starts.
            bool valid = cur.Ok() && version == 1 && count && cur.Has(count, 8);
            for (uint32_t k = 0; valid && k < count; ++k) {
                cur.U32();
                const uint32_t n = cur.U32();
                // An entry is one word, a count n and n times 16 bytes; with n = 2 it spans 40
                // bytes. The walk checks each entry and leaves the cursor at the end of the last
                // one.
                valid = cur.Ok() && cur.Take(uint64_t(n) * 16);
            }
            if (!valid) {
                Report(name, MDL_CHUNK_COMPACT_PLANES, chunk, 0, &out);
                ok = 0;
            } else {
                Put32(&out, 1);
                Put32(&out, count);
                // The entries are copied unchanged from the first one up to the cursor, so
                // anything after the last entry is dropped.
                PutBytes(&out, first, uint64_t(cur.Pos() - first));
                PutChunk(model, MDL_CHUNK_PLANES, out);
            }
        }
    }
    return ok;
}

// Expands a compact model held in memory into two file images. Both outputs are emptied first.
// MDL_BLOAT_NOTHING leaves them empty, while MDL_BLOAT_PARTIAL still fills them, without the
// chunks that failed.
uint32_t MdlBloatBytes(const uint8_t* compact, uint32_t bytes, const std::u16string& name, CMdlLineageSource* source,
                       std::vector<uint8_t>* model, std::vector<uint8_t>* collision) {
    model->clear();
    collision->clear();
    // Null or empty input is given the invalid type without being read, so it takes the same error
    // path as a wrong type.
    const uint8_t type = compact && bytes ? RiffGetType(bytes, compact) : RIFF_TYPE_INVALID;
    if (type != MDL_RIFF_TYPE && type != MDL_RIFF_TYPE_IMPOSTOR) {
        LogMsg(LOG_SEVERITY_ERROR, u"MdlBloat: '%s' is no compact model (type %u)", MdlNameReference(name).c_str(),
               unsigned(type));
        return MDL_BLOAT_NOTHING;
    }
    HRiff in = RiffOpen(RIFF_CREATE_NO_COPY, bytes, compact);
    // The full model keeps the type of its input, so an impostor stays one; the collision file has
    // a single type.
    HRiff full = RiffCreate(type);
    HRiff col = RiffCreate(MDL_RIFF_TYPE);
    CMdlBloatResult result;
    const uint32_t ok = MdlDecompExpandAll(in, full, col, name, source, &result);
    // Without the lineage the images are not written out, whatever chunks were already expanded.
    if (!result.lineageMissing) {
        TArray<uint8_t> image;
        RiffWrite(full, &image);
        model->assign(image.Ptr(), image.Ptr() + image.Count());
        TArray<uint8_t> second;
        RiffWrite(col, &second);
        collision->assign(second.Ptr(), second.Ptr() + second.Count());
    }
    HandleClose(col);
    HandleClose(full);
    HandleClose(in);
    if (result.lineageMissing)
        return MDL_BLOAT_NOTHING;
    return ok ? MDL_BLOAT_DONE : MDL_BLOAT_PARTIAL;
}
