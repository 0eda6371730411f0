// The candidate window. Its children are made once, when every class of
// the window is in place (a skin's class query must be answerable), and
// are shown, hidden and filled per page.
#include "engine/controls/ctlimecand.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlime_internal.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "sys/user/user.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr uint32_t BTN_STYLES = CTL_BTN_STYLE_PUSHLIKE;
constexpr uint32_t CAND_STYLES =
    CTL_TEXT_SELECTABLE_STYLE_SINGLE_LINE | FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;
constexpr uint32_t INDICATOR_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_BOTTOM;
constexpr uint32_t BACKGROUND_ARGB = 0x80000000;
constexpr uint32_t NUMBER_TEXT_FLAGS = FRAME_TEXT_CENTER;
constexpr int32_t NO_CHILD = -1;

const CtlImeCandClasses DEFAULT_CLASSES = {CtlImeNextPageBtnProc, CtlImePrevPageBtnProc, CtlImeCandItemProc,
                                           CtlScrollProc, CtlTextProc, 2, 0, 6, 16, 60, 24};

// Sends the key down and then up as system input, so it takes the path of a real key press. Page
// Up and Page Down on the separate key block are extended keys, hence the flag on both events.
void PressKey(uint32_t vk) {
    SysKeybdEvent(uint8_t(vk), 0, SYS_KEYEVENTF_EXTENDEDKEY, 0);
    SysKeybdEvent(uint8_t(vk), 0, SYS_KEYEVENTF_EXTENDEDKEY | SYS_KEYEVENTF_KEYUP, 0);
}

void ImeCommand(uint32_t command, uint32_t arg) { GrDeviceImeCommand(FrameGetDevice(), command, arg, 0); }

// Records from the input method fill the children, and the user's clicks and scrolling go back as
// commands or key presses. The window does not turn its own page: m_pageStart changes only when
// the next record arrives.
class CImeCand : public CtlInstance {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Candidate(uint32_t place) const {
        return Child(CTL_IME_CAND_CHILD_CANDIDATE_FIRST + int32_t(place));
    }

    // The message goes out with the defaults already filled in, so a skin may replace single
    // fields, and a window without a skin keeps them all.
    CtlImeCandClasses Classes() {
        CtlImeCandClasses classes = DEFAULT_CLASSES;
        FrameSendMsg(m_frameId, CTL_IME_CAND_MSG_GET_CLASSES, nullptr, &classes);
        return classes;
    }

    void MakeChildren() {
        const FrameId frameId = m_frameId;
        // Kept as a member because the gaps and widths in it are needed again whenever candidates
        // are set, measured or laid out.
        m_classes = Classes();
        FrameCreate(frameId, BTN_STYLES, CTL_IME_CAND_CHILD_NEXT_PAGE, m_classes.nextPageBtn, 0, nullptr);
        FrameCreate(frameId, BTN_STYLES, CTL_IME_CAND_CHILD_PREV_PAGE, m_classes.prevPageBtn, 0, nullptr);
        // The whole range of candidate children is made up front, so a new page only shows, hides
        // and fills them.
        for (int32_t code = CTL_IME_CAND_CHILD_CANDIDATE_FIRST; code < CTL_IME_CAND_CHILD_CANDIDATE_TERM; ++code)
            FrameCreate(frameId, CAND_STYLES, code, m_classes.candItem, 0, nullptr);
        FrameCreate(frameId, 0, CTL_IME_CAND_CHILD_SCROLL, m_classes.scrollBar, 0, nullptr);
        FrameCreate(frameId, INDICATOR_STYLES, CTL_IME_CAND_CHILD_PAGE_INDICATOR, m_classes.pageIndicator, 0,
                    nullptr);
    }

    void SetCandidates(const FrameMsgImeCandidates* candidates);
    void OnChildNotify(const FrameNotifyMsg* note);
    void Layout(float width, float height);
    void Measure(const FrameMsgMeasure* measure);

    // The side children from the right edge leftward, with their gaps.
    struct Side {
        int32_t code;
        float gap;
    };
    // The order is the order of the layout: the indicator takes the right edge, and the next-page
    // button, the previous-page button and the scroll bar follow to its left. Only shown ones take
    // room.
    std::array<Side, 4> Sides() const {
        return {Side{CTL_IME_CAND_CHILD_PAGE_INDICATOR, m_classes.indicatorGap},
                Side{CTL_IME_CAND_CHILD_NEXT_PAGE, 0}, Side{CTL_IME_CAND_CHILD_PREV_PAGE, m_classes.prevPageGap},
                Side{CTL_IME_CAND_CHILD_SCROLL, m_classes.scrollGap}};
    }

    CtlImeCandClasses m_classes = DEFAULT_CLASSES;
    // Index of the page's first candidate in the whole list, from 0; OnChildNotify adds a place to
    // it to get a candidate's index.
    uint32_t m_pageStart = 0;
    uint32_t m_pageSize = 0;
    // A child code, not a candidate index. When the page turns, the same child may stay selected
    // while standing for another candidate.
    int32_t m_selectedChild = NO_CHILD;
    bool m_vertical = false;
};

// Reads the record, fills the candidate children, sets up the side children for a row or a column,
// moves the selection and stores the page last. Many of the messages sent may end in the window's
// destruction, so the frame is checked again along the way.
void CImeCand::SetCandidates(const FrameMsgImeCandidates* candidates) {
    ASSERT_MSG(candidates, "ptr");
    const uint32_t* word = candidates->record;
    const uint32_t total = word[CTL_IME_CAND_WORD_TOTAL];
    const int32_t selection = int32_t(word[CTL_IME_CAND_WORD_SELECTION]);
    const uint32_t pageStart = word[CTL_IME_CAND_WORD_PAGE_START];
    const uint32_t pageSize = word[CTL_IME_CAND_WORD_PAGE_SIZE];
    const uint32_t curPageSize = word[CTL_IME_CAND_WORD_CUR_PAGE_SIZE];
    // Both sizes come from outside and select children by code, so neither may exceed the children
    // made. The sum is 64 bits wide so that a huge size cannot wrap round and pass.
    ASSERT_MSG(CTL_IME_CAND_CHILD_CANDIDATE_FIRST + uint64_t(curPageSize) <= CTL_IME_CAND_CHILD_CANDIDATE_TERM,
               "(CHILD_CANDIDATE_FIRST + candidates.curPageSize) <= CHILD_CANDIDATE_TERM");
    ASSERT_MSG(CTL_IME_CAND_CHILD_CANDIDATE_FIRST + uint64_t(pageSize) <= CTL_IME_CAND_CHILD_CANDIDATE_TERM,
               "(CHILD_CANDIDATE_FIRST + candidates.pageSize) <= CHILD_CANDIDATE_TERM");
    const FrameId frameId = m_frameId;
    const bool vertical = word[CTL_IME_CAND_WORD_VERTICAL] != 0;
    // A selection word of all ones reads as -1 and means no selection. The places then cannot be
    // picked, and the page buttons and the scroll bar stay hidden.
    const bool hasSelection = selection != -1;
    const float numberWidth = vertical ? m_classes.listNumberWidth : m_classes.rowNumberWidth;

    // The input method's word 7 is the size of the strings, not a first
    // number: the page is numbered from 1, as its keys are.
    uint32_t offset = 0;
    // The buffer is reused for each string while offset moves on through the packed strings, so
    // the places have to be read in order with none left out.
    TArray<char16_t> text;
    for (uint32_t place = 0; place < CTL_IME_CAND_PAGE_MAX && FrameIsValid(frameId); ++place) {
        FrameId child = Candidate(place);
        // pageSize decides what is shown, curPageSize what is filled. With 9 and 4, places 0 to 3
        // are enabled and get text, places 4 to 8 are shown disabled without any, and the rest are
        // hidden.
        const bool shown = place < pageSize;
        FrameShow(child, shown);
        if (!shown || !FrameIsValid(child))
            continue;
        FrameEnable(child, place < curPageSize);
        CtlSendValue(child, CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE, hasSelection);
        // Places count from 1, and the last place of the largest page wraps round to 0.
        const uint32_t number = (place + 1) % CTL_IME_CAND_PAGE_MAX;
        CtlTextSelectableSetNumber(child, int32_t(number), numberWidth);
        if (place < curPageSize) {
            CtlImeNextString(candidates->strings, word[CTL_IME_CAND_WORD_BYTES], &offset, &text);
            CtlSendPointer(child, CTL_TEXT_SELECTABLE_MSG_SET_TEXT, text.Ptr());
        } else {
            CtlSendPointer(child, CTL_TEXT_SELECTABLE_MSG_SET_TEXT, nullptr);
        }
    }
    if (!FrameIsValid(frameId))
        return;

    // A row pages with buttons and a column with the scroll bar; without a selection neither is
    // shown.
    const bool buttons = !vertical && hasSelection;
    FrameId nextBtn = Child(CTL_IME_CAND_CHILD_NEXT_PAGE);
    FrameId prevBtn = Child(CTL_IME_CAND_CHILD_PREV_PAGE);
    FrameShow(nextBtn, buttons);
    FrameShow(prevBtn, buttons);
    if (buttons) {
        // With 23 candidates, a page starting at 18 and holding 5 reaches 23, so there is no next
        // page. The sum is 64 bits wide to keep it from wrapping.
        FrameEnable(nextBtn, uint64_t(pageStart) + curPageSize < total);
        FrameEnable(prevBtn, pageStart != 0);
    }
    FrameId bar = Child(CTL_IME_CAND_CHILD_SCROLL);
    FrameShow(bar, vertical && hasSelection);
    if (vertical && hasSelection) {
        // The last valid position is total - 1; an empty list is caught first, as 0 - 1 would wrap
        // to the largest value.
        CtlScrollSetRange(bar, 0, total ? total - 1 : 0);
        CtlScrollSetSize(bar, pageSize);
        CtlScrollSetPos(bar, pageStart);
    }
    FrameId indicator = Child(CTL_IME_CAND_CHILD_PAGE_INDICATOR);
    FrameShow(indicator, !vertical);
    if (!vertical) {
        char16_t label[32] = {};
        char ascii[32] = {};
        // A selection shows its own number, so index 11 of 23 gives 12/23. Without one the page is
        // shown: start 18, size 9 and total 23 give 18 / 9 + 1 = 3 of (23 + 8) / 9 = 3. The test
        // of pageSize guards both divisions, and two ten-digit numbers with the slash fit the
        // buffer.
        if (hasSelection)
            std::snprintf(ascii, sizeof(ascii), "%u/%u", uint32_t(selection) + 1, total);
        else if (pageSize > 0)
            std::snprintf(ascii, sizeof(ascii), "%u/%u", pageStart / pageSize + 1,
                          uint32_t((uint64_t(total) + pageSize - 1) / pageSize));
        // An empty page from the input method: no indicator text.
        for (size_t i = 0; ascii[i]; ++i)
            label[i] = char16_t(ascii[i]);
        CtlTextSetText(indicator, label);
    }

    // A record may count more candidates on its page than the page holds:
    // only a shown (and so selectable) child takes the selection.
    int32_t selected = NO_CHILD;
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. With a page
    // starting at 18, selection 20 is place 2.
    if (hasSelection && uint32_t(selection) >= pageStart &&
        uint32_t(selection) - pageStart < std::min(curPageSize, pageSize))
        selected = CTL_IME_CAND_CHILD_CANDIDATE_FIRST + int32_t(uint32_t(selection) - pageStart);
    // Messages are sent only when the selected child changes. The old child is deselected first,
    // so two are not marked at once, and the second message is skipped if the first one ended the
    // window.
    if (selected != m_selectedChild) {
        if (m_selectedChild != NO_CHILD)
            CtlSendCommand(Child(m_selectedChild), CTL_FRAME_LIST_ITEM_MSG_DESELECT);
        if (selected != NO_CHILD && FrameIsValid(frameId))
            CtlSendCommand(Child(selected), CTL_FRAME_LIST_ITEM_MSG_SELECT);
        m_selectedChild = selected;
    }
    if (!FrameIsValid(frameId))
        return;
    // Stored before the size and the layout are invalidated, since Measure and Layout choose row
    // or column by m_vertical.
    m_pageStart = pageStart;
    m_pageSize = pageSize;
    m_vertical = vertical;
    FrameInvalidateSize(frameId);
    FrameInvalidateLayout(frameId);
}

// Turns what the children report into requests to the input method. Notifications of other kinds,
// or from other children, are dropped.
void CImeCand::OnChildNotify(const FrameNotifyMsg* note) {
    const int32_t code = note->childCode;
    if (code >= CTL_IME_CAND_CHILD_CANDIDATE_FIRST && code < CTL_IME_CAND_CHILD_CANDIDATE_TERM) {
        if (note->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE) {
            // The command takes an index into the whole list: place 2 on a page starting at 18 is
            // candidate 20. The choice is sent before the candidates are closed.
            ImeCommand(CTL_IME_COMMAND_SELECT, m_pageStart + uint32_t(code - CTL_IME_CAND_CHILD_CANDIDATE_FIRST));
            ImeCommand(CTL_IME_COMMAND_CLOSE_CANDIDATES, 0);
        }
        return;
    }
    if (code == CTL_IME_CAND_CHILD_NEXT_PAGE || code == CTL_IME_CAND_CHILD_PREV_PAGE) {
        // Paging goes through the keyboard, as if the user had pressed Page Down or Page Up; the
        // new page comes back as a record.
        if (note->notifyId == CTL_BTN_NOTIFY_CLICKED)
            PressKey(code == CTL_IME_CAND_CHILD_NEXT_PAGE ? SYS_VK_NEXT : SYS_VK_PRIOR);
        return;
    }
    if (code != CTL_IME_CAND_CHILD_SCROLL)
        return;
    // Signed and wider than the page start, so that a step back from 0 gives -1, which the clamp
    // below turns into 0.
    int64_t start = m_pageStart;
    switch (note->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        start += 1;
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        start -= 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        // A page step is one less than the page, so one candidate stays in view: from 9 with a
        // page of 9 the start moves to 17.
        start += int64_t(m_pageSize) - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        start -= int64_t(m_pageSize) - 1;
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        start = int64_t(note->param);
        break;
    default:
        return;
    }
    FrameId bar = note->childId;
    // The position is set and then read back, so the input method is sent the position the bar
    // really holds.
    CtlScrollSetPos(bar, uint32_t(std::clamp<int64_t>(start, 0, UINT32_MAX)));
    ImeCommand(CTL_IME_COMMAND_SELECT_AND_PAGE, CtlScrollGetPos(bar));
}

// The side children take their widths from the right edge first, and what is left in right is the
// room for the candidates. In a width of 200, a side child 40 wide with a gap of 6 sits at 160 and
// leaves 154.
void CImeCand::Layout(float width, float height) {
    float right = width;
    for (const Side& side : Sides()) {
        FrameId child = Child(side.code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSize size{};
        FrameMeasure(&size, child, {right, height});
        right -= size.width;
        FrameSetRect(child, {right, 0}, {size.width, height});
        right = std::max(0.0f, right - side.gap);
    }
    float x = 0;
    float top = height;
    // y points up, so a column starts at the full height and works down: at height 60, three
    // candidates 20 tall sit at 40, 20 and 0. A row runs from the left at full height.
    for (int32_t code = CTL_IME_CAND_CHILD_CANDIDATE_FIRST; code < CTL_IME_CAND_CHILD_CANDIDATE_TERM; ++code) {
        FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSize size{};
        FrameMeasure(&size, child, {right, 0});
        if (m_vertical) {
            top -= size.height;
            FrameSetRect(child, {0, top}, {right, size.height});
        } else {
            FrameSetRect(child, {x, 0}, {size.width, height});
            x += size.width;
        }
    }
}

// Must count the same shown children and gaps as Layout. Two candidates of 30 by 20 and 50 by 20
// need 80 by 20 in a row; in a column they need 40 of height and the wider of 50 and the list's
// minimum.
void CImeCand::Measure(const FrameMsgMeasure* measure) {
    FrameSize desired{m_vertical ? m_classes.listMinWidth : 0, 0};
    for (int32_t code = CTL_IME_CAND_CHILD_CANDIDATE_FIRST; code < CTL_IME_CAND_CHILD_CANDIDATE_TERM; ++code) {
        FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSize size{};
        FrameMeasure(&size, child, {measure->width, 0});
        if (m_vertical) {
            desired.width = std::max(desired.width, size.width);
            desired.height += size.height;
        } else {
            desired.width += size.width;
            desired.height = std::max(desired.height, size.height);
        }
    }
    for (const Side& side : Sides()) {
        FrameId child = Child(side.code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSize size{};
        FrameMeasure(&size, child, {measure->width, measure->height});
        // The side children add to the width only; the height is set by the candidates alone.
        desired.width += side.gap + size.width;
    }
    *measure->size = desired;
}

int32_t CImeCand::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    switch (hdr->msgId) {
    case CTL_IME_CAND_MSG_SET_CANDIDATES:
        SetCandidates(static_cast<const FrameMsgImeCandidates*>(msg));
        break;
    case CTL_IME_CAND_MSG_GET_CLASSES:
        break;   // a skin answers
    case FRAME_MSG_CREATED:
        // Done on the created message, when the skin's class is in place too and can answer the
        // class query.
        MakeChildren();
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId >= FRAME_NOTIFY_EX)
            OnChildNotify(note);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Only the paint whose first is 0 draws the background here; the others go on to the base.
        if (paint->first != 0)
            break;
        CtlPaintSolid(m_frameId, paint->rect, BACKGROUND_ARGB, paint->layer, paint->model);
        *passOn = false;
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Layout(size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    default:
        break;
    }
    (void)out;
    return 0;
}

// The page buttons label themselves when they are made.
template <const char16_t* Label>
int32_t PageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CREATED: {
        // The base goes first so that the button is fully made before it gets its text. It may
        // also have destroyed the frame, hence the check.
        int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (FrameIsValid(hdr->frameId))
            CtlBtnSetText(hdr->frameId, Label);
        return result;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// Named arrays because a string literal cannot be a template argument; each label thus makes its
// own window procedure.
constexpr char16_t NEXT_LABEL[] = u">";
constexpr char16_t PREV_LABEL[] = u"<";

}  // namespace

int32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CImeCand, CtlDefProc>(hdr, msg, out);
}

int32_t CtlImeNextPageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PageBtnProc<NEXT_LABEL>(hdr, msg, out);
}

int32_t CtlImePrevPageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PageBtnProc<PREV_LABEL>(hdr, msg, out);
}

int32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlTextSelectableProc;
        return 0;
    case CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER: {
        // The number sits in the middle of its room.
        FrameTextMsg centred = *static_cast<const FrameTextMsg*>(msg);
        // The flag is added to a copy, so the sender's message stays as it was and its other flags
        // are kept.
        centred.value1 |= NUMBER_TEXT_FLAGS;
        return FrameCallBaseProc(hdr, &centred, out);
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}
