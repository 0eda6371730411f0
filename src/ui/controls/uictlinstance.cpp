/*
 * Turns a frame message into a virtual call on the window object and then hands the same message
 * to the frame's base classes. UiCtlInstance::Proc calls it with the object from the class slot
 * and, for FRAME_MSG_DESTROY, deletes that object after it returns. Handler and base share the msg
 * and out records, so what a handler writes there is in place when the base is called.
 */
#include "ui/controls/uictlinstance.h"

namespace {

// For messages whose msg pointer is itself a number, not an address; the low 32 bits are kept.
uint32_t Value(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }

}  // namespace

// Handlers return nothing and the cases break instead of returning, so a handler cannot keep a
// message from the base. After the switch no member is touched.
int32_t CUiFrame::Dispatch(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_UPDATE:
        OnUpdate(msg);
        break;
    case FRAME_MSG_TICK:
        OnTimeStep(static_cast<const FrameMsgTick*>(msg));
        break;
    case FRAME_MSG_PAINT:
        OnPaint(static_cast<const FramePaintMsg*>(msg));
        break;
    case FRAME_MSG_CHAR:
        OnChar(static_cast<const FrameMsgChar*>(msg));
        break;
    // The question is answered through out, the veto flag, so msg is not passed on.
    case FRAME_MSG_CLOSE_QUERY:
        OnCloseQuery(static_cast<uint32_t*>(out));
        break;
    case FRAME_MSG_PAINT_LAYERS:
        OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    // Proc has already set m_frameId, so OnCreate can use it. A null msg gives a create parameter
    // of 0.
    case FRAME_MSG_CREATE:
        // The frame system passes the address of the create parameter.
        OnCreate(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        break;
    // The object is still whole here and during the base call.
    case FRAME_MSG_DESTROY:
        OnDestroy();
        break;
    case FRAME_MSG_ENABLE:
        OnEnable(Value(msg));
        break;
    case FRAME_MSG_GET_MARGINS:
        OnGetMargins(static_cast<FrameRect*>(out));
        break;
    case FRAME_MSG_KEY_DOWN:
        OnKeyDown(static_cast<const FrameMsgKey*>(msg));
        break;
    case FRAME_MSG_KEYMAP_CHANGED:
        OnKeymapChanged();
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        OnLanguageChanged(static_cast<const FrameMsgLanguageChanged*>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_HOVER:
        OnMouseHover(Value(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_POSTED:
        OnClientNotify(msg);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    // Takes both records: the notice from msg and the handled flag in out.
    case FRAME_MSG_NOTIFY:
        OnNotify(static_cast<const FrameNotifyMsg*>(msg), out);
        break;
    case FRAME_MSG_MOVED:
        OnRectChanged(static_cast<const FrameMsgMoved*>(msg));
        break;
    case FRAME_MSG_RENDER:
        OnRender(static_cast<const FrameMsgRender*>(msg));
        break;
    case FRAME_MSG_DRAW:
        OnDraw(static_cast<const FrameMsgDraw*>(msg));
        break;
    case FRAME_MSG_SHOW:
        OnShow(Value(msg));
        break;
    case FRAME_MSG_SIZE:
        OnLayout(static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        OnMeasure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnTextDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_TIMER:
        OnTimer(static_cast<const FrameMsgTimer*>(msg));
        break;
    // No handler for this id, but the base still gets the message.
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
