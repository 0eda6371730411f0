// The compact skeleton chunk (3001) into the full skeleton chunk (4001):
// key times and rotations decoded, sequences merged with those of the
// lineage skeletons, sound keys bound to the merged sequences.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/compact/mdldecomp_internal.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/file/mdlsort.h"

#include <algorithm>

using namespace IMdlDecomp;

namespace {

// count records of a head of headBytes whose u32 at countAt is n, followed
// by n items of itemBytes, copied to out.
bool CopyCountedList(CMdlCursor& cur, uint32_t count, uint32_t headBytes, uint32_t countAt, uint32_t itemBytes,
                     std::vector<uint8_t>* out) {
    // Each record needs at least its head, so a count too large for the bytes left is refused
    // before the walk.
    if (!cur.Has(count, headBytes))
        return false;
    const uint8_t* first = cur.Pos();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(headBytes);
        if (!head || !cur.Take(uint64_t(EndianLoad32(head + countAt)) * itemBytes))
            return false;
    }
    // The records lie back to back, so they are copied as one block once the walk has found their
    // end; a malformed list adds nothing to out.
    PutBytes(out, first, uint64_t(cur.Pos() - first));
    return true;
}

// count key times into out as u32.
bool Times(CMdlCursor& cur, uint32_t count, std::vector<uint32_t>* times) {
    // Every code takes at least one byte.
    if (!cur.Has(count, 1))
        return false;
    // The table is sized only after the check above, so a false count cannot ask for more than
    // four bytes per byte left in the chunk.
    times->resize(count);
    const uint8_t* p = cur.Pos();
    const uint8_t* end = p + cur.Left();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(times->data(), &p, end, count))
        return false;
    // The decoder moves its own pointer, so the cursor has to be advanced by the bytes it consumed
    // before the next part is read.
    cur.Take(uint64_t(p - cur.Pos()));
    return true;
}

void PutTimes(std::vector<uint8_t>* out, const std::vector<uint32_t>& times) {
    for (uint32_t t : times)
        Put32(out, t);
}

// A track of count keys: times, then count × 12 bytes.
bool Track12(CMdlCursor& cur, uint32_t count, std::vector<uint8_t>* out) {
    std::vector<uint32_t> times;
    if (!Times(cur, count, &times))
        return false;
    const uint8_t* values = cur.Take(uint64_t(count) * 12);
    if (!values)
        return false;
    // Only the times are packed in the compact form; the 12-byte values are copied as they stand.
    // Nothing is written until both parts have been read.
    PutTimes(out, times);
    PutBytes(out, values, uint64_t(count) * 12);
    return true;
}

// Writes the decoded times, then four floats per key. Each key is stored as three angle
// differences from the key before it, so the keys must be decoded in order and a failure spoils
// all that follow.
bool Rotations(CMdlCursor& cur, uint32_t count, std::vector<uint8_t>* out) {
    std::vector<uint32_t> times;
    if (!Times(cur, count, &times))
        return false;
    PutTimes(out, times);
    const uint8_t* p = cur.Pos();
    const uint8_t* end = p + cur.Left();
    // The running angles start at zero, so the first key's differences are its angles.
    uint16_t angles[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 1};
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t i = 0; i < 3; ++i)
            if (!ExpandSignedDeltaVLEToWord(&p, end, &angles[i], angles[i]))
                return false;
        float q[4];
        MdlDecompRotation(angles, q);
        // q and -q are the same rotation, so the sign is chosen to keep neighbouring keys on the
        // same side, which lets interpolation take the short way. The first key is compared with
        // the identity, where the dot product is just q[3]: (0, 0, 0.6, -0.8) becomes (0, 0, -0.6,
        // 0.8).
        const float dot = k ? q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] : q[3];
        if (dot < 0)
            for (float& c : q)
                c = -c;
        // The quaternion is remembered after its sign was settled, so the choice carries on from
        // key to key.
        for (uint32_t i = 0; i < 4; ++i) {
            PutF32(out, q[i]);
            previous[i] = q[i];
        }
    }
    cur.Take(uint64_t(p - cur.Pos()));
    return true;
}

// N compact geo anims: the fixed records first, then the variable parts.
bool GeoAnims(CMdlCursor& cur, uint32_t count, std::vector<uint8_t>* fixed, std::vector<uint8_t>* keys) {
    // An animation takes at least its fixed record and three u16 counts, even with no keys.
    if (!cur.Has(count, MDL_GEO_ANIM_BYTES + 6))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = cur.Take(MDL_GEO_ANIM_BYTES);
        const uint32_t a = cur.U16(), b = cur.U16(), c = cur.U16();
        if (!cur.Ok())
            return false;
        // The compact form keeps each record next to its keys, while the full form wants all fixed
        // records together, as ReadAnims expects. Hence two buffers, which the caller writes one
        // after the other.
        PutBytes(fixed, record, MDL_GEO_ANIM_BYTES);
        Put16(keys, a), Put16(keys, b), Put16(keys, c);
        if (!Track12(cur, a, keys) || !Rotations(cur, b, keys) || !Track12(cur, c, keys))
            return false;
    }
    return true;
}

// Splits records and keys as GeoAnims does, but with two tracks, both with 12-byte values.
bool TexAnims(CMdlCursor& cur, uint32_t count, std::vector<uint8_t>* fixed, std::vector<uint8_t>* keys) {
    if (!cur.Has(count, MDL_TEX_ANIM_BYTES + 4))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = cur.Take(MDL_TEX_ANIM_BYTES);
        const uint32_t a = cur.U16(), b = cur.U16();
        if (!cur.Ok())
            return false;
        PutBytes(fixed, record, MDL_TEX_ANIM_BYTES);
        Put16(keys, a), Put16(keys, b);
        if (!Track12(cur, a, keys) || !Track12(cur, b, keys))
            return false;
    }
    return true;
}

// A 21-byte sound key record.
struct SoundKey {
    // In the chunk, number takes two bytes in the wide form and one in the narrow form, which
    // gives 21 or 20 bytes; here both are widened. number counts among the sequences that share
    // animationId, from 0.
    uint32_t time, animationId, number, path, value;
    uint16_t words[3];
};
struct SoundEntry {
    // Index into the final sequence table, or MDL_SOUND_KEY_ANY_SEQUENCE for a key bound to no
    // single sequence.
    uint32_t key;
    SoundKey record;
};

// The merged sequence table: from every source its own sequences (byte 0
// is 0), the model's for an id winning over its ancestors', renumbered into
// one time table. False when the result cannot be addressed.
struct MergeEntry {
    uint32_t source;
    // Points into the sources vector, which must not change while the merge runs.
    const SeqRecord* record;
};

// Gathers the sequences, sorts them by id and source, keeps one source per id, then copies each
// kept sequence's times into a new table. If the model has id 5 twice and an ancestor has 5 and 9,
// the result is the model's two entries for 5 and the ancestor's 9.
bool MergeSequences(const std::vector<SeqInfo>& sources, std::vector<SeqRecord>* sequences,
                    std::vector<uint32_t>* times, std::vector<uint8_t>* timeBytes) {
    std::vector<MergeEntry> entries;
    // A non-zero byte 0 marks a sequence that an ancestor's own expansion took from another
    // skeleton, as written further down; it is left out here. An id of 0 among the rest fails the
    // merge.
    for (uint32_t s = 0; s < sources.size(); ++s)
        for (const SeqRecord& record : sources[s].sequences)
            if (!record.bytes[0]) {
                if (!record.AnimationId())
                    return false;
                entries.push_back({s, &record});
            }
    MdlSortCompare(entries.data(), uint32_t(entries.size()), [](const MergeEntry& a, const MergeEntry& b) {
        const uint32_t ia = a.record->AnimationId(), ib = b.record->AnimationId();
        if (ia != ib)
            return ia < ib ? -1 : 1;
        return a.source < b.source ? -1 : a.source > b.source ? 1 : 0;
    });
    // Each id's entries start with those of its lowest source.
    std::vector<MergeEntry> kept;
    // first is the start of the current id's run. For (id, source) pairs (5,0), (5,0), (5,1),
    // (9,1), the third is dropped because its run began with source 0, and the fourth starts a new
    // run.
    for (size_t i = 0, first = 0; i < entries.size(); ++i) {
        if (entries[i].record->AnimationId() != entries[first].record->AnimationId())
            first = i;
        if (entries[i].source == entries[first].source)
            kept.push_back(entries[i]);
    }
    if (kept.size() > 65535) {
        LogMsg(LOG_SEVERITY_ERROR, "skeleton exceeds maximum sequences after combination");
        // The list is sorted by id, so the cut loses the highest ids. This is logged but does not
        // fail the merge.
        kept.resize(65535);
    }
    sequences->clear();
    times->clear();
    timeBytes->clear();
    for (const MergeEntry& entry : kept) {
        const SeqInfo& info = sources[entry.source];
        SeqRecord record = *entry.record;
        const uint32_t first = record.bytes[13], end = record.bytes[14];
        // Ranges were checked against their source's table when it was read.
        const uint32_t start = uint32_t(times->size());
        // The range is stored below in one byte per end, so a table over the limit fails the merge
        // before more times are added.
        if (start + (end - first) > MDLEXP_MAX_SEQ_TIMES) {
            LogMsg(LOG_SEVERITY_ERROR, "skeleton exceeds maximum sequence times after combination");
            return false;
        }
        // Times are copied per sequence, so a range shared by two sequences appears twice and the
        // merged table can outgrow its sources. A range of 3 to 5, with 10 times already written,
        // becomes 10 to 12.
        for (uint32_t t = first; t < end; ++t) {
            times->push_back(info.times[t]);
            timeBytes->push_back(info.timeBytes[t]);
        }
        record.bytes[0] = uint8_t(info.skeletonIndex);
        record.bytes[13] = uint8_t(start);
        record.bytes[14] = uint8_t(times->size());
        sequences->push_back(record);
    }
    return true;
}

// For each id the first sequence (in table order) whose id is not below it:
// sorted ids with the smallest table index of every id at or above them.
class SequenceFinder {
public:
    // For a table with ids 7, 3, 5 the sorted pairs are (3,1), (5,2), (7,0) and the suffix minimum
    // is 0 throughout, so a search for 4 gives 0, the place of id 7. The table need not be sorted
    // by id: a model without added ancestors keeps its own order.
    explicit SequenceFinder(const std::vector<SeqRecord>& sequences) {
        m_ids.reserve(sequences.size());
        for (uint32_t i = 0; i < sequences.size(); ++i)
            m_ids.push_back({sequences[i].AnimationId(), i});
        std::sort(m_ids.begin(), m_ids.end());
        m_suffixMin.resize(m_ids.size());
        uint32_t best = UINT32_MAX;
        for (size_t i = m_ids.size(); i-- > 0;) {
            best = std::min(best, m_ids[i].second);
            m_suffixMin[i] = best;
        }
    }
    // UINT32_MAX when none.
    uint32_t FirstNotBelow(uint32_t id) const {
        // With 0 as its index the search pair sorts before every real entry of the same id or
        // equals it, so the search lands on the first one.
        const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), std::pair<uint32_t, uint32_t>(id, 0));
        return it == m_ids.end() ? UINT32_MAX : m_suffixMin[size_t(it - m_ids.begin())];
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> m_ids;
    std::vector<uint32_t> m_suffixMin;
};

// Binds each sound key to a place in the final sequence table. With ids 4, 4, 9, a key for id 4
// and number 1 gets index 1, while number 2 reaches the 9 and is dropped. Dropped keys are logged
// and do not fail the model, so written can be less than the number of keys.
void ResolveSoundKeys(const std::vector<SoundKey>& keys, const uint8_t* entries, uint32_t entryCount,
                      const std::vector<SeqRecord>& sequences, uint32_t soundPathCount, const std::u16string& name,
                      std::vector<uint8_t>* out, uint32_t* written) {
    const SequenceFinder finder(sequences);
    std::vector<SoundEntry> resolved;
    for (const SoundKey& key : keys) {
        SoundEntry entry{0, key};
        // Such a key needs no lookup and its time is cleared, but it must still pass the path
        // check below.
        if (key.animationId == MDL_SOUND_KEY_ANY) {
            entry.key = MDL_SOUND_KEY_ANY_SEQUENCE;
            entry.record.time = 0;
        } else {
            const uint32_t first = finder.FirstNotBelow(key.animationId);
            // The sum is taken in 64 bits so that a missing id, UINT32_MAX, cannot wrap round to a
            // valid index. The finder may also return a higher id, which is why the id is compared
            // again.
            const uint64_t index = uint64_t(first) + key.number;
            if (first == UINT32_MAX || index >= sequences.size() ||
                sequences[size_t(index)].AnimationId() != key.animationId) {
                LogMsg(LOG_SEVERITY_ERROR, u"Model (%s): Sound effect missing sequence %u:%u", MdlNameReference(name).c_str(),
                       key.animationId, key.number);
                continue;
            }
            entry.key = uint32_t(index);
        }
        // The sound path byte names a path of chunk 3004; the sound stage
        // indexes its table with it.
        if (key.path >= soundPathCount) {
            LogMsg(LOG_SEVERITY_ERROR, u"Model (%s): Sound effect path %u of %u missing", MdlNameReference(name).c_str(), key.path,
                   soundPathCount);
            continue;
        }
        resolved.push_back(entry);
    }
    // Keys are ordered by sequence, then by time as a signed value, so 0xFFFFFFFF sorts before 0.
    // Equal keys keep their order from the chunk.
    std::stable_sort(resolved.begin(), resolved.end(), [](const SoundEntry& a, const SoundEntry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return int32_t(a.record.time) < int32_t(b.record.time);
    });
    // All indices come first, then the records in the same order, then the sound entries
    // unchanged; ReadPartialSkeleton counts on this layout.
    for (const SoundEntry& e : resolved)
        Put32(out, e.key);
    for (const SoundEntry& e : resolved) {
        Put32(out, e.record.time);
        Put32(out, e.record.path);
        Put32(out, e.record.value);
        for (uint16_t w : e.record.words)
            Put16(out, w);
    }
    PutBytes(out, entries, uint64_t(entryCount) * MDL_SOUND_ENTRY_BYTES);
    *written = uint32_t(resolved.size());
}

// Without a handle or a path chunk the count is 0, and ResolveSoundKeys then drops each key it is
// given.
uint32_t SoundPathCount(HRiff compact) {
    if (!compact)
        return 0;
    unsigned bytes = 0;
    const uint8_t* data = RiffChunkLock(compact, MDL_CHUNK_COMPACT_SOUND_PATHS, &bytes);
    if (!data)
        return 0;
    CMdlStringList list;
    if (bytes >= 4 && EndianLoad32(data) == 1)
        MdlStringListParse(&list, data + 4, bytes - 4);
    RiffChunkUnlock(compact, MDL_CHUNK_COMPACT_SOUND_PATHS);
    return list.Count();
}

// These guard counts that are narrowed to a 16-bit or 8-bit header field, where a larger value
// would be cut without notice.
bool Fits16(uint32_t count) { return count <= 0xFFFF; }
bool Fits8(uint32_t count) { return count <= 0xFF; }

}  // namespace

// Reads a 44-byte head and then the parts its flags announce, one after another with no offsets,
// so the reading order is fixed. The full form has another order, so parts are held in buffers and
// written at the end. Returns 0 on failure, with out left empty; result may then still hold values
// set on the way.
uint32_t MdlDecompSkeleton(const uint8_t* chunk, uint32_t bytes, std::vector<uint8_t>* out,
                           const std::u16string& modelName, HRiff compact, CMdlLineageSource* source,
                           CMdlSkeletonExpansion* result) {
    out->clear();
    *result = CMdlSkeletonExpansion();
    // Fewer than 5 bytes count as no skeleton: the call succeeds with out empty. From 5 to 43
    // bytes the head is incomplete and the call fails.
    if (bytes < 5)
        return 1;
    if (bytes < 44)
        return 0;
    const uint8_t* h = chunk;
    result->classFlags = EndianLoad32(h + 28);
    const uint32_t flags = EndianLoad32(h + 8);
    // The first 44 bytes carry over, and the sequence count among them is replaced after the
    // merge. The rest starts at zero, so a part whose flag is off is stored with a count of 0.
    uint8_t header[MDL_SKELETON_HEADER_BYTES] = {};
    std::memcpy(header, h, 44);

    CMdlCursor cur(chunk + 44, bytes - 44);
    const uint32_t cylinderCount = EndianLoad32(h + 20);
    const uint8_t* cylinders = cur.Take(uint64_t(cylinderCount) * 16);
    if (!cylinders)
        return 0;

    std::vector<uint8_t> actionPoints;
    if (flags & 0x8) {
        const uint32_t count = cur.U32();
        const uint8_t* points = cur.Take(uint64_t(count) * MDL_ACTION_POINT_BYTES);
        if (!points)
            return 0;
        PutBytes(&actionPoints, points, uint64_t(count) * MDL_ACTION_POINT_BYTES);
        EndianStore32(header + 52, count);
    }
    std::vector<uint8_t> geoFixed, geoKeys;
    uint32_t geoAnimCount = 0;
    if (flags & 0x10) {
        geoAnimCount = cur.U32();
        const uint32_t value = cur.U32();
        if (!cur.Ok() || !GeoAnims(cur, geoAnimCount, &geoFixed, &geoKeys))
            return 0;
        EndianStore32(header + 44, geoAnimCount);
        EndianStore32(header + 48, value);
    }
    SeqInfo own;
    own.name = modelName;
    if (flags & 0x100) {
        const uint32_t count = cur.U32();
        // The count ends up in a 16-bit header field, and each entry takes a 4-byte time and one
        // further byte, hence 5.
        if (!Fits16(count) || !cur.Has(count, 5))
            return 0;
        const uint8_t* values = cur.Take(uint64_t(count) * 4);
        const uint8_t* valueBytes = cur.Take(count);
        for (uint32_t i = 0; i < count; ++i)
            own.times.push_back(EndianLoad32(values + 4 * i));
        own.timeBytes.assign(valueBytes, valueBytes + count);
    }
    // A skeleton without sequences of its own would expand into a full one
    // that does not load, and count as expanded: it fails here instead.
    const uint32_t sequenceCount = EndianLoad32(h + 24);
    // The compact record lacks byte 0 of the full one. It is put back as 0, the mark of a model's
    // own sequence, and the other 22 bytes move up by one.
    if (!sequenceCount || !cur.Has(sequenceCount, 22))
        return 0;
    own.sequences.resize(sequenceCount);
    for (SeqRecord& record : own.sequences) {
        record.bytes[0] = 0;
        std::memcpy(record.bytes + 1, cur.Take(22), 22);
        // A range outside the time table cannot be merged or played.
        if (record.bytes[13] > record.bytes[14] || record.bytes[14] > own.times.size())
            return 0;
    }
    std::vector<uint8_t> transformLists;
    if (flags & 0x4000) {
        const uint32_t count = cur.U32();
        // Unlike the other optional lists, this one may not be empty when its flag is set.
        if (!count || !Fits16(count) || !CopyCountedList(cur, count, 16, 12, 4, &transformLists))
            return 0;
        EndianStore16(header + 82, uint16_t(count));
    }
    std::vector<SoundKey> soundKeys;
    const uint8_t* soundEntries = nullptr;
    uint32_t soundEntryCount = 0;
    if (flags & 0x200) {
        // The low 16 bits are the key count and bit 16 selects the wide record: 0x10003 means 3
        // keys of 21 bytes.
        const uint32_t word = cur.U32();
        soundEntryCount = cur.U32();
        const uint32_t keyCount = word & 0xFFFF;
        const bool wide = word & 0x10000;
        const uint32_t recordBytes = wide ? 21 : 20;
        if (!cur.Has(keyCount, recordBytes))
            return 0;
        for (uint32_t k = 0; k < keyCount; ++k) {
            SoundKey key;
            key.time = cur.U32();
            key.animationId = cur.U32();
            key.number = wide ? cur.U16() : cur.U8();
            key.path = cur.U8();
            key.value = cur.U32();
            for (uint16_t& w : key.words)
                w = cur.U16();
            soundKeys.push_back(key);
        }
        // This pointer stays inside the caller's chunk and is copied from only when the sounds are
        // written.
        soundEntries = cur.Take(uint64_t(soundEntryCount) * MDL_SOUND_ENTRY_BYTES);
        if (!cur.Ok())
            return 0;
    }
    std::vector<uint8_t> lists80;
    if (flags & 0x40) {
        const uint32_t count = cur.U32();
        if (!Fits16(count) || !CopyCountedList(cur, count, 8, 4, 8, &lists80))
            return 0;
        EndianStore16(header + 80, uint16_t(count));
    }
    std::vector<uint8_t> texFixed, texKeys;
    if (flags & 0x20) {
        const uint32_t count = cur.U32();
        const uint32_t value = cur.U32();
        if (!cur.Ok() || !TexAnims(cur, count, &texFixed, &texKeys))
            return 0;
        EndianStore32(header + 72, count);
        EndianStore32(header + 76, value);
    }
    struct ByteList {
        uint32_t flag, headerAt, itemBytes;
        std::vector<uint8_t> bytes;
    };
    // The order of this table is the order of the lists in the chunk, and it is not the order of
    // the flag values. Each count goes into a single header byte.
    ByteList byteLists[] = {{0x800, 85, 8, {}}, {0x2000, 86, 5, {}}, {0x1000, 87, 20, {}}};
    for (ByteList& list : byteLists)
        if (flags & list.flag) {
            const uint32_t count = cur.U32();
            if (!Fits8(count) || !CopyCountedList(cur, count, 8, 4, list.itemBytes, &list.bytes))
                return 0;
            header[list.headerAt] = uint8_t(count);
        }
    std::vector<uint8_t> paired;
    if (flags & 0x8000) {
        const uint32_t count = cur.U32();
        if (!Fits16(count) || !cur.Has(count, 6))
            return 0;
        // Three parallel arrays of 4, 1 and 1 bytes per entry become 12 bytes per entry: the u32
        // array unchanged, then the two bytes widened and interleaved. With first 1, 2 and second
        // 3, 4, the pairs are written as 1, 3, 2, 4.
        const uint8_t* keys = cur.Take(uint64_t(count) * 4);
        const uint8_t* first = cur.Take(count);
        const uint8_t* second = cur.Take(count);
        PutBytes(&paired, keys, uint64_t(count) * 4);
        for (uint32_t i = 0; i < count; ++i)
            Put32(&paired, first[i]), Put32(&paired, second[i]);
        EndianStore16(header + 62, uint16_t(count));
    }
    std::vector<uint8_t> visTracks;
    // Read near the end here but written right after the geo animations, where the full form has
    // them.
    if (flags & 0x80) {
        const uint32_t count = cur.U32();
        if (!cur.Ok() || !CopyCountedList(cur, count, 12, 4, 4, &visTracks))
            return 0;
        EndianStore32(header + 56, count);
    }
    std::vector<uint8_t> lists84;
    if (flags & 0x400) {
        const uint32_t count = cur.U32();
        if (!Fits8(count) || !CopyCountedList(cur, count, 8, 4, 8, &lists84))
            return 0;
        header[84] = uint8_t(count);
    }
    // The parts must use up the chunk exactly; bytes left over mean that flags and contents
    // disagree.
    if (!cur.Ok() || cur.Left())
        return 0;

    result->cylinderCount = cylinderCount;
    result->cylinders.assign(cylinders, cylinders + size_t(cylinderCount) * 16);

    // The sequence sources: the model, then its lineage depth first.
    std::vector<SeqInfo> sources;
    // The model has to be source 0, since the merge prefers the lowest source.
    sources.push_back(std::move(own));
    if (source && compact) {
        unsigned lineageBytes = 0;
        const uint8_t* lineage = RiffChunkLock(compact, MDL_CHUNK_COMPACT_LINEAGE, &lineageBytes);
        if (lineage) {
            LineageWalk walk;
            walk.source = source;
            walk.modelName = &modelName;
            walk.modelSignature = EndianLoad32(h + 12);
            walk.visSignature = EndianLoad32(h + 16);
            walk.geoAnimCount = geoAnimCount;
            walk.sources = &sources;
            // Listing the model itself makes a lineage that leads back to it stop there.
            walk.visited.push_back(modelName);
            walk.result = result;
            WalkLineage(&walk, lineage, lineageBytes, modelName, 0);
            RiffChunkUnlock(compact, MDL_CHUNK_COMPACT_LINEAGE);
        }
    }
    // Without its ancestors' sequences the model would be stored without
    // them for good: it is expanded again once they are there.
    if (result->lineageMissing)
        return 0;

    std::vector<SeqRecord> sequences;
    std::vector<uint32_t> times;
    std::vector<uint8_t> timeBytes;
    // A lone model keeps its sequences and times exactly as stored, without the sorting, the
    // renumbering or the refusal of id 0 that a merge brings.
    if (sources.size() == 1) {
        sequences = sources[0].sequences;
        times = sources[0].times;
        timeBytes = sources[0].timeBytes;
    } else if (!MergeSequences(sources, &sequences, &times, &timeBytes)) {
        return 0;
    }
    EndianStore16(header + 60, uint16_t(times.size()));
    EndianStore32(header + 24, uint32_t(sequences.size()));

    std::vector<uint8_t> sounds;
    // Sound keys are bound only now because their indices refer to the final table. The header
    // gets the number of keys that were kept, not the number read.
    if (flags & 0x200) {
        uint32_t written = 0;
        ResolveSoundKeys(soundKeys, soundEntries, soundEntryCount, sequences, SoundPathCount(compact), modelName,
                         &sounds, &written);
        EndianStore32(header + 64, written);
        EndianStore32(header + 68, soundEntryCount);
    }

    // ReadPartialSkeleton walks the parts in this same order, so a change here has to be made
    // there too.
    PutBytes(out, header, sizeof(header));
    PutBytes(out, cylinders, uint64_t(cylinderCount) * 16);
    PutBytes(out, actionPoints.data(), actionPoints.size());
    PutBytes(out, geoFixed.data(), geoFixed.size());
    PutBytes(out, geoKeys.data(), geoKeys.size());
    PutBytes(out, visTracks.data(), visTracks.size());
    PutTimes(out, times);
    PutBytes(out, timeBytes.data(), timeBytes.size());
    for (const SeqRecord& record : sequences)
        PutBytes(out, record.bytes, sizeof(record.bytes));
    PutBytes(out, transformLists.data(), transformLists.size());
    PutBytes(out, sounds.data(), sounds.size());
    PutBytes(out, texFixed.data(), texFixed.size());
    PutBytes(out, texKeys.data(), texKeys.size());
    PutBytes(out, lists80.data(), lists80.size());
    PutBytes(out, lists84.data(), lists84.size());
    for (const ByteList& list : byteLists)
        PutBytes(out, list.bytes.data(), list.bytes.size());
    PutBytes(out, paired.data(), paired.size());
    return 1;
}
