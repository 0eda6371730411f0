// The non-client part: every frame's title and hotkey label, and the
// tracking of the elements outside its client area (close button, title
// bar, edges and corners) that a press of the left button can grab.
//
// The texts live in a table sorted by frame id rather than in the record:
// few frames have them. Each text keeps its coded form, then, once the text
// system delivered it, the decoded form behind the coded one's terminator,
// so a language change decodes the same coded text again.
//
// The frame's class says which element lies under a point (through the
// non-client hit test) and draws the elements; this part tells it of every
// change of the pressed and the hovered element, and moves or resizes the
// frame while its title bar or a border is dragged. Positions handed to the
// rect part are measured from the parent's top-left (x right, y down to the
// frame's top edge), so a frame dragged by its top edge grows upward.
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame_record.h"
#include "engine/text/text.h"

#include <algorithm>
#include <cmath>

namespace {

// ---------------------------------------------------------------------------
// The text table

struct NonClientTexts {
    TArray<char16_t> hotkey{128};
    TArray<char16_t> title{128};
};

// Records begin with their key for the sorted-array lookup.
struct NonClientEntry {
    FrameId frameId;
    NonClientTexts* texts;
};

TArray<NonClientEntry>& Table() {
    static auto* s_table = new TArray<NonClientEntry>;
    return *s_table;
}

NonClientTexts* FindTexts(FrameId frameId) {
    uint32_t index;
    NonClientEntry* entry = SortArrayFind(Table(), frameId, &index);
    return entry ? entry->texts : nullptr;
}

// The frame's id rides along as the text system's cookie.
void* Cookie(FrameId frameId) { return reinterpret_cast<void*>(uintptr_t(frameId)); }
FrameId CookieFrame(void* param) { return FrameId(reinterpret_cast<uintptr_t>(param)); }

// The decoded text sits behind the coded text's terminator once it came.
const char16_t* Decoded(const TArray<char16_t>& text) {
    if (!text.Count())
        return u"";
    uint32_t coded = StrLen(text.Ptr());
    return text.Count() > coded + 1 ? text.Ptr() + coded + 1 : u"";
}

void AppendDecoded(TArray<char16_t>* text, const char16_t* string) {
    text->Append(string, StrLen(string) + 1);
}

void Arrived(void* param, const char16_t* string, TArray<char16_t> NonClientTexts::*which) {
    FrameId frameId = CookieFrame(param);
    NonClientTexts* texts = FindTexts(frameId);
    if (!texts)
        return;
    TArray<char16_t>& text = texts->*which;
    // Only the decode of the coded text now held is ever pending, so the
    // array holds the coded text alone here.
    if (!text.Count() || text.Count() != StrLen(text.Ptr()) + 1)
        return;
    AppendDecoded(&text, string);
    if (!FrameIdLookup(frameId))
        return;
    FrameInvalidate(frameId);
    // A frame sized by its content may size itself by its title too.
    if (FrameIdLookup(frameId))
        FrameInvalidateSize(frameId);
}

void OnTitleDecoded(void* param, const char16_t* string) { Arrived(param, string, &NonClientTexts::title); }
void OnHotkeyDecoded(void* param, const char16_t* string) { Arrived(param, string, &NonClientTexts::hotkey); }

// A decode still under way for an older text would hang its result behind
// the newer coded text, and the old words would stay on the frame: it is
// dropped before the next starts.
void StartDecode(FrameId frameId, const char16_t* coded, TextDecodeResultFunc onDecoded) {
    TextDecodeCancel(onDecoded, Cookie(frameId));
    TextDecode(coded, onDecoded, Cookie(frameId));
}

void SetText(FrameId frameId, const char16_t* coded, TArray<char16_t> NonClientTexts::*which,
             TextDecodeResultFunc onDecoded) {
    FrameResolve(frameId);
    uint32_t index;
    NonClientEntry* entry = SortArrayFind(Table(), frameId, &index);
    if (!entry) {
        Table().Insert(index, {frameId, new NonClientTexts});
        entry = &Table()[index];
    }
    TArray<char16_t>& text = entry->texts->*which;
    uint32_t count = StrLen(coded) + 1;
    TArray<char16_t> copy(128);   // coded may point into the array it replaces
    copy.SetCountAlloc(count, count);
    MemCopy(copy.Ptr(), coded, count * sizeof(char16_t));
    text.SetCount(0);
    text.SetCountAlloc(count, count);
    MemCopy(text.Ptr(), copy.Ptr(), count * sizeof(char16_t));
    StartDecode(frameId, text.Ptr(), onDecoded);
}

// ---------------------------------------------------------------------------
// Element tracking

// How a drag of each resize element changes the frame: the width and
// height follow the mouse by these signs, and the left or top edge moves
// when the drag moves that edge. The cursor shows the drag's direction.
struct ElementRule {
    int8_t width;
    int8_t height;
    bool movesX;
    bool movesY;
    uint32_t cursor;
};
constexpr ElementRule RESIZE_RULES[] = {
    {-1, +1, true, true, 5},    // top-left
    {+1, +1, false, true, 4},   // top-right
    {+1, -1, false, false, 5},  // bottom-right
    {-1, -1, true, false, 4},   // bottom-left
    {0, +1, false, true, 3},    // top
    {+1, 0, false, false, 2},   // right
    {0, -1, false, false, 3},   // bottom
    {-1, 0, true, false, 2},    // left
};

bool IsResize(uint32_t element) { return element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_LEFT; }
const ElementRule& RuleOf(uint32_t element) { return RESIZE_RULES[element - FRAME_NC_TOP_LEFT]; }

// A press moves nothing until the mouse went further than this (squared units).
constexpr float DRAG_THRESHOLD_SQ = 16;
// A border drag never makes a side smaller than this.
constexpr float MIN_SIDE = 10;

struct Tracking {
    FrameId focus = 0;
    uint32_t click = 0;
    uint32_t track = 0;
    bool moved = false;
    FramePoint pressPos{};    // fractions of the window, y up
    FramePoint startPos{};    // from the parent's top-left, y down
    FrameSize startSize{};
    uint32_t cursor = 0;
};
Tracking s_track;

uint32_t Bit(uint32_t element) { return element < 32 ? 1u << element : 0; }

void ElementChange(FrameId frameId, uint32_t click, uint32_t track, uint32_t value) {
    // A handler that ran on the way here (the drag's begin message, say) may
    // have let the frame go, destroyed or disabled: nothing of it is tracked.
    if (frameId != s_track.focus)
        click = track = 0;
    if (click == s_track.click && track == s_track.track)
        return;
    FrameMsgNonClient msg{value, 0, click, track};
    if (click != s_track.click)
        msg.changed |= Bit(s_track.click) | Bit(click);
    if (track != s_track.track)
        msg.changed |= Bit(s_track.track) | Bit(track);
    s_track.click = click;
    s_track.track = track;
    if (Frame* frame = FrameIdLookup(frameId))
        FrameSendInternal(frame, FRAME_MSG_NONCLIENT, &msg, nullptr);
}

void SetElementCursor(uint32_t element) {
    uint32_t cursor = IsResize(element) ? RuleOf(element).cursor : 0;
    if (cursor == s_track.cursor)
        return;
    s_track.cursor = cursor;
    FrameSetSysCursor(cursor);
}

// The frame's position as the drags measure it.
FramePoint TopDownPos(const Frame* frame) {
    const Frame* parent = FrameGetParentRecord(frame);
    if (!parent)
        return {0, 0};
    const FrameRectPart& p = parent->rect;
    const FrameRect& outer = frame->rect.outer;
    return {outer.left - p.client.left - float(p.childOffset[0]),
            p.client.top + float(p.childOffset[1]) - outer.top};
}

// Places the frame with its left and top edges anchored; a size of 0 on an
// axis leaves that axis to the frame's measured size.
void PlaceTopDown(Frame* frame, FramePoint pos, FrameSize size) {
    if (!FrameGetParentRecord(frame))
        return;
    FramePlacement placement{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, pos.x, pos.y + size.height, pos.x + size.width,
                             pos.y};
    FrameSetPlacement(frame->msg.m_id, &placement);
}

bool HasPosition(const FrameNonClientEvent& evt) { return std::isfinite(evt.x) && std::isfinite(evt.y); }

// The mouse movement since the press in UI units, y up.
FramePoint Movement(const FrameNonClientEvent& evt) {
    float width, height;
    FrameGetUiSize(&width, &height);
    float x = std::clamp(evt.x, 0.0f, 1.0f);
    float y = std::clamp(evt.y, 0.0f, 1.0f);
    return {(x - s_track.pressPos.x) * width, (y - s_track.pressPos.y) * height};
}

bool PastThreshold(FramePoint d) { return s_track.moved || d.x * d.x + d.y * d.y > DRAG_THRESHOLD_SQ; }

void Resize(Frame* frame, FramePoint d) {
    const ElementRule& rule = RuleOf(s_track.click);
    FrameId id = frame->msg.m_id;
    float w = s_track.startSize.width;
    float h = s_track.startSize.height;
    if (rule.width) {
        w += float(rule.width) * d.x;
        if (w <= MIN_SIDE)
            w = MIN_SIDE;
    }
    if (rule.height) {
        h += float(rule.height) * d.y;
        if (h <= MIN_SIDE)
            h = MIN_SIDE;
    }
    FrameUSize def, max;
    FrameGetDefSize(&def, id);
    FrameGetMaxSize(&max, id);
    if (def.width)
        w = std::max(w, float(def.width));
    if (def.height)
        h = std::max(h, float(def.height));
    if (max.width)
        w = std::min(w, float(max.width));
    if (max.height)
        h = std::min(h, float(max.height));
    FramePoint pos = s_track.startPos;
    if (rule.movesX)
        pos.x += s_track.startSize.width - w;
    if (rule.movesY)
        pos.y += s_track.startSize.height - h;
    if (!s_track.moved) {
        s_track.moved = true;
        FrameStateChange(frame, FRAME_STATE_SIZING, 0, 0);
        FrameSendInternal(frame, FRAME_MSG_SIZE_BEGIN, nullptr, nullptr);
        // Its class may have let it go (destroyed or disabled it).
        frame = FrameIdLookup(id);
        if (!frame || s_track.focus != id)
            return;
    }
    PlaceTopDown(frame, pos, {w, h});
}

void MoveByTitle(Frame* frame, FramePoint d) {
    FrameId id = frame->msg.m_id;
    if (!s_track.moved) {
        s_track.moved = true;
        FrameStateChange(frame, FRAME_STATE_MOVING, 0, 0);
        FrameSendInternal(frame, FRAME_MSG_MOVE_BEGIN, nullptr, nullptr);
        frame = FrameIdLookup(id);
        if (!frame || s_track.focus != id)
            return;
    }
    FrameRect placed = FrameRectPlacement(frame);
    PlaceTopDown(frame, {s_track.startPos.x + d.x, s_track.startPos.y - d.y},
                 {FrameRectWidth(placed), FrameRectHeight(placed)});
}

// A drag that the release did not end (the frame was disabled or destroyed
// under it) still ends: its state bit would otherwise stay on the frame.
void EndDrag(FrameId frameId) {
    if (!s_track.moved)
        return;
    s_track.moved = false;
    Frame* frame = FrameIdLookup(frameId);
    if (!frame)
        return;
    uint32_t bit = s_track.click == FRAME_NC_TITLE ? FRAME_STATE_MOVING : FRAME_STATE_SIZING;
    uint32_t msgId = bit == FRAME_STATE_MOVING ? FRAME_MSG_MOVE_END : FRAME_MSG_SIZE_END;
    if (!(frame->state & bit))
        return;
    FrameStateChange(frame, 0, bit, 0);
    if (!(frame->state & FRAME_STATE_DESTROYING))
        FrameSendInternal(frame, msgId, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(encodedTitle, "encodedTitle");
    SetText(frameId, encodedTitle, &NonClientTexts::title, OnTitleDecoded);
}

void FrameSetHotkeyText(FrameId frameId, const char16_t* encodedHotkey) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(encodedHotkey, "encodedHotkey");
    SetText(frameId, encodedHotkey, &NonClientTexts::hotkey, OnHotkeyDecoded);
}

// A window class draws "title [hotkey]" for a frame that may have been given
// a hotkey label and no title: such a frame has no title to show, which is
// the empty string rather than a fault.
const char16_t* FrameGetTitle(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    FrameResolve(frameId);
    NonClientTexts* texts = FindTexts(frameId);
    return texts ? Decoded(texts->title) : u"";
}

const char16_t* FrameGetHotkeyText(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    FrameResolve(frameId);
    NonClientTexts* texts = FindTexts(frameId);
    return texts ? Decoded(texts->hotkey) : u"";
}

void FrameNonClientRedecodeTitles() {
    // A decode may deliver before it returns; delivery only appends to the
    // entry's own array, so the table stays as it is during the walk.
    TArray<NonClientEntry>& table = Table();
    for (uint32_t i = 0; i < table.Count(); ++i) {
        TArray<char16_t>& title = table[i].texts->title;
        if (!title.Count())
            continue;
        title.SetCount(StrLen(title.Ptr()) + 1);
        StartDecode(table[i].frameId, title.Ptr(), OnTitleDecoded);
    }
}

void FrameNonClientDestroy(Frame* frame) {
    FrameId frameId = frame->msg.m_id;
    ASSERT_MSG(s_track.focus != frameId, "this != s_focus");
    uint32_t index;
    if (!SortArrayFind(Table(), frameId, &index))
        return;
    TextDecodeCancel(OnTitleDecoded, Cookie(frameId));
    TextDecodeCancel(OnHotkeyDecoded, Cookie(frameId));
    delete Table()[index].texts;
    TArray<NonClientEntry>& table = Table();
    for (uint32_t i = index + 1; i < table.Count(); ++i)
        table[i - 1] = table[i];
    table.SetCount(table.Count() - 1);
}

uint32_t FrameNonClientEntryCount() { return Table().Count(); }

void FrameNonClientCheck() {
    const TArray<NonClientEntry>& table = Table();
    for (uint32_t i = 0; i < table.Count(); ++i) {
        ASSERT_MSG(!i || table[i - 1].frameId < table[i].frameId, "the non-client table is sorted, one entry a frame");
        ASSERT_MSG(FrameIdLookup(table[i].frameId), "non-client entries belong to live frames");
    }
    ASSERT_MSG(!s_track.focus || FrameIdLookup(s_track.focus), "the tracked frame lives");
    ASSERT_MSG(s_track.focus || (!s_track.click && !s_track.track), "no element is tracked without a frame");
}

// ---------------------------------------------------------------------------
// Tracking

void FrameNonClientGetState(FrameId frameId, uint32_t* clickElement, uint32_t* trackElement) {
    ASSERT_MSG(clickElement, "clickElement");
    ASSERT_MSG(trackElement, "trackElement");
    bool tracked = frameId && frameId == s_track.focus;
    *clickElement = tracked ? s_track.click : 0;
    *trackElement = tracked ? s_track.track : 0;
}

void FrameNonClientSetFocus(FrameId frameId) { s_track.focus = frameId; }

void FrameNonClientPress(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element) {
    Frame* frame = FrameIdLookup(frameId);
    if (!frame || evt.buttons != 1)
        return;
    s_track.pressPos = {evt.x, evt.y};
    s_track.moved = false;
    if (IsResize(element)) {
        const FrameRect& rect = frame->rect.outer;
        ASSERT_MSG(rect.left <= rect.right && rect.bottom <= rect.top, "MathRectIsValid(rect)");
        s_track.startPos = TopDownPos(frame);
        s_track.startSize = {FrameRectWidth(rect), FrameRectHeight(rect)};
        const FrameRectPart& placement = frame->rect;
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && placement.left == placement.right)
            s_track.startSize.width = 0;
        if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && placement.bottom == placement.top)
            s_track.startSize.height = 0;
    } else if (element == FRAME_NC_TITLE) {
        s_track.startPos = TopDownPos(frame);
    } else if (element != FRAME_NC_CLOSE) {
        return;
    }
    SetElementCursor(element);
    ElementChange(frameId, element, element, evt.doubleClick);
}

void FrameNonClientMove(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element) {
    Frame* frame = FrameIdLookup(frameId);
    if (!frame)
        return;
    uint32_t click = s_track.click;
    if (IsResize(click) || click == FRAME_NC_TITLE) {
        // Without a position (the mouse left the window) the frame stays
        // where the last real move put it.
        if (HasPosition(evt)) {
            FramePoint d = Movement(evt);
            if (PastThreshold(d)) {
                if (IsResize(click))
                    Resize(frame, d);
                else
                    MoveByTitle(frame, d);
            }
        }
        ElementChange(frameId, click, click, evt.doubleClick);
    } else if (click == FRAME_NC_CLOSE) {
        ElementChange(frameId, FRAME_NC_CLOSE, element, evt.doubleClick);
    } else {
        SetElementCursor(element);
        ElementChange(frameId, click, element, evt.doubleClick);
    }
}

void FrameNonClientRelease(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element) {
    Frame* frame = FrameIdLookup(frameId);
    if (!frame)
        return;
    uint32_t click = s_track.click;
    if (IsResize(click) && s_track.moved) {
        s_track.moved = false;
        FrameStateChange(frame, 0, FRAME_STATE_SIZING, 0);
        FrameSendInternal(frame, FRAME_MSG_SIZE_END, nullptr, nullptr);
    }
    if (click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE && FrameIdLookup(frameId)) {
        if (FrameCloseQuery(frameId))
            return;
    }
    if (click == FRAME_NC_TITLE && s_track.moved) {
        s_track.moved = false;
        if (Frame* alive = FrameIdLookup(frameId)) {
            FrameStateChange(alive, 0, FRAME_STATE_MOVING, 0);
            FrameSendInternal(alive, FRAME_MSG_MOVE_END, nullptr, nullptr);
        }
    }
    SetElementCursor(element);
    ElementChange(frameId, 0, element, evt.doubleClick);
}

void FrameNonClientCancel(FrameId frameId) {
    // Untracked before the class hears of it: its handler may destroy the
    // frame at once.
    s_track.focus = 0;
    EndDrag(frameId);
    ElementChange(frameId, 0, 0, 0);
}
