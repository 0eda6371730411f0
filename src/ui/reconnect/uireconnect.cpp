/*
 * Builds a dialog from a start record and reports the player's choice to its parent as a
 * notification. UiReconnectProc receives the messages and passes most of them to the CUiReconnect
 * instance, which creates the children first and then describes their arrangement by child code.
 * With a countdown, the tick handler advances a clock from a negative value to zero, and then
 * removes the timer and enables the yes button. Measuring and arranging both go through the one
 * layout built at creation.
 */
#include "ui/reconnect/uireconnect.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/reconnect/uiclockseconds.h"
#include "ui/shell/uigame.h"

namespace {

constexpr uint32_t CLASS_STYLES = 0x10;
constexpr uint32_t MESSAGE_STYLES = 0x20000;
constexpr uint32_t TIMER_STYLES = 0x28000;
constexpr uint32_t YES_STYLES = 0x224000;
constexpr uint32_t NO_STYLES = 0x222000;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr int32_t ICON_WARNING = 1;

// The warning icons: three 64-pixel cells of one sheet.
UiClassArt s_iconList{"s_iconImageList", 0, 7, 18, {64, 64}, {256, 64}, 144535, 3};
// The table UiReconnectProc hands to UiClassArtHandle. The count passed there must match its
// length.
UiClassArt* const s_lists[] = {&s_iconList};

// Sizes of the children in the layout.
constexpr float ICON_SIZE = 64, MESSAGE_WIDTH = 300, MESSAGE_HEIGHT = 64, TIMER_HEIGHT = 20, BUTTON_WIDTH = 110,
                BUTTON_HEIGHT = 30, GAP = 8;

class CUiReconnect : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnTimeStep(const FrameMsgTick* tick) override;
    void Measure(const FrameMsgMeasure* measure);

private:
    // Looks the child up by code on each call. The timer in particular is absent without a
    // countdown and after it has ended.
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void BuildLayout(bool countdown);

    Ui::CLayout m_layout;
    UiClockSeconds m_countdown;
    // True from creation with a countdown until the tick that ends it; OnTimeStep does nothing
    // otherwise.
    bool m_counting = false;
};

void CUiReconnect::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "createParam");
    const UiReconnectStart* start = reinterpret_cast<const UiReconnectStart*>(createParam);
    m_layout.SetFrame(m_frameId);
    // Set even when no countdown runs. Only the branch below makes the value visible and lets it
    // advance.
    m_countdown.Set(UI_RECONNECT_COUNTDOWN);
    FrameAddClass(m_frameId, UiCtlDlgProc, 0);

    const CtlBtnCreateParam yes{TextEncodeId(TEXT_YES)};
    const FrameId yesButton = FrameCreate(m_frameId, YES_STYLES, UI_RECONNECT_CHILD_YES, UiCtlBtnProc,
                                          reinterpret_cast<uintptr_t>(&yes), u"BtnYes");
    const CtlBtnCreateParam no{TextEncodeId(TEXT_NO)};
    FrameCreate(m_frameId, NO_STYLES, UI_RECONNECT_CHILD_NO, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&no),
                u"BtnNo");
    const CtlTextMlCreateParam message{TextEncodeId(start->textId)};
    FrameCreate(m_frameId, MESSAGE_STYLES, UI_RECONNECT_CHILD_MESSAGE, CtlTextMlProc,
                reinterpret_cast<uintptr_t>(&message), u"TxtMessage");
    const CtlImageListImage icon{s_iconList.list, ICON_WARNING};
    FrameCreate(m_frameId, 0, UI_RECONNECT_CHILD_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon),
                u"ImgIcon");
    // Only the yes button is held back; the no button stays usable, so the player can give up
    // during the countdown. The first text shows 00:03, the magnitude of -3.
    if (start->countdown) {
        m_counting = true;
        FrameEnable(yesButton, 0);
        const CtlTextCreateParam timer{m_countdown.FormatText()};
        FrameCreate(m_frameId, TIMER_STYLES, UI_RECONNECT_CHILD_TIMER, CtlTextProc, reinterpret_cast<uintptr_t>(&timer),
                    u"TxtTimer");
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    // Comes after the children exist, and includes the timer row only if the timer was created.
    BuildLayout(start->countdown != 0);
}

// Icon beside the message, the countdown under them, the buttons at the
// bottom.
void CUiReconnect::BuildLayout(bool countdown) {
    using L = Ui::CLayout;
    // One outer column holds the icon row, the optional timer and the button row. Each Begin needs
    // its End, so the last two calls close the button row and then the column.
    m_layout.BeginColumn(1, 1, true);
    m_layout.BeginRow(1, 0, true);
    m_layout.AddFrame(UI_RECONNECT_CHILD_ICON, 0, 0, true)->SetDims({ICON_SIZE, ICON_SIZE}, L::DIMS_FIXED);
    m_layout.AddSpace(GAP, 0, 0);
    m_layout.AddFrame(UI_RECONNECT_CHILD_MESSAGE, 3, 0, true)->SetDims({MESSAGE_WIDTH, MESSAGE_HEIGHT}, L::DIMS_FIXED);
    m_layout.End();
    if (countdown) {
        m_layout.AddSpace(GAP, 1, 0);
        m_layout.AddFrame(UI_RECONNECT_CHILD_TIMER, 1, 0, true)->SetDims({0, TIMER_HEIGHT}, L::DIMS_FIXED);
    }
    m_layout.AddSpace(GAP, 1, 0);
    m_layout.BeginRow(1, 2, true);
    m_layout.AddFrame(UI_RECONNECT_CHILD_YES, 0, 0, true)->SetDims({BUTTON_WIDTH, BUTTON_HEIGHT}, L::DIMS_FIXED);
    m_layout.AddSpace(GAP, 0, 0);
    m_layout.AddFrame(UI_RECONNECT_CHILD_NO, 0, 0, true)->SetDims({BUTTON_WIDTH, BUTTON_HEIGHT}, L::DIMS_FIXED);
    m_layout.End();
    m_layout.End();
}

// Translates button clicks and ignores other notifications. The dialog does not close itself here;
// that is left to the parent.
void CUiReconnect::OnChildNotify(const FrameNotifyMsg* notify) {
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (notify->childCode == UI_RECONNECT_CHILD_YES)
        FrameNotifyParent(m_frameId, UI_RECONNECT_NOTIFY_RECONNECT, 0, nullptr);
    else if (notify->childCode == UI_RECONNECT_CHILD_NO)
        FrameNotifyParent(m_frameId, UI_RECONNECT_NOTIFY_GIVE_UP, 0, nullptr);
}

void CUiReconnect::OnLayout(const FrameMsgSize* size) { m_layout.Arrange({0, 0, size->width, size->height}); }

void CUiReconnect::Measure(const FrameMsgMeasure* measure) {
    // With both dimensions zero, or with nowhere to write, the caller's size is left untouched.
    if ((measure->width != 0 || measure->height != 0) && measure->size)
        *measure->size = m_layout.Measure({measure->width, measure->height});
}

void CUiReconnect::OnTimeStep(const FrameMsgTick* tick) {
    if (!m_counting)
        return;
    uint32_t changed = 0;
    m_countdown.Advance(tick->real, &changed);
    // The floor reaches 0 only when the value itself does: at -0.2 the whole second is still -1
    // and the button stays disabled. A long tick may jump past zero, as in -3 + 5 = 2, which also
    // ends the countdown.
    if (m_countdown.GetWhole() >= 0) {
        m_counting = false;
        if (FrameId timer = Child(UI_RECONNECT_CHILD_TIMER))
            FrameDestroy(timer);
        FrameEnable(Child(UI_RECONNECT_CHILD_YES), 1);
        // Ends the subscription made in OnCreate, so a finished countdown costs no further ticks.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    } else if (changed) {
        // Rewritten only when a whole second is crossed: -3 to -2.6 keeps the text, -2.2 to -1.8
        // changes it from 00:03 to 00:02.
        CtlTextSetCodedText(Child(UI_RECONNECT_CHILD_TIMER), m_countdown.FormatText());
    }
}

}  // namespace

int32_t UiReconnectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // A nonzero result ends the message here, before the instance sees it.
    if (UiClassArtHandle(hdr->msgId, s_lists, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= CLASS_STYLES;
        // Breaks rather than returns, so the shared instance procedure handles class
        // initialisation as well.
        break;
    case FRAME_MSG_MEASURE:
        // Without an instance in the slot there is no layout to ask, so the message goes the
        // general way.
        if (*hdr->param) {
            UiCtlInstance<CUiReconnect>::Ptr(hdr)->Measure(static_cast<const FrameMsgMeasure*>(msg));
            return 0;
        }
        break;
    default:
        break;
    }
    return UiCtlInstance<CUiReconnect>::Proc(hdr, msg, out);
}
