// Finding sequences by animation id, the fallback table and the time step of
// a playing sequence.
#include "engine/model/anim/mdlseq.h"

#include "base/rtl/container/hash.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfile.h"

#include <bit>
#include <memory>
#include <vector>

namespace {

// A hash node that carries its own link, so adding it to the table allocates nothing, but it must
// stay at its address while it is linked.
struct CFallback : THashKeyVal<uint32_t> {
    CHashLink m_hashLink;
    uint32_t m_fallbackId;
};

// Members are destroyed in reverse order, so the hash goes before the nodes it links. Keep nodes
// declared first.
struct CFallbackTable {
    std::unique_ptr<CFallback[]> nodes;
    THash<CFallback> table{&CFallback::m_hashLink};
};

// Made at most once; its destructor runs at program exit.
std::unique_ptr<CFallbackTable> s_fallback;

// An entry with this fallback id counts as having none, and MdlSeqGetFallback reports it like a
// missing entry.
constexpr uint32_t FALLBACK_NONE = 0xFFFFFFFF;

// Lower bound on the sorted ids.
uint32_t FirstNotBelow(const CModelSkeleton& skel, uint32_t animationId) {
    // Looking for 5 in 3, 5, 5, 5, 8 narrows [0, 5) to [0, 2), [0, 1) and then [1, 1), the first
    // of the equal ids. When every id is lower the result is the size, which callers must check
    // before indexing.
    uint32_t lo = 0, hi = uint32_t(skel.sequences.size());
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (skel.sequences[mid].animationId < animationId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool Has(const CModelSkeleton& skel, uint32_t animationId, uint32_t* index) {
    *index = FirstNotBelow(skel, animationId);
    return *index < skel.sequences.size() && skel.sequences[*index].animationId == animationId;
}

}  // namespace

int32_t MdlSeqStartTime(const CModelSequence& seq) { return int32_t(seq.word5); }
int32_t MdlSeqEndTime(const CModelSequence& seq) { return int32_t(seq.word9); }
int32_t MdlSeqLoopOffset(const CModelSequence& seq) { return int32_t(seq.word15); }
float MdlSeqFifth(const CModelSequence& seq) { return std::bit_cast<float>(seq.word19); }
uint32_t MdlSeqSkeletonIndex(const CModelSequence& seq) { return seq.byte0; }

void MdlSeqFind(const CModelSkeleton& skel, uint32_t animationId, uint32_t* count, uint32_t* first) {
    const uint32_t lo = FirstNotBelow(skel, animationId);
    uint32_t hi = lo;
    while (hi < skel.sequences.size() && skel.sequences[hi].animationId == animationId)
        ++hi;
    *count = hi - lo;
    *first = lo;
}

// With 7 falling back to 9, a skeleton holding 2 and 9 plays index 1 for id 7. If it lacks 9 too,
// it plays index 0, whatever 9 itself falls back to.
uint32_t MdlSeqChoose(const CModelSkeleton& skel, uint32_t animationId) {
    ASSERT(!skel.sequences.empty());
    uint32_t index;
    if (Has(skel, animationId, &index))
        return index;
    uint32_t fallbackId;
    if (MdlSeqGetFallback(animationId, &fallbackId) && Has(skel, fallbackId, &index))
        return index;
    // A model always plays something.
    return 0;
}

void ModelSeqSetFallbacks(uint32_t count, const ModelSeqFallback* fallbacks) {
    ASSERT(!s_fallback);
    s_fallback = std::make_unique<CFallbackTable>();
    // One allocation of the final size, because the hash keeps links into the nodes and they may
    // not move. The entries are copied, so the caller's array is free afterwards.
    s_fallback->nodes = std::make_unique<CFallback[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
        CFallback* node = &s_fallback->nodes[i];
        node->m_key = fallbacks[i].animationId;
        node->m_fallbackId = fallbacks[i].fallbackId;
        s_fallback->table.Add(node, THashKeyVal<uint32_t>::GetHash(node->m_key));
    }
}

// Leaves fallbackId untouched when it returns false.
bool MdlSeqGetFallback(uint32_t animationId, uint32_t* fallbackId) {
    if (!s_fallback)
        return false;
    const CFallback* node = s_fallback->table.Find(THashKeyVal<uint32_t>(animationId));
    if (!node || node->m_fallbackId == FALLBACK_NONE)
        return false;
    *fallbackId = node->m_fallbackId;
    return true;
}

void IModelSeqDestroyFallbacks() {
    // The hash is destroyed while its nodes still exist, then both are freed. After that
    // ModelSeqSetFallbacks may be called again.
    if (s_fallback)
        s_fallback->table.Destroy();
    s_fallback.reset();
}

MdlSeqStepResult MdlSeqStep(const CModelSequence& seq, uint32_t flags, int32_t* time, int32_t dt) {
    MdlSeqStepResult result{};
    const int32_t start = MdlSeqStartTime(seq), end = MdlSeqEndTime(seq);
    if (flags & MDL_SEQ_HOLD) {
        // A held sequence crosses no time, so it reports no spans and finds no events, but it
        // still runs if it has a length.
        result.running = end != start;
        return result;
    }
    const int32_t old = *time;
    // In 64 bits: a step never overflows, whatever the clock did.
    const int64_t next = int64_t(old) + dt;
    if (start <= next && next < end) {
        *time = int32_t(next);
        result.running = 1;
        result.spanCount = 1;
        result.spans[0] = {old, *time};
        return result;
    }
    if (end == start) {
        // Time stays on the sequence: past it lie other sequences' keys.
        *time = start;
        return result;
    }
    // The offset is taken as unsigned, so the loop point cannot lie before the start.
    const int64_t loopStart = int64_t(start) + uint32_t(seq.word15);
    const int64_t span = int64_t(end) - loopStart;
    // A loop point at (or past) the end loops nothing: the sequence holds its
    // last frame, as a sequence that plays once does, but never finishes.
    if ((flags & MDL_SEQ_ONCE) || span <= 0) {
        *time = end;
        // The step that reaches the end still reports running, and the next one reports finished.
        // From 4500 with an end of 5000, a step of 900 gives 1 and the span [4500, 5000), the step
        // after it 0 and no span.
        result.running = !(flags & MDL_SEQ_ONCE) || old < end;
        if (old >= end)
            return result;
        result.spanCount = 1;
        result.spans[0] = {old, end};
        return result;
    }
    // The remainder takes off whole loops however long the step was. With a loop from 2000 to
    // 5000, 5500 becomes 2000 + 3500 % 3000 = 2500, and 700 counts back from the end to 5000 -
    // 4300 % 3000 = 3700.
    int64_t wrapped = next;
    if (next >= end)
        wrapped = loopStart + (next - loopStart) % span;
    else if (next < loopStart)
        wrapped = end - (int64_t(end) - next) % span;
    *time = int32_t(wrapped);
    result.running = 1;
    // Whole loops in between are not listed, so a very long step reports an event at most once in
    // each span.
    result.spanCount = 2;
    result.spans[0] = {old, end};
    result.spans[1] = {int32_t(loopStart), *time};
    return result;
}
