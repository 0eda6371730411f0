// Window objects: controls and windows written as classes keep one object
// per frame in their class's instance slot, made on FRAME_MSG_CREATE and
// deleted on FRAME_MSG_DESTROY.
//
//   class CMyCtl : public CtlInstance {
//       void OnCreate(void* createMsg) override;
//       int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;
//   };
//   int32_t MyCtlProc(const FrameMsgHdr* hdr, void* msg, void* out) {
//       return CtlInstanceProc<CMyCtl, CtlDefProc>(hdr, msg, out);
//   }
//
// A class whose object depends on the frame (a derived kind chosen by the
// styles) makes it itself in a static T* Make(const FrameMsgHdr* hdr).
#pragma once

#include "core/error/error.h"
#include "engine/frame/frame.h"

class CtlInstance {
public:
    virtual ~CtlInstance() = default;
    // Runs once, after OnCreate.
    virtual void OnCreated() {}
    // The create message's argument (a pointer to the create parameter).
    virtual void OnCreate(void* /*createMsg*/) {}
    // Every message but the class messages, create and destroy. A handler
    // that must keep the message from the base class clears *passOn; the
    // proc then returns the handler's result.
    virtual int32_t OnMsg(const FrameMsgHdr* /*hdr*/, void* /*msg*/, void* /*out*/, bool* /*passOn*/) { return 0; }

    FrameId m_frameId = 0;
};

// The object bound to the class whose message this is.
template <class T>
T* CtlInstancePtr(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param, "hdr.param");
    ASSERT_MSG(*hdr->param, "*hdr.param");
    return reinterpret_cast<T*>(*hdr->param);
}

template <class T, FrameProc Base>
int32_t CtlInstanceProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = Base;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(!*hdr->param, "!*hdr.param");
        T* ptr = nullptr;
        if constexpr (requires { T::Make(hdr); })
            ptr = T::Make(hdr);
        else
            ptr = new T;
        *hdr->param = reinterpret_cast<uintptr_t>(ptr);
        ASSERT_MSG(CtlInstancePtr<T>(hdr) == ptr, "Ptr(hdr) == ptr");
        ptr->m_frameId = hdr->frameId;
        ptr->OnCreate(msg);
        ptr->OnCreated();
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete CtlInstancePtr<T>(hdr);
        *hdr->param = 0;
        return 0;
    default: {
        const FrameId frameId = hdr->frameId;
        bool passOn = true;
        int32_t result = CtlInstancePtr<T>(hdr)->OnMsg(hdr, msg, out, &passOn);
        if (!passOn || !FrameIsValid(frameId))
            return result;
        return FrameCallBaseProc(hdr, msg, out);
    }
    }
}
