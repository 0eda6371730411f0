// Lineage skeletons: other models whose skeletons a model shares, named in
// its compact chunk 3005, whose sequences join the model's. Each is read
// from its full form and its own lineage followed, depth first. A name met
// again (a cycle, or one ancestor named twice) is refused, as is a disk name
// that could leave the model's folder.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/compact/mdldecomp_internal.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlname.h"

#include <algorithm>
#include <cstring>

namespace IMdlDecomp {

namespace {

// The expansion reads disk ancestors by their full names, so only a model
// named by a full path can have them.
bool Resolve(const std::u16string& from, const std::u16string& name, std::u16string* full) {
    if (!MdlIsArchiveName(name) && !MdlIsFullDiskPath(from))
        return false;
    return MdlLineageResolve(from, name, full);
}

// The name chunk 4008 stores: an archive path as it stands, a disk path
// relative to the model's folder (every disk ancestor lies inside it).
std::u16string StoredName(const std::u16string& model, const std::u16string& full) {
    if (MdlIsArchiveName(full))
        return full;
    // The clamp keeps substr from throwing when the path is shorter than the folder prefix; the
    // stored name is then empty.
    return full.substr(std::min(full.size(), MdlDirectoryLength(model)));
}

// An archive name is logged by its file id and format is ignored; format is used for disk names
// and must take exactly one UTF-16 string.
void LogName(const char16_t* format, const std::u16string& name) {
    if (MdlIsArchiveName(name))
        LogMsg(LOG_SEVERITY_ERROR, u"MdlBloat: unable to find anim file 0x%x", ExtractArchiveFileId(name.c_str()));
    else
        LogMsg(LOG_SEVERITY_ERROR, format, name.c_str());
}

// Walks count records without keeping them: a head of headBytes whose u32 at countAt is n, then n
// items of itemBytes. With a head of 12, countAt 4 and items of 4, a record with n = 3 takes 12 +
// 12 = 24 bytes. An n above maxItems fails the whole read.
bool ReadCounted(CMdlCursor& cur, uint32_t count, uint32_t headBytes, uint32_t countAt, uint32_t itemBytes,
                 uint32_t maxItems = UINT32_MAX) {
    if (!cur.Has(count, headBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(headBytes);
        if (!head)
            return false;
        const uint32_t n = EndianLoad32(head + countAt);
        if (n > maxItems) {
            LogMsg(LOG_SEVERITY_ERROR, "PartialSkeleton decomp error");
            return false;
        }
        // The product is taken in 64 bits: n = 0x40000000 with 4-byte items would wrap to 0 in 32
        // bits and the record would seem to fit.
        if (!cur.Take(uint64_t(n) * itemBytes))
            return false;
    }
    return true;
}

// Skips animations in the full layout: the fixed records of all of them first, then for each one
// keyCounts u16 key counts followed by its tracks. perKey gives the bytes one key takes in each
// track, so counts of 2, 1 and 0 with 16, 20 and 16 bytes skip 2 * 16 + 1 * 20 = 52 bytes.
bool ReadAnims(CMdlCursor& cur, uint32_t count, uint32_t fixedBytes, uint32_t keyCounts, const uint32_t* perKey) {
    if (!cur.Take(uint64_t(count) * fixedBytes) || !cur.Has(count, 2 * keyCounts))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t trackBytes = 0;
        for (uint32_t k = 0; k < keyCounts; ++k)
            trackBytes += uint64_t(cur.U16()) * perKey[k];
        if (!cur.Ok() || !cur.Take(trackBytes))
            return false;
    }
    return true;
}

// One lineage file: its full skeleton read and checked against the model's.
bool ReadLineageSkeleton(LineageWalk* walk, const std::u16string& full, const std::vector<uint8_t>& image,
                         SeqInfo* info) {
    // The riff calls get a 32-bit size, so a larger image is cut at UINT32_MAX instead of wrapping
    // to a small number.
    const uint32_t size = uint32_t(std::min<size_t>(image.size(), UINT32_MAX));
    const uint8_t type = RiffGetType(size, image.data());
    if (type != MDL_RIFF_TYPE && type != MDL_RIFF_TYPE_IMPOSTOR) {
        LogMsg(LOG_SEVERITY_ERROR, "failed to create riff");
        return false;
    }
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, size, image.data());
    unsigned bytes = 0;
    const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes);
    PartialSkeleton skel;
    // The parse copies what it keeps into skel's own vectors, so nothing points into the chunk
    // once it is unlocked and the handle closed.
    const bool read = chunk && ReadPartialSkeleton(chunk, bytes, &skel);
    if (chunk)
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    HandleClose(riff);
    if (!read) {
        LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: Parse error");
        return false;
    }
    // MdlDecompSkeleton takes the three values compared here from the model being expanded. An
    // ancestor that differs in one of them is refused, and WalkLineage goes on with the next name.
    if (skel.modelSignature != walk->modelSignature) {
        LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: Model signatures differ");
        return false;
    }
    if (skel.geoAnimCount != walk->geoAnimCount) {
        LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: Animation counts differ");
        return false;
    }
    if (skel.visSignature != walk->visSignature) {
        LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: Vis signatures differ");
        return false;
    }
    *info = std::move(skel.seq);
    // The name is set after the move, which replaces the whole of info. The skeleton index is left
    // to WalkLineage, which knows the place in the source list.
    info->name = full;
    return true;
}

}  // namespace

// Walks a full skeleton chunk in the order in which MdlDecompSkeleton writes it and keeps the
// signatures, the geo animation count, the time table and the sequences. The other parts are
// skipped by size, because the sequences can be found only by stepping over what precedes them. On
// failure skel may be partly filled and must not be used.
bool ReadPartialSkeleton(const uint8_t* chunk, uint32_t bytes, PartialSkeleton* skel) {
    if (bytes < MDL_SKELETON_HEADER_BYTES || EndianLoad32(chunk) != MDL_VERSION)
        return false;
    const uint8_t* h = chunk;
    skel->modelSignature = EndianLoad32(h + 12);
    skel->visSignature = EndianLoad32(h + 16);
    skel->geoAnimCount = EndianLoad32(h + 44);
    CMdlCursor cur(chunk + MDL_SKELETON_HEADER_BYTES, bytes - MDL_SKELETON_HEADER_BYTES);
    // Bytes per key in the full form: a 4-byte time plus 12 bytes of value make 16, and a rotation
    // key has four floats, so 4 + 16 = 20.
    static constexpr uint32_t s_geoKeys[] = {16, 20, 16};
    static constexpr uint32_t s_texKeys[] = {16, 16};
    if (!cur.Take(uint64_t(EndianLoad32(h + 20)) * 16) ||
        !cur.Take(uint64_t(EndianLoad32(h + 52)) * MDL_ACTION_POINT_BYTES) ||
        !ReadAnims(cur, skel->geoAnimCount, MDL_GEO_ANIM_BYTES, 3, s_geoKeys) ||
        !ReadCounted(cur, EndianLoad32(h + 56), 12, 4, 4, 0xFFFF))
        return false;
    const uint32_t timeCount = EndianLoad16(h + 60);
    const uint8_t* times = cur.Take(uint64_t(timeCount) * 4);
    const uint8_t* timeBytes = cur.Take(timeCount);
    const uint32_t sequenceCount = EndianLoad32(h + 24);
    const uint8_t* sequences = cur.Take(uint64_t(sequenceCount) * MDL_SEQUENCE_BYTES);
    // This check covers the three reads above, before their pointers are used.
    if (!cur.Ok())
        return false;
    // A sound key takes two places in the full chunk, a u32 sequence index in a leading array and
    // its record in a second one; the sound entries follow both.
    const uint64_t soundBytes = uint64_t(EndianLoad32(h + 64)) * (4 + MDL_SOUND_KEY_BYTES) +
                                uint64_t(EndianLoad32(h + 68)) * MDL_SOUND_ENTRY_BYTES;
    // The remaining parts are checked for size alone. The final test refuses bytes left over, so
    // the chunk must end exactly where its header's counts say.
    if (!ReadCounted(cur, EndianLoad16(h + 82), 16, 12, 4) || !cur.Take(soundBytes) ||
        !ReadAnims(cur, EndianLoad32(h + 72), MDL_TEX_ANIM_BYTES, 2, s_texKeys) ||
        !ReadCounted(cur, EndianLoad16(h + 80), 8, 4, 8) || !ReadCounted(cur, h[84], 8, 4, 8) ||
        !ReadCounted(cur, h[85], 8, 4, 8) || !ReadCounted(cur, h[86], 8, 4, 5) || !ReadCounted(cur, h[87], 8, 4, 20) ||
        !cur.Take(uint64_t(EndianLoad16(h + 62)) * 12) || cur.Left())
        return false;
    SeqInfo& seq = skel->seq;
    for (uint32_t i = 0; i < timeCount; ++i)
        seq.times.push_back(EndianLoad32(times + 4 * i));
    seq.timeBytes.assign(timeBytes, timeBytes + timeCount);
    seq.sequences.resize(sequenceCount);
    for (uint32_t i = 0; i < sequenceCount; ++i) {
        SeqRecord& record = seq.sequences[i];
        std::memcpy(record.bytes, sequences + MDL_SEQUENCE_BYTES * uint64_t(i), MDL_SEQUENCE_BYTES);
        // Bytes 13 and 14 are the first and the end index of a half-open range in the time table.
        // With 10 times, 7 to 10 passes and 7 to 11 fails. MergeSequences indexes the table by
        // these bytes without a check of its own.
        if (record.bytes[13] > record.bytes[14] || record.bytes[14] > timeCount)
            return false;
    }
    return true;
}

// Adds each ancestor to the sources before following that ancestor's own list. If the model names
// A and B, and A names C, the order is A, C, B, and MergeSequences prefers the earlier source for
// an id. An ancestor that fails is logged and skipped; a list that breaks off ends this level but
// keeps what was already added.
void WalkLineage(LineageWalk* walk, const uint8_t* chunk, uint32_t bytes, const std::u16string& from,
                 uint32_t depth) {
    CMdlCursor cur(chunk, bytes);
    const uint32_t version = cur.U32();
    const uint32_t count = cur.U32();
    if (!cur.Ok() || version != 1)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        for (;;) {
            const uint16_t c = cur.U16();
            if (!cur.Ok())
                return;   // the list runs past its chunk
            if (!c)
                break;
            // Characters past the cap are read but dropped, so the cursor still reaches the next
            // name.
            if (name.size() <= MDL_MAX_PATH)
                name += char16_t(c);
        }
        std::u16string full;
        if (!Resolve(from, name, &full)) {
            LogMsg(LOG_SEVERITY_ERROR, u"failed to combine skeleton %s", name.c_str());
            continue;
        }
        // The list starts with the model itself, so at most MDLEXP_MAX_LINEAGE ancestors get past
        // this test in one walk, counting those that fail later.
        if (std::find(walk->visited.begin(), walk->visited.end(), full) != walk->visited.end() ||
            walk->visited.size() > MDLEXP_MAX_LINEAGE || depth >= MDLEXP_MAX_LINEAGE) {
            LogMsg(LOG_SEVERITY_ERROR, u"failed to combine skeleton %s", full.c_str());
            continue;
        }
        // Entered before the read, so an ancestor that fails is not read again when another list
        // names it.
        walk->visited.push_back(full);

        std::vector<uint8_t> image;
        const CMdlLineageSource::EResult found = walk->source->Read(full, MDL_STREAM_FULL, &image);
        SeqInfo info;
        if (found != CMdlLineageSource::FOUND) {
            LogName(u"MdlBloat: unable to find anim file %s", full);
            // A missing file makes MdlDecompSkeleton fail as a whole; the other failures here
            // merely leave the ancestor out.
            if (found == CMdlLineageSource::MISSING)
                walk->result->lineageMissing = true;
            LogMsg(LOG_SEVERITY_ERROR, u"failed to combine skeleton %s", full.c_str());
            continue;
        }
        if (image.empty()) {
            LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: unable to lock file %x", ExtractArchiveFileId(full.c_str()));
            LogMsg(LOG_SEVERITY_ERROR, u"failed to combine skeleton %s", full.c_str());
            continue;
        }
        if (!ReadLineageSkeleton(walk, full, image, &info)) {
            LogMsg(LOG_SEVERITY_ERROR, u"failed to combine skeleton %s", full.c_str());
            continue;
        }
        // The model is source 0, so the first ancestor gets 1. Names are appended below in the
        // same order, which ties index k to the k-th name.
        info.skeletonIndex = uint32_t(walk->sources->size());
        walk->sources->push_back(std::move(info));
        ++walk->result->lineageCount;
        const std::u16string stored = StoredName(*walk->modelName, full);
        // Each UTF-16 unit is stored low byte first, so u'A' becomes 0x41 0x00, and two zero bytes
        // end the name.
        for (char16_t c : stored) {
            walk->result->lineageNames.push_back(uint8_t(c));
            walk->result->lineageNames.push_back(uint8_t(c >> 8));
        }
        walk->result->lineageNames.push_back(0);
        walk->result->lineageNames.push_back(0);

        // Its own ancestors, from its compact form.
        std::vector<uint8_t> compact;
        // Failing to get the compact form is no error: the ancestor's sequences are already in,
        // and just its own list goes unfollowed.
        if (walk->source->Read(full, MDL_STREAM_COMPACT, &compact) != CMdlLineageSource::FOUND || compact.empty())
            continue;
        const uint32_t size = uint32_t(std::min<size_t>(compact.size(), UINT32_MAX));
        const uint8_t type = RiffGetType(size, compact.data());
        if (type != MDL_RIFF_TYPE && type != MDL_RIFF_TYPE_IMPOSTOR)
            continue;
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, size, compact.data());
        unsigned lineageBytes = 0;
        const uint8_t* lineage = RiffChunkLock(riff, MDL_CHUNK_COMPACT_LINEAGE, &lineageBytes);
        if (lineage) {
            // Names in this list are resolved against the ancestor's path, not the model's. The
            // chunk stays locked during the recursion because the callee reads from it.
            WalkLineage(walk, lineage, lineageBytes, full, depth + 1);
            RiffChunkUnlock(riff, MDL_CHUNK_COMPACT_LINEAGE);
        }
        HandleClose(riff);
    }
}

}  // namespace IMdlDecomp
