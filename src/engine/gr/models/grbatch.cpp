// The sort groups and the draw batches of a render call.
#include "engine/gr/models/grbatch.h"

#include "core/error/error.h"
#include "engine/gr/device/grdebug.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/device/grqueue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

// Indexed by sort group: groups 1 to 3 go nearest first, 4 to 11 and 15 to 16 by state, 12 to 14
// farthest first. Group 0 has type 0, for which KeyOf has no key.
const uint32_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

namespace {

constexpr float FAR_AWAY = std::numeric_limits<float>::infinity();

TArray<GrSubmodel*> s_groups[GR_SORTS] = {
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64)};

// The nearest record distance of each collage and each shader.
TArray<float> s_collageDistance{64};
// Both tables are indexed directly by id, so they must cover each queued id before KeyOf reads
// them.
TArray<float> s_shaderDistance{64};

// Makes key a valid index and fills only the new entries: a table of 3 asked for key 5 grows to 6
// and fills entries 3 to 5.
void GrowTable(TArray<float>* table, uint32_t key, float fill) {
    const uint32_t count = table->Count();
    if (key < count)
        return;
    table->SetCountAlloc(key + 1, key + 1);
    std::fill(table->Ptr() + count, table->Ptr() + key + 1, fill);
}

// Takes the minimum over the records of all groups, so a small depth in one group also moves that
// shader or collage forward in a type 1 group.
void UpdateDistances(uint32_t keep) {
    if (!keep) {
        std::fill(s_collageDistance.Ptr(), s_collageDistance.Ptr() + s_collageDistance.Count(), FAR_AWAY);
        std::fill(s_shaderDistance.Ptr(), s_shaderDistance.Ptr() + s_shaderDistance.Count(), FAR_AWAY);
    }
    // With kept distances, an id past the end of a table gets 0 and so sorts as nearest. Otherwise
    // infinity is lowered by the first finite depth.
    const float fill = keep ? 0 : FAR_AWAY;
    for (const TArray<GrSubmodel*>& group : s_groups)
        for (uint32_t i = 0; i < group.Count(); ++i) {
            const GrSubmodel* record = group[i];
            GrowTable(&s_collageDistance, record->collageId, fill);
            GrowTable(&s_shaderDistance, record->shaderId, fill);
            if (keep)
                continue;
            float& collage = s_collageDistance[record->collageId];
            float& shader = s_shaderDistance[record->shaderId];
            collage = std::min(collage, record->depth);
            shader = std::min(shader, record->depth);
        }
}

// Sorting compares three words per record, built once: the comparisons then
// read no record and no table.
struct SortEntry {
    uint64_t a, b;
    uint32_t c;
    GrSubmodel* record;
};

bool operator<(const SortEntry& x, const SortEntry& y) {
    if (x.a != y.a)
        return x.a < y.a;
    if (x.b != y.b)
        return x.b < y.b;
    return x.c < y.c;
}

// Distances are never negative or not-a-number here (the model layer makes
// them 0), so their bit patterns order as the values do; -0 is 0.
uint32_t DistanceBits(float d) { return d > 0 ? std::bit_cast<uint32_t>(d) : 0; }
// Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF and 0
// becomes 0x80000000.
uint32_t ViewBits(int32_t view) { return uint32_t(view) ^ 0x80000000u; }

SortEntry KeyOf(GrSubmodel* r, uint32_t sortGroup) {
    const uint64_t shader = r->shaderId, collage = r->collageId;
    switch (s_sortType[sortGroup]) {
    case 1:
        // The id follows its distance so that two shaders at the same distance do not interleave,
        // which would cost extra selections.
        return {uint64_t(DistanceBits(s_shaderDistance[r->shaderId])) << 32 | shader,
                uint64_t(DistanceBits(s_collageDistance[r->collageId])) << 32 | collage, ViewBits(r->viewId), r};
    case 2:
        return {shader << 32 | collage, ViewBits(r->viewId), 0, r};
    case 3:
        // Inverted bits put the farthest first: 500 has larger bits than 50, so its inverse is
        // smaller. This is the record's own depth, not the nearest of its material.
        return {uint64_t(~DistanceBits(r->depth)) << 32 | shader, collage << 32 | ViewBits(r->viewId), 0, r};
    default:
        ASSERT_NO_DEFAULT(s_sortType[sortGroup]);
        return {};
    }
}

// The five 32-bit fields of a key, most significant first.
uint32_t Field(const SortEntry& e, uint32_t f) {
    switch (f) {
    case 0:
        return uint32_t(e.a >> 32);
    case 1:
        return uint32_t(e.a);
    case 2:
        return uint32_t(e.b >> 32);
    case 3:
        return uint32_t(e.b);
    default:
        return e.c;
    }
}

// When the fields' ranges in this group fit 64 bits together (ids are small
// numbers; distances are not), the keys are packed and sorted by radix, a
// byte a pass, skipping the bytes that do not vary. False otherwise.
bool SortPacked(const SortEntry* entries, uint32_t count, GrSubmodel** records) {
    struct Packed {
        uint64_t key;
        GrSubmodel* record;
    };
    constexpr uint32_t FIELDS = 5;
    uint32_t low[FIELDS], high[FIELDS];
    // Entry 0 seeds the ranges, so count must be at least 1; IGrBatchEmit sorts only groups of two
    // or more.
    for (uint32_t f = 0; f < FIELDS; ++f)
        low[f] = high[f] = Field(entries[0], f);
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t f = 0; f < FIELDS; ++f) {
            const uint32_t v = Field(entries[i], f);
            low[f] = std::min(low[f], v);
            high[f] = std::max(high[f], v);
        }
    uint32_t width[FIELDS], total = 0;
    for (uint32_t f = 0; f < FIELDS; ++f) {
        // Bits needed for the offset from the lowest value: 50 to 52 spans 2, which takes 32 - 30
        // = 2 bits. A span of 0 is handled apart because __builtin_clz(0) is undefined.
        width[f] = high[f] == low[f] ? 0 : 32 - uint32_t(__builtin_clz(high[f] - low[f]));
        total += width[f];
    }
    // The records are still untouched here, so the caller can sort by comparison instead.
    if (total > 64)
        return false;

    static TArray<Packed> s_buffers[2] = {TArray<Packed>(256), TArray<Packed>(256)};
    for (TArray<Packed>& buffer : s_buffers)
        buffer.SetCountAlloc(count, count);
    Packed* from = s_buffers[0].Ptr();
    Packed* to = s_buffers[1].Ptr();
    for (uint32_t i = 0; i < count; ++i) {
        // The most significant field goes in first and ends in the top bits, so packed keys order
        // as the fields do. Offsets 2 and 5 with widths 2 and 3 give 2 << 3 | 5 = 21.
        uint64_t key = 0;
        for (uint32_t f = 0; f < FIELDS; ++f)
            if (width[f])
                key = key << width[f] | (Field(entries[i], f) - low[f]);
        from[i] = {key, entries[i].record};
    }
    // Lowest byte first, so each pass must keep the order of equal bytes or it would undo the
    // passes before it. A total of 20 bits means shifts 0, 8 and 16.
    for (uint32_t shift = 0; shift < total; shift += 8) {
        uint32_t histogram[256] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++histogram[(from[i].key >> shift) & 0xFF];
        if (histogram[(from[0].key >> shift) & 0xFF] == count)
            continue;   // every key has the same byte here
        uint32_t offset = 0;
        // Turns counts into start positions: 3, 0, 2 become 0, 3, 3.
        for (uint32_t& bucket : histogram) {
            const uint32_t n = bucket;
            bucket = offset;
            offset += n;
        }
        for (uint32_t i = 0; i < count; ++i)
            to[histogram[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Skipped passes make the number of swaps vary, but the latest result is in from after each
    // swap.
    for (uint32_t i = 0; i < count; ++i)
        records[i] = from[i].record;
    return true;
}

void SortGroup(TArray<GrSubmodel*>* group, uint32_t sortGroup) {
    static TArray<SortEntry> s_entries{256};
    const uint32_t count = group->Count();
    s_entries.SetCountAlloc(count, count);
    SortEntry* entries = s_entries.Ptr();
    GrSubmodel** records = group->Ptr();
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = KeyOf(records[i], sortGroup);
    if (SortPacked(entries, count, records))
        return;
    std::sort(entries, entries + count);
    for (uint32_t i = 0; i < count; ++i)
        records[i] = entries[i].record;
}

// The walk over the non-empty groups in group order.
struct Cursor {
    uint32_t group;
    uint32_t index;
};

bool Valid(const Cursor& at) { return at.group < GR_SORTS; }
// Sorted records are read in an order unrelated to where they lie: the walk
// asks for the ones a little ahead early.
constexpr uint32_t PREFETCH_AHEAD = 8;
void PrefetchAhead(const Cursor& at) {
    const TArray<GrSubmodel*>& group = s_groups[at.group];
    if (at.index + PREFETCH_AHEAD < group.Count())
        __builtin_prefetch(group[at.index + PREFETCH_AHEAD]);
}
GrSubmodel* At(const Cursor& at) { return s_groups[at.group][at.index]; }
// Skips empty groups, so a valid cursor points at a record and At needs no check. Past the last
// record it stops at {GR_SORTS, 0}.
void Advance(Cursor* at) {
    if (++at->index < s_groups[at->group].Count())
        return;
    at->index = 0;
    while (++at->group < GR_SORTS && !s_groups[at->group].Count()) {
    }
}

// Static geometry counts as having normals; only a dynaset is asked for its vertex format.
bool HasNormals(const GrSubmodel* record) {
    return !record->dynamic || (record->dynamic->GetFvf() & GR_FVF_NORMAL);
}

// Sub-packets follow their batch's header in queue 2.
template <class P>
P* AppendInBatch(CGrDeviceBase* device, uint32_t* batchBytes) {
    static_assert(P::QUEUE == GR_QUEUE_IN_BATCH);
    // The packet may be filled in only until the next append, which can move the queue.
    auto* packet = new (device->AppendCommand(GR_QUEUE_DRAW, sizeof(P))) P{};
    packet->header = {uint32_t(sizeof(P)), P::TYPE};
    *batchBytes += uint32_t(sizeof(P));
    return packet;
}

// What a record draws with: its material's words, or the debug override's.
struct DrawState {
    uint32_t shaderId, shaderFlags, collageId, materialFlags;
};

DrawState StateOf(const GrSubmodel* r, GrDebugOverride* debug) {
    DrawState state{r->shaderId, r->shaderFlags, r->collageId, r->materialFlags};
    if (debug)
        debug->GetMaterial(&state.shaderId, &state.shaderFlags, &state.collageId, &state.materialFlags);
    return state;
}

void WriteItem(DdiDrawItem* item, const GrSubmodel* r, const DrawState& state, uint32_t order) {
    item->modelId = r->modelId;
    item->submodel = r->submodelIndex;
    item->geometryId = uint32_t(r->dynamic ? r->dynasetId : r->geosetId);
    item->viewId = uint32_t(r->viewId);
    item->materialFlags = state.materialFlags;
    // The mask clears the bit that each byte would get from the one above it: 0xFF8040C0 becomes
    // 0x7F402060.
    item->argb = state.materialFlags & GR_MATERIAL_HALVE_COLOR ? (r->color >> 1) & 0x7F7F7F7Fu : r->color;
    item->order = order;
    item->lightMask = r->lightMask;
    item->constants.Set(r->values.Ptr());
    item->constantCount = r->values.Count();
}

// Lights the records from start on until one finds no light slot (and is
// not the first): the batch ends before it. Returns the end.
Cursor LightBatch(uint32_t deviceId, Cursor start, uint32_t lightAll) {
    // Handed to each selection of this batch and started again at 0 for the next one.
    uint32_t batchMask = 0;
    Cursor at = start;
    for (bool first = true; Valid(at); Advance(&at), first = false) {
        PrefetchAhead(at);
        GrSubmodel* r = At(at);
        if (!((lightAll || (r->shaderFlags & DDI_SHADER_LIT)) && HasNormals(r))) {
            // The record may still hold a mask from an earlier call, and WriteItem copies whatever
            // is there.
            r->lightMask = 0;
            continue;
        }
        // The first record stays even if its selection fails, so every batch takes at least one
        // record and the loop in IGrBatchEmit ends. A later record that fails is selected again as
        // the first of the next batch.
        if (!IGrLightSelect(deviceId, r->lightZone, r->lightZone2, &r->bound, 1, &r->lightMask, &batchMask) &&
            !first)
            break;
    }
    return at;
}

void WriteBatch(uint32_t deviceId, Cursor start, Cursor end, GrDebugOverride* debug) {
    CGrDeviceBase* device = IGrDeviceFromId(deviceId);
    const uint32_t headerOffset = device->QueueBytes(GR_QUEUE_DRAW);
    auto* header = IGrDeviceAppendPacket<DdiCmdDrawBatch>(deviceId);
    // Must be set before a sub-packet is appended, since header may dangle after that.
    header->ambient = IGrLightGetAmbient();
    uint32_t batchBytes = sizeof(DdiCmdDrawBatch);

    // Started afresh for each batch, so a batch never relies on selections sent in the one before.
    // Group 0 is empty, so the first record differs from prevGroup and gets order 1.
    uint32_t prevShader = 0xFFFFFFFFu, prevCollage = 0xFFFFFFFFu, prevGroup = 0, order = 0;
    for (Cursor at = start; Valid(at) && (at.group != end.group || at.index != end.index); Advance(&at)) {
        PrefetchAhead(at);
        const GrSubmodel* r = At(at);
        const DrawState state = StateOf(r, debug);
        if (state.shaderId != prevShader) {
            auto* select = AppendInBatch<DdiCmdSelectShader>(device, &batchBytes);
            select->shaderId = state.shaderId;
            select->shaderFlags = state.shaderFlags;
            prevShader = state.shaderId;
        }
        if (state.collageId != prevCollage) {
            auto* select = AppendInBatch<DdiCmdSelectCollage>(device, &batchBytes);
            select->collageId = state.collageId;
            // The override's collages have no distance of their own.
            select->nearest = state.collageId < s_collageDistance.Count() ? s_collageDistance[state.collageId] : 0;
            prevCollage = state.collageId;
        }
        // Type 2 groups number every record, the others once per group: two records of type 1
        // followed by two of type 2 get 1, 1, 2, 3.
        if (at.group != prevGroup || s_sortType[at.group] == 2)
            ++order;
        prevGroup = at.group;
        if (r->dynamic)
            WriteItem(AppendInBatch<DdiCmdDrawDynamic>(device, &batchBytes), r, state, order);
        else
            WriteItem(AppendInBatch<DdiCmdDrawStatic>(device, &batchBytes), r, state, order);
    }
    // The queue may have moved as it grew: the header is found again by its
    // offset.
    ASSERT_MSG(headerOffset + sizeof(DdiCmdDrawBatch) <= device->QueueBytes(GR_QUEUE_DRAW), "batchBytesOffset");
    uint8_t* queue = const_cast<uint8_t*>(device->QueueData(GR_QUEUE_DRAW));
    std::memcpy(queue + headerOffset + offsetof(DdiCmdDrawBatch, batchBytes), &batchBytes, sizeof batchBytes);
}

}  // namespace

TArray<GrSubmodel*>* IGrBatchGetGroups() { return s_groups; }

void IGrBatchBegin() {
    for (TArray<GrSubmodel*>& group : s_groups)
        group.SetCount(0);
}

// Stores the pointer, so the record must stay alive and in place until the groups are emptied or
// no longer read. Group 0 is accepted here but stops IGrBatchEmit.
void IGrBatchAdd(GrSubmodel* record) {
    ASSERT_MSG(record->sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
    s_groups[record->sortOrder].Add(record);
}

// The distances come first because the sort keys read them. Each batch is lit before it is
// written, because WriteItem copies the mask that LightBatch leaves in the record.
void IGrBatchEmit(uint32_t deviceId, uint32_t keepDistances, GrDebugOverride* debug) {
    UpdateDistances(keepDistances);
    ASSERT_MSG(!s_groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    Cursor at{GR_SORTS, 0};
    // Runs from the last group down to 1, so at ends on the lowest non-empty group. With nothing
    // queued it stays past the end and no batch is written.
    for (uint32_t group = GR_SORTS; group-- > 1;) {
        if (s_groups[group].Count() > 1)
            SortGroup(&s_groups[group], group);
        if (s_groups[group].Count())
            at = {group, 0};
    }
    while (Valid(at)) {
        const Cursor end = LightBatch(deviceId, at, debug != nullptr);
        WriteBatch(deviceId, at, end, debug);
        at = end;
    }
}
