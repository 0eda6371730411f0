// The mission status panel and its elements. The panel makes an element
// afresh for every status it is told; an element keeps its own clock on a
// quarter-second timer. Everything here follows the mission client's
// messages, which carry server values: a record that would stop the panel
// is logged and shown as the nearest sound form.
#include "base/rtl/log/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/timetext.h"
#include "game/mission/missionclock.h"
#include "game/mission/missionui.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/target/gmtarget.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t TEXT_ACCEPT = 1210;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_JOIN = 63139;
constexpr uint32_t ELEMENT_STYLES = 0x300;
constexpr uint32_t TEXT_STYLES = 0x4300;
constexpr uint32_t CLOCK_STYLES = 0x80300;
constexpr uint32_t BUTTON_STYLES = 0x20300;
constexpr uint32_t TEXT_STYLE = 8;
constexpr uintptr_t TEXT_DRAW_FLAGS = 8;
constexpr uint32_t TIMER_TICK = 0;
constexpr float TICK_SECONDS = 0.25f;
constexpr float BLINK_SECONDS = 0.5f;
constexpr double BLINK_FROM_SECONDS = 30;
constexpr uint32_t TINT = 0x40FF0000;
constexpr float TEXT_MAX_WIDTH = 300;
constexpr float ELEMENT_GAP = 4;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float PANEL_GAP = 10;
constexpr float SIDE_GAP = 5;

// One record belongs to each element frame: made at FRAME_MSG_CREATE, kept in the frame's
// parameter slot and deleted at FRAME_MSG_DESTROY. seconds keeps the fraction that shown drops,
// and value is the word broadcast when the accept button is clicked.
struct Element {
    FrameId frameId;
    uint32_t flags;
    uint32_t value;
    uint32_t timerType;
    double seconds;
    long shown;   // the whole seconds the clock shows, -1 before the first tick
};

// Null once destroy has cleared the slot, so callers test the result.
Element* Record(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<Element*>(*hdr->param) : nullptr;
}

// The chrome without the tooltip look: margins only.
int32_t PlainChromeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_GET_MARGINS && out) {
        *static_cast<FrameRect*>(out) = {7, 9, 7, 9};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameProc ChromeFor(uint32_t flags) { return (flags & MISSION_ELEMENT_TOOLTIP) ? UiCtlTipProc : PlainChromeProc; }

void SetCodedText(FrameId text, const char16_t* coded) {
    FrameSendMsg(text, CTLTEXT_MSG_SET_CODED_TEXT, const_cast<char16_t*>(coded), nullptr);
}

// An existing child is returned as it is, so a second set keeps the frame and changes its text
// alone. Style and draw flags are given once, at creation; the result is 0 if the frame could not
// be made.
FrameId MakeText(FrameId element, int32_t code, uint32_t styles) {
    if (FrameId text = FrameGetChild(element, code))
        return text;
    CtlTextCreateParam none{nullptr};
    const FrameId text = FrameCreate(element, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    if (text) {
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT_FLAGS, UiMsgWord(TEXT_DRAW_FLAGS), nullptr);
    }
    return text;
}

void DestroyChild(FrameId frame, int32_t code) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// Blinking is switched on here but not off: Buttons destroys the old button and makes another when
// the flag changes.
void MakeButton(FrameId element, int32_t code, uint32_t text, bool blink) {
    CtlBtnCreateParam param{TextEncodeId(text)};
    const FrameId button =
        FrameCreate(element, BUTTON_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    if (button && blink) {
        float period = BLINK_SECONDS;
        FrameSendMsg(button, CTL_BTN_MSG_SET_BLINK, &period, nullptr);
    }
}

// The join button's broadcast has no message of its own yet, and nothing
// sends the party's cancel: of the three buttons only the accept button is
// made; the other two are asked for by the party elements alone.
void Buttons(Element* e) {
    const FrameId frame = e->frameId;
    for (int32_t code : {MISSION_ELEMENT_CHILD_ACCEPT, MISSION_ELEMENT_CHILD_CANCEL, MISSION_ELEMENT_CHILD_JOIN})
        DestroyChild(frame, code);
    if (e->flags & (MISSION_ELEMENT_JOIN | MISSION_ELEMENT_CANCEL))
        LogMsg(LOG_SEVERITY_INFO, "Mission status: join and cancel buttons are not offered");
    if (e->flags & MISSION_ELEMENT_ACCEPT)
        MakeButton(frame, MISSION_ELEMENT_CHILD_ACCEPT, TEXT_ACCEPT, e->flags & MISSION_ELEMENT_BLINK);
    FrameInvalidateLayout(frame);
}

// Advances the clock by elapsed, shows it and arms the timer for the next tick. An element without
// a clock returns from the switch before that, so it arms no timer. forced writes the text even if
// the second is unchanged, as Set needs for a clock child just made.
void Tick(Element* e, bool forced, float elapsed) {
    switch (e->timerType) {
    case MISSION_TIMER_COUNTDOWN:
        e->seconds = std::max(0.0, e->seconds - elapsed);
        break;
    case MISSION_TIMER_COUNTUP:
        e->seconds += elapsed;
        break;
    // The mission clock is read afresh and elapsed is ignored, so late ticks add no drift. ms
    // starts at 0, which is what shows if the call leaves it alone.
    case MISSION_TIMER_GAME_CLOCK: {
        uint32_t ms = 0;
        MissionCliGetClockTime(&ms);
        e->seconds = ms / 1000.0;
        break;
    }
    default:
        return;
    }
    // Rounded to the nearest second, halves up: a countdown from 90 still shows 90 at 89.75 and
    // 89.5 and turns to 89 at 89.25.
    const long whole = std::lround(e->seconds);
    if (forced || whole != e->shown) {
        e->shown = whole;
        // For an accept button under a countdown the clock overrules the record's blink flag: off
        // at 31, on from 30 down to 0. The button is remade when the flag flips and not on every
        // new second, since each remake destroys the button the player may be pressing.
        if ((e->flags & MISSION_ELEMENT_ACCEPT) && e->timerType == MISSION_TIMER_COUNTDOWN) {
            const uint32_t before = e->flags;
            if (whole > BLINK_FROM_SECONDS)
                e->flags &= ~MISSION_ELEMENT_BLINK;
            else
                e->flags |= MISSION_ELEMENT_BLINK;
            if (e->flags != before)
                Buttons(e);
        }
        if (FrameId clock = FrameGetChild(e->frameId, MISSION_ELEMENT_CHILD_CLOCK))
            SetCodedText(clock, ConstTimeDurationText(uint32_t(whole)));
    }
    FrameSetTimer(e->frameId, TIMER_TICK, TICK_SECONDS);
}

// Applies a whole new record to the element. The order matters: the clock child has to exist
// before Tick writes into it, and Tick has to settle the blink flag before Buttons reads it at the
// end.
void Set(Element* e, const FrameMsgHdr* hdr, const GmMissionElementSet* set) {
    if (!set)
        return;
    const FrameId frame = e->frameId;
    e->flags = set->flags;
    e->value = set->value;
    // The chrome: the base class of the element's frame.
    if (!FrameHasClass(frame, ChromeFor(e->flags))) {
        if (hdr->reserved == 1)
            FrameSetClass(frame, 0, ChromeFor(e->flags), 0);
        else
            LogMsg(LOG_SEVERITY_WARNING, "Mission status element without its chrome class: kept");
    }
    if ((e->flags & MISSION_ELEMENT_TOOLTIP) && (e->flags & MISSION_ELEMENT_TINT))
        FrameSendMsg(frame, UI_TIP_MSG_SET_BACKGROUND, UiMsgWord(TINT), nullptr);
    FrameInvalidateLayout(frame);
    FrameKillTimer(frame, TIMER_TICK);

    uint32_t timerType = set->timerType;
    if (timerType > MISSION_TIMER_GAME_CLOCK) {
        LogMsg(LOG_SEVERITY_ERROR, "Mission status element with timer type %u: no clock", timerType);
        timerType = MISSION_TIMER_NONE;
    }
    if (set->clockSeconds && timerType == MISSION_TIMER_NONE)
        LogMsg(LOG_SEVERITY_ERROR, "Mission status element with %u s and no clock: no clock", set->clockSeconds);
    if (timerType != MISSION_TIMER_NONE) {
        e->timerType = timerType;
        // clockSeconds counts for the countdown alone. A count-up starts from 0, and the game
        // clock's 0 is replaced by the mission time in the forced Tick below.
        e->seconds = timerType == MISSION_TIMER_COUNTDOWN ? double(set->clockSeconds) : 0.0;
        if (timerType == MISSION_TIMER_COUNTDOWN && !set->clockSeconds)
            LogMsg(LOG_SEVERITY_ERROR, "Mission status countdown of 0 s: shown run out");
        MakeText(frame, MISSION_ELEMENT_CHILD_CLOCK, CLOCK_STYLES);
        Tick(e, true, 0);
    } else {
        e->timerType = MISSION_TIMER_NONE;
        DestroyChild(frame, MISSION_ELEMENT_CHILD_CLOCK);
    }

    const char16_t* coded = set->codedText;
    // Null and empty text both mean no text and are not logged. Text that fails the check is
    // logged and then treated the same, so a text child from an earlier set is removed too.
    if (coded && *coded && !TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_ERROR, "Mission status text that is no coded text: not shown");
        coded = nullptr;
    }
    if (coded && *coded) {
        if (FrameId text = MakeText(frame, MISSION_ELEMENT_CHILD_TEXT, TEXT_STYLES))
            SetCodedText(text, coded);
    } else {
        DestroyChild(frame, MISSION_ELEMENT_CHILD_TEXT);
    }
    Buttons(e);
    FrameInvalidateSize(frame);
}

// The element's children from the top down, each centred: the text (at
// most 300 wide), the clock, the buttons (each at least 100 wide).
struct Stack {
    FrameId child;
    FrameSize size;
    float gap;
};
// Measure and layout both build on this list, so their sizes agree. Absent children are skipped,
// and n can reach the five codes below: a sixth code needs a larger array here and in both
// callers.
size_t ElementStack(FrameId frame, float width, float height, Stack (&out)[5]) {
    size_t n = 0;
    for (int32_t code : {MISSION_ELEMENT_CHILD_TEXT, MISSION_ELEMENT_CHILD_CLOCK, MISSION_ELEMENT_CHILD_JOIN,
                         MISSION_ELEMENT_CHILD_ACCEPT, MISSION_ELEMENT_CHILD_CANCEL}) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            continue;
        FrameSize size{};
        const bool text = code == MISSION_ELEMENT_CHILD_TEXT;
        // The text is measured against the width it will really get, so its height fits: in an
        // element 500 wide it is offered 300. A button that measures 64 wide is widened to 100
        // below.
        FrameMeasure(&size, child, {text ? std::min(width, TEXT_MAX_WIDTH) : width, height});
        if (text)
            size.width = std::min(size.width, TEXT_MAX_WIDTH);
        else if (code != MISSION_ELEMENT_CHILD_CLOCK)
            size.width = std::max(size.width, BUTTON_MIN_WIDTH);
        const bool gapAfter = code == MISSION_ELEMENT_CHILD_TEXT || code == MISSION_ELEMENT_CHILD_CLOCK;
        out[n++] = {child, size, gapAfter ? ELEMENT_GAP : 0.0f};
    }
    return n;
}

FrameSize ElementMeasure(FrameId frame, float width, float height) {
    Stack stack[5];
    const size_t n = ElementStack(frame, width, height, stack);
    FrameSize size{};
    // The gap under the last child is left out: a text 40 high over a clock 20 high takes 40 + 4 +
    // 20 = 64, the text alone 40.
    for (size_t k = 0; k < n; ++k) {
        size.width = std::max(size.width, stack[k].size.width);
        size.height += stack[k].size.height + (k + 1 < n ? stack[k].gap : 0.0f);
    }
    return size;
}

void ElementLayout(FrameId frame, float width, float height) {
    Stack stack[5];
    const size_t n = ElementStack(frame, width, height, stack);
    // y runs upwards, so the stack is filled from height down. In an element 64 high, a text of 40
    // lies at 24 and a clock of 20 at 0.
    float top = height;
    for (size_t k = 0; k < n; ++k) {
        const FrameSize size = stack[k].size;
        top -= size.height;
        FrameSetRect(stack[k].child, {(width - size.width) / 2, top}, size);
        top -= stack[k].gap;
    }
}

// ---- The panel ----------------------------------------------------------------

FrameSize Measured(FrameId child, float width, float height) {
    FrameSize size{};
    if (child)
        FrameMeasure(&size, child, {width, height});
    return size;
}

// A score box wider than it is high puts the other elements side by side. Without a score child
// both sizes are 0 and the elements are stacked.
bool SideBySide(FrameId panel, float width, float height) {
    const FrameSize score = Measured(FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE), width, height);
    return score.width > score.height;
}

// The height the elements take (and, for the measure, their width).
FrameSize PanelLayout(FrameId panel, float width, float height, bool place) {
    // Top to bottom when stacked. With place false nothing is moved and just the used size is
    // worked out, so measuring and placing share one calculation.
    const int32_t order[] = {MISSION_STATUS_CHILD_PARTY, MISSION_STATUS_CHILD_CLOCK, MISSION_STATUS_CHILD_WAIT};
    FrameId present[3] = {};
    FrameSize sizes[3] = {};
    int32_t codes[3] = {};
    size_t n = 0;
    for (int32_t code : order)
        if (FrameId child = FrameGetChild(panel, code)) {
            present[n] = child;
            codes[n] = code;
            sizes[n++] = Measured(child, width, height);
        }
    FrameSize used{};
    if (SideBySide(panel, width, height)) {
        // The party element sits left of the centre and the clock right of
        // it; the wait takes the side that is free.
        if (n == 2 && codes[0] == MISSION_STATUS_CHILD_CLOCK) {
            // Two elements with the clock first means that the party one is missing: the swap puts
            // the wait on the left and the clock on the right. codes is not read again, so it
            // stays as it was.
            std::swap(present[0], present[1]);
            std::swap(sizes[0], sizes[1]);
        }
        float tallest = 0;
        float total = 0;
        for (size_t k = 0; k < n; ++k) {
            tallest = std::max(tallest, sizes[k].height);
            total += sizes[k].width + (k ? 2 * SIDE_GAP : 0.0f);
        }
        if (place) {
            // In a panel 400 wide, elements 120 and 80 wide lie at x 75 and 205, with 10 between
            // them around the centre at 200, and total is 210.
            const float centre = width / 2;
            if (n == 1) {
                FrameSetRect(present[0], {centre - sizes[0].width / 2, height - sizes[0].height}, sizes[0]);
            } else if (n >= 2) {
                FrameSetRect(present[0], {centre - SIDE_GAP - sizes[0].width, height - sizes[0].height}, sizes[0]);
                FrameSetRect(present[1], {centre + SIDE_GAP, height - sizes[1].height}, sizes[1]);
            }
        }
        used = {total, n ? tallest + PANEL_GAP : 0.0f};
    } else {
        // A gap follows each element, the last one too: heights 50 and 30 use 50 + 10 + 30 + 10 =
        // 100, and the top of a shown score box lies right at that depth.
        float top = height;
        for (size_t k = 0; k < n; ++k) {
            top -= sizes[k].height;
            if (place)
                FrameSetRect(present[k], {(width - sizes[k].width) / 2, top}, sizes[k]);
            top -= PANEL_GAP;
            used.width = std::max(used.width, sizes[k].width);
        }
        used.height = height - top;
    }
    if (FrameId score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE); score && FrameIsShown(score)) {
        const FrameSize size = Measured(score, width, height);
        if (place)
            FrameSetRect(score, {(width - size.width) / 2, height - used.height - size.height}, size);
        used.width = std::max(used.width, size.width);
        used.height += size.height + PANEL_GAP;
    }
    return used;
}

// Call this after an element is added or removed: the score box's visibility follows from the
// children present, and PanelLayout gives a hidden score box no room.
void PanelChanged(FrameId panel) {
    // The score box shows while neither party element is up.
    if (FrameId score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE))
        FrameShow(score, !FrameGetChild(panel, MISSION_STATUS_CHILD_PARTY) &&
                             !FrameGetChild(panel, MISSION_STATUS_CHILD_WAIT));
    FrameInvalidateSize(panel);
    FrameInvalidateLayout(panel);
}

void SetElement(FrameId panel, int32_t code, const GmMissionElementSet& set) {
    DestroyChild(panel, code);
    // The chrome is the element frame's base class, under the element's.
    const FrameId element = FrameCreate(panel, ELEMENT_STYLES, code, ChromeFor(set.flags), 0, nullptr);
    if (!element)
        return;
    // The element class goes on over the chrome and has to be there before the set message, which
    // it handles. set is borrowed for the call: Set copies the flags and numbers into the
    // element's own record.
    FrameAddClass(element, GmMissionStatusElementProc, 0);
    FrameSendMsg(element, MISSION_ELEMENT_MSG_SET, const_cast<GmMissionElementSet*>(&set), nullptr);
    PanelChanged(panel);
}

void CountdownStart(FrameId panel, const UiMsgMissionCountdownStart* msg) {
    if (!msg)
        return;
    // Fields not filled in below stay zero, so this element asks for no button. flag1 leaves the
    // text without a clock; otherwise the element follows the mission clock.
    GmMissionElementSet set{};
    set.flags = msg->flag0 ? MISSION_ELEMENT_TOOLTIP : 0;
    set.timerType = msg->flag1 ? MISSION_TIMER_NONE : MISSION_TIMER_GAME_CLOCK;
    // The cancel of the party's pending entry (an outpost, a mission whose
    // type is not 4, party flag 7) waits for the party client's pending
    // entry, which it does not keep yet: the countdown comes without it.
    set.codedText = msg->text;
    SetElement(panel, MISSION_STATUS_CHILD_CLOCK, set);
}

}  // namespace

int32_t GmMissionStatusElementProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(new Element{frame, 0, 0, MISSION_TIMER_NONE, 0, -1});
        FrameSetMouseFlags(frame, 0, ~0u);
        break;
    case FRAME_MSG_DESTROY:
        if (Element* e = Record(hdr)) {
            delete e;
            *hdr->param = 0;
        }
        break;
    case MISSION_ELEMENT_MSG_SET:
        if (Element* e = Record(hdr))
            Set(e, hdr, static_cast<const GmMissionElementSet*>(msg));
        return 0;
    case MISSION_ELEMENT_MSG_GET_SECONDS:
        // -1 marks an element without a clock, since 0 is a valid time for a countdown that has
        // run out.
        if (Element* e = Record(hdr); e && out)
            *static_cast<double*>(out) = e->timerType == MISSION_TIMER_NONE ? -1 : e->seconds;
        return 0;
    case FRAME_MSG_TIMER:
        if (Element* e = Record(hdr); e && msg && static_cast<const FrameMsgTimer*>(msg)->code == TIMER_TICK) {
            const float elapsed = static_cast<const FrameMsgTimer*>(msg)->elapsed;
            // A negative, infinite or NaN elapsed counts as 0; a NaN added to a count-up would
            // stay in seconds for all later ticks.
            Tick(e, false, std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0f);
        }
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        Element* e = Record(hdr);
        if (e && notify && notify->notifyId == CTL_BTN_NOTIFY_CLICKED &&
            notify->childCode == MISSION_ELEMENT_CHILD_ACCEPT) {
            FrameBroadcastMsg(UI_MSG_MISSION_ENTER_ASKED, UiMsgWord(e->value), nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = ElementMeasure(frame, measure->width, measure->height);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        ElementLayout(frame, size->width, size->height);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

double GmMissionStatusElementSeconds(FrameId element) {
    // The class is checked first because another class need not know the message. seconds starts
    // at -1, so an element that writes no answer reads as having no clock.
    if (!element || !FrameHasClass(element, GmMissionStatusElementProc))
        return -1;
    double seconds = -1;
    FrameSendMsg(element, MISSION_ELEMENT_MSG_GET_SECONDS, nullptr, &seconds);
    return seconds;
}

int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId panel = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(panel, 0, ~0u);
        FrameSubscribeMsg(panel, UI_MSG_MISSION_COUNTDOWN_START);
        FrameSubscribeMsg(panel, UI_MSG_MISSION_COUNTDOWN_CLEAR);
        break;
    case UI_MSG_MISSION_COUNTDOWN_START:
        CountdownStart(panel, static_cast<const UiMsgMissionCountdownStart*>(msg));
        return 0;
    case UI_MSG_MISSION_COUNTDOWN_CLEAR:
        if (FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK)) {
            DestroyChild(panel, MISSION_STATUS_CHILD_CLOCK);
            PanelChanged(panel);
        }
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        // The size reported is at least the one offered: with 400 by 300 offered and 210 by 60
        // used the answer is 400 by 300, and it grows where the elements need more.
        const FrameSize used = PanelLayout(panel, measure->width, measure->height, false);
        *measure->size = {std::max(measure->width, used.width), std::max(measure->height, used.height)};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        PanelLayout(panel, size->width, size->height, true);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
