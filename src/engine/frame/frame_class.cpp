// Frame classes: the class stack of each frame, the global class table,
// direct sends, the base walk and the notification of the parent.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

namespace {

// Every procedure used by a live frame, sorted by address, so that each
// gets its registration once and its unregistration when the last frame
// is gone.
TArray<FrameProc> s_classTable;

bool ProcLess(FrameProc a, FrameProc b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

void RegisterClass(FrameProc proc) {
    uint32_t lo = 0;
    uint32_t hi = s_classTable.Count();
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (ProcLess(s_classTable[mid], proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_classTable.Count() && s_classTable[lo] == proc)
        return;
    s_classTable.Insert(lo, proc);
    FrameMsgHdr hdr{0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

}  // namespace

void FrameClassBuildStack(Frame* frame, FrameId parentId, FrameProc proc, uintptr_t createParam,
                          TArray<uintptr_t>* createParams) {
    uint32_t baseFlags = 0;
    TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    while (proc) {
        RegisterClass(proc);
        classes.Add(new FrameClassEntry{proc, 0, baseFlags});
        createParams->Add(createParam);
        FrameClassInitMsg init{parentId, &frame->styles, createParam, nullptr, 0, 0};
        FrameMsgHdr hdr{0, FRAME_MSG_CLASS_INIT, nullptr, 0, 0, 0};
        proc(&hdr, &init, nullptr);
        ASSERT_MSG(!(init.baseFlags & CLASS_FLAG_DISPATCHABLE), "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        ASSERT_MSG(init.baseProc != proc, "baseProc != proc");
        proc = init.baseProc;
        createParam = init.baseCreateParam;
        baseFlags = init.baseFlags;
    }
    uint32_t count = classes.Count();
    for (uint32_t i = 0; i < count / 2; ++i) {
        std::swap(classes[i], classes[count - 1 - i]);
        std::swap((*createParams)[i], (*createParams)[count - 1 - i]);
    }
}

void FrameClassCreateAll(Frame* frame, const TArray<uintptr_t>& createParams) {
    // Only the classes of the built stack: one added by a create handler
    // (FrameAddClass) got its own create message already.
    for (uint32_t index = 0; index < createParams.Count(); ++index) {
        FrameClassEntry* entry = frame->msg.m_classes[index];
        uint32_t flags = entry->flags;
        entry->flags |= CLASS_FLAG_DISPATCHABLE;
        uintptr_t param = createParams[index];
        FrameMsgHdr hdr{frame->msg.m_id, FRAME_MSG_CREATE, &entry->param, frame->styles, flags, 0};
        ASSERT_MSG(entry->proc, "curr->proc");
        entry->proc(&hdr, &param, nullptr);
    }
}

void FrameClassDestroyAll(Frame* frame) {
    TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    // Topmost dispatchable class first. A destroy handler may add a class
    // (which is then destroyed in turn) or remove the top one, so the stack
    // is searched again after each message.
    for (;;) {
        uint32_t index = classes.Count();
        while (index > 0 && !(classes[index - 1]->proc && (classes[index - 1]->flags & CLASS_FLAG_DISPATCHABLE)))
            --index;
        if (!index)
            break;
        FrameClassEntry* entry = classes[--index];
        FrameMsgHdr hdr{frame->msg.m_id, FRAME_MSG_DESTROY, &entry->param, frame->styles, entry->flags, index};
        entry->proc(&hdr, nullptr, nullptr);
        if (index < classes.Count() && classes[index] == entry)
            entry->flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    for (FrameClassEntry* entry : classes)
        delete entry;
    classes.Free();
}

int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, void* msg, void* out) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    return FrameSendInternal(FrameResolve(frameId), msgId, msg, out);
}

int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const char16_t* text, uint32_t count,
                         const FrameRect* rect, uint32_t value1, uint32_t value2, uint32_t value3,
                         const void* data, const void* list) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    ASSERT(text);
    FrameTextMsg record{text, count, rect ? *rect : FrameRect{}, value1, value2, value3, data, list};
    return FrameSendInternal(FrameResolve(frameId), msgId, &record, nullptr);
}

int32_t FrameSendPaint(FrameId frameId, uint32_t first, uint32_t second, const FrameRect* rect, uint32_t layer,
                       HGrModel* out) {
    ASSERT(rect);
    FramePaintMsg record{first, second, *rect, layer, out};
    return FrameSendInternal(FrameResolve(frameId), FRAME_MSG_PAINT, &record, nullptr);
}

int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    ASSERT(hdr);
    // The bottom class has no base: the walk below it would find nothing.
    if (hdr->reserved == 0 || hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    Frame* frame = FrameIdLookup(hdr->frameId);
    if (!frame)
        return 0;
    TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    ASSERT_MSG(hdr->reserved < classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    for (uint32_t index = hdr->reserved; index-- > 0;) {
        FrameClassEntry* entry = classes[index];
        if (!entry->proc)
            continue;
        FrameMsgHdr base{hdr->frameId, hdr->msgId, &entry->param, hdr->styles, entry->flags, index};
        return entry->proc(&base, msg, out);
    }
    return 0;
}

int32_t FrameNotifyInternal(Frame* child, uint32_t notifyId, uintptr_t param, void* out) {
    Frame* parent = FrameGetParentRecord(child);
    if (!parent)
        return 0;
    FrameId childId = child->msg.m_id;
    FrameId parentId = parent->msg.m_id;
    FrameNotifyMsg record{childId, child->msg.m_childCode, notifyId, param, out};
    uint32_t handled = 0;
    FrameSendInternal(child, FRAME_MSG_NOTIFY, &record, &handled);
    if (!FrameIdLookup(childId) || handled)
        return 0;
    // The child's handler may have destroyed the parent: the child then went
    // with it, so a valid child still has a valid parent.
    parent = FrameIdLookup(parentId);
    if (!parent)
        return 0;
    return FrameSendInternal(parent, FRAME_MSG_CHILD_NOTIFY, &record, nullptr);
}

int32_t FrameNotifyParent(FrameId childId, uint32_t notifyId, uintptr_t param, void* out) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    return FrameNotifyInternal(FrameResolve(childId), notifyId, param, out);
}

void FrameSetClass(FrameId frameId, uint32_t index, FrameProc proc, uint32_t flags) {
    Frame* frame = FrameResolve(frameId);
    TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    ASSERT_MSG(index < classes.Count(), "index < m_classes.Count()");
    FrameClassEntry* entry = classes[index];
    ASSERT_MSG(!entry->param, "!m_classes[index].param");
    if (entry->proc) {
        FrameMsgHdr hdr{frameId, FRAME_MSG_DESTROY, &entry->param, frame->styles, entry->flags, index};
        entry->proc(&hdr, nullptr, nullptr);
        // The old class's handler may have ended the frame or changed its stack.
        frame = FrameIdLookup(frameId);
        if (!frame || index >= frame->msg.m_classes.Count())
            return;
        entry = frame->msg.m_classes[index];
    }
    *entry = FrameClassEntry{proc, 0, flags | CLASS_FLAG_DISPATCHABLE};
    if (proc) {
        RegisterClass(proc);
        uintptr_t param = 0;
        FrameMsgHdr hdr{frameId, FRAME_MSG_CREATE, &entry->param, frame->styles, entry->flags, index};
        proc(&hdr, &param, nullptr);
    }
}

uint32_t FrameAddClass(FrameId frameId, FrameProc proc, uint32_t flags) {
    Frame* frame = FrameResolve(frameId);
    uint32_t index = frame->msg.m_classes.Add(new FrameClassEntry{nullptr, 0, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameRemoveClass(FrameId frameId, uint32_t index) {
    Frame* frame = FrameResolve(frameId);
    TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    ASSERT_MSG(classes.Count() && index == classes.Count() - 1, "index == m_classes.Count() - 1");
    delete classes[index];
    classes.SetCount(index);
}

void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    ASSERT(subclassFrameProc);
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    for (FrameClassEntry* entry : FrameResolve(frameId)->msg.m_classes)
        if (entry->proc == subclassFrameProc)
            entry->flags = set | (entry->flags & ~clear);
}

uint32_t FrameHasClass(FrameId frameId, FrameProc proc) {
    for (FrameClassEntry* entry : FrameResolve(frameId)->msg.m_classes)
        if (entry->proc == proc)
            return 1;
    return 0;
}

void FrameClassTableEmpty() {
    // A procedure may create a frame while it unregisters; such a procedure
    // enters the table again and is unregistered when that frame goes.
    while (s_classTable.Count()) {
        FrameProc proc = s_classTable.Top();
        s_classTable.SetCount(s_classTable.Count() - 1);
        FrameMsgHdr hdr{0, FRAME_MSG_CLASS_UNREGISTER, nullptr, 0, 0, 0};
        proc(&hdr, nullptr, nullptr);
    }
    s_classTable.Free();
}

uint32_t FrameClassTableCount() { return s_classTable.Count(); }

namespace {

// One colour per content layer.
constexpr uint32_t s_layerColor[] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff, 0xff808080,
                                     0xff808080, 0xffffffff, 0xffffffff, 0x20000000, 0x20000000};

// Kept out of FrameDefProc, so that the messages it only passes on (most
// of what the layout pass sends) do not pay for this one's frame.
[[gnu::noinline]] int32_t DefPaint(const FrameMsgHdr* hdr, void* msg) {
    const FramePaintMsg* add = static_cast<const FramePaintMsg*>(msg);
    ASSERT_MSG(add->layer < sizeof(s_layerColor) / sizeof(s_layerColor[0]), "add.layer < arrsize(s_layerColor)");
    HGrMaterial material = GrMaterialCreateSolid(&s_layerColor[add->layer], FRAME_MATERIAL_FLAGS, 0);
    HGrModel model = FrameContentAddMaterialQuad(FrameResolve(hdr->frameId), add->layer, &add->rect, material);
    if (add->model)
        *add->model = model;
    HandleCloseSafe(material);
    return 0;
}

}  // namespace

int32_t FrameDefProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return DefPaint(hdr, msg);
    return hdr->reserved ? FrameCallBaseProc(hdr, msg, out) : 0;   // no base below the bottom class
}
