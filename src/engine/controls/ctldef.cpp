// The default control and dialog classes and the focus walk.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlutil.h"

#include "core/error/error.h"
#include "engine/event/osinput.h"

namespace {

// A frame the walk may offer to its callback.
bool Offerable(FrameId frameId) {
    // The class test leaves out plain containers and dialogs. The enabled test takes in the
    // ancestors, so a control inside a disabled container is passed over too.
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) && FrameIsVisible(frameId);
}

// The direction is settled once in the two relations: first and next going forward, last and
// previous going backward. The recursion is then the same both ways.
struct Walk {
    uint32_t firstRel;
    uint32_t nextRel;
    CtlFocusWalkProc callback;
    void* userData;
};

// True when the walk ends: the stop frame was reached or the callback
// accepted. Children come before their container.
bool OfferSubtree(const Walk& walk, FrameId subtree, FrameId stop) {
    // Tested before the children and the callback, so the stop frame's subtree is not offered
    // again. A stop of 0 matches nothing, because every frame passed in is nonzero.
    if (subtree == stop)
        return true;
    for (FrameId child = FrameGetRelative(subtree, walk.firstRel, 0); child;) {
        // The callback may change the tree; the next sibling is taken first.
        FrameId next = FrameGetRelative(subtree, walk.nextRel, child);
        if (OfferSubtree(walk, child, stop))
            return true;
        child = FrameIsValid(next) ? next : 0;
    }
    return Offerable(subtree) && walk.callback(subtree, walk.userData);
}

// Offers what is inside parent but not parent itself, which CtlFocusWalk offers afterwards.
bool OfferChildren(const Walk& walk, FrameId parent, FrameId stop) {
    for (FrameId child = FrameGetRelative(parent, walk.firstRel, 0); child;) {
        FrameId next = FrameGetRelative(parent, walk.nextRel, child);
        if (OfferSubtree(walk, child, stop))
            return true;
        child = FrameIsValid(next) ? next : 0;
    }
    return false;
}

// The search begins at the parent, so a dialog does not count as its own. The answer 0 switches
// Tab off in CtlDefProc.
FrameId NearestDialog(FrameId frameId) {
    for (FrameId walk = FrameGetParent(frameId); walk; walk = FrameGetParent(walk))
        if (FrameHasClass(walk, CtlDefDlgProc))
            return walk;
    return 0;
}

// The first child is the start and is offered too, as the skip flag is not set. For a dialog
// without children the start is 0 and the walk returns at once.
void FocusFirstTabStop(FrameId dialogId) {
    CtlFocusWalk(FrameGetRelative(dialogId, FRAME_REL_CHILD_FIRST, 0), 0, CtlFocusIfTabStop, nullptr);
}

}  // namespace

void CtlFocusWalk(FrameId frameId, uint32_t flags, CtlFocusWalkProc callback, void* userData) {
    if (!frameId)
        return;
    const bool backward = flags & CTL_FOCUS_WALK_BACKWARD;
    const Walk walk{backward ? FRAME_REL_CHILD_LAST : FRAME_REL_CHILD_FIRST,
                    backward ? FRAME_REL_CHILD_PREV : FRAME_REL_CHILD_NEXT, callback, userData};
    if (!(flags & CTL_FOCUS_WALK_SKIP_START) && OfferSubtree(walk, frameId, 0))
        return;
    // Each round moves to the next sibling, climbing where there is none. With a dialog holding a,
    // box { b } and e, a walk from b climbs to box, offers e, wraps to a, and ends when it meets b
    // inside box.
    for (FrameId current = frameId; FrameIsValid(current);) {
        FrameId parent = FrameGetParent(current);
        if (!parent)
            return;
        FrameId next = FrameGetRelative(parent, walk.nextRel, current);
        if (!next) {
            // Only a dialog wraps. Outside one the climb goes on until a frame has no parent, and
            // the walk ends there.
            if (!FrameHasClass(parent, CtlDefDlgProc)) {
                current = parent;   // climb without offering the container itself
                continue;
            }
            next = FrameGetRelative(parent, walk.firstRel, 0);
            ASSERT_MSG(next, "frameId");
        }
        if (next == frameId)
            return;
        if (OfferChildren(walk, next, frameId))
            return;
        // The callbacks run for the children may have destroyed next, so it is checked before
        // being offered.
        if (!FrameIsValid(next) || (Offerable(next) && callback(next, userData)))
            return;
        current = next;
    }
}

uint32_t CtlFocusIfTabStop(FrameId frameId, void*) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

// Works from the top down and overrides single states: a child disabled on its own is enabled
// again with the dialog. The next sibling is fetched before FrameEnable, whose handlers may
// destroy the child or the frame itself.
void CtlDlgEnableTree(FrameId frameId, uint32_t enable) {
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;) {
        FrameId next = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child);
        if (!FrameTestStyles(child, FRAME_STYLE_POPUP)) {
            FrameEnable(child, enable);
            if (FrameIsValid(child))
                CtlDlgEnableTree(child, enable);
        }
        if (!FrameIsValid(frameId))
            return;
        child = FrameIsValid(next) ? next : 0;
    }
}

int32_t CtlDefProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        // A control draws its own background: no plain layer fill.
        if (static_cast<const FramePaintMsg*>(msg)->first == 0)
            return 0;
        break;
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = FrameDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        ASSERT_MSG(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = static_cast<const FrameMsgKey*>(msg);
        // The modifiers are compared as a whole word, so Tab with Ctrl or Alt moves nothing, not
        // even together with Shift.
        if (key->key == OS_KEY_TAB && NearestDialog(hdr->frameId)) {
            if (key->modifiers == 0)
                CtlFocusWalk(hdr->frameId, CTL_FOCUS_WALK_SKIP_START, CtlFocusIfTabStop, nullptr);
            else if (key->modifiers == CTL_MODIFIER_SHIFT)
                CtlFocusWalk(hdr->frameId, CTL_FOCUS_WALK_SKIP_START | CTL_FOCUS_WALK_BACKWARD,
                             CtlFocusIfTabStop, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT &&
            (hdr->styles & CTL_STYLE_TAB_STOP))
            FrameSetFocus(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId dialogId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return 0;   // the end of every dialog's chain
    case FRAME_MSG_ACTIVATE:
        if (!CtlMsgValue(msg))
            break;
        [[fallthrough]];
    case FRAME_MSG_MOUSE_DOWN:
        // Shared by activation and clicks: a focus already inside the dialog stays where it is.
        if (!FrameContains(dialogId, FrameGetFocus()))
            FocusFirstTabStop(dialogId);
        break;
    case FRAME_MSG_CREATE:
        ASSERT_MSG(FrameHasClass(dialogId, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        CtlDlgEnableTree(dialogId, CtlMsgValue(msg));
        break;
    case FRAME_MSG_FOCUS:
        if (!CtlMsgValue(msg))
            break;
        FocusFirstTabStop(dialogId);
        // A dialog never keeps the focus itself.
        if (FrameIsValid(dialogId) && FrameHasFocus(dialogId))
            FrameSetFocus(0);
        break;
    default:
        break;
    }
    // The focus and enable calls above run other handlers, which may have destroyed the dialog;
    // the base must not get a message for a dead frame.
    if (!FrameIsValid(dialogId))
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}
