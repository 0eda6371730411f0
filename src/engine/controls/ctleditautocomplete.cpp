// The edit control with auto-complete: the candidate set behind it and the
// pop-up list that offers the candidates matching what is typed.
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctleditautocomplete_internal.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/event/osinput.h"

#include <algorithm>

namespace {

// The pop-up is looked up by this child code each time it is needed, so no frame id is kept that
// could outlive it.
constexpr int32_t CHILD_CANDIDATE_LIST = 0;
constexpr uint32_t POPUP_STYLES = 0x20128;
// Activate on release, one line, select on hover.
constexpr uint32_t ITEM_STYLES = 0xE001;
// Place offers this height to the pop-up for measuring unless the metrics answer puts another in
// its place.
constexpr float DEFAULT_MAX_HEIGHT = 100;

// The text with its terminator; Count() - 1 units long.
void ReadEditText(FrameId frameId, TArray<char16_t>* text) {
    // The length is asked first so that the buffer fits exactly. An empty edit still gives a count
    // of 1, the terminator alone.
    const uint32_t length = CtlEditGetTextLength(frameId);
    text->SetCountAlloc(length + 1, length + 1);
    CtlEditGetText(frameId, text->Ptr(), length + 1);
}

void CopyText(TArray<char16_t>* dest, const TArray<char16_t>& source) {
    dest->SetCountAlloc(source.Count(), source.Count());
    std::copy(source.begin(), source.end(), dest->Ptr());
}

// An array that was never filled has no terminator for StrLen to stop at, so its count is tested
// first.
uint32_t Length(const TArray<char16_t>& text) { return text.Count() ? uint32_t(StrLen(text.Ptr())) : 0; }

// Whether the item's text begins with prefix (A-Z in either case).
bool Matches(const char16_t* itemText, const TArray<char16_t>& prefix) {
    // Only as many units as the prefix has are compared, so "ab" matches "Abc". An empty prefix
    // matches every item.
    const uint32_t length = Length(prefix);
    return !length || !StrCmpI(itemText, prefix.Ptr(), length);
}

// Changes of the edit's text lead to Filter, the Up and Down keys to Walk, and notifications from
// the list's items to Activate or OnDecoded. The class observes its own candidate set, so an
// update reaches a pop-up that is already open.
class CAutoCompleteCtl : public CtlInstance, private CtlEditAcObserver {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    // The set lives as long as the control, while the pop-up is built from it anew at each
    // opening.
    CtlEditAcCandidates m_candidates;

private:
    FrameId Popup() const { return FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST); }
    void GetMetrics(CtlEditAutoCompleteMetrics* metrics) const;
    void Open();
    void Close();
    void AddItem(FrameId popup, const CtlEditAcCandidate& node);
    void Filter();
    void Walk(bool down);
    void OnPopupNotify(const FrameNotifyMsg* note);
    void OnDecoded(FrameId popup, int32_t code);
    void Activate(FrameId item);
    void Place();
    // Puts text into the edit without filtering again on the change it
    // raises (the parent still hears of it).
    void PutText(const char16_t* text);

    void Added(const CtlEditAcCandidate& node) override;
    void Removed(const CtlEditAcCandidate& node) override;

    // The text as Filter last read it, before any completion. Its length tells added characters
    // from removed ones, and Walk puts it back when the user steps past either end of the list.
    TArray<char16_t> m_lastText{128};
    // Open takes this from the metrics, so that items added to the open list later get the same
    // class as those it started with.
    FrameProc m_itemProc = CtlTextSelectableProc;
    FrameMsgSize m_size{};
    bool m_sized = false;
    // Set while PutText runs; OnMsg then does not filter on the edit's change notification.
    bool m_putting = false;
};

void CAutoCompleteCtl::GetMetrics(CtlEditAutoCompleteMetrics* metrics) const {
    *metrics = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, DEFAULT_MAX_HEIGHT};
    // The message goes to the control's own frame with the defaults already filled in, so if
    // nobody answers they stand.
    FrameSendMsg(m_frameId, CTL_EDIT_AUTO_COMPLETE_MSG_GET_METRICS, nullptr, metrics);
    // An answer may leave either class null; the default class then takes its place.
    if (!metrics->itemProc)
        metrics->itemProc = CtlTextSelectableProc;
    if (!metrics->popupProc)
        metrics->popupProc = CtlViewProc;
}

// Fills a new list with the whole candidate set, not just the matches: OnDecoded shows or hides
// each item once its text is there. The frame's validity is tested again after calls that run
// other code, since those may destroy it.
void CAutoCompleteCtl::Open() {
    ASSERT_MSG(!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const FrameId frameId = m_frameId;
    CtlEditAutoCompleteMetrics metrics;
    GetMetrics(&metrics);
    m_itemProc = metrics.itemProc;
    const CtlViewPageDesc page{0, CtlFrameListSelectProc, 0};
    const FrameId popup = FrameCreate(frameId, POPUP_STYLES, CHILD_CANDIDATE_LIST, metrics.popupProc,
                                      reinterpret_cast<uintptr_t>(&page), nullptr);
    if (!FrameIsValid(popup))
        return;
    FrameSetPriority(popup, -1);
    for (const CtlEditAcCandidate* node = m_candidates.hash.Head(); node && FrameIsValid(popup);
         node = m_candidates.hash.Next(node))
        AddItem(popup, *node);
    if (!FrameIsValid(popup))
        return;
    FrameSendMsg(popup, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER,
                 CtlWord(reinterpret_cast<uintptr_t>(&CtlTextSelectableCompare)), nullptr);
    // Placing comes last because the measured height depends on the items in the list.
    if (FrameIsValid(popup))
        Place();
}

void CAutoCompleteCtl::Close() {
    if (FrameId popup = Popup())
        FrameDestroy(popup);
}

void CAutoCompleteCtl::AddItem(FrameId popup, const CtlEditAcCandidate& node) {
    // The candidate's code becomes the item's child code, which is how Removed and the list's
    // notifications name the same candidate later.
    const CtlFrameListItemDesc desc{ITEM_STYLES, int32_t(node.m_code), m_itemProc,
                                    reinterpret_cast<uintptr_t>(node.m_text.Ptr())};
    CtlFrameListAddItem(popup, &desc);
}

// With no pop-up there is nothing to do, as Open adds every node of the set.
void CAutoCompleteCtl::Added(const CtlEditAcCandidate& node) {
    if (FrameId popup = Popup())
        AddItem(popup, node);
}

void CAutoCompleteCtl::Removed(const CtlEditAcCandidate& node) {
    if (FrameId popup = Popup())
        FrameSendMsg(popup, CTL_FRAME_LIST_MSG_REMOVE_ITEM, CtlWord(uintptr_t(node.m_code)), nullptr);
}

void CAutoCompleteCtl::PutText(const char16_t* text) {
    // The former value is restored instead of false, so a nested call does not lift the guard of
    // the outer one.
    const bool was = m_putting;
    m_putting = true;
    CtlEditSetText(m_frameId, text);
    m_putting = was;
}

// Brings the pop-up in line with the text and completes it if it grew. Without the focus a text
// that is not empty neither opens nor filters the list, but is still remembered as the last one.
void CAutoCompleteCtl::Filter() {
    const FrameId frameId = m_frameId;
    TArray<char16_t> text(128);
    ReadEditText(frameId, &text);
    const uint32_t length = Length(text);
    if (!length && !FrameTestStyles(frameId, CTL_EDIT_AUTO_COMPLETE_STYLE_SHOW_ALL)) {
        Close();
    } else if (FrameHasFocus(frameId)) {
        FrameId popup = Popup();
        if (popup) {
            TArray<char16_t> itemText(128);
            FrameId item = 0;
            int32_t code = 0;
            CtlFrameListGetItem(popup, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code);
            // Hidden items are visited too, because one that an earlier text ruled out may match
            // again after a Backspace.
            while (item && FrameIsValid(popup)) {
                CtlTextSelectableGetText(item, &itemText);
                // An item whose text has not arrived is filtered when it does.
                if (Length(itemText)) {
                    const CtlFrameListShowItemMsg show{code, Matches(itemText.Ptr(), text) ? 1u : 0u};
                    CtlSendPointer(popup, CTL_FRAME_LIST_MSG_SHOW_ITEM, &show);
                }
                CtlFrameListGetItem(popup, CTL_FRAME_LIST_REL_NEXT, code, &item, &code);
            }
        } else {
            Open();
        }
        // Looked up afresh: Open may have just created it or failed to, and the calls above may
        // have destroyed it or the edit.
        popup = FrameIsValid(frameId) ? Popup() : 0;
        if (popup) {
            FrameId first = 0;
            int32_t code = 0;
            // Completing only when the text grew lets Backspace work: going from "Abc" to "Ab"
            // leaves first at 0, so the removed character is not put straight back.
            if (length > Length(m_lastText))
                CtlFrameListGetShownItem(popup, CTL_FRAME_LIST_REL_FIRST, 0, &first, &code);
            TArray<char16_t> firstText(128);
            if (first)
                CtlTextSelectableGetText(first, &firstText);
            const uint32_t firstLength = Length(firstText);
            if (first && firstLength && firstLength >= length) {
                // Only the added characters are selected, so typing on replaces it.
                PutText(firstText.Ptr());
                // With "a" typed and "Abc" first in the list, the box holds "Abc" with the caret
                // at 3 and the anchor at 1. The candidate's own case replaces what was typed.
                if (FrameIsValid(frameId))
                    CtlEditSetSelection(frameId, firstLength, length);
            } else if (length <= Length(m_lastText)) {
                FrameSendMsg(popup, CTL_FRAME_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
            }
        }
    }
    if (FrameIsValid(frameId))
        CopyText(&m_lastText, text);
}

void CAutoCompleteCtl::Walk(bool down) {
    const FrameId popup = Popup();
    if (!popup)
        return;
    // With a selection the walk goes to its neighbour among the shown items; without one, Down
    // starts at the first and Up at the last.
    int32_t selected = 0;
    FrameId item = 0;
    int32_t code = 0;
    if (CtlFrameListGetSelection(popup, &selected))
        CtlFrameListGetShownItem(popup, down ? CTL_FRAME_LIST_REL_NEXT : CTL_FRAME_LIST_REL_PREV, selected, &item,
                                 &code);
    else
        CtlFrameListGetShownItem(popup, down ? CTL_FRAME_LIST_REL_FIRST : CTL_FRAME_LIST_REL_LAST, 0, &item, &code);
    // Past either end the typed text returns and nothing is selected, so the next key enters the
    // list again. With ab, ac and ad shown for "a", Down from ad gives "a" and Down again gives
    // ab.
    if (!item) {
        FrameSendMsg(popup, CTL_FRAME_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
        PutText(m_lastText.Count() ? m_lastText.Ptr() : u"");
        return;
    }
    FrameSendMsg(popup, CTL_FRAME_LIST_MSG_SELECT_ITEM, CtlWord(uintptr_t(intptr_t(code))), nullptr);
    if (!FrameIsValid(popup) || !FrameIsValid(item))
        return;
    TArray<char16_t> itemText(128);
    CtlTextSelectableGetText(item, &itemText);
    PutText(itemText.Count() ? itemText.Ptr() : u"");
    if (!FrameIsValid(popup))
        return;
    FrameRect rect{};
    CtlFrameListGetItemRect(popup, code, &rect);
    const FrameId page = CtlViewGetPage(popup);
    if (!page)
        return;
    FramePoint bottomLeft{};
    FramePoint topRight{};
    // The item's rectangle is taken from root coordinates (frame 0) to those of the page before
    // the view scrolls to it. Two opposite corners are enough to map it.
    FrameMapPoint(&bottomLeft, 0, {rect.left, rect.bottom}, page);
    FrameMapPoint(&topRight, 0, {rect.right, rect.top}, page);
    const FrameRect onPage{bottomLeft.x, bottomLeft.y, topRight.x, topRight.y};
    CtlViewScrollToRect(popup, &onPage);
}

void CAutoCompleteCtl::Activate(FrameId item) {
    // The text is copied out first, since closing the list destroys the item it comes from.
    TArray<char16_t> itemText(128);
    CtlTextSelectableGetText(item, &itemText);
    const uint32_t length = Length(itemText);
    PutText(length ? itemText.Ptr() : u"");
    if (!FrameIsValid(m_frameId))
        return;
    // The caret goes to the end and the anchor to 0, so the whole text is selected and typing on
    // replaces it.
    CtlEditSetSelection(m_frameId, length, 0);
    if (FrameIsValid(m_frameId))
        Close();
}

void CAutoCompleteCtl::OnDecoded(FrameId popup, int32_t code) {
    // The list sorts by text, so an item has to find its place again once its text is known. Its
    // match against the edit's text is decided here as well, because Filter passes over items that
    // have no text yet.
    FrameSendMsg(popup, CTL_FRAME_LIST_MSG_RESORT_ITEM, CtlWord(uintptr_t(intptr_t(code))), nullptr);
    const FrameId item = FrameIsValid(popup) ? CtlFrameListGetItemFrameId(popup, code) : 0;
    if (!item)
        return;
    TArray<char16_t> itemText(128);
    TArray<char16_t> text(128);
    CtlTextSelectableGetText(item, &itemText);
    ReadEditText(m_frameId, &text);
    const CtlFrameListShowItemMsg show{code, Matches(Length(itemText) ? itemText.Ptr() : u"", text) ? 1u : 0u};
    CtlSendPointer(popup, CTL_FRAME_LIST_MSG_SHOW_ITEM, &show);
}

void CAutoCompleteCtl::OnPopupNotify(const FrameNotifyMsg* note) {
    if (note->notifyId != CTL_FRAME_LIST_NOTIFY_ITEM || !note->param)
        return;
    // The list wraps the item's notification in its own: the outer childId is the list, the inner
    // childId and childCode are the item's.
    const auto* itemNote = reinterpret_cast<const FrameNotifyMsg*>(note->param);
    if (itemNote->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE)
        Activate(itemNote->childId);
    else if (itemNote->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_DECODED && itemNote->param == 0)
        OnDecoded(note->childId, itemNote->childCode);
}

void CAutoCompleteCtl::Place() {
    const FrameId popup = Popup();
    // Until the first size message there is no rectangle to hang from; that message calls Place
    // again.
    if (!popup || !m_sized)
        return;
    CtlEditAutoCompleteMetrics metrics;
    GetMetrics(&metrics);
    if (!FrameIsValid(popup))
        return;
    const FrameRect& r = m_size.outer;
    // An inset wider than the box would make the width negative, so it stops at 0.
    const float width = std::max(0.0f, r.right - r.left - metrics.leftInset + metrics.widthAdded);
    FrameSize measured{};
    FrameMeasure(&measured, popup, {width, metrics.maxHeight});
    const float x = r.left + metrics.leftInset;
    // Coordinates grow upward: hanging below, the pop-up's top edge meets
    // the edit's bottom edge.
    float y = r.bottom + metrics.offsetBelow - measured.height;
    FramePoint onRoot{};
    FrameMapPoint(&onRoot, m_frameId, {x, y}, 0);
    // Below 0 the list would run off the root's bottom edge, so it goes on top of the box. With
    // the box's bottom at 20 and a list 50 high, 20 - 50 is -30 and the list moves up.
    if (onRoot.y < 0)
        y = r.top + metrics.gapAbove;
    FrameSetRect(popup, {x, y}, {width, measured.height});
}

int32_t CAutoCompleteCtl::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    switch (hdr->msgId) {
    case CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES: {
        const auto* run = static_cast<const CtlEditAutoCompleteCandidates*>(msg);
        ASSERT_MSG(run, "param");
        // Null strings count as an empty run whatever the length says, which clears the set.
        CtlEditAcSetCandidates(&m_candidates, run->strings, run->strings ? run->length : 0, this);
        *passOn = false;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        // The notification is passed on even when it is not filtered on, so others still hear of
        // changes made by PutText.
        if (note->childId == m_frameId && note->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_putting)
            Filter();
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        // Both the code and the frame must fit, so a notification from a pop-up that has since
        // been replaced is not acted on.
        if (note->childCode != CHILD_CANDIDATE_LIST || note->childId != Popup())
            return 0;
        *passOn = false;
        OnPopupNotify(note);
        return 0;
    }
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(msg);
        if (key->key != OS_KEY_DOWN && key->key != OS_KEY_UP)
            return 0;
        // Up and Down are reported as handled even when no list is open and Walk does nothing.
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        *passOn = false;
        Walk(key->key == OS_KEY_DOWN);
        return 0;
    }
    case FRAME_MSG_FOCUS:
        // A value of zero means that the focus is lost.
        if (!CtlMsgValue(msg))
            Close();
        else if (FrameTestStyles(m_frameId, CTL_EDIT_AUTO_COMPLETE_STYLE_SHOW_ALL) && !Popup())
            Open();
        return 0;
    case FRAME_MSG_SIZE:
        m_size = *static_cast<const FrameMsgSize*>(msg);
        m_sized = true;
        Place();
        return 0;
    default:
        return 0;
    }
}

}  // namespace

CtlEditAcCandidates::~CtlEditAcCandidates() {
    // Deleting a node also unlinks it from the hash; the loop relies on that to reach the next
    // head and to end.
    while (CtlEditAcCandidate* node = hash.Head())
        delete node;
    hash.Destroy();
}

void CtlEditAcSetCandidates(CtlEditAcCandidates* set, const char16_t* strings, uint32_t length,
                            CtlEditAcObserver* observer) {
    // One flipping bit is enough to mark the nodes this run names, because every node that
    // survives an update carries the same value. Whatever still has the old value afterwards was
    // not named and goes.
    set->generation = !set->generation;
    TArray<char16_t> key(128);
    for (uint32_t at = 0; at < length;) {
        uint32_t end = at;
        while (end < length && strings[end])
            ++end;
        const uint32_t units = end - at;
        if (units) {
            // A string the run does not terminate ends where the run does.
            key.SetCountAlloc(units + 1, units + 1);
            std::copy(strings + at, strings + end, key.Ptr());
            key[units] = 0;
            // Nodes added earlier in this same run are found too, so "y" and "Y" in one run make
            // one candidate, spelled as it first came.
            if (CtlEditAcCandidate* found = set->hash.Find(CHashKeyStrI(key.Ptr()))) {
                found->m_generation = set->generation;
            } else {
                CtlEditAcCandidate* node = new CtlEditAcCandidate;
                node->m_text.SetCountAlloc(units + 1, units + 1);
                std::copy(key.begin(), key.end(), node->m_text.Ptr());
                // The hash key has to point at the node's own copy, since the local buffer is
                // overwritten by the next string. It is set before GetHash is called.
                node->SetString(node->m_text.Ptr());
                node->m_generation = set->generation;
                // Codes are handed out in rising order and a removed candidate's code is not given
                // to the next one, so an item in an open list is not mistaken for another.
                node->m_code = set->nextCode++;
                set->hash.Add(node, node->GetHash());
                if (observer)
                    observer->Added(*node);
            }
        }
        // Steps over the terminator; after an unterminated last string it lands past length and
        // ends the loop.
        at = end + 1;
    }
    for (CtlEditAcCandidate* node = set->hash.Head(); node;) {
        // Read before the node may be deleted, as its link goes with it.
        CtlEditAcCandidate* next = set->hash.Next(node);
        if (node->m_generation != set->generation) {
            // The observer is told while the node still exists, because it needs the node's code.
            if (observer)
                observer->Removed(*node);
            delete node;
        }
        node = next;
    }
}

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CAutoCompleteCtl, CtlEditProc>(hdr, msg, out);
}

void CtlEditAutoCompleteSetCandidates(FrameId frameId, const char16_t* strings, uint32_t length) {
    ASSERT_MSG(strings || !length, "strings");
    // The run lives on this stack frame and the strings stay the caller's; the handler copies each
    // new string into its node before it returns.
    CtlEditAutoCompleteCandidates run{strings, 0, length};
    CtlSendPointer(frameId, CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES, &run);
}
