// The frame tree: each frame's child and depth lists, the code and name
// tables that find a child, and the popup and overlay tables that take
// frames out of the normal drawing order.
#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame_record.h"

#include <cstring>

// Keeps every frame's place among its siblings and answers questions about it: parent, child by
// code or name, next in a list, popup order. FrameRelationInit links a new frame into its parent's
// lists and the shared tables, and FrameRelationStyleInit then adds popups and overlays to theirs.
// On the way out FrameRelationLeaveTables has to run before FrameRelationDestroy, which asserts
// that both style tables have let go. The back of the popup table is the top popup, and Activate
// reorders it while sending messages, so pointers held across it must be looked up again. Walks
// that must survive changes park a frameless marker in the list.
FrameId g_frameDragFrame = 0;

namespace {

// The tooltip frame is the root's child with this code.
constexpr int32_t FRAME_TOOLTIP_CODE = -1;

struct FrameTableNode : THashKeyVal<FrameRelation*> {
    // Nodes are deleted with no explicit unlink, so leaving the table rests on this link's own
    // destruction.
    CHashLink m_link;
};

using CodeTable = THash<FrameCodeNode, FrameCodeKey>;
using NameTable = THash<FrameNameNode, FrameNameKey>;
using NodeTable = THash<FrameTableNode, THashKeyVal<FrameRelation*>>;

// The code and name tables link nodes embedded in each FrameRelation and own nothing. The popup
// and overlay tables hold nodes that AddNode allocates and FrameRelationLeaveTables deletes.
struct FrameTables {
    CodeTable m_codeTable{&FrameCodeNode::m_link};
    NameTable m_nameTable{&FrameNameNode::m_link};
    NodeTable m_popupTable{&FrameTableNode::m_link};
    NodeTable m_overlayTable{&FrameTableNode::m_link};
};

// A local static is built on first use, so the tables exist however early another file's static
// initialiser asks for them.
FrameTables& Tables() {
    static FrameTables s_tables;
    return s_tables;
}

// Packs the pointer and the value into a plain byte array, because a struct of the two could have
// padding with indeterminate bytes and equal keys would then hash differently.
uint32_t HashParentAnd(const FrameRelation* parent, uint32_t value) {
    uint8_t bytes[sizeof(parent) + sizeof(value)];
    std::memcpy(bytes, &parent, sizeof(parent));
    std::memcpy(bytes + sizeof(parent), &value, sizeof(value));
    return HashMixBytes(bytes, sizeof(bytes));
}

FrameTableNode* FindNode(NodeTable& table, FrameRelation* relation) {
    return table.Find(THashKeyVal<FrameRelation*>(relation));
}

// Does not look for an existing node, so the caller adds a relation once. The key is stored and
// hashed from the same pointer, which is what lets FindNode reach it later.
FrameTableNode* AddNode(NodeTable& table, FrameRelation* relation) {
    FrameTableNode* node = new FrameTableNode;
    node->m_key = relation;
    table.Add(node, THashKeyVal<FrameRelation*>::GetHash(relation));
    return node;
}

// Steps along a list from node (null: from the end the direction starts
// at), passing iteration markers.
FrameRelation* StepList(const TList<FrameRelation>& list, FrameRelation* node, bool forward) {
    // The step comes before the test, so the starting node is never the answer. From a in [a,
    // marker, b] the first step lands on the marker, the second on b. Running off the end yields
    // null and stops instead of starting over.
    do {
        if (forward)
            node = node ? list.Next(node) : list.Head();
        else
            node = node ? list.Prev(node) : list.Tail();
    } while (node && !node->m_frame);
    return node;
}

// Tells which of the two lists a relation walks, and so which of a marker's two links is in use.
bool IsDepthRelation(uint32_t relation) {
    return relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_DEPTH_NEXT ||
           relation == FRAME_REL_DEPTH_PREV || relation == FRAME_REL_DEPTH_LAST;
}

// The frame a relation names, from parent's lists; node is the reference
// of relations 2, 4, 5 and 6.
FrameRelation* Related(FrameRelation* parent, uint32_t relation, FrameRelation* node) {
    switch (relation) {
        case FRAME_REL_DEPTH_FIRST: return StepList(parent->m_depthList, nullptr, true);
        case FRAME_REL_CHILD_FIRST: return StepList(parent->m_childList, nullptr, true);
        // A null node would make StepList start from an end of the list and quietly return the
        // first or last frame, hence the assertion in each next and previous case.
        case FRAME_REL_DEPTH_NEXT: ASSERT(node); return StepList(parent->m_depthList, node, true);
        case FRAME_REL_CHILD_LAST: return StepList(parent->m_childList, nullptr, false);
        case FRAME_REL_DEPTH_PREV: ASSERT(node); return StepList(parent->m_depthList, node, false);
        case FRAME_REL_CHILD_NEXT: ASSERT(node); return StepList(parent->m_childList, node, true);
        case FRAME_REL_CHILD_PREV: ASSERT(node); return StepList(parent->m_childList, node, false);
        case FRAME_REL_DEPTH_LAST: return StepList(parent->m_depthList, nullptr, false);
        default: ASSERT_NO_DEFAULT(relation);
    }
}

// Puts relation into its parent's depth list after every sibling whose
// priority is not greater than its own.
void InsertByPriority(FrameRelation* parent, FrameRelation* relation) {
    // With siblings of priority 0, 0 and 5, a relation of priority 0 lands just before the 5,
    // behind its equals. A relation already in the list is moved by the same call.
    TList<FrameRelation>& list = parent->m_depthList;
    for (FrameRelation* node = list.Head(); node; node = list.Next(node)) {
        // Iteration markers sit in this list too, and their priority means nothing, so they are
        // never compared.
        if (node != relation && node->m_frame && node->m_priority > relation->m_priority) {
            list.Link(relation, LIST_LINK_BEFORE, node);
            return;
        }
    }
    // No sibling is greater: without a reference node, linking before means the back of the list.
    list.Link(relation, LIST_LINK_BEFORE);
}

Frame* TooltipFrame() {
    Frame* root = FrameGetRoot();
    if (!root)
        return nullptr;
    FrameCodeNode* node = Tables().m_codeTable.Find(FrameCodeKey{&root->relation, FRAME_TOOLTIP_CODE});
    return node ? node->m_owner->m_frame : nullptr;
}

// Activation of a popup node, or none: the top popup is deactivated, the
// node's frame is placed in the popup order and activated.
void Activate(FrameTableNode* node) {
    NodeTable& popups = Tables().m_popupTable;
    FrameRelation* target = node ? node->m_key : nullptr;
    // Read before anything is sent: a handler may delete the node and the frame, after which
    // target can no longer be followed.
    FrameId targetId = target ? target->m_frame->msg.m_id : 0;
    // The message pointer itself carries the state, 0 for deactivated and 1 for activated, and
    // must not be dereferenced. A target already on top gets 0 and then 1.
    if (FrameTableNode* top = popups.Tail())
        FrameSendInternal(top->m_key->m_frame, FRAME_MSG_ACTIVATE, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    if (!target)
        return;
    // The deactivated frame's handler may have ended the target.
    Frame* frame = FrameIdLookup(targetId);
    // The node may have been deleted during the send even if the frame still resolves, so the old
    // pointer is replaced by a fresh search.
    if (!frame || !(node = FindNode(popups, &frame->relation)))
        return;
    Frame* tooltip = TooltipFrame();
    bool moved = false;
    // The tooltip goes to the very back of the table, above all other popups.
    if (frame == tooltip) {
        if (popups.Tail() != node) {
            popups.Relink(node, LIST_LINK_BEFORE);
            moved = true;
        }
    } else if (targetId == g_frameDragFrame) {
        FrameTableNode* top = popups.Tail();
        FrameTableNode* below = top ? popups.Prev(top) : nullptr;
        if (below && below != node) {
            popups.Relink(below, LIST_LINK_AFTER, top);
            moved = true;
        }
    } else {
        // An ordinary popup goes right above the highest other ordinary one, staying under the
        // tooltip and the dragged frame. With [A, B, C, tip], activating A skips the tip, stops at
        // C and gives [B, C, A, tip].
        for (FrameTableNode* other = popups.Tail(); other; other = popups.Prev(other)) {
            Frame* otherFrame = other->m_key->m_frame;
            if (other == node || otherFrame == tooltip || otherFrame->msg.m_id == g_frameDragFrame)
                continue;
            if (popups.Next(other) != node)
                popups.Relink(node, LIST_LINK_AFTER, other);
            // Set even when the node already stood right after other, so the hit list is
            // invalidated in that case as well.
            moved = true;
            break;
        }
    }
    // Sent once the order is final, so the handler sees the new one. Only the local flag is read
    // afterwards, as the handler may destroy the frame.
    FrameSendInternal(frame, FRAME_MSG_ACTIVATE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    if (moved)
        FrameRenderInvalidateHitList();
}

}  // namespace

uint32_t FrameCodeKey::GetHash() const { return HashParentAnd(m_parent, uint32_t(m_code)); }
uint32_t FrameNameKey::GetHash() const { return HashParentAnd(m_parent, m_hash); }

// Both keys must be complete before their hashes are taken, and the priority set before
// InsertByPriority compares it. A frame without a parent is the root: it joins no list and must be
// the first entry in the code table.
void FrameRelationInit(Frame* frame, Frame* parent, int32_t code, const char16_t* name) {
    FrameTables& tables = Tables();
    FrameRelation& relation = frame->relation;
    FrameRelation* parentRelation = parent ? &parent->relation : nullptr;
    relation.m_frame = frame;
    relation.m_keyCode.m_parent = parentRelation;
    relation.m_keyCode.m_code = code;
    relation.m_keyCode.m_owner = &relation;
    relation.m_keyName.m_parent = parentRelation;
    relation.m_keyName.m_hash = name ? StrHashI(name) : 0;
    relation.m_keyName.m_owner = &relation;
    relation.m_priority = 0;
    if (!parentRelation) {
        ASSERT_MSG(!tables.m_codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    } else {
        parentRelation->m_childList.Link(&relation, LIST_LINK_BEFORE);
        InsertByPriority(parentRelation, &relation);
    }
    tables.m_codeTable.Add(&relation.m_keyCode, relation.m_keyCode.GetHash());
    // The first child with a given name keeps it: a later sibling with the same hash stays out of
    // the table, and lookups go on finding the first.
    if (name && !tables.m_nameTable.Find(relation.m_keyName))
        tables.m_nameTable.Add(&relation.m_keyName, relation.m_keyName.GetHash());
}

// A new popup is activated at once, so the former top popup is told and handlers have run by the
// time this returns. An overlay only joins its table.
void FrameRelationStyleInit(Frame* frame) {
    bool popup = frame->styles & FRAME_STYLE_POPUP;
    bool overlay = frame->styles & FRAME_STYLE_OVERLAY;
    ASSERT_MSG(!(popup && overlay), "A frame cannot be both a popup and an overlay.");
    if (popup)
        Activate(AddNode(Tables().m_popupTable, &frame->relation));
    else if (overlay)
        AddNode(Tables().m_overlayTable, &frame->relation);
}

void FrameRelationLeaveTables(Frame* frame) {
    FrameTables& tables = Tables();
    if (FindNode(tables.m_popupTable, &frame->relation)) {
        FrameTableNode* top = tables.m_popupTable.Tail();
        // Only the top popup hands activation on. The node has to stay in the table meanwhile,
        // since Activate finds the frame to deactivate at the back: with [A, B] and B leaving, B
        // gets 0, A moves behind B and gets 1, and then B's node is deleted.
        if (top && top->m_key == &frame->relation) {
            if (FrameTableNode* below = tables.m_popupTable.Prev(top))
                Activate(below);
            else
                FrameSendInternal(frame, FRAME_MSG_ACTIVATE, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
        }
        // Handlers ran: find the node again.
        FrameTableNode* thisNode = FindNode(tables.m_popupTable, &frame->relation);
        ASSERT(thisNode);
        delete thisNode;
    }
    if (FrameTableNode* node = FindNode(tables.m_overlayTable, &frame->relation))
        delete node;
}

void FrameRelationDestroy(Frame* frame) {
    FrameTables& tables = Tables();
    FrameRelation& relation = frame->relation;
    FrameRelation* parent = relation.GetParent();
    ASSERT_MSG(!parent || relation.m_childLink.IsLinked(),
               "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERT_MSG(!parent || relation.m_depthLink.IsLinked(),
               "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    ASSERT_MSG(!FindNode(tables.m_overlayTable, &relation), "!s_overlayTable.Find(this)");
    ASSERT_MSG(!FindNode(tables.m_popupTable, &relation), "!s_popupTable.Find(this)");
    // StepList passes markers, so a walk still parked in the child list does not trip this.
    ASSERT_MSG(!StepList(relation.m_childList, nullptr, true), "no child outlives its parent");
    relation.m_childLink.Unlink();
    relation.m_depthLink.Unlink();
    relation.m_keyCode.m_link.Unlink();
    // Also reached for frames whose name node never entered the table, because they had no name or
    // a sibling held it.
    relation.m_keyName.m_link.Unlink();
}

Frame* FrameGetLastChild(const Frame* frame) {
    FrameRelation* last = StepList(frame->relation.m_childList, nullptr, false);
    return last ? last->m_frame : nullptr;
}

FrameId FrameGetParent(FrameId frameId) {
    Frame* parent = FrameGetParentRecord(FrameResolve(frameId));
    return parent ? parent->msg.m_id : 0;
}

// Climbs until the next parent is the root. In root, A, B, C nested in that order, both C and A
// give A, and the root itself gives 0.
FrameId FrameGetTopLevel(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    Frame* root = FrameGetRoot();
    if (frame == root)
        return 0;
    for (Frame* parent = FrameGetParentRecord(frame); parent && parent != root; parent = FrameGetParentRecord(parent))
        frame = parent;
    return frame->msg.m_id;
}

// A parentId of 0 means the root, which must exist. Returns 0 when no child has the code.
FrameId FrameGetChild(FrameId parentId, int32_t childCode) {
    Frame* parent = parentId ? FrameResolve(parentId) : FrameGetRoot();
    ASSERT_MSG(parent, "s_codeTable.Head()");
    FrameCodeNode* node = Tables().m_codeTable.Find(FrameCodeKey{&parent->relation, childCode});
    return node ? node->m_owner->m_frame->msg.m_id : 0;
}

// frameId is the parent whose lists are walked, and otherId the child to step from. First and last
// relations ignore otherId.
FrameId FrameGetRelative(FrameId frameId, uint32_t relation, FrameId otherId) {
    Frame* frame = FrameResolve(frameId);
    FrameRelation* node = nullptr;
    if (relation == FRAME_REL_DEPTH_NEXT || relation == FRAME_REL_DEPTH_PREV || relation == FRAME_REL_CHILD_NEXT ||
        relation == FRAME_REL_CHILD_PREV) {
        ASSERT_MSG(otherId, "node");
        node = &FrameResolve(otherId)->relation;
    }
    FrameRelation* found = Related(&frame->relation, relation, node);
    return found ? found->m_frame->msg.m_id : 0;
}

// A frame contains itself. The walk goes up from otherId, so its cost is the depth of that frame
// and not the size of the subtree.
uint32_t FrameContains(FrameId frameId, FrameId otherId) {
    Frame* frame = FrameResolve(frameId);
    if (!otherId)
        return 0;
    for (Frame* walk = FrameResolve(otherId); walk; walk = FrameGetParentRecord(walk))
        if (walk == frame)
            return 1;
    return 0;
}

void FrameSetPriority(FrameId frameId, int32_t priority) {
    Frame* frame = FrameResolve(frameId);
    FrameRelation& relation = frame->relation;
    // An unchanged priority keeps the frame's place; reinserting would move it behind its equals.
    if (relation.m_priority == priority)
        return;
    relation.m_priority = priority;
    if (FrameRelation* parent = relation.GetParent())
        InsertByPriority(parent, &relation);
    FrameRenderInvalidateHitList();
}

// Changes the child list only; the depth list keeps its order. Order 0 puts the frame after the
// sibling and 1 before it. With no sibling, 0 means the front of the list and 1 the back. Other
// values do nothing.
void FrameSetOrder(FrameId frameId, uint32_t order, FrameId siblingId) {
    Frame* frame = FrameResolve(frameId);
    FrameRelation* parent = frame->relation.GetParent();
    ASSERT(parent);
    FrameRelation* sibling = siblingId ? &FrameResolve(siblingId)->relation : nullptr;
    ASSERT_MSG(!sibling || sibling->GetParent() == parent, "!sibling || sibling->relation.GetParent() == parent");
    if (sibling == &frame->relation)
        return;
    if (order == 0)
        parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, sibling);
    else if (order == 1)
        parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, sibling);
}

void FrameActivate(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    // Finds the nearest popup, starting with the frame itself. If the climb ends at a root that is
    // no popup, node stays null and Activate merely deactivates the top popup.
    while (!(frame->styles & FRAME_STYLE_POPUP) && FrameGetParentRecord(frame))
        frame = FrameGetParentRecord(frame);
    FrameTableNode* node = nullptr;
    if (frame->styles & FRAME_STYLE_POPUP)
        node = FindNode(Tables().m_popupTable, &frame->relation);
    Activate(node);
}

// Matches on the hash alone, so names that hash alike count as the same name.
Frame* FrameFindChildByNameHash(Frame* parent, uint32_t hash) {
    FrameNameNode* node = Tables().m_nameTable.Find(FrameNameKey{&parent->relation, hash});
    return node ? node->m_owner->m_frame : nullptr;
}

int32_t FrameGetPriority(const Frame* frame) { return frame->relation.m_priority; }

// The flag tells whether the step crossed into another priority: from a sibling of 0 to a frame of
// 5 it is true, between two of 0 false, and false when nothing is found. The sibling is needed
// even for first and last, for this comparison.
Frame* FrameGetRelatedLayer(Frame* parent, uint32_t relation, Frame* sibling, bool* layerChanged) {
    ASSERT(sibling);
    ASSERT(layerChanged);
    FrameRelation* found = Related(&parent->relation, relation, &sibling->relation);
    *layerChanged = found && found->m_priority != sibling->relation.m_priority;
    return found ? found->m_frame : nullptr;
}

void FrameGetOverlays(TArray<Frame*>* array) {
    ASSERT(array);
    NodeTable& table = Tables().m_overlayTable;
    for (FrameTableNode* node = table.Head(); node; node = table.Next(node))
        array->Add(node->m_key->m_frame);
}

// Appends from the bottom popup to the top one and does not clear the array first.
void FrameGetPopups(TArray<Frame*>* array) {
    ASSERT(array);
    NodeTable& table = Tables().m_popupTable;
    for (FrameTableNode* node = table.Head(); node; node = table.Next(node))
        array->Add(node->m_key->m_frame);
}

void FrameMarkerInit(FrameRelation* marker) {
    // The null frame is what makes StepList and InsertByPriority pass over the marker, so this
    // must run before the marker is linked.
    marker->m_frame = nullptr;
    marker->m_keyCode.m_parent = nullptr;
}

// Returns the next frame and parks the marker just beyond it. With [a, b, c], a first step gives a
// and [a, M, b, c]; the next gives b and [a, b, M, c]. The walk's position is the marker, so b may
// be destroyed before the following step, which still finds c.
Frame* FrameMarkerStep(Frame* parent, FrameRelation* marker, uint32_t relation) {
    ASSERT(marker);
    bool linked = IsDepthRelation(relation) ? marker->m_depthLink.IsLinked() : marker->m_childLink.IsLinked();
    // An unlinked marker gives no reference, so a walk has to begin with a first or last relation;
    // next and previous would assert.
    FrameRelation* found = Related(&parent->relation, relation, linked ? marker : nullptr);
    // At the end the marker stays linked where it was until FrameMarkerRelease takes it out.
    if (!found)
        return nullptr;
    ASSERT_MSG(found != marker, "node != existingNode");
    bool after = relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_CHILD_FIRST ||
                 relation == FRAME_REL_DEPTH_NEXT || relation == FRAME_REL_CHILD_NEXT;
    TList<FrameRelation>& list = IsDepthRelation(relation) ? parent->relation.m_depthList : parent->relation.m_childList;
    list.Link(marker, after ? LIST_LINK_AFTER : LIST_LINK_BEFORE, found);
    return found->m_frame;
}

// Clears both links, so the caller need not remember which list was walked.
void FrameMarkerRelease(FrameRelation* marker) {
    marker->m_childLink.Unlink();
    marker->m_depthLink.Unlink();
}

// Asserts the invariants the other functions rely on. It scans the parent's two lists for each
// frame, so the cost grows with the square of the number of siblings.
void FrameTreeCheck() {
    FrameTables& tables = Tables();
    uint32_t framesInTable = 0;
    for (FrameCodeNode* node = tables.m_codeTable.Head(); node; node = tables.m_codeTable.Next(node)) {
        Frame* frame = node->m_owner->m_frame;
        ASSERT_MSG(frame && FrameIdLookup(frame->msg.m_id) == frame, "code table entry of a dead frame");
        ++framesInTable;
        FrameRelation* parent = frame->relation.GetParent();
        ASSERT_MSG(parent || node == tables.m_codeTable.Head(), "only the root has no parent");
        if (!parent)
            continue;
        ASSERT_MSG(FrameIdLookup(parent->m_frame->msg.m_id) == parent->m_frame, "parent is alive");
        uint32_t inChildren = 0;
        for (FrameRelation* r = parent->m_childList.Head(); r; r = parent->m_childList.Next(r))
            inChildren += r == &frame->relation;
        uint32_t inDepth = 0;
        // The lowest possible value lets the first frame have any priority.
        int32_t lastPriority = INT32_MIN;
        for (FrameRelation* r = parent->m_depthList.Head(); r; r = parent->m_depthList.Next(r)) {
            inDepth += r == &frame->relation;
            if (!r->m_frame)
                continue;
            ASSERT_MSG(r->m_priority >= lastPriority, "depth list sorted by priority");
            lastPriority = r->m_priority;
        }
        ASSERT_MSG(inChildren == 1, "in its parent's child list once");
        ASSERT_MSG(inDepth == 1, "in its parent's depth list once");
    }
    for (FrameNameNode* node = tables.m_nameTable.Head(); node; node = tables.m_nameTable.Next(node))
        ASSERT_MSG(FrameIdLookup(node->m_owner->m_frame->msg.m_id) == node->m_owner->m_frame,
                   "name table entry of a dead frame");
    for (NodeTable* table : {&tables.m_popupTable, &tables.m_overlayTable})
        for (FrameTableNode* node = table->Head(); node; node = table->Next(node)) {
            Frame* frame = node->m_key->m_frame;
            ASSERT_MSG(FrameIdLookup(frame->msg.m_id) == frame, "popup or overlay of a dead frame");
            ASSERT_MSG(frame->styles & (table == &tables.m_popupTable ? FRAME_STYLE_POPUP : FRAME_STYLE_OVERLAY),
                       "popup and overlay tables hold frames of that style");
        }
    // The entries were checked above to be live frames, so equal counts mean that no live frame is
    // absent from the code table.
    ASSERT_MSG(framesInTable == FrameGetLiveCount(), "table and records agree");
}
