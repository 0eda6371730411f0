// The drop list, with its popup built on the list control.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/str/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"
#include "engine/event/osinput.h"

#include <algorithm>
#include <utility>

namespace {

// Implements a field that shows one chosen text and opens a child popup holding one row per item.
// Messages reach CDropList::OnMsg through CtlDropListProc, and the plain functions at the end wrap
// those messages for callers. Texts are stored coded and sent off for decoding; the answers come
// back as messages matched by cookie, and only decoded texts are measured and drawn. Popup rows
// are inserted in item order, so a row number serves directly as an item index. Choices made by
// key, click or drag end in Choose, which tells the parent. Notifying the parent may destroy the
// control or popup, so validity is tested again afterwards.
constexpr float DEFAULT_LIST_HEIGHT = 2000;
constexpr uint32_t TYPE_AHEAD_TIMER = 0;
// Counted from the latest typed key, since OnKey restarts the timer each time.
constexpr float TYPE_AHEAD_SECONDS = 1;
// The popup: ephemeral, a popup of its own, relaid with its parent.
constexpr uint32_t POPUP_STYLES = FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP | FRAME_STYLE_RELAYOUT_PARENT;
constexpr uint32_t ARROW_OPEN_ARGB = 0xFF8080FF;
constexpr uint32_t ARROW_CLOSED_ARGB = 0xFF404040;
constexpr uint32_t FIELD_ARGB = 0xFF202020;
constexpr uint32_t POPUP_ARGB = 0xFF000000;
// Reported as the right margin in answer to FRAME_MSG_GET_MARGINS; Measure does not add it to the
// width.
constexpr float ARROW_MARGIN = 16;
constexpr float MEASURE_WIDTH = 100000;

// Decode cookies are drawn from one counter for every drop list (UI thread
// only).
uint32_t s_decodeCookie = 0;

// Skips empty and inverted rectangles, so callers may pass what is left of a split without testing
// it. The vertical axis points up, so top must be greater than bottom.
void FillRect(FrameId frameId, const FrameRect& rect, uint32_t argb, uint32_t layer) {
    if (rect.right <= rect.left || rect.top <= rect.bottom)
        return;
    CtlPaintSolid(frameId, rect, argb, layer, nullptr);
}

// The default popup: a list control on a black ground.
int32_t PopupProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // The list control becomes the base class, so what is not handled here reaches CtlListProc
        // through FrameCallBaseProc.
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlListProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Only the first paint step is replaced by the ground colour and kept from the list; later
        // steps fall through to it.
        if (paint->first == 0) {
            FillRect(hdr->frameId, paint->rect, POPUP_ARGB, paint->layer);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Added to the popup: the row under a mouse moving with no button held is
// selected.
int32_t PopupHoverProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // These four end here and are not passed on to the base.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        return 0;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        // Moves with the left button held are handled by CDropList::OnMouseMove. Selecting here
        // changes only the row marked in the popup; the drop list's own m_selection waits for a
        // click.
        if (!mouse->buttonState) {
            uint32_t row = CTL_LIST_NONE;
            CtlListHitTestPoint(hdr->frameId, {mouse->x, mouse->y}, &row, nullptr);
            if (row != CTL_LIST_NONE)
                CtlListSetSelection(hdr->frameId, row);
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The state behind one drop list frame. It owns its items through plain pointers, and m_selection
// is either an index into them or CTL_LIST_NONE. Whether the list is open is not stored: it
// follows from the popup child being there.
class CDropList : public CtlInstance {
public:
    ~CDropList() override;
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // Looked up afresh on each call, so no stale id is kept once the popup has been destroyed; 0
    // means closed.
    FrameId Popup() const { return FrameGetChild(m_frameId, CTL_LIST); }
    bool IsOpen() const { return Popup() != 0; }
    bool TabStop() const { return FrameTestStyles(m_frameId, CTL_STYLE_TAB_STOP); }
    CtlDropListItem* Item(uint32_t index) const { return m_items[index]; }

    void AddItem(const char16_t* text, uint32_t data, uint32_t choosable);
    void Decode(CtlDropListItem* item);
    void OnDecoded(const FrameMsgTextDecoded* decoded);
    void RemoveAll();
    void Open();
    void Close();
    void PlacePopup(const FrameMsgSize* size);
    // A new selection by the user: redrawn, told and shown in the popup.
    void Choose(uint32_t index);
    void SetSelection(uint32_t index);
    uint32_t RowAt(FrameId popup, FramePoint point) const;
    void OnKey(const FrameMsgKey* key, uint32_t* consumed);
    void OnPopupNotify(const FrameNotifyMsg* note);
    void OnMouseDown(const FrameMsgMouse* mouse);
    void OnMouseMove(const FrameMsgMouse* mouse);
    void OnMouseUp(const FrameMsgMouse* mouse);
    void Paint(const FramePaintMsg* paint);
    void PaintLayers(const FrameMsgPaintLayers* paint);
    void Measure(const FrameMsgMeasure* measure);
    void GetItemText(const CtlDropListTextMsg* msg);

    // Owns the items: they are deleted in RemoveAll and in the destructor. Their order is also the
    // order of the popup's rows.
    CtlDropListItems m_items{8};
    CtlDropListTypeAhead m_typeAhead;
    // The height offered to the popup when it is measured, not the height it ends up with.
    float m_listHeight = DEFAULT_LIST_HEIGHT;
    // CTL_LIST_NONE while nothing is selected, as in an empty list.
    uint32_t m_selection = CTL_LIST_NONE;
    // Null leaves the items in their present order. When set, it is applied again after each
    // decoded text arrives.
    CtlDropListSortFunc m_sortFunc = nullptr;
    // The held press opened the list: its release on the field itself is
    // the end of a click, which leaves the list open to choose from.
    bool m_openedByPress = false;
};

void CDropList::OnCreate(void* createMsg) {
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    // The message points to a pointer-sized value which itself holds the address of the creation
    // data.
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    const auto* create = reinterpret_cast<const CtlDropListCreate*>(param);
    if (!create || !create->texts)
        return;
    // The texts lie one after another, each with its terminator, and an empty text ends the run.
    // For "A", "B" and an empty text, the pointer moves from offset 0 to 2, then to 4, where it
    // stops.
    for (const char16_t* text = create->texts; *text; text += StrLen(text) + 1)
        AddItem(text, 0, 1);
    // The first item is selected directly, without notifying the parent.
    if (m_items.Count())
        m_selection = 0;
}

CDropList::~CDropList() {
    for (CtlDropListItem* item : m_items)
        delete item;
}

void CDropList::Decode(CtlDropListItem* item) {
    // The cookie is stored before the request so that the answer can be matched whenever it comes.
    // A fresh number also makes a late answer to an earlier request for this item match nothing.
    item->cookie = ++s_decodeCookie;
    FrameDecodeText(m_frameId, item->text.Ptr(), item->cookie);
}

void CDropList::AddItem(const char16_t* text, uint32_t data, uint32_t choosable) {
    ASSERT_MSG(text, "text");
    auto* item = new CtlDropListItem;
    CtlCopyText(text, &item->text);
    item->data = data;
    item->choosable = choosable;
    // The item must be in the list before Decode, because OnDecoded finds it by searching m_items.
    m_items.Add(item);
    Decode(item);
}

// Finds the item by cookie, appends the decoded text to its stored text and records where that
// part starts. An answer whose item has been removed or requested again matches no cookie and is
// dropped.
void CDropList::OnDecoded(const FrameMsgTextDecoded* decoded) {
    for (CtlDropListItem* item : m_items) {
        if (item->cookie != decoded->cookie)
            continue;
        ASSERT_MSG(item->offset == CTL_DROP_LIST_NOT_DECODED, "ptr->offset == (unsigned)-1");
        item->offset = CtlCodedTextAddDecoded(&item->text, decoded->string);
        // A decoded text can change where its item belongs, so the order is renewed now. Sorting
        // rearranges the array this loop is walking, which is why the function returns right after
        // instead of continuing.
        if (m_sortFunc)
            CtlDropListSortItems(m_items, m_sortFunc);
        FrameInvalidate(m_frameId);
        // Measure skips undecoded texts, so the wanted width may grow with this one.
        FrameInvalidateSize(m_frameId);
        return;
    }
}

void CDropList::RemoveAll() {
    // The popup's rows mirror the items, so it goes before they are deleted.
    Close();
    for (CtlDropListItem* item : m_items)
        delete item;
    // The array holds plain pointers; emptying it does not delete the items, so the loop above has
    // to come first.
    m_items.SetCount(0);
    m_selection = CTL_LIST_NONE;
    FrameInvalidate(m_frameId);
    FrameInvalidateSize(m_frameId);
}

// Creates the popup and fills it from m_items; it must not already be open. It does not send
// CTL_DROP_LIST_NOTIFY_OPENED: the key and mouse handlers do that after calling it, while
// CTL_DROP_LIST_MSG_OPEN opens silently. Creation can fail, so callers cannot take an open list
// for granted.
void CDropList::Open() {
    const FrameId frameId = m_frameId;
    ASSERT_MSG(!FrameGetChild(frameId, CTL_LIST), "!FrameGetChild(frameId, CTL_LIST)");
    CtlDropListPopupMetrics metrics{};
    // The control asks its own frame, so a class added to it can supply the popup procedure and
    // offsets. OnMsg has no case for this message; unanswered, the zeroed metrics stay and
    // PopupProc is used.
    FrameSendMsg(frameId, CTL_DROP_LIST_MSG_GET_POPUP_METRICS, nullptr, &metrics);
    FrameProc proc = metrics.popupProc ? metrics.popupProc : PopupProc;
    FrameId popup = FrameCreate(frameId, POPUP_STYLES, CTL_LIST, proc, 0, nullptr);
    if (!FrameIsValid(popup))
        return;
    FrameAddClass(popup, PopupHoverProc, 0);
    const uint32_t rowFlags = FrameTestStyles(frameId, CTL_DROP_LIST_STYLE_SINGLE_LINE) ? CTL_LIST_ITEM_SINGLE_LINE : 0;
    // The popup is tested before each insertion, as the loop must stop if it goes away midway.
    for (uint32_t i = 0; i < m_items.Count() && FrameIsValid(popup); ++i) {
        CtlDropListItem* item = m_items[i];
        CtlListItem row{};
        row.fieldMask = CTL_LIST_FIELD_FLAGS | CTL_LIST_FIELD_TEXT;
        // Items that are not choosable are still inserted, only dimmed, so that row numbers keep
        // matching item indices.
        row.flags = rowFlags | (item->choosable ? 0 : CTL_LIST_ITEM_DIMMED);
        row.text = item->text.Ptr();
        CtlListInsertRow(popup, &row);
    }
    if (!FrameIsValid(popup))
        return;
    CtlListSetSelection(popup, m_selection);
    // Only a tab-stop control captures the keys and takes the focus; Close releases them under the
    // same condition, so the two must stay paired.
    if (FrameIsValid(frameId) && TabStop()) {
        FrameCaptureAllKeys(frameId, 1);
        FrameSetFocus(frameId);
    }
}

// Does nothing to the frames when no popup is open, so callers need not check first.
void CDropList::Close() {
    m_openedByPress = false;
    if (FrameId popup = Popup()) {
        FrameDestroy(popup);
        // Destroying the popup leads to the CLOSED notification in OnPopupNotify, where the parent
        // may destroy this control as well.
        if (FrameIsValid(m_frameId) && TabStop())
            FrameReleaseAllKeys(m_frameId);
    }
}

// Runs on FRAME_MSG_SIZE; OnPopupNotify invalidates the layout when the popup is created so that
// it gets placed.
void CDropList::PlacePopup(const FrameMsgSize* size) {
    FrameId popup = Popup();
    if (!popup)
        return;
    CtlDropListPopupMetrics metrics{};
    FrameSendMsg(m_frameId, CTL_DROP_LIST_MSG_GET_POPUP_METRICS, nullptr, &metrics);
    const FrameRect& r = size->outer;
    const float width = r.right - r.left;
    FrameSize measured{};
    FrameMeasure(&measured, popup, {width, m_listHeight});
    // The width follows the field, the height follows the content. A field 200 wide with xOffset
    // 10 and widthAdjust 0 gives a popup 190 wide, starting 10 from the field's left edge.
    FrameSize placed{width - metrics.xOffset + metrics.widthAdjust, measured.height};
    float x = r.left + metrics.xOffset;
    // y is the popup's lower edge, so its top meets the field's bottom, shifted by y0Offset.
    float y = r.bottom - placed.height + metrics.y0Offset;
    FramePoint onRoot{};
    FrameMapPoint(&onRoot, m_frameId, {x, y}, 0);
    // Below zero on the root means the popup would run off the bottom, so it is put on top of the
    // field instead. With a field from 0 to 20, a popup 150 high and no offsets, y is -150; if the
    // field's origin is at 100 on the root, that maps to -50 and y becomes 20.
    if (onRoot.y < 0)
        y = r.top + metrics.y1Offset;
    FrameSetRect(popup, {x, y}, placed);
}

void CDropList::Choose(uint32_t index) {
    // Choosing the current item again sends no notification.
    if (index == m_selection)
        return;
    // Stored before the parent is told, so a parent that asks for the selection while handling the
    // notification gets the new one.
    m_selection = index;
    FrameInvalidate(m_frameId);
    FrameNotifyParent(m_frameId, CTL_DROP_LIST_NOTIFY_SELECTION, index, nullptr);
    // The parent's handler may have destroyed the control or closed the list, so both are looked
    // up again.
    if (FrameIsValid(m_frameId))
        if (FrameId popup = Popup())
            CtlListSetSelection(popup, index);
}

// Selection set by the program: unlike Choose, it does not notify the parent. CTL_LIST_NONE asks
// for the last item, so with three items it selects index 2.
void CDropList::SetSelection(uint32_t index) {
    if (index == CTL_LIST_NONE)
        index = m_items.Count() - 1;   // the last item (-1 again when there is none)
    ASSERT_MSG(index == CTL_LIST_NONE || index < m_items.Count(),
               "selection == (unsigned)-1 || selection < prop->items.Count()");
    if (index == m_selection)
        return;
    m_selection = index;
    FrameInvalidate(m_frameId);
    if (FrameId popup = Popup())
        CtlListSetSelection(popup, index);
}

// Takes a point in the control's coordinates and returns the popup row under it, or CTL_LIST_NONE
// when it hits none.
uint32_t CDropList::RowAt(FrameId popup, FramePoint point) const {
    FramePoint inPopup{};
    FrameMapPoint(&inPopup, m_frameId, point, popup);
    uint32_t row = CTL_LIST_NONE;
    CtlListHitTestPoint(popup, inPopup, &row, nullptr);
    return row;
}

// Sets consumed to 1 at first and clears it for keys the list has no use for, which OnMsg then
// lets through to the base.
void CDropList::OnKey(const FrameMsgKey* key, uint32_t* consumed) {
    ASSERT_MSG(consumed, "consumed");
    const bool open = IsOpen();
    const uint32_t count = m_items.Count();
    uint32_t selection = m_selection;
    *consumed = 1;
    switch (key->key) {
    case OS_KEY_ESCAPE:
    case OS_KEY_RETURN:
    case OS_KEY_KEYPAD_RETURN:
        if (open)
            Close();
        else
            *consumed = 0;
        return;
    case OS_KEY_DOWN:
    case OS_KEY_RIGHT:
        // On a closed list the key only opens it; the selection does not move until the next
        // press.
        if (!open) {
            Open();
            if (FrameIsValid(m_frameId))
                FrameNotifyParent(m_frameId, CTL_DROP_LIST_NOTIFY_OPENED, 0, nullptr);
            return;
        }
        if (selection == CTL_LIST_NONE)
            selection = count ? 0 : CTL_LIST_NONE;
        else if (selection + 1 < count)
            ++selection;
        break;
    case OS_KEY_UP:
    case OS_KEY_LEFT:
        if (!open) {
            *consumed = 0;
            return;
        }
        if (selection == CTL_LIST_NONE)
            selection = count ? count - 1 : CTL_LIST_NONE;
        else if (selection > 0)
            --selection;
        break;
    default: {
        // Typing searches only while the list is open on a tab-stop control; otherwise the key is
        // left to others.
        if (!TabStop() || !open) {
            *consumed = 0;
            return;
        }
        char16_t unit = key->key == OS_KEY_SPACE ? u' ' : char16_t(key->key);
        CtlDropListTypeAheadAdd(m_typeAhead, unit);
        int found = CtlDropListTypeAheadFind(m_typeAhead, m_items);
        // A negative result means no match, and the selection stays as it was.
        if (found >= 0)
            selection = uint32_t(found);
        // Restarting the timer lets quickly typed keys build up one search text. This is done
        // before Choose, whose notification may destroy the control.
        FrameKillTimer(m_frameId, TYPE_AHEAD_TIMER);
        FrameSetTimer(m_frameId, TYPE_AHEAD_TIMER, TYPE_AHEAD_SECONDS);
        break;
    }
    }
    Choose(selection);
}

void CDropList::OnPopupNotify(const FrameNotifyMsg* note) {
    if (note->childCode != CTL_LIST)
        return;
    switch (note->notifyId) {
    case FRAME_NOTIFY_CREATED:
        FrameInvalidate(m_frameId);
        // Asks for a new layout, which brings FRAME_MSG_SIZE and with it PlacePopup.
        FrameInvalidateLayout(m_frameId);
        break;
    case FRAME_NOTIFY_DESTROYING:
        // Sent from here rather than from Close, so the parent also hears of it when the popup is
        // destroyed in some other way.
        FrameNotifyParent(m_frameId, CTL_DROP_LIST_NOTIFY_CLOSED, 0, nullptr);
        if (FrameIsValid(m_frameId)) {
            FrameInvalidate(m_frameId);
            FrameInvalidateLayout(m_frameId);
        }
        break;
    case CTL_LIST_NOTIFY_CLICK:
    case CTL_LIST_NOTIFY_RIGHT_CLICK: {
        // The notification carries a pointer to the row number, not the number itself.
        uint32_t row = *reinterpret_cast<const uint32_t*>(note->param);
        Choose(row);
        if (FrameIsValid(m_frameId))
            Close();
        break;
    }
    default:
        break;
    }
}

void CDropList::OnMouseDown(const FrameMsgMouse* mouse) {
    if (mouse->button != FRAME_MOUSE_BUTTON_LEFT)
        return;
    m_openedByPress = false;
    // A press while the list is open closes it, so pressing the field toggles the list.
    if (IsOpen()) {
        Close();
        return;
    }
    Open();
    if (!FrameIsValid(m_frameId))
        return;
    // IsOpen is asked because Open can fail. The flag is set before the parent is told: if the
    // parent closes the list in its handler, Close clears the flag again.
    m_openedByPress = IsOpen();
    FrameNotifyParent(m_frameId, CTL_DROP_LIST_NOTIFY_OPENED, 0, nullptr);
}

// While the left button is held, marks the row under the mouse in the popup. Nothing is chosen
// until OnMouseUp.
void CDropList::OnMouseMove(const FrameMsgMouse* mouse) {
    FrameId popup = Popup();
    if (!popup || !(mouse->buttonState & FRAME_MOUSE_MASK_LEFT))
        return;
    uint32_t row = RowAt(popup, {mouse->x, mouse->y});
    if (row != CTL_LIST_NONE)
        CtlListSetSelection(popup, row);
}

void CDropList::OnMouseUp(const FrameMsgMouse* mouse) {
    FrameId popup = Popup();
    if (!popup || mouse->button != FRAME_MOUSE_BUTTON_LEFT)
        return;
    // Closing on every release would close a list a quick click had just
    // opened before it was ever drawn: a player could only choose by
    // holding the button and dragging. Released where it was pressed, the
    // list stays, and a click on a row (or anywhere else) ends it.
    if (std::exchange(m_openedByPress, false) && mouse->underMouse)
        return;
    // A press on the field dragged to row 2 and released there chooses item 2 and closes.
    // Releasing outside the rows or on a dimmed one closes the list and keeps the selection.
    uint32_t row = RowAt(popup, {mouse->x, mouse->y});
    if (row != CTL_LIST_NONE && row < m_items.Count() && m_items[row]->choosable)
        Choose(row);
    if (FrameIsValid(m_frameId))
        Close();
}

void CDropList::Paint(const FramePaintMsg* paint) {
    const FrameRect& r = paint->rect;
    const float side = r.top - r.bottom;
    // The arrow is a square as wide as the field is high: in a field of 100 by 20 it covers 80 to
    // 100. In a field narrower than its height it is held to the left edge and fills everything,
    // leaving an empty rest that FillRect skips.
    FrameRect arrow{std::max(r.left, r.right - side), r.bottom, r.right, r.top};
    FillRect(m_frameId, arrow, IsOpen() ? ARROW_OPEN_ARGB : ARROW_CLOSED_ARGB, paint->layer);
    FillRect(m_frameId, {r.left, r.bottom, arrow.left, r.top}, FIELD_ARGB, paint->layer);
}

void CDropList::PaintLayers(const FrameMsgPaintLayers* paint) {
    // The comparison also covers CTL_LIST_NONE and an empty list.
    if (!(paint->layers & (1u << FRAME_LAYER_TEXT)) || m_selection >= m_items.Count())
        return;
    const char16_t* text = m_items[m_selection]->Decoded();
    // Nothing is drawn until the text is decoded; OnDecoded then invalidates the frame.
    if (!text)
        return;
    FrameRect rect{0, 0, paint->width, paint->height};
    // Sent as a message to the control itself, so a class added to it can draw the text its own
    // way. Otherwise OnMsg answers with CtlDrawTextDefault.
    FrameSendTextMsg(m_frameId, CTL_DROP_LIST_MSG_DRAW_TEXT, text, uint32_t(-1), &rect, 0, 0, 0, nullptr, nullptr);
}

// Asks for one line of height and the width of the widest decoded item, but never less than a
// square. With a line height of 20 and texts 60 and 90 wide, the result is 90 by 20.
void CDropList::Measure(const FrameMsgMeasure* measure) {
    float height = FrameGetTextStyleHeight(m_frameId);
    float width = height;
    for (const CtlDropListItem* item : m_items) {
        const char16_t* text = item->Decoded();
        if (!text)
            continue;
        FrameSize size{};
        // One line, however long: the field shows no more.
        FrameRect rect{0, 0, MEASURE_WIDTH, height};
        FrameMeasureText(&size, m_frameId, text, uint32_t(-1), &rect, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                         0, nullptr);
        width = std::max(width, size.width);
    }
    *measure->size = {width, height};
}

void CDropList::GetItemText(const CtlDropListTextMsg* msg) {
    ASSERT_MSG(msg && msg->buffer, "text");
    ASSERT_MSG(msg->index < m_items.Count(), "msg->index < prop->items.Count()");
    const char16_t* text = m_items[msg->index]->Decoded();
    // A text not decoded yet is returned as an empty string.
    StrCopy(msg->buffer, text ? text : u"", msg->maxUnits);
}

int32_t CDropList::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_DROP_LIST_MSG_ADD_CODED_ITEM:
    case CTL_DROP_LIST_MSG_ADD_DIMMED_ITEM: {
        const auto* item = static_cast<const CtlDropListItemMsg*>(msg);
        ASSERT_MSG(item && item->text, "text");
        // Both messages carry the same data; the message id alone decides whether the item can be
        // chosen.
        AddItem(item->text, item->data, hdr->msgId == CTL_DROP_LIST_MSG_ADD_CODED_ITEM ? 1 : 0);
        break;
    }
    case CTL_DROP_LIST_MSG_REMOVE_ALL:
        RemoveAll();
        break;
    case CTL_DROP_LIST_MSG_CLOSE:
        Close();
        break;
    case CTL_DROP_LIST_MSG_GET_COUNT:
        *static_cast<uint32_t*>(out) = m_items.Count();
        break;
    case CTL_DROP_LIST_MSG_GET_SELECTION:
        *static_cast<uint32_t*>(out) = m_selection;
        break;
    case CTL_DROP_LIST_MSG_GET_ITEM_TEXT:
        GetItemText(static_cast<const CtlDropListTextMsg*>(msg));
        break;
    case CTL_DROP_LIST_MSG_GET_ITEM_DATA: {
        auto* data = static_cast<CtlDropListDataMsg*>(msg);
        ASSERT_MSG(data->index < m_items.Count(), "msg->index < prop->items.Count()");
        // The answer is written back into the caller's message, where CtlDropListGetItemData reads
        // it.
        data->data = m_items[data->index]->data;
        break;
    }
    case CTL_DROP_LIST_MSG_OPEN:
        if (!IsOpen())
            Open();
        break;
    case CTL_DROP_LIST_MSG_SET_LIST_HEIGHT:
        m_listHeight = *static_cast<const float*>(msg);
        // A closed list needs no layout now: the new height is used when the popup is next placed.
        if (IsOpen())
            FrameInvalidateLayout(frameId);
        break;
    case CTL_DROP_LIST_MSG_SET_SELECTION:
        SetSelection(CtlMsgValue(msg));
        break;
    case CTL_DROP_LIST_MSG_SET_SORT_FUNC: {
        // The message pointer is the function itself, not a pointer to it.
        auto sortFunc = reinterpret_cast<CtlDropListSortFunc>(msg);
        bool changed = sortFunc != m_sortFunc;
        m_sortFunc = sortFunc;
        // Setting the same function again does not sort, and a null one leaves the items as they
        // stand.
        if (changed && sortFunc)
            CtlDropListSortItems(m_items, sortFunc);
        break;
    }
    case CTL_DROP_LIST_MSG_SET_ITEM_DATA: {
        const auto* data = static_cast<const CtlDropListDataMsg*>(msg);
        // CTL_LIST_NONE means the last item. In an empty list the subtraction wraps round to the
        // largest value, which the second assertion rejects.
        uint32_t index = data->index == CTL_LIST_NONE ? m_items.Count() - 1 : data->index;
        ASSERT_MSG(data->index == CTL_LIST_NONE || data->index < m_items.Count(),
                   "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        ASSERT_MSG(index < m_items.Count(), "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        m_items[index]->data = data->data;
        break;
    }
    case CTL_DROP_LIST_MSG_DRAW_TEXT:
        CtlDrawTextDefault(frameId, static_cast<const FrameTextMsg*>(msg));
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // The field and arrow are painted in the first step only, in place of the base's painting.
        if (paint->first == 0) {
            Paint(paint);
            *passOn = false;
        }
        break;
    }
    case FRAME_MSG_PAINT_LAYERS:
        PaintLayers(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, ARROW_MARGIN, 0};
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    case FRAME_MSG_SIZE:
        PlacePopup(static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        for (CtlDropListItem* item : m_items) {
            if (item->offset != CTL_DROP_LIST_NOT_DECODED) {
                // Cuts off the decoded part and keeps the coded text before it: with an offset of
                // 5, the first 5 units stay. Resetting the offset is needed too, as OnDecoded
                // asserts that the item is not decoded.
                item->text.SetCount(item->offset);
                item->offset = CTL_DROP_LIST_NOT_DECODED;
            }
            Decode(item);
        }
        break;
    case FRAME_MSG_KEY_DOWN: {
        uint32_t* consumed = static_cast<uint32_t*>(out);
        OnKey(static_cast<const FrameMsgKey*>(msg), consumed);
        // A key the list used is not the base's to act on too (Tab taken by
        // the type-ahead must not move the focus).
        if (*consumed)
            *passOn = false;
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(msg)->code == TYPE_AHEAD_TIMER)
            CtlDropListTypeAheadClear(m_typeAhead);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnPopupNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_SHOW:
        // Hiding the control closes its list.
        if (!CtlMsgValue(msg))
            Close();
        break;
    case FRAME_MSG_FOCUS:
        FrameInvalidate(frameId);
        // Losing the focus closes the list, which also gives back the captured keys.
        if (!CtlMsgValue(msg))
            Close();
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

// CtlDefProc is the base for whatever CDropList passes on.
int32_t CtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CDropList, CtlDefProc>(hdr, msg, out);
}

// Looks for the popup child directly and sends no message.
uint32_t CtlDropListIsOpen(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    return FrameGetChild(frameId, CTL_LIST) != 0;
}

void CtlDropListAddCodedItem(FrameId frameId, const char16_t* text, uint32_t data) {
    ASSERT_MSG(text, "text");
    CtlDropListItemMsg item{text, data};
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_ADD_CODED_ITEM, &item);
}

void CtlDropListAddDimmedItem(FrameId frameId, const char16_t* text, uint32_t data) {
    ASSERT_MSG(text, "text");
    // Only the message lives on the stack here: AddItem copies the text into the item, so the
    // caller's string need not outlive the call.
    CtlDropListItemMsg item{text, data};
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_ADD_DIMMED_ITEM, &item);
}

void CtlDropListRemoveAll(FrameId frameId) { CtlSendCommand(frameId, CTL_DROP_LIST_MSG_REMOVE_ALL); }
void CtlDropListClose(FrameId frameId) { CtlSendCommand(frameId, CTL_DROP_LIST_MSG_CLOSE); }
uint32_t CtlDropListGetCount(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_DROP_LIST_MSG_GET_COUNT); }

// Returns CTL_LIST_NONE when nothing is selected.
uint32_t CtlDropListGetSelection(FrameId frameId) {
    return CtlSendGet<uint32_t>(frameId, CTL_DROP_LIST_MSG_GET_SELECTION);
}

void CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t maxUnits, char16_t* buffer) {
    ASSERT_MSG(buffer, "text");
    CtlDropListTextMsg text{index, maxUnits, buffer};
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_GET_ITEM_TEXT, &text);
}

uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    CtlDropListDataMsg data{index, 0};
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_GET_ITEM_DATA, &data);
    return data.data;
}

void CtlDropListOpen(FrameId frameId) { CtlSendCommand(frameId, CTL_DROP_LIST_MSG_OPEN); }

void CtlDropListSetListHeight(FrameId frameId, float height) {
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_SET_LIST_HEIGHT, &height);
}

// Does not notify the parent; CTL_LIST_NONE selects the last item.
void CtlDropListSetSelection(FrameId frameId, uint32_t index) {
    CtlSendValue(frameId, CTL_DROP_LIST_MSG_SET_SELECTION, index);
}

void CtlDropListSetSortFunc(FrameId frameId, CtlDropListSortFunc sortFunc) {
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_SET_SORT_FUNC, reinterpret_cast<const void*>(sortFunc));
}

void CtlDropListSetItemData(FrameId frameId, uint32_t index, uint32_t data) {
    CtlDropListDataMsg msg{index, data};
    CtlSendPointer(frameId, CTL_DROP_LIST_MSG_SET_ITEM_DATA, &msg);
}
