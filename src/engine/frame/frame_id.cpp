// Frame ids. An id names one record until the record's message part is torn
// down; it then stays out of circulation until the next frame tick, so that
// a handler still holding it finds it invalid rather than naming a newer
// frame within the same frame.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

namespace {

Frame* const RELEASED = FrameIdReleasedMark();

struct FrameIdTable {
    FrameIdTable() { m_refArray.Add(nullptr); }   // id 0 never names a frame
    TArray<Frame*> m_refArray;
    TArray<FrameId> m_freeList;
    TArray<FrameId> m_pendingList;
    uint32_t m_liveCount = 0;
};

FrameIdTable s_ids;

// The lookup's view of the table, made again whenever the table grows or
// shrinks (its block may move then).
void Publish() { g_frameIds = {s_ids.m_refArray.Ptr(), s_ids.m_refArray.Count()}; }

}  // namespace

FrameIdView g_frameIds = {nullptr, 0};

FrameId FrameIdAlloc(Frame* frame) {
    FrameId id;
    if (s_ids.m_freeList.Count()) {
        id = s_ids.m_freeList.Top();
        s_ids.m_freeList.SetCount(s_ids.m_freeList.Count() - 1);
        ASSERT(!s_ids.m_refArray[id]);
        s_ids.m_refArray[id] = frame;
    } else {
        id = s_ids.m_refArray.Add(frame);
        Publish();
    }
    ++s_ids.m_liveCount;
    return id;
}

void FrameIdRelease(FrameId id) {
    ASSERT(id && id < s_ids.m_refArray.Count());
    ASSERT(s_ids.m_refArray[id] && s_ids.m_refArray[id] != RELEASED);
    s_ids.m_refArray[id] = RELEASED;
    s_ids.m_pendingList.Add(id);
    ASSERT(s_ids.m_liveCount);
    if (--s_ids.m_liveCount == 0)
        FrameClassTableEmpty();
}

void FrameIdTick() {
    for (FrameId id : s_ids.m_pendingList) {
        s_ids.m_refArray[id] = nullptr;
        s_ids.m_freeList.Add(id);
    }
    s_ids.m_pendingList.SetCount(0);
}

Frame* FrameResolve(FrameId id) {
    ASSERT_MSG(id, "frameId");
    Frame* frame = FrameIdLookup(id);
    ASSERT_MSG(frame, "Validate(id)");
    return frame;
}

uint32_t FrameIsValid(FrameId frameId) { return FrameIdLookup(frameId) ? 1 : 0; }

void FrameValidate(FrameId frameId) { FrameResolve(frameId); }

uint32_t FrameGetLiveCount() { return s_ids.m_liveCount; }

uint32_t FrameIdTableCount() { return s_ids.m_refArray.Count(); }

Frame* FrameIdTableEntry(uint32_t id) { return FrameIdLookup(id); }

bool FrameIdIsReleased(uint32_t id) { return id < s_ids.m_refArray.Count() && s_ids.m_refArray[id] == RELEASED; }

bool FrameIdIsFree(uint32_t id) { return id && id < s_ids.m_refArray.Count() && !s_ids.m_refArray[id]; }

void FrameIdReset() {
    ASSERT(!s_ids.m_liveCount);
    s_ids.m_refArray.SetCount(1);
    Publish();
    s_ids.m_freeList.SetCount(0);
    s_ids.m_pendingList.SetCount(0);
}
