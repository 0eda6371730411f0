// The creation frame's own small children: the state's title (a label:
// its message 76 sets the coded text) and the Create button.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"

#include <string>

namespace {

// Two frame procedures that dress up stock controls. Each acts only on class init, where it adds
// styles and names the base procedure with its create parameter; every other message goes straight
// to that base.
constexpr uint32_t TITLE_STYLES = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;

}  // namespace

int32_t StateTitleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= TITLE_STYLES;
        // Static because the base reads the parameter through a pointer after this case has
        // returned. The text is declared first, since the parameter points into its buffer.
        static const std::u16string s_title = TextEncodeId(CHAR_CREATE_TITLE_TEXT);
        static const CtlTextCreateParam s_param{s_title.c_str()};
        init->baseProc = UiCtlLabelProc;
        init->baseCreateParam = reinterpret_cast<uintptr_t>(&s_param);
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t StateCreateButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId != FRAME_MSG_CLASS_INIT)
        return FrameCallBaseProc(hdr, msg, out);
    auto* init = static_cast<FrameClassInitMsg*>(msg);
    const auto* context = reinterpret_cast<const CCharCreateContext*>(init->createParam);
    *init->styles |= CTL_BTN_STYLE_DEFAULT | UI_BTN_STYLE_FACE;
    // Decided once, at creation: without a context, or with one that can't create yet, the button
    // starts disabled.
    if (!context || !context->CanCreate())
        *init->styles |= FRAME_STYLE_DISABLED;
    // Shared by all such buttons, and kept alive for the base as the title's is.
    static const std::u16string s_text = TextEncodeId(CHAR_CREATE_CREATE_TEXT);
    static const CtlBtnCreateParam s_param{s_text.c_str()};
    init->baseProc = UiCtlBtnProc;
    init->baseCreateParam = reinterpret_cast<uintptr_t>(&s_param);
    return 0;
}
