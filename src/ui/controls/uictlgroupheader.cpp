/*
 * Builds the header row of a group that can be opened and closed: an expand button at the left and
 * a clickable name after it. The button's checked state is the only record of whether the group is
 * open. A click on the name is passed to the button, and the button's notification goes to the
 * parent as a toggle with 1 or 0. UiCtlGroupHeaderProc answers the header's own messages through
 * the instance and hands the others to the instance's general handling.
 */
#include "ui/controls/uictlgroupheader.h"

#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t NAME_ARGB = 0xFFFFEAB8;
constexpr uint32_t NAME_HOVER_ARGB = 0xFFFFF5DF;
constexpr uint32_t NAME_TEXT_FLAGS = 16;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t NAME_CHARS = 256;
constexpr float GAP = 4;

class CGroupHeader : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId frameId = m_frameId;
        const CtlBtnCreateParam none{nullptr};
        FrameCreate(frameId, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_PUSHLIKE, UI_GROUP_HEADER_CHILD_BUTTON,
                    UiCtlBtnExpandProc, reinterpret_cast<uintptr_t>(&none), u"CheckOpen");
        // Creating the button may have ended with the header itself gone, so nothing more is built
        // on an invalid frame.
        if (!FrameIsValid(frameId))
            return;
        // The header's create parameter goes unchanged to the name button.
        if (FrameId name = FrameCreate(frameId, 0xA0000, UI_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc, createParam,
                                       u"TxtName")) {
            uint32_t argb = NAME_ARGB, hover = NAME_HOVER_ARGB;
            FrameSendMsg(name, CTL_TEXT_BTN_MSG_SET_COLOR, &argb, nullptr);
            FrameSendMsg(name, CTL_TEXT_BTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
            CtlTextBtnSetTextFlags(name, NAME_TEXT_FLAGS);
            FrameSetTextStyle(name, NAME_TEXT_STYLE);
            if (FrameTestStyles(frameId, UI_GROUP_HEADER_STYLE_NAME_TRANSPARENT))
                FrameSetMouseFlags(name, 0, ~0u);
        }
    }

    FrameId Button() const { return FrameGetChild(m_frameId, UI_GROUP_HEADER_CHILD_BUTTON); }
    FrameId Name() const { return FrameGetChild(m_frameId, UI_GROUP_HEADER_CHILD_NAME); }

    // A header without its button counts as closed.
    uint32_t IsOpen() const {
        const FrameId button = Button();
        return button && CtlBtnIsChecked(button);
    }

    void SetOpen(bool open) {
        if (FrameId button = Button())
            if (bool(CtlBtnIsChecked(button)) != open) {
                // Changing the check makes the button notify; the flag holds that back in
                // OnChildNotify, so the parent isn't told of a change made by message. The test
                // before it skips the call when nothing would change.
                m_quiet = true;
                CtlBtnSetChecked(button, open);
                m_quiet = false;
            }
    }

    void OnChildNotify(const FrameNotifyMsg* note) override {
        if (note->childCode == UI_GROUP_HEADER_CHILD_BUTTON) {
            if (m_quiet)
                return;
            if (note->notifyId == CTL_BTN_NOTIFY_CHECKED)
                FrameNotifyParent(m_frameId, UI_GROUP_HEADER_NOTIFY_TOGGLED, 1, nullptr);
            else if (note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotifyParent(m_frameId, UI_GROUP_HEADER_NOTIFY_TOGGLED, 0, nullptr);
        } else if (note->childCode == UI_GROUP_HEADER_CHILD_NAME) {
            // Only a click with parameter 0 toggles. It goes through the button, so the check and
            // the parent's notification follow the same path as a click on the arrow.
            if (note->notifyId == CTL_TEXT_BTN_NOTIFY_CLICK && note->param == 0) {
                if (FrameId button = Button())
                    CtlBtnClick(button);
            } else if (note->notifyId == CTL_TEXT_BTN_NOTIFY_DECODED) {
                FrameNotifyParent(m_frameId, UI_GROUP_HEADER_NOTIFY_NAME_DECODED, note->param, nullptr);
            }
        }
    }

    // The button a square of the row's height at the left, the name after it.
    void OnLayout(const FrameMsgSize* size) override {
        const float h = size->height;
        if (FrameId button = Button())
            FrameSetRect(button, {0, 0}, {h, h});
        // In a row 200 wide and 20 high the name starts at 24 and is 176 wide. A row too narrow
        // for the button and the gap gives width 0 and not a negative one.
        if (FrameId name = Name())
            FrameSetRect(name, {h + GAP, 0}, {std::max(0.0f, size->width - h - GAP), h});
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize button{}, name{};
        if (FrameId child = Button())
            FrameMeasure(&button, child, {0, 0});
        if (FrameId child = Name())
            FrameMeasure(&name, child, {0, 0});
        // At least 16 high, also when both children are missing or measure 0.
        const float h = std::max(std::max(button.height, name.height), 16.0f);
        *measure->size = {h + GAP + name.width, h};
    }

private:
    // True only while SetOpen changes the check.
    bool m_quiet = false;
};

}  // namespace

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_GROUP_HEADER_MSG_IS_OPEN:
        ASSERT_MSG(out, "isOpen");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CGroupHeader>::Ptr(hdr)->IsOpen();
        return 0;
    case UI_GROUP_HEADER_MSG_GET_NAME: {
        ASSERT_MSG(out, "decodedName");
        TArray<char16_t>* text = static_cast<TArray<char16_t>*>(out);
        // Zeroed, so a missing name reads as an empty text.
        char16_t buffer[NAME_CHARS] = {};
        if (FrameId name = UiCtlInstance<CGroupHeader>::Ptr(hdr)->Name())
            CtlTextBtnGetText(name, buffer, NAME_CHARS);
        text->SetCount(0);
        for (const char16_t* c = buffer; *c; ++c)
            text->Add(*c);
        // The closing zero is counted: a name of two characters gives an array of 3, an empty one
        // an array of 1.
        text->Add(0);
        return 0;
    }
    case UI_GROUP_HEADER_MSG_SET_OPEN:
        // The pointer itself is the value and is never read through: null closes, anything else
        // opens.
        UiCtlInstance<CGroupHeader>::Ptr(hdr)->SetOpen(msg != nullptr);
        return 0;
    case UI_GROUP_HEADER_MSG_SET_NAME:
        ASSERT_MSG(msg, "codedName");
        if (FrameId name = UiCtlInstance<CGroupHeader>::Ptr(hdr)->Name())
            CtlTextBtnSetCodedText(name, static_cast<const char16_t*>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CGroupHeader>::Proc(hdr, msg, out);
}
