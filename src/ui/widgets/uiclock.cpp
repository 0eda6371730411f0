// The clock widget.
#include "ui/widgets/uiwidgets.h"

#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "engine/controls/ctltext.h"
#include "game/const/timetext.h"
#include "ui/controls/uictlinstance.h"

// Defined in uidnstat.cpp; the two declarations must stay the same.
const UiWidgetServices& UiWidgetGetServices();

namespace {

constexpr uint32_t TEXT_STYLES = 0xA4000;
constexpr uint32_t TEXT_STYLE = 11;
constexpr uint32_t TEXT_FLAGS = 24;
constexpr uint32_t TIMER_REFRESH = 0;
constexpr float REFRESH_SECONDS = 1.0f;
constexpr uint32_t CLOCK_LOCAL = 1, CLOCK_SERVER = 2;
constexpr uint32_t MARGIN_FLAGS = 0x62;

class CUiClock : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        FrameId text = FrameCreate(m_frameId, TEXT_STYLES, UI_CLOCK_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE);
        CtlTextSetTextFlags(text, TEXT_FLAGS);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_VALUE_CHANGED);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code != TIMER_REFRESH)
            return;
        // Set again before anything else, so the early returns below cannot stop the refresh.
        FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
        const UiWidgetServices& s = UiWidgetGetServices();
        FrameId text = FrameGetChild(m_frameId, UI_CLOCK_CHILD_TEXT);
        if (!text)
            return;
        uint32_t flags = s.timeFormat();
        uint64_t time = 0;
        // A mode other than local or server hides the text. The timer keeps running, so the clock
        // comes back once the mode changes.
        switch (PrefGetValue(PREF_VALUE_CLOCK_MODE)) {
        case CLOCK_LOCAL:
            time = s.localTime();
            break;
        case CLOCK_SERVER:
            time = s.serverTime();
            // Only the server time is marked as UTC for the formatter; the local time is passed on
            // as it comes.
            flags |= CONST_TIME_CLOCK_UTC;
            break;
        default:
            FrameShow(text, 0);
            return;
        }
        CtlTextSetCodedText(text, ConstTimeClockText(time, flags));
        // Needed on each refresh, since an earlier mode may have hidden the text.
        FrameShow(text, 1);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (FrameId text = FrameGetChild(m_frameId, UI_CLOCK_CHILD_TEXT)) {
            FrameRect free{0, 0, size->width, size->height};
            FrameMarginsParams params;
            FramePlaceMargins(text, MARGIN_FLAGS, &free, &params);
        }
    }
    // Takes all the room it is offered, whatever the length of the text.
    void OnMeasure(const FrameMsgMeasure* measure) override { *measure->size = {measure->width, measure->height}; }
    // Sets the refresh timer to no delay instead of building the text here, so OnTimer stays the
    // one place that does it and then returns to the one-second pace.
    void OnPrefChanged(const PrefMsgValue* changed) {
        if (changed->pref == PREF_VALUE_CLOCK_MODE)
            FrameSetTimer(m_frameId, TIMER_REFRESH, 0.0f);
    }
};

}  // namespace

int32_t UiClockProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // OnPrefChanged is not an override, so it is called from here by hand. The slot test keeps the
    // message from a frame that has no instance.
    if (hdr->msgId == UI_MSG_PREF_VALUE_CHANGED && hdr->param && *hdr->param) {
        UiCtlInstance<CUiClock>::Ptr(hdr)->OnPrefChanged(static_cast<const PrefMsgValue*>(msg));
        return 0;
    }
    return UiCtlInstance<CUiClock>::Proc(hdr, msg, out);
}
