#include "ui/store/storebtn.h"

#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"

#include <string>

namespace {

// The button copies its text when it is made, after the class has named
// it: the coded text must outlive the encoder's scratch buffer.
const CtlBtnCreateParam* Param(TextStringId text) {
    static const std::u16string s_next = TextEncodeId(BTN_NEXT_TEXT);
    static const std::u16string s_prev = TextEncodeId(BTN_PREV_TEXT);
    static const CtlBtnCreateParam s_nextParam{s_next.c_str()};
    static const CtlBtnCreateParam s_prevParam{s_prev.c_str()};
    return text == BTN_NEXT_TEXT ? &s_nextParam : &s_prevParam;
}

int32_t ButtonProc(const FrameMsgHdr* hdr, void* msg, void* out, TextStringId text, uint32_t style) {
    if (hdr->msgId != FRAME_MSG_CLASS_INIT)
        return FrameCallBaseProc(hdr, msg, out);
    auto* init = static_cast<FrameClassInitMsg*>(msg);
    *init->styles |= style | UI_BTN_STYLE_FACE;
    init->baseProc = UiCtlBtnProc;
    init->baseCreateParam = reinterpret_cast<uintptr_t>(Param(text));
    return 0;
}

}  // namespace

int32_t BtnNextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ButtonProc(hdr, msg, out, BTN_NEXT_TEXT, CTL_BTN_STYLE_DEFAULT);
}

int32_t BtnPrevProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ButtonProc(hdr, msg, out, BTN_PREV_TEXT, CTL_BTN_STYLE_CANCEL);
}
