// Two small window objects of the game: the labelled edit box (a caption
// left of an edit box) and the panel that fades up while the mouse is over
// it.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>

namespace {

constexpr int32_t CHILD_EDIT = 0;
constexpr int32_t CHILD_CAPTION = 1;
constexpr uint32_t CHILD_STYLES = 0x300;

// The frame itself draws nothing here: it owns two children, found by their codes whenever they
// are needed, and passes state, notifications and messages between them and the outside.
class CLabeledEdit : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        // The edit box takes the control styles the frame was made with.
        const uint32_t styles = (FrameTestStyles(m_frameId, ~0u) & ~0xFFFu) | CHILD_STYLES;
        FrameCreate(m_frameId, styles, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        // Creating a child can end with this frame gone, so its handle is tested before a second
        // child is made under it.
        if (!FrameIsValid(m_frameId))
            return;
        const FrameId caption = FrameCreate(m_frameId, CHILD_STYLES, CHILD_CAPTION, CtlTextMlProc, 0, nullptr);
        if (!FrameIsValid(caption))
            return;
        FrameSetMouseFlags(caption, 0, ~0u);
        CtlTextMlSetTextFlags(caption, 16);
        if (createParam)
            CtlTextMlSetCodedText(caption, reinterpret_cast<const char16_t*>(createParam));
    }
    // The caption isn't told, so it looks the same whether the edit box is enabled or not.
    void OnEnable(uint32_t enabled) override {
        if (const FrameId edit = FrameGetChild(m_frameId, CHILD_EDIT))
            FrameEnable(edit, enabled);
    }
    void OnChildNotify(const FrameNotifyMsg* note) override {
        // Notifications from the first to the last of the edit box's range go up under this
        // frame's name, with the same id, parameter and result pointer. The owner can listen to
        // the labelled box as it would to a bare one.
        if (note->childCode == CHILD_EDIT && note->notifyId >= CTL_EDIT_NOTIFY_CHANGED &&
            note->notifyId <= CTL_EDIT_NOTIFY_TAB)
            FrameNotifyParent(m_frameId, note->notifyId, note->param, note->out);
    }
    // The caption at the left, centred on the edit box, half a text height
    // before it; the edit box takes the rest.
    void OnLayout(const FrameMsgSize* size) override {
        const FrameId edit = FrameGetChild(m_frameId, CHILD_EDIT);
        const FrameId caption = FrameGetChild(m_frameId, CHILD_CAPTION);
        if (!edit || !caption)
            return;
        const FrameSize text = CaptionSize(size->width);
        const float gap = FrameGetTextStyleHeight(m_frameId) / 2;
        // The limit keeps the edit box from getting a negative width. At width 200, with text 60
        // wide and a gap of 6, it starts at 66 and is 134 wide; at width 100 with text 120 wide it
        // starts at 100 and is 0 wide.
        const float editLeft = std::min(size->width, text.width + gap);
        FrameSetRect(caption, {0, (size->height - text.height) / 2}, text);
        FrameSetRect(edit, {editLeft, 0}, {size->width - editLeft, size->height});
    }
    // Takes the whole width on offer and the height of the taller child. A child that is missing
    // counts as 0 high.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize edit{0, 0};
        if (const FrameId id = FrameGetChild(m_frameId, CHILD_EDIT))
            FrameMeasure(&edit, id, {measure->width, measure->height});
        const FrameSize text = CaptionSize(measure->width);
        *measure->size = {measure->width, std::max(edit.height, text.height)};
    }
    FrameSize CaptionSize(float width) const {
        FrameSize size{0, 0};
        if (const FrameId caption = FrameGetChild(m_frameId, CHILD_CAPTION))
            FrameMeasure(&size, caption, {width, 0});
        return size;
    }
};

// The panel rests at 0.7 opacity and is opaque while the mouse is over it. m_over remembers which
// of the two states it is in or fading towards.
class CFadePanel : public CUiFrame {
public:
    static constexpr float REST = 0.7f;
    static constexpr float SECONDS = 0.2f;

    void OnCreate(uintptr_t) override {
        // Set at once, without a fade, to match m_over starting as false.
        FrameSetOpacity(m_frameId, REST);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    }
    void OnHover(const FrameMsgMouseFocusChanged* change) {
        // The test covers the frames inside the panel too, so moving the mouse from one of its
        // children to another doesn't count as leaving. No focus frame at all means the mouse is
        // elsewhere.
        const bool over = change->focus && FrameContains(m_frameId, change->focus);
        // Only a real change may start a fade. Each fade begins at a fixed opacity, so starting
        // one again for every focus change inside the panel would make it jump back to 0.7.
        if (over == m_over)
            return;
        m_over = over;
        FrameFadeOpacity(m_frameId, over ? REST : 1.0f, over ? 1.0f : REST, SECONDS, 0);
    }

    bool m_over = false;
};

}  // namespace

int32_t UiCtlLabeledEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, FrameDefProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case UI_LABELED_EDIT_MSG_GET_CAPTION_SIZE:
        *static_cast<FrameSize*>(out) = UiCtlInstance<CLabeledEdit>::Ptr(hdr)->CaptionSize(0);
        return 0;
    case UI_LABELED_EDIT_MSG_SET_CAPTION_COLOR:
        // The colour belongs to the caption child, whose answer is returned as this frame's own.
        // Without a caption the message is swallowed.
        if (const FrameId caption = FrameGetChild(hdr->frameId, CHILD_CAPTION))
            return FrameSendMsg(caption, CTL_TEXTML_MSG_SET_TEXT_COLOR, msg, out);
        return 0;
    default:
        // Lets callers treat the frame as an edit box: messages in this range go to the edit child
        // unchanged. The two caption messages have cases above and so never get here. With no edit
        // child the answer is 0, and the message doesn't go on to the instance.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= CTL_EDIT_MSG_GET_CHILD_PROCS) {
            if (const FrameId edit = FrameGetChild(hdr->frameId, CHILD_EDIT))
                return FrameSendMsg(edit, hdr->msgId, msg, out);
            return 0;
        }
        break;
    }
    return UiCtlInstance<CLabeledEdit>::Proc(hdr, msg, out);
}

int32_t UiCtlFadePanelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, FrameDefProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_MOUSE_FOCUS_CHANGED:
        // The header's parameter points to the slot of the frame's object. The message can come
        // while that slot is empty, and then only the base sees it.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CFadePanel>::Ptr(hdr)->OnHover(static_cast<const FrameMsgMouseFocusChanged*>(msg));
        return FrameCallBaseProc(hdr, msg, out);
    default:
        break;
    }
    return UiCtlInstance<CFadePanel>::Proc(hdr, msg, out);
}
