// The blurb window: the character client's lines for 21 s per showing in
// its queue, faded out over a second, then reported done and removed. New
// lines while it shows restart the 21 s.
#include "base/rtl/log/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/queue/uiframequeue.h"
#include "ui/uimsg.h"

#include <algorithm>

namespace {

// The two timers follow one another: TIMER_SHOWN ends the showing, TIMER_GONE ends the fade after
// it. Both are killed before either is set, so at most one is pending.
constexpr uint32_t TIMER_SHOWN = 0;
constexpr uint32_t TIMER_GONE = 1;
// Set by Clear. The old lines stay in the list so that they can be seen fading out, and the next
// accepted line empties the list first.
constexpr uint32_t FLAG_STALE = 0x1;
// An arrival sound is owed. StartShowing plays it and takes the flag away, so a restart during the
// same showing is silent.
constexpr uint32_t FLAG_SOUND = 0x2;
// Also the length of TIMER_GONE, so the removal notice goes out when the fade has ended.
constexpr float FADE_SECONDS = 1.0f;
constexpr float MAX_WIDTH = 500;
constexpr uint32_t SOUND_ARRIVAL = 144773;
constexpr uint32_t UI_SOUND_FLAGS = 0x2042;   // a 2-D interface sound
constexpr uint32_t HEADING_COLOR = 0xFFFFEAB8;
constexpr uint32_t ROW_MSG_SET_BULLET = 70;
constexpr uint32_t BULLET_MSG_SET = 74;
// The queue's notifications: done and hidden, done after a fade, removed,
// queued again, may it show.
constexpr uint32_t NOTIFY_EMPTY = UI_FRAME_QUEUE_NOTIFY_DONE;
constexpr uint32_t NOTIFY_DONE = UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE;
constexpr uint32_t NOTIFY_GONE = UI_FRAME_QUEUE_NOTIFY_HIDE;
constexpr uint32_t NOTIFY_READY = UI_FRAME_QUEUE_NOTIFY_REQUEUE;

// Turns the file id into a two-character name. For 144773 the value 144772 splits into 2 * 65280 +
// 14212, which gives the characters 14468 and 258. The added 256 keeps both from being 0, which
// would end the name early, and the first reaches 65535 at most.
void PlayUiSound(uint32_t fileId) {
    const char16_t name[3] = {char16_t((fileId - 1) % 65280 + 256), char16_t((fileId - 1) / 65280 + 256), 0};
    SndPlay(name, UI_SOUND_FLAGS);
}

// Lives on AddLine's stack and goes to the row by address, so the row may read it during its
// create message but must not keep the pointer.
struct BlurbLine {
    const char16_t* codedText;
    uint32_t flags;
};

// One instance serves many showings: closing it is vetoed, and the queue is told through notices
// to the parent whether there is something to show. The lines live in the child list, and the
// members hold just the pending flags and the next item code.
class CBlurb : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnCloseQuery(uint32_t* veto) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnTimer(const FrameMsgTimer* timer) override;

    void StartShowing();
    void Hide(uint32_t* out);
    void Add(const UiMsgBlurbAdd* line);
    void Clear();

private:
    FrameId List() const { return FrameGetChild(m_frameId, BLURB_CHILD_LIST); }
    void StopTimers();
    void FadeOut();
    bool AddLine(const char16_t* codedText, uint32_t flags);

    uint32_t m_flags = 0;
    // Not reset when the list is cleared, so a new line does not share its code with an earlier
    // one.
    int32_t m_nextCode = 1;
};

// Takes over the lines the client already holds, which no message would announce again. The window
// starts transparent and waits for the queue's activation; with no usable line it reports itself
// done at once.
void CBlurb::OnCreate(uintptr_t /*createParam*/) {
    if (FrameId list = FrameCreate(m_frameId, 17024, BLURB_CHILD_LIST, CtlFrameListProc, 0, nullptr))
        FrameSetMouseFlags(list, 0, ~0u);
    FrameSubscribeMsg(m_frameId, UI_MSG_BLURB_ADD);
    FrameSubscribeMsg(m_frameId, UI_MSG_BLURB_CLEAR);
    bool any = false;
    uint32_t flags = 0;
    const char16_t* text = nullptr;
    // AddLine stands before the || so that it runs for each line, even when an earlier one has
    // been accepted. The limit ends the loop should the source never report its end.
    for (uint32_t index = 0; GmTargetBlurbLine(index, &flags, &text) && index < 1000; ++index)
        any = AddLine(text, flags) || any;
    // Adding lines sends messages to other frames, so the frame is checked again before it is
    // used.
    if (!FrameIsValid(m_frameId))
        return;
    FrameSetOpacity(m_frameId, 0);
    if (!any)
        FrameNotifyParent(m_frameId, NOTIFY_EMPTY, 0, nullptr);
}

void CBlurb::StopTimers() {
    FrameKillTimer(m_frameId, TIMER_SHOWN);
    FrameKillTimer(m_frameId, TIMER_GONE);
}

// Starts the fade and the timer that matches it, but sends no notice. OnTimer and Clear report
// NOTIFY_DONE themselves; Hide does not, since there the queue began the removal.
void CBlurb::FadeOut() {
    StopTimers();
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
    FrameSetTimer(m_frameId, TIMER_GONE, FADE_SECONDS);
}

// Runs on activation and again for each line that arrives while the window is active. The show
// timer starts together with the fade-in, so the fade-in second counts as part of the 21.
void CBlurb::StartShowing() {
    StopTimers();
    FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
    FrameSetTimer(m_frameId, TIMER_SHOWN, BLURB_SHOW_SECONDS);
    if (m_flags & FLAG_SOUND) {
        m_flags &= ~FLAG_SOUND;
        PlayUiSound(SOUND_ARRIVAL);
    }
}

// Answers the queue's removal message. The window fades like one whose time has run out, and
// NOTIFY_GONE follows when TIMER_GONE fires.
void CBlurb::Hide(uint32_t* out) {
    if (out)
        *out = 0;
    FadeOut();
}

// Returns true when the line went to the list; callers start or request a showing on that result
// alone. A rejected line returns before the stale check, so it leaves the old lines and the flag
// as they were.
bool CBlurb::AddLine(const char16_t* codedText, uint32_t flags) {
    const FrameId list = List();
    if (!list)
        return false;
    if (!codedText || !TextValidateCoded(codedText)) {
        LogMsg(LOG_SEVERITY_WARNING, "Blurb line that is no coded text: not shown");
        return false;
    }
    if ((m_flags & FLAG_STALE) || (flags & UI_BLURB_NEW)) {
        m_flags &= ~FLAG_STALE;
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_CLEAR, nullptr, nullptr);
    }
    // Asked after the clear and before the add, so it tells whether this line will be the first.
    // It stays true if the list gives no answer.
    bool empty = true;
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &empty);
    if (empty)
        m_flags |= FLAG_SOUND;
    BlurbLine line{codedText, flags};
    CtlFrameListItemDesc item{0, m_nextCode++, GmBlurbRowProc, reinterpret_cast<uintptr_t>(&line)};
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_ADD_ITEM, &item, nullptr);
    // A lone line has no bullet; the first gets its bullet when others join.
    FrameId first = 0;
    CtlFrameListGetItemMsg get{CTL_FRAME_LIST_REL_FIRST, 0, &first, nullptr};
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_GET_ITEM, &get, nullptr);
    // The first line finds the list empty and sends 0, which hides its own bullet. The second
    // finds it filled and sends 1, which shows the bullet of the first row. A heading row has no
    // bullet and ignores both.
    if (first)
        FrameSendMsg(first, ROW_MSG_SET_BULLET, UiMsgWord(empty ? 0 : 1), nullptr);
    FrameInvalidateLayout(m_frameId);
    return true;
}

// An active window restarts its time. An inactive one asks the queue for another turn and is shown
// when UI_FRAME_QUEUE_ITEM_ACTIVATED arrives. If the parent does not answer, active stays 0 and
// the second case applies.
void CBlurb::Add(const UiMsgBlurbAdd* line) {
    if (!line || !AddLine(line->codedText, line->flags))
        return;
    uint32_t active = 0;
    FrameNotifyParent(m_frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, &active);
    // The parent's handler may have destroyed this frame during the question.
    if (!FrameIsValid(m_frameId))
        return;
    if (active) {
        StartShowing();
    } else {
        // AddLine marks the sound for an empty list alone; a new showing needs it even when older
        // lines are still there.
        m_flags |= FLAG_SOUND;
        FrameNotifyParent(m_frameId, NOTIFY_READY, 0, nullptr);
    }
}

// Reports done at once rather than after the fade. A line that arrives during the fade while the
// window is still active brings it back, because StartShowing kills the pending TIMER_GONE.
void CBlurb::Clear() {
    m_flags |= FLAG_STALE;
    FadeOut();
    FrameNotifyParent(m_frameId, NOTIFY_DONE, 0, nullptr);
}

// The veto keeps the frame alive for later lines. The window vanishes without a fade, so
// NOTIFY_EMPTY is sent and no timer is left to send more.
void CBlurb::OnCloseQuery(uint32_t* veto) {
    if (veto)
        *veto = 1;
    StopTimers();
    FrameSetOpacity(m_frameId, 0);
    FrameNotifyParent(m_frameId, NOTIFY_EMPTY, 0, nullptr);
}

// A left double click dismisses the blurb just as closing it does, without a fade.
void CBlurb::OnMouseDown(const FrameMsgMouse* mouse) {
    if (!mouse || mouse->button != FRAME_MOUSE_BUTTON_LEFT || !(mouse->doubleClick & 1) || !mouse->underMouse)
        return;
    StopTimers();
    FrameSetOpacity(m_frameId, 0);
    FrameNotifyParent(m_frameId, NOTIFY_EMPTY, 0, nullptr);
}

// The list is measured at 500 wide at most: an offer of 800 becomes 500, one of 300 stays 300. The
// huge height lets it report the full height of its lines. Without a list the size is 0 by 0.
void CBlurb::OnMeasure(const FrameMsgMeasure* measure) {
    FrameSize size{0, 0};
    if (FrameId list = List())
        FrameMeasure(&size, list, {std::min(measure->width, MAX_WIDTH), 100000});
    *measure->size = size;
}

void CBlurb::OnLayout(const FrameMsgSize* size) {
    if (FrameId list = List())
        FrameSetRect(list, {0, 0}, {size->width, size->height});
}

// The first timer leads to the second through FadeOut, which also kills the one that just fired.
// TIMER_GONE has no successor and is killed here.
void CBlurb::OnTimer(const FrameMsgTimer* timer) {
    if (timer->code == TIMER_SHOWN) {
        FadeOut();
        FrameNotifyParent(m_frameId, NOTIFY_DONE, 0, nullptr);
    } else if (timer->code == TIMER_GONE) {
        FrameKillTimer(m_frameId, TIMER_GONE);
        FrameNotifyParent(m_frameId, NOTIFY_GONE, 0, nullptr);
    }
}

using Instance = UiCtlInstance<CBlurb>;

// A row of the blurb: the line's text and, for a bulleted line, its bullet.
void RowLayout(FrameId frame, const FrameMsgSize* size) {
    // The bullet goes first because it takes its width out of margins, and the text fills what is
    // left. A hidden bullet takes nothing, so a lone line starts at the left edge.
    FrameRect margins{0, 0, size->width, size->height};
    const FrameId bullet = FrameGetChild(frame, BLURB_ROW_CHILD_BULLET);
    if (bullet && FrameIsShown(bullet))
        FramePlaceMargins(bullet, FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &margins, nullptr);
    if (FrameId text = FrameGetChild(frame, BLURB_ROW_CHILD_TEXT))
        FramePlaceMargins(text, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins, nullptr);
}

// Walks bullet and text in the same order as RowLayout, so the measured size fits the later
// placing. Each call extends occupied.
void RowMeasure(FrameId frame, const FrameMsgMeasure* measure) {
    // The rectangle reaches from 0 down to -100000, which leaves the text free to wrap to as many
    // lines as the width demands.
    FrameRect margins{0, -100000, measure->width, 0};
    FrameSize occupied{0, 0};
    const uint32_t flags = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;
    const FrameId bullet = FrameGetChild(frame, BLURB_ROW_CHILD_BULLET);
    if (bullet && FrameIsShown(bullet))
        FramePlaceMarginsOccupied(bullet, flags, &margins, &occupied, nullptr);
    if (FrameId text = FrameGetChild(frame, BLURB_ROW_CHILD_TEXT))
        FramePlaceMarginsOccupied(text, flags, &margins, &occupied, nullptr);
    *measure->size = occupied;
}

}  // namespace

// The queue's and the client's messages go straight to the instance's methods; the rest goes
// through Instance::Proc, which serves the overrides of CBlurb.
int32_t GmBlurbProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiCtlTipProc;
        init->baseFlags = 1;
        return 0;
    }
    case UI_FRAME_QUEUE_ITEM_ACTIVATED:
        Instance::Ptr(hdr)->StartShowing();
        return 0;
    case UI_FRAME_QUEUE_ITEM_REMOVED:
        Instance::Ptr(hdr)->Hide(static_cast<uint32_t*>(msg));
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        return 0;
    case UI_MSG_BLURB_ADD:
        Instance::Ptr(hdr)->Add(static_cast<const UiMsgBlurbAdd*>(msg));
        return 0;
    case UI_MSG_BLURB_CLEAR:
        Instance::Ptr(hdr)->Clear();
        return 0;
    default:
        break;
    }
    return Instance::Proc(hdr, msg, out);
}

// A row keeps no record of its own. It finds its text and bullet by child code, and a missing
// child is skipped.
int32_t GmBlurbRowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const BlurbLine* line = nullptr;
        // The message holds the create parameter, and that parameter is the address of AddLine's
        // local line, hence the two steps.
        if (msg)
            line = reinterpret_cast<const BlurbLine*>(*static_cast<const uintptr_t*>(msg));
        ASSERT_MSG(line, "msg.createParam");
        FrameSetMouseFlags(frame, 0, ~0u);
        const bool heading = line->flags & UI_BLURB_HEADING;
        CtlTextMlCreateParam param{line->codedText};
        if (FrameId text = FrameCreate(frame, 512, BLURB_ROW_CHILD_TEXT, CtlTextMlProc,
                                       reinterpret_cast<uintptr_t>(&param), nullptr)) {
            FrameSetMouseFlags(text, 0, ~0u);
            FrameSetTextStyle(text, heading ? 8 : 7);
            if (heading) {
                uint32_t color = HEADING_COLOR;
                FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
            }
        }
        if (!heading) {
            if (FrameId bullet = FrameCreate(frame, 768, BLURB_ROW_CHILD_BULLET, UiCtlBulletProc, 0, nullptr)) {
                FrameSendMsg(bullet, BULLET_MSG_SET, nullptr, nullptr);
                FrameSetMouseFlags(bullet, 0, ~0u);
            }
        }
        break;
    }
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 2, 0, 2};
        return 0;
    case FRAME_MSG_SIZE:
        RowLayout(frame, static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        RowMeasure(frame, static_cast<const FrameMsgMeasure*>(msg));
        return 0;
    case ROW_MSG_SET_BULLET:
        if (FrameId bullet = FrameGetChild(frame, BLURB_ROW_CHILD_BULLET)) {
            FrameShow(bullet, UiMsgValue(msg) != 0);
            // The text takes the width the bullet leaves, so it has to be placed again when the
            // bullet comes or goes.
            FrameInvalidateLayout(frame);
        }
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
