// The hide-UI button.
#include "ui/controls/uictlhideui.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <cmath>
#include <cstdlib>

namespace {

// Or'ed into the frame's own flags when the base class is named in FRAME_MSG_CLASS_INIT.
constexpr uint32_t CLASS_FLAGS = 0x8000;
constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
// Quiet time before the ten counted seconds begin, so the interface goes about eleven seconds
// after the last input.
constexpr float COUNTDOWN_DELAY_SECONDS = 1.0f;
constexpr int32_t COUNTDOWN_SECONDS = 10;

class CHideUi;
// The button that input events are passed to: set in OnCreate, null again after OnDestroy.
CHideUi* s_instance = nullptr;

void OnInput(const EventInfo*, const void*);

// Moves between disarmed, waiting on the one-second timer, counting on time steps, and hidden. Arm
// starts the timer, OnTimer begins the count, OnTimeStep hides the interface at zero, and Input
// leads back to the timer from waiting, counting or hidden.
class CHideUi : public CUiFrame {
public:
    // The old frame has to go before s_instance changes hands: its OnDestroy asserts that it is
    // still the instance and then clears the pointer.
    void OnCreate(uintptr_t) override {
        if (s_instance && s_instance != this && FrameIsValid(s_instance->m_frameId))
            FrameDestroy(s_instance->m_frameId);
        s_instance = this;
        Caption(false);
    }
    // Undoes what outlives the object: a hidden interface and registered input handlers. Both
    // calls do nothing if there is nothing to undo.
    void OnDestroy() override {
        ShowInterface();
        Listen(false);
        ASSERT_MSG(s_instance == this, "s_instance == this");
        s_instance = nullptr;
    }
    void OnNotify(const FrameNotifyMsg* notify, void*) override {
        if (notify->childId != m_frameId)
            return;
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            Arm();
        else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            Disarm();
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        ASSERT_MSG(timer->code == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY");
        // A timer that fires after disarming starts no countdown.
        if (!m_listening)
            return;
        // The countdown reads the clock rather than adding up time steps,
        // and compares by signed difference, so that a wrap of the 32-bit
        // millisecond clock is just another millisecond.
        m_startMs = ExeTimeGetMs();
        // Set before Caption(true), which reads it, so 00:10 appears without waiting for a time
        // step.
        m_shownSecond = -COUNTDOWN_SECONDS;
        m_counting = true;
        Caption(true);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnTimeStep(const FrameMsgTick*) override {
        if (!m_counting)
            return;
        const int32_t elapsedMs = int32_t(ExeTimeGetMs() - m_startMs);
        // Runs from -10 up to 0: 3200 ms elapsed gives floor(3.2) - 10 = -7, shown as 00:07.
        const int32_t second = int32_t(std::floor(float(elapsedMs) / 1000.0f)) - COUNTDOWN_SECONDS;
        if (second == m_shownSecond)
            return;
        m_shownSecond = second;
        Caption(true);
        // Zero or more ends the count, so a late step that jumps past zero, such as 12000 ms
        // giving 2, hides the interface too.
        if (second < 0)
            return;
        StopCounting();
        Caption(false);
        HideInterface();
    }

    bool Counting() const { return m_counting; }

    // Arming twice adds no second set of handlers, since Listen ignores a repeated state, but it
    // does start the delay over.
    void Arm() {
        Listen(true);
        RestartDelay();
    }
    // Disarmed, the interface is always shown.
    void Disarm() {
        StopCounting();
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        Caption(false);
        ShowInterface();
        Listen(false);
    }
    // Any input: the interface comes back and the wait starts again.
    void Input() {
        StopCounting();
        Caption(false);
        ShowInterface();
        RestartDelay();
    }

private:
    // The running timer is killed first, so the second is measured from the latest call.
    void RestartDelay() {
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY_SECONDS);
    }
    void StopCounting() {
        m_counting = false;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    // The handlers sit on the event system rather than on frame messages, so input is still heard
    // while the interface is hidden and frame input is off.
    void Listen(bool on) {
        if (on == m_listening)
            return;
        m_listening = on;
        for (uint32_t id : {EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE}) {
            if (on)
                EventAddHandler(id, OnInput, 0);
            else
                EventRemoveHandler(id, OnInput);
        }
    }
    // m_uiShown lets one call through per change, so the calls with 0 in HideInterface are matched
    // by one pair with 1 here.
    void ShowInterface() {
        if (m_uiShown)
            return;
        m_uiShown = true;
        FrameEnableInput(1);
        FrameShowCursor(1);
    }
    void HideInterface() {
        if (!m_uiShown)
            return;
        m_uiShown = false;
        FrameEnableInput(0);
        FrameShowCursor(0);
    }
    // The caption, with the time left ("mm:ss") while counting.
    void Caption(bool withCountdown) {
        TArray<char16_t> coded;
        TextEncodeBufId(&coded, UI_CTL_HIDE_UI_CAPTION);
        if (withCountdown) {
            const int32_t left = std::abs(m_shownSecond);
            char16_t minutes[8], seconds[8];
            Format2(minutes, left / 60);
            Format2(seconds, left % 60);
            // A literal blank between the caption and the time.
            coded.SetCount(coded.Count() - 1);
            // The text's last unit, its terminator, has just been cut off; TERM_FINAL closes the
            // buffer again before the countdown text is appended.
            for (char16_t unit : {CONCAT_LITERAL, u' ', TERM_INTERMEDIATE, TERM_FINAL})
                coded.Add(unit);
            TextAppendBuf(&coded, UI_CTL_HIDE_UI_COUNTDOWN_TEXT, TEXT_PARAM_LITERAL_FIRST, minutes,
                          TEXT_PARAM_LITERAL_FIRST + 1, seconds, 0);
        }
        CtlBtnSetCodedText(m_frameId, coded.Ptr());
    }
    // Writes the last two decimal digits and a terminator, so out needs three units: 7 gives 07,
    // and 100 would give 00. The value must not be negative.
    static void Format2(char16_t* out, int32_t value) {
        out[0] = char16_t(u'0' + value / 10 % 10);
        out[1] = char16_t(u'0' + value % 10);
        out[2] = 0;
    }

    uint32_t m_startMs = 0;
    int32_t m_shownSecond = -COUNTDOWN_SECONDS;
    bool m_counting = false;
    bool m_uiShown = true;
    bool m_listening = false;
};

// A plain function with no object of its own, so it reaches the button through s_instance.
void OnInput(const EventInfo*, const void*) {
    if (s_instance)
        s_instance->Input();
}

}  // namespace

int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CHideUi>;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        UiSkinNameBase(msg, UiCtlBtnProc);
        static_cast<FrameClassInitMsg*>(msg)->baseFlags = hdr->flags | CLASS_FLAGS;
        return 0;
    }
    case FRAME_MSG_TICK: {
        // The button below drops the frame's time steps when it has no use
        // for them; the countdown takes them again.
        CHideUi* button = Inst::Ptr(hdr);
        // Copied before the call, because handling the step may destroy the frame and delete the
        // object; button is read only after the frame proves valid.
        const FrameId frameId = hdr->frameId;
        const int32_t result = Inst::Proc(hdr, msg, out);
        if (FrameIsValid(frameId) && button->Counting())
            FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
        return result;
    }
    // The msg pointer is itself the value and is not dereferenced. The call goes straight to the
    // object and leaves the check mark as it is.
    case UI_CTL_HIDE_UI_MSG_SET_ARMED:
        if (reinterpret_cast<uintptr_t>(msg))
            Inst::Ptr(hdr)->Arm();
        else
            Inst::Ptr(hdr)->Disarm();
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}
