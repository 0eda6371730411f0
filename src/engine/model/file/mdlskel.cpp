// The skeleton chunk (4001): an 88-byte header, then its sections in a fixed
// order, each failing the load with its own code. Unlike the geometry chunk,
// bytes after the last section are allowed.
#include "engine/model/file/mdlfile.h"

#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlfvf.h"

#include <utility>

namespace {

// count records of a head of headBytes whose u32 at countAt is n, followed by
// n items of itemBytes.
bool ReadCountedList(CMdlRecordList* list, CMdlCursor& cur, uint32_t count, uint32_t headBytes, uint32_t countAt,
                     uint32_t itemBytes) {
    // Room for every head is checked before the reserve, so a count larger than the chunk can hold
    // fails here instead of asking for a huge allocation.
    if (!cur.Has(count, headBytes))
        return false;
    const uint8_t* first = cur.Pos();
    list->offsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(headBytes);
        // With a 12-byte head, the count at 4 and 4-byte items, a count of 3 takes 12 + 12 = 24
        // bytes. The product is 64-bit, so a large count cannot wrap round to a small size.
        if (!head || !cur.Take(uint64_t(EndianLoad32(head + countAt)) * itemBytes))
            return false;
        // Offsets run from the first head, so they index the copied bytes as well: two such
        // 24-byte records give 0 and 24.
        list->offsets.push_back(uint32_t(head - first));
    }
    MdlCopy(&list->bytes, first, uint64_t(cur.Pos() - first));
    return true;
}

// count fixed records, then count variable parts each led by u16 key counts
// (keyCounts of them) whose tracks take the given bytes per key.
bool ReadAnimList(CMdlAnimList* list, CMdlCursor& cur, uint32_t count, uint32_t fixedBytes, uint32_t keyCounts,
                  const uint32_t* bytesPerKey) {
    // The fixed records of all the entries come first, then all the variable parts, so the two
    // blocks are walked separately and joined by index.
    const uint8_t* fixed = cur.Take(uint64_t(count) * fixedBytes);
    // Even a part without keys takes its counts, which is 6 bytes for three tracks.
    if (!fixed || !cur.Has(count, 2 * keyCounts))
        return false;
    MdlCopy(&list->fixed, fixed, uint64_t(count) * fixedBytes);
    const uint8_t* first = cur.Pos();
    list->keys.offsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(2 * keyCounts);
        if (!head)
            return false;
        // Key counts of 2, 0 and 3 at 16, 20 and 16 bytes per key give 32 + 0 + 48 = 80 bytes of
        // tracks after the counts.
        uint64_t trackBytes = 0;
        for (uint32_t k = 0; k < keyCounts; ++k)
            trackBytes += uint64_t(EndianLoad16(head + 2 * k)) * bytesPerKey[k];
        if (!cur.Take(trackBytes))
            return false;
        // The offset names the key counts and not the first track, so a reader of the record must
        // step over 2 * keyCounts bytes to reach the keys.
        list->keys.offsets.push_back(uint32_t(head - first));
    }
    MdlCopy(&list->keys.bytes, first, uint64_t(cur.Pos() - first));
    return true;
}

// A record is a u32 slot and three floats. The three slots are filled in order, and a slot without
// a record of its own takes the values of record 0: records for slots 0 and 2 leave slot 1 equal
// to slot 0.
bool ReadCylinders(CModelSkeleton* skel, CMdlCursor& cur, uint32_t count) {
    const uint8_t* records = cur.Take(uint64_t(count) * 16);
    if (!records)
        return false;
    if (!count)
        return true;   // the defaults stand
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const uint8_t* r = records;
        // The walk moves on only when the next record names this slot, so records are matched in
        // ascending slot order.
        if (next < count && EndianLoad32(records + 16 * next) == slot)
            r = records + 16 * next++;
        for (uint32_t k = 0; k < 3; ++k)
            skel->boundingCylinders[slot][k] = MdlLoadF32(r + 4 + 4 * k);
    }
    return true;
}

// Needs seqTimes filled already, because each sequence's range is checked against it. A skeleton
// without sequences is refused.
bool ReadSequences(CModelSkeleton* skel, CMdlCursor& cur, uint32_t count) {
    const uint8_t* records = cur.Take(uint64_t(count) * MDL_SEQUENCE_BYTES);
    if (!records || !count)
        return false;
    skel->sequences.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + MDL_SEQUENCE_BYTES * i;
        CModelSequence& seq = skel->sequences[i];
        // A lone byte leads the record, so the u32 fields sit at odd offsets and are loaded by
        // byte position, not through a struct.
        seq.animationId = EndianLoad32(r + 1);
        seq.byte0 = r[0];
        seq.word5 = EndianLoad32(r + 5);
        seq.word9 = EndianLoad32(r + 9);
        seq.word19 = EndianLoad32(r + 19);
        seq.word15 = EndianLoad32(r + 15);
        const uint32_t first = r[13], end = r[14];
        // A sequence owns times of the table; a range outside it or reversed
        // would hand the animation times that are not there.
        if (first > end || end > skel->seqTimes.size())
            return false;
        // The end is exclusive: first 2 and end 5 give times 2, 3 and 4, a count of 3. Equal
        // values give a sequence without times.
        seq.firstTime = first;
        seq.timeCount = end - first;
    }
    return true;
}

// Decides the animated flag: one sequence, one geo anim without keys and none of the other tracks
// and lists tested here. The count of geo anims is tested before Record(0) is read.
bool IsStatic(const CModelSkeleton& skel) {
    if (skel.sequences.size() != 1 || skel.m_visTrackCount || skel.m_geoAnimCount != 1 || skel.value48 < 0 ||
        skel.keyLists80.Count() || skel.texAnims.Count())
        return false;
    const uint8_t* keys = skel.geoAnims.keys.Record(0);
    return !EndianLoad16(keys) && !EndianLoad16(keys + 2) && !EndianLoad16(keys + 4);
}

// Fills the skeleton in place and returns 0 or the code of the first section that fails, leaving
// what was read so far for the caller to drop. The version is tested before the length, so a short
// chunk of another version reports the version.
uint32_t ReadSkeleton(CModelSkeleton* skel, const uint8_t* chunk, uint32_t bytes) {
    if (bytes < 4 || EndianLoad32(chunk) != MDL_VERSION)
        return MDL_ERR_VERSION;
    if (bytes < MDL_SKELETON_HEADER_BYTES)
        return MDL_ERR_HEADER;
    const uint8_t* h = chunk;
    skel->version = EndianLoad32(h);
    skel->headerFlags = EndianLoad32(h + 8);
    skel->modelSignature = EndianLoad32(h + 12);
    skel->visSignature = EndianLoad32(h + 16);
    skel->classFlags = EndianLoad32(h + 28);
    skel->impostorDistance = MdlLoadF32(h + 32);
    skel->value36 = EndianLoad32(h + 36);
    skel->value40 = EndianLoad32(h + 40);
    skel->value48 = int32_t(EndianLoad32(h + 48));
    skel->actionPointCount = EndianLoad32(h + 52);
    skel->m_geoAnimCount = EndianLoad32(h + 44);
    skel->m_visTrackCount = EndianLoad32(h + 56);
    skel->soundKeyCount = EndianLoad32(h + 64);
    skel->soundEntryCount = EndianLoad32(h + 68);

    // Each section is read where the one before it ended, so the reads below cannot be reordered,
    // even though their counts come from the header.
    CMdlCursor cur(chunk + MDL_SKELETON_HEADER_BYTES, bytes - MDL_SKELETON_HEADER_BYTES);
    if (!ReadCylinders(skel, cur, EndianLoad32(h + 20)))
        return MDL_ERR_CYLINDERS;

    const uint8_t* points = cur.Take(uint64_t(skel->actionPointCount) * MDL_ACTION_POINT_BYTES);
    if (!points)
        return MDL_ERR_ACTION_POINTS;
    MdlCopy(&skel->actionPoints, points, uint64_t(skel->actionPointCount) * MDL_ACTION_POINT_BYTES);

    static constexpr uint32_t s_geoAnimKeys[] = {16, 20, 16};   // time + translation, rotation, scale
    // At least one geo anim is required, which also lets IsStatic read the first one's keys.
    if (!skel->m_geoAnimCount ||
        !ReadAnimList(&skel->geoAnims, cur, skel->m_geoAnimCount, MDL_GEO_ANIM_BYTES, 3, s_geoAnimKeys))
        return MDL_ERR_GEO_ANIMS;

    if (!ReadCountedList(&skel->visTracks, cur, skel->m_visTrackCount, 12, 4, 4))
        return MDL_ERR_SKEL_VIS_TRACKS;

    const uint32_t timeCount = EndianLoad16(h + 60);
    // The times stand together, followed by one byte for each, so entry i is put together from two
    // arrays. The single Ok below answers for both takes.
    const uint8_t* times = cur.Take(uint64_t(timeCount) * 4);
    const uint8_t* timeBytes = cur.Take(timeCount);
    if (!cur.Ok())
        return MDL_ERR_SEQ_TIMES;
    skel->seqTimes.resize(timeCount);
    // Times are stored as signed whole numbers of 0.00001: 250000 becomes 2.5.
    for (uint32_t i = 0; i < timeCount; ++i)
        skel->seqTimes[i] = {timeBytes[i], float(int32_t(EndianLoad32(times + 4 * i))) * 0.00001f};

    if (!ReadSequences(skel, cur, EndianLoad32(h + 24)))
        return MDL_ERR_SEQUENCES;
    if (!ReadCountedList(&skel->transformLists, cur, EndianLoad16(h + 82), 16, 12, 4))
        return MDL_ERR_TRANSFORM_LISTS;

    if (skel->soundKeyCount || skel->soundEntryCount) {
        // Each key takes 4 bytes in a leading table of sequence indexes plus its own record; the
        // entries follow. The block is kept whole, so its users find the parts again from the two
        // counts.
        const uint64_t soundBytes = uint64_t(skel->soundKeyCount) * (4 + MDL_SOUND_KEY_BYTES) +
                                    uint64_t(skel->soundEntryCount) * MDL_SOUND_ENTRY_BYTES;
        const uint8_t* sounds = cur.Take(soundBytes);
        if (!sounds)
            return MDL_ERR_SOUNDS;
        MdlCopy(&skel->sounds, sounds, soundBytes);
    }

    static constexpr uint32_t s_texAnimKeys[] = {16, 16};
    if (!ReadAnimList(&skel->texAnims, cur, EndianLoad32(h + 72), MDL_TEX_ANIM_BYTES, 2, s_texAnimKeys))
        return MDL_ERR_TEX_ANIMS;
    // This count is a u16, while the four lists after it have one-byte counts at 84 to 87. Their
    // heads are alike and only the item size differs.
    if (!ReadCountedList(&skel->keyLists80, cur, EndianLoad16(h + 80), 8, 4, 8))
        return MDL_ERR_KEY_LISTS_80;
    if (!ReadCountedList(&skel->keyLists84, cur, h[84], 8, 4, 8))
        return MDL_ERR_CLOUDS;
    if (!ReadCountedList(&skel->keyLists85, cur, h[85], 8, 4, 8))
        return MDL_ERR_KEY_LISTS_85;
    if (!ReadCountedList(&skel->byteKeyLists, cur, h[86], 8, 4, 5))
        return MDL_ERR_BYTE_KEY_LISTS;
    if (!ReadCountedList(&skel->wideKeyLists, cur, h[87], 8, 4, 20))
        return MDL_ERR_WIDE_KEY_LISTS;

    const uint32_t pairs = EndianLoad16(h + 62);
    // All the keys come before all the values: 3 pairs are 12 bytes of keys and then 24 of values.
    // The keys are decoded here and the values stay raw bytes.
    const uint8_t* keys = cur.Take(uint64_t(pairs) * 4);
    const uint8_t* values = cur.Take(uint64_t(pairs) * 8);
    if (!cur.Ok())
        return MDL_ERR_PAIRED_TABLES;
    skel->pairedKeys.resize(pairs);
    for (uint32_t i = 0; i < pairs; ++i)
        skel->pairedKeys[i] = EndianLoad32(keys + 4 * i);
    MdlCopy(&skel->pairedValues, values, uint64_t(pairs) * 8);

    // Written as a negated test so that a NaN takes the default too, along with zero and negative
    // distances. The default is worked out from cylinder 0, which must have been read by now.
    if (!(skel->impostorDistance > 0))
        skel->impostorDistance =
            SkeletonDefaultImpostorDistance(skel->boundingCylinders[0][0], skel->boundingCylinders[0][1]);
    if (skel->headerFlags & 0x1)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    // Either of the two bits is enough.
    if (skel->headerFlags & 0x6)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    // Comes last because IsStatic looks at counts and lists from all over the chunk.
    if (!IsStatic(*skel))
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    return 0;
}

}  // namespace

// The three string lists are not part of this chunk, so they are set aside and put back whether
// the read succeeds or fails. Everything else starts from the defaults, which matters because
// flags are only ever added and cylinders may be left unset.
uint32_t MdlSkeletonRead(CModelSkeleton* skel, const uint8_t* chunk, uint32_t bytes) {
    CMdlStringList soundPaths = std::move(skel->soundPaths);
    CMdlStringList lineage = std::move(skel->lineage);
    CMdlStringList strings = std::move(skel->strings);
    *skel = CModelSkeleton();
    uint32_t code = ReadSkeleton(skel, chunk, bytes);
    // A failed read leaves an empty skeleton, not one filled up to the bad section.
    if (code)
        *skel = CModelSkeleton();
    skel->soundPaths = std::move(soundPaths);
    skel->lineage = std::move(lineage);
    skel->strings = std::move(strings);
    return code;
}
