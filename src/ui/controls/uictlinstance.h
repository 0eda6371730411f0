// Window objects of the game: a window or control written as a class with
// one handler per frame message instead of a class procedure with a switch.
//
//   class CMyWindow : public CUiFrame {
//       void OnCreate(uintptr_t createParam) override;
//       void OnChildNotify(const FrameNotifyMsg* notify) override;
//   };
//   int32_t MyWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
//       switch (hdr->msgId) {
//       case FRAME_MSG_CLASS_INIT: ...name the base...; return 0;
//       case MY_WINDOW_MSG_REFRESH: UiCtlInstance<CMyWindow>::Ptr(hdr)->Refresh(); return 0;
//       }
//       return UiCtlInstance<CMyWindow>::Proc(hdr, msg, out);
//   }
//
// The object lives in the frame's slot of the class (hdr.param), which is
// pointer-sized: it is made on FRAME_MSG_CREATE and deleted after
// FRAME_MSG_DESTROY. The frame system knows nothing of it. The engine's
// controls keep their objects in the same slot through CtlInstance
// (engine/controls/ctlinstance.h); a class uses one of the two, never both.
#pragma once

#include "core/error/error.h"
#include "engine/frame/frame.h"

#include <cstdint>

class CUiFrame {
public:
    virtual ~CUiFrame() = default;

    // Routes a frame message to its handler, then always passes it to the
    // frame's base classes and returns their answer. Only the frame
    // system's messages below 68 listed here reach a handler; control
    // messages, the UI bus and everything else go to the base untouched.
    int32_t Dispatch(const FrameMsgHdr* hdr, void* msg, void* out);

    // Every handler does nothing unless a window overrides it. Handlers
    // answer through the records (veto flag, margins, desired size).
    virtual void OnUpdate(const void* /*update*/) {}
    virtual void OnTimeStep(const FrameMsgTick* /*tick*/) {}
    virtual void OnPaint(const FramePaintMsg* /*paint*/) {}
    virtual void OnChar(const FrameMsgChar* /*character*/) {}
    virtual void OnCloseQuery(uint32_t* /*veto*/) {}
    virtual void OnBuildContent(const FrameMsgPaintLayers* /*content*/) {}
    virtual void OnCreate(uintptr_t /*createParam*/) {}
    virtual void OnDestroy() {}
    virtual void OnEnable(uint32_t /*enabled*/) {}
    virtual void OnGetMargins(FrameRect* /*margins*/) {}
    virtual void OnKeyDown(const FrameMsgKey* /*key*/) {}
    virtual void OnKeymapChanged() {}
    virtual void OnLanguageChanged(const FrameMsgLanguageChanged* /*language*/) {}
    virtual void OnMouseDown(const FrameMsgMouse* /*mouse*/) {}
    virtual void OnMouseHover(uint32_t /*entered*/) {}
    virtual void OnMouseMove(const FrameMsgMouse* /*mouse*/) {}
    virtual void OnMouseUp(const FrameMsgMouse* /*mouse*/) {}
    virtual void OnClientNotify(const void* /*posted*/) {}
    virtual void OnChildNotify(const FrameNotifyMsg* /*notify*/) {}
    // out: the handled flag (uint32_t) that keeps the notice from the parent.
    virtual void OnNotify(const FrameNotifyMsg* /*notify*/, void* /*out*/) {}
    virtual void OnRectChanged(const FrameMsgMoved* /*moved*/) {}
    virtual void OnRender(const FrameMsgRender* /*render*/) {}
    virtual void OnDraw(const FrameMsgDraw* /*draw*/) {}
    virtual void OnShow(uint32_t /*shown*/) {}
    virtual void OnLayout(const FrameMsgSize* /*size*/) {}
    virtual void OnMeasure(const FrameMsgMeasure* /*measure*/) {}
    virtual void OnTextDecoded(const FrameMsgTextDecoded* /*decoded*/) {}
    virtual void OnTimer(const FrameMsgTimer* /*timer*/) {}

    FrameId m_frameId = 0;   // 0 until the create path sets it
};

template <class T>
struct UiCtlInstance {
    // The object in the class slot of the message's frame.
    static T* Ptr(const FrameMsgHdr* hdr) {
        ASSERT_MSG(hdr->param, "hdr.param");
        T* ptr = reinterpret_cast<T*>(*hdr->param);
        ASSERT_MSG(ptr, "ptr");
        return ptr;
    }

    // The class procedure's object part: call it last, after the class's
    // own messages. Before the object exists and after it is gone nothing
    // is dispatched and the base is not called.
    static int32_t Proc(const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CREATE) {
            ASSERT_MSG(hdr->param, "hdr.param");
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            T* made = new T;
            *hdr->param = reinterpret_cast<uintptr_t>(made);
            Ptr(hdr)->m_frameId = hdr->frameId;
        }
        if (!hdr->param || !*hdr->param)
            return 0;
        CUiFrame* object = Ptr(hdr);
        const int32_t result = object->Dispatch(hdr, msg, out);
        if (hdr->msgId == FRAME_MSG_DESTROY) {
            delete Ptr(hdr);
            *hdr->param = 0;
        }
        return result;
    }
};
