/*
 * Holds a typed container of chunks, each a block of bytes under a 32-bit id, and turns it from
 * and into one flat image. RiffOpen parses an image and RiffCreate starts an empty one; both
 * return a handle to a RiffFile. Callers then borrow chunk data between a lock and its unlock,
 * shared for reading and exclusive for writing, and RiffWrite appends the result to a buffer. The
 * file's running byte total must match its non-empty chunks, as RiffWrite sizes its output by it.
 */
#include "base/services/riff.h"

#include "core/error/error.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"

#include <algorithm>

namespace {

// Set from RiffChunkLockWrite to RiffChunkUnlockWrite; meanwhile the chunk can be locked neither
// for reading nor again for writing.
constexpr uint32_t CHUNK_FLAG_WRITE_LOCK = 1;

// The header fields, read byte by byte from the image.
struct RiffHdr {
    uint32_t signature;
    uint8_t type;
};

// Used for its size alone; the fields are loaded one by one at offsets 0 and 4, so neither
// alignment nor byte order matters.
struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;
};
static_assert(sizeof(ChunkHdr) == 8, "a chunk header is 8 bytes on disk");

// A chunk with bytes == 0 counts as absent: it cannot be locked for reading, adds nothing to the
// total and is not written.
struct Chunk {
    uint32_t id;
    uint32_t flags = 0;
    // Number of readers holding the chunk; a write lock needs it to be 0.
    uint32_t readLock = 0;
    const uint8_t* data = nullptr;  // into the image, or into the write buffer after a write
    uint32_t bytes = 0;
    TArray<uint8_t> writeBuffer{256};
};

// The chunk lookup: records sorted by id (SortArrayFind), each naming the
// chunk's place in the creation order.
struct ChunkIndex {
    // Chunks are not removed or reordered once listed, so order stays a valid index into
    // RiffFile::chunks.
    uint32_t id;
    uint32_t order;
};

// Owns its chunks, and the image too unless RIFF_CREATE_NO_COPY is set; then the caller's data
// must outlive this object.
class RiffFile : public CRefObject {
public:
    ~RiffFile() override {
        for (Chunk* chunk : chunks)
            delete chunk;
        if (!(flags & RIFF_CREATE_NO_COPY))
            MemFree(const_cast<uint8_t*>(image));
    }

    Chunk* Find(uint32_t id) {
        uint32_t at;
        ChunkIndex* entry = SortArrayFind(index, id, &at);
        return entry ? chunks[entry->order] : nullptr;
    }

    // For an id that Find did not give: the search here just yields the place that keeps the index
    // sorted.
    Chunk* Add(uint32_t id) {
        uint32_t at;
        SortArrayFind(index, id, &at);
        Chunk* chunk = new Chunk;
        chunk->id = id;
        index.Insert(at, {id, chunks.Count()});
        chunks.Add(chunk);
        return chunk;
    }

    uint8_t type = RIFF_TYPE_INVALID;
    uint32_t flags = 0;
    // The header plus 8 + size for each non-empty chunk: chunks of 10 and 3 bytes add 18 and 11.
    // 64 bits wide, so that the sum does not wrap before RiffWrite checks it.
    uint64_t bytes = RIFF_HEADER_BYTES;  // what RiffWrite would write
    const uint8_t* image = nullptr;
    TArray<Chunk*> chunks;      // creation order
    TArray<ChunkIndex> index;   // by id
};

// Parses the chunks after the header. A later chunk of an id replaces the
// earlier one's data and keeps the earlier one's place. An image may hold
// very many chunks, so the records are gathered first and sorted once
// rather than looked up one by one.
void ParseChunks(RiffFile* riff, unsigned dataBytes) {
    struct Seen {
        uint32_t id;
        uint32_t sequence;
        const uint8_t* data;
        uint32_t bytes;
    };
    TArray<Seen> seen;
    const uint8_t* p = riff->image + RIFF_HEADER_BYTES;
    const uint8_t* end = riff->image + dataBytes;
    while (end - p >= static_cast<ptrdiff_t>(sizeof(ChunkHdr))) {
        uint32_t id = EndianLoad32(p);
        uint32_t size = EndianLoad32(p + 4);
        p += sizeof(ChunkHdr);
        // Compares the size with what is left rather than forming p + size, which could point far
        // outside the image.
        if (size > static_cast<uint64_t>(end - p))
            break;  // a truncated last chunk ends the parse silently
        // Skipped before it is recorded, so an empty chunk does not replace the data of an earlier
        // one with the same id.
        if (!size) {
            LogMsg(LOG_SEVERITY_WARNING, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        seen.Add({id, seen.Count(), p, size});
        p += size;
    }
    // By id, and within an id in file order: the first of a run gives the
    // place, the last the data.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
        return a.id != b.id ? a.id < b.id : a.sequence < b.sequence;
    });
    // Ids 7, 3, 7 with data a, b, c sort to 3b, 7a, 7c and merge to 3b, 7c. Sorting by first place
    // then gives 7c, 3b.
    TArray<Seen> kept;  // one per id: first place, last data
    for (uint32_t i = 0; i < seen.Count();) {
        uint32_t j = i;
        while (j + 1 < seen.Count() && seen[j + 1].id == seen[i].id)
            ++j;
        kept.Add({seen[i].id, seen[i].sequence, seen[j].data, seen[j].bytes});
        i = j + 1;
    }
    std::sort(kept.begin(), kept.end(), [](const Seen& a, const Seen& b) { return a.sequence < b.sequence; });
    riff->chunks.SetCountAlloc(kept.Count(), 0);
    riff->index.SetCountAlloc(kept.Count(), 0);
    for (const Seen& s : kept) {
        Chunk* chunk = new Chunk;
        chunk->id = s.id;
        chunk->data = s.data;
        chunk->bytes = s.bytes;
        // Must come before chunks.Add: Count() is still the place that the chunk is about to take.
        riff->index.Add({s.id, riff->chunks.Count()});
        riff->chunks.Add(chunk);
        riff->bytes += sizeof(ChunkHdr) + s.bytes;
    }
    // The entries were added in file order, but Find needs them by id.
    std::sort(riff->index.begin(), riff->index.end(),
              [](const ChunkIndex& a, const ChunkIndex& b) { return a.id < b.id; });
}

RiffFile* GetRiff(HRiff handle) { return static_cast<RiffFile*>(HandleGetObject(handle, 0)); }

HRiff MakeHandle(RiffFile* riff) { return HandleCreate(riff, "HRiff", 0, nullptr, nullptr); }

}  // namespace

// Tests data of unknown origin without asserting on its content. The length is checked first, so a
// short block is not read.
uint8_t RiffGetType(unsigned bytes, const void* data) {
    ASSERT(data);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (bytes < RIFF_HEADER_BYTES || EndianLoad32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return p[4];
}

HRiff RiffOpen(uint32_t flags, unsigned dataBytes, const void* data) {
    ASSERT(dataBytes);
    ASSERT(data);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    RiffHdr header;
    const RiffHdr* hdr = nullptr;
    // With too few bytes hdr stays null, and the assert below fires instead of a read past the
    // end.
    if (dataBytes >= RIFF_HEADER_BYTES) {
        header.signature = EndianLoad32(bytes);
        header.type = bytes[4];
        hdr = &header;
    }
    ASSERT(hdr);
    ASSERT(hdr->signature == RIFF_SIGNATURE);
    ASSERT(hdr->type < RIFF_TYPES);

    RiffFile* riff = new RiffFile;
    riff->flags = flags;
    riff->type = hdr->type;
    if (flags & RIFF_CREATE_NO_COPY) {
        riff->image = bytes;
    } else {
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(dataBytes));
        MemCopy(copy, data, dataBytes);
        riff->image = copy;
    }
    // Parses riff->image and not data, so that the chunks point into the copy when one was made.
    ParseChunks(riff, dataBytes);
    return MakeHandle(riff);
}

HRiff RiffCreate(uint8_t type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    RiffFile* riff = new RiffFile;
    riff->type = type;
    riff->flags = RIFF_CREATE_WRITE;
    return MakeHandle(riff);
}

// A missing or empty chunk gives null and 0 bytes and takes no lock, so it must not be unlocked.
// Otherwise each call needs its own RiffChunkUnlock.
const uint8_t* RiffChunkLock(HRiff handle, uint32_t id, unsigned* bytes) {
    RiffFile* riff = GetRiff(handle);
    ASSERT(riff);
    ASSERT(bytes);
    *bytes = 0;
    Chunk* chunk = riff->Find(id);
    if (!chunk || !chunk->bytes)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff handle, uint32_t id) {
    RiffFile* riff = GetRiff(handle);
    ASSERT(riff);
    Chunk* chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

// Returns the chunk's own buffer, emptied, for the caller to fill; old content is not carried
// over. With RIFF_CREATE_APPEND only new ids may be written.
TArray<uint8_t>* RiffChunkLockWrite(HRiff handle, uint32_t id) {
    RiffFile* riff = GetRiff(handle);
    ASSERT(riff);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    Chunk* chunk = riff->Find(id);
    if (chunk) {
        ASSERT(!(riff->flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        // The old size leaves the total here and the new one joins it at the unlock: rewriting 10
        // bytes as 4 takes off 18, then adds 12.
        if (chunk->bytes) {
            ASSERT(riff->bytes > chunk->bytes + sizeof(ChunkHdr));
            riff->bytes -= chunk->bytes + sizeof(ChunkHdr);
        }
    } else {
        chunk = riff->Add(id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->writeBuffer.SetCount(0);
    return &chunk->writeBuffer;
}

void RiffChunkUnlockWrite(HRiff handle, uint32_t id) {
    RiffFile* riff = GetRiff(handle);
    ASSERT(riff);
    Chunk* chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Taken only now, because the buffer may have moved while the caller filled it. The caller
    // must not change the array after this.
    chunk->data = chunk->writeBuffer.Ptr();
    chunk->bytes = chunk->writeBuffer.Count();
    if (chunk->bytes)
        riff->bytes += chunk->bytes + sizeof(ChunkHdr);
}

// Appends behind what the buffer already holds. No chunk may be locked for writing: one being
// rewritten keeps its old size while the total has already dropped it.
void RiffWrite(HRiff handle, TArray<uint8_t>* buffer) {
    RiffFile* riff = GetRiff(handle);
    ASSERT(riff);
    ASSERT(buffer);
    uint32_t start = buffer->Count();
    // Checked before the total is narrowed to 32 bits.
    ASSERT(riff->bytes < MAX_ALLOC - start);
    uint32_t count = start + static_cast<uint32_t>(riff->bytes);
    buffer->SetCountAlloc(count, count);
    // Fetched after the resize, which may move the storage.
    uint8_t* ptr = buffer->Ptr() + start;
    uint8_t* term = buffer->Ptr() + count;
    EndianStore32(ptr, RIFF_SIGNATURE);
    ptr[4] = riff->type;
    ptr += RIFF_HEADER_BYTES;
    for (const Chunk* chunk : riff->chunks) {
        if (!chunk->bytes)
            continue;
        uint8_t* chunkTerm = ptr + sizeof(ChunkHdr) + chunk->bytes;
        ASSERT(chunkTerm <= term);
        EndianStore32(ptr, chunk->id);
        EndianStore32(ptr + 4, chunk->bytes);
        MemCopy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr = chunkTerm;
    }
    // Holds when the running total agrees with the chunks just written.
    ASSERT(ptr == term);
}
