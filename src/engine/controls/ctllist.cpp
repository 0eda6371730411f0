// The list control: its messages, rows, item texts, selection and input.
// Measuring, layout and painting are in ctllistdraw.cpp.
#include "engine/controls/ctllist.h"
#include "engine/controls/ctllist_internal.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/osinput.h"

#include <algorithm>
#include <cfloat>

namespace {

// The same code must name the scroll bar when it is created and when it is given its layout place.
constexpr int32_t SCROLL_CODE = 0;
// Child layout nodes: docked at the left or right edge, the full height.
constexpr uint32_t LAYOUT_LEFT = 0x100;
constexpr uint32_t LAYOUT_RIGHT = 0x200;
constexpr uint32_t LAYOUT_FILL_HEIGHT = 0x20000;

// Decode cookies are drawn from one counter for every list (UI thread only).
uint32_t s_decodeCookie = 0;

}  // namespace

namespace ctllist {

// ---------------------------------------------------------------------------
// Creation and destruction

void CList::OnCreate(void* createMsg) {
    m_ownerDraw = FrameTestStyles(m_frameId, CTL_LIST_STYLE_OWNER_DRAW);
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_MASK_RIGHT | FRAME_MOUSE_MASK_WHEEL, 0);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    // The scroll bar has to exist before the header row is inserted below, because InsertRow sends
    // it the new range.
    m_scroll = FrameCreate(m_frameId, 0, SCROLL_CODE, CtlScrollProc, 0, nullptr);
    CtlScrollSetSize(m_scroll, m_pageRows);
    bool left = FrameTestStyles(m_frameId, CTL_LIST_STYLE_SCROLL_ON_LEFT);
    FrameLayoutAdd(m_frameId, SCROLL_CODE, (left ? LAYOUT_LEFT : LAYOUT_RIGHT) | LAYOUT_FILL_HEIGHT, -1);

    // The message points to a slot that holds the creation parameter, which in turn is the address
    // of a CtlListCreate. Without either one the list gets a single column.
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    const auto* create = reinterpret_cast<const CtlListCreate*>(param);
    if (create) {
        ASSERT_MSG(create->columns, "create->columns");
        ASSERT_MSG(!m_widths.Count(), "!m_widths.Count()");
        // Widths are fractions of the list's width. The caller's array is read for all columns but
        // the last, which gets what remains: 0.25 and 0.5 for three columns leave 0.25.
        float remainingWidth = 1.0f;
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            float colWidth = create->widths[c];
            ASSERT_MSG(colWidth > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERT_MSG(colWidth <= remainingWidth, "colWidth <= remainingWidth");
            m_widths.Add(colWidth);
            remainingWidth -= colWidth;
        }
        m_widths.Add(remainingWidth);
    } else {
        m_widths.Add(1.0f);
    }

    // The header is stored as an ordinary row at index 0. Row indexes therefore count it, while
    // m_topRow counts data rows only.
    if (HasHeader()) {
        ASSERT_MSG(!OriginBottom(), "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
        ASSERT_MSG(create, "create");
        ASSERT_MSG(create->headerItems, "create->headerItems");
        TArray<CtlListItem> header;
        header.SetCountAlloc(Columns(), Columns());
        for (uint32_t c = 0; c < Columns(); ++c) {
            // Works on a copy, so the caller's records stay as they were. Flags count only if the
            // field mask names them; otherwise the copy starts from DIMMED alone, the flag that
            // makes OnMouseDown ignore a cell.
            CtlListItem record = create->headerItems[c];
            record.flags = (record.fieldMask & CTL_LIST_FIELD_FLAGS) ? record.flags | CTL_LIST_ITEM_DIMMED
                                                                     : CTL_LIST_ITEM_DIMMED;
            record.fieldMask |= CTL_LIST_FIELD_INDEX | CTL_LIST_FIELD_FLAGS;
            record.index = CTL_LIST_INDEX_HEADER;
            header[c] = record;
        }
        // Passes the assertion in InsertRow only because no row has been added yet.
        InsertRow(header.Ptr());
    }
    ComputePageRows();
}

CList::~CList() {
    HandleCloseSafe(m_imageList);
    m_imageList = nullptr;
    // The parent hears of every row freed, last first, while the frame is
    // still there to name.
    while (uint32_t count = RowCount()) {
        // The row leaves the array before the parent hears of it but is freed only afterwards, as
        // in Clear(). DeleteRow() differs: there the row is still in place during the notice.
        Row row = m_rowArray[count - 1];
        m_rowArray.SetCount(count - 1);
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_ROW_DELETED, count - 1, nullptr);
        FreeRow(row);
    }
}

// ---------------------------------------------------------------------------
// Rows

void CList::RequestDecode(CtlListItemData* item) {
    // Each request gets a new cookie, so an answer to an earlier request for the same item no
    // longer finds it. The map entry is made before the request goes out, so the answer can find
    // it however soon it comes.
    item->cookie = ++s_decodeCookie;
    m_decoding[item->cookie] = item;
    FrameDecodeText(m_frameId, item->text.Ptr(), item->cookie);
}

// Does nothing for an item whose text has already arrived or that never asked for any. The second
// test keeps a cookie that belongs to another item from removing that item's entry.
void CList::ForgetCookie(CtlListItemData* item) {
    auto it = m_decoding.find(item->cookie);
    if (it != m_decoding.end() && it->second == item)
        m_decoding.erase(it);
}

// Takes each item out of m_decoding and m_drawn before freeing it. Without this a late decoded
// text would be written into freed memory. The caller must already have removed the row from
// m_rowArray.
void CList::FreeRow(Row row) {
    for (uint32_t c = 0; c < Columns(); ++c) {
        CtlListItemData* item = row[c];
        if (!item)
            continue;
        ForgetCookie(item);
        for (uint32_t i = 0; i < m_drawn.Count(); ++i)
            if (m_drawn[i] == item) {
                // The last entry fills the gap, so the order of m_drawn is not kept.
                m_drawn[i] = m_drawn.Top();
                m_drawn.SetCount(m_drawn.Count() - 1);
                break;
            }
        CtlListItemFree(item);
    }
    MemFree(row);
}

// The scroll range runs from 0 to the last data row: 10 rows give 0 to 9. The max() keeps an empty
// list at 0 to 0 instead of wrapping below zero. With the origin at the bottom the position
// depends on the row count and must be sent again.
void CList::SendRange() {
    CtlScrollSetRange(m_scroll, 0, std::max(DataRows(), 1u) - 1);
    if (OriginBottom())
        CtlScrollSetPos(m_scroll, ScrollPos());
}

// Takes an array of Columns() records, one per column. Only the first one's index decides the
// place: with 5 rows, index 2 inserts before row 2, while a missing index or one of 5 and above
// appends.
void CList::InsertRow(CtlListItem* records) {
    ASSERT_MSG(records, "msg");
    const uint32_t count = RowCount();
    const bool header = HasHeader();
    uint32_t insert = count;
    if ((records[0].fieldMask & CTL_LIST_FIELD_INDEX) && records[0].index < count)
        insert = records[0].index;
    // Nothing may push the header from its place, so with a header the first position is open only
    // while the list is empty.
    ASSERT_MSG(!(header && insert == CTL_LIST_INDEX_HEADER) || !count,
               "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    Row row = static_cast<Row>(MEM_ALLOC_ZERO(Columns() * sizeof(CtlListItemData*)));
    m_rowArray.Insert(insert, row);
    for (uint32_t c = 0; c < Columns(); ++c) {
        CtlListItemData* item = CtlListItemCreate(records[c]);
        row[c] = item;
        if (records[c].fieldMask & CTL_LIST_FIELD_TEXT)
            RequestDecode(item);
    }
    // Row numbers have shifted, so the hovered cell is dropped without a leave notice.
    m_hover = {CTL_LIST_NONE, CTL_LIST_NONE};
    // Keeps the same row selected: with row 3 selected, an insert at 3 makes it 4. The parent gets
    // no selection notice for this.
    if (m_selection != CTL_LIST_NONE && m_selection >= insert)
        ++m_selection;
    FrameInvalidateSize(m_frameId);
    FrameInvalidateLayout(m_frameId);
    FrameInvalidate(m_frameId);
    SendRange();
}

// CTL_LIST_NONE means the selected row. If nothing is selected the index stays out of range and
// the call has no effect.
void CList::DeleteRow(uint32_t index) {
    if (index == CTL_LIST_NONE)
        index = m_selection;
    if (index >= RowCount() || !Columns())
        return;
    ASSERT_MSG(!HasHeader() || index != CTL_LIST_INDEX_HEADER,
               "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    // The parent's handler may destroy the list, so the id is kept in a local that can still be
    // tested after the notice.
    const FrameId frameId = m_frameId;
    m_hover = {CTL_LIST_NONE, CTL_LIST_NONE};
    // Sent while the row is still stored, so the parent can read its items by this index. The
    // handler may also delete rows itself, hence the second range test below.
    FrameNotifyParent(frameId, CTL_LIST_NOTIFY_ROW_DELETED, index, nullptr);
    if (!FrameIsValid(frameId) || index >= RowCount())
        return;
    Row row = m_rowArray[index];
    // Closes the gap: deleting row 2 of 5 moves 5 - 2 - 1 = 2 row pointers down by one.
    MemMove(m_rowArray.Ptr() + index, m_rowArray.Ptr() + index + 1, (RowCount() - index - 1) * sizeof(Row));
    m_rowArray.SetCount(RowCount() - 1);
    FreeRow(row);
    SetTopRow(m_topRow);

    // The selection keeps to its row: with 5 selected, deleting 2 makes it 4.
    if (m_selection != CTL_LIST_NONE && m_selection > index) {
        --m_selection;
    } else if (m_selection == index) {
        // The nearest selectable row at or before the deleted one (the row
        // that took its place first), else the first one after it.
        m_selection = CTL_LIST_NONE;
        uint32_t choice = CTL_LIST_NONE;
        const uint32_t first = HeaderRows();
        // Signed and 64 bits wide, so that the loop can end below row 0 and an empty list starts
        // at -1. Deleting row 4 of 5 begins at 3; deleting row 2 begins at 2, the row that was 3,
        // then tries 1 and 0.
        for (int64_t r = std::min<int64_t>(index, int64_t(RowCount()) - 1); r >= first; --r)
            if (Selectable(uint32_t(r))) {
                choice = uint32_t(r);
                break;
            }
        for (uint32_t r = index + 1; choice == CTL_LIST_NONE && r < RowCount(); ++r)
            if (Selectable(r))
                choice = r;
        // The parent is told even if no row could be chosen. This notice may destroy the list too,
        // so the frame is tested again before any member is used.
        Select(choice, true);
        if (!FrameIsValid(frameId))
            return;
    }
    // Until the visible rows are counted again, HitTest finds no cell and Select does not scroll.
    m_visibleRows = 0;
    FrameInvalidateSize(frameId);
    FrameInvalidateLayout(frameId);
    FrameInvalidate(frameId);
    SendRange();
}

// Removes the data rows from the last to the first and keeps the header. The row count is read
// afresh on each round because the parent's handler runs in between.
void CList::Clear() {
    const FrameId frameId = m_frameId;
    const uint32_t keep = HeaderRows();
    while (RowCount() > keep) {
        uint32_t index = RowCount() - 1;
        Row row = m_rowArray[index];
        m_rowArray.SetCount(index);
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_ROW_DELETED, index, nullptr);
        if (!FrameIsValid(frameId)) {
            FreeRow(row);
            return;
        }
        FreeRow(row);
    }
    // The selection is dropped without a selection notice; the parent has heard only of the
    // deleted rows.
    m_selection = CTL_LIST_NONE;
    m_visibleRows = 0;
    m_hover = {CTL_LIST_NONE, CTL_LIST_NONE};
    MarkAll();
    FrameInvalidateLayout(frameId);
    FrameInvalidate(frameId);
    FrameInvalidateSize(frameId);
    CtlScrollSetRange(m_scroll, 0, 0);
    ComputePageRows();
}

// The destination is the index the row has after the move: moving 0 to 2 turns A B C D into B C A
// D. The rows between the two places shift by one towards the gap.
void CList::MoveRow(const CtlListMove& move) {
    ASSERT_MSG(IsItem(move.srcIndex), "IsItem(msg.srcIndex)");
    ASSERT_MSG(IsItem(move.dstIndex), "IsItem(msg.dstIndex)");
    if (HasHeader()) {
        ASSERT_MSG(move.srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
        ASSERT_MSG(move.dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    }
    const uint32_t src = move.srcIndex;
    const uint32_t dst = move.dstIndex;
    if (src == dst)
        return;
    Row row = m_rowArray[src];
    Row* rows = m_rowArray.Ptr();
    if (src < dst)
        MemMove(rows + src, rows + src + 1, (dst - src) * sizeof(Row));
    else
        MemMove(rows + dst + 1, rows + dst, (src - dst) * sizeof(Row));
    rows[dst] = row;
    // The selection follows its row. With 3 selected, moving 1 to 4 makes it 2; with 2 selected,
    // moving 4 to 1 makes it 3. CTL_LIST_NONE is above every index and so matches no branch.
    if (m_selection == src)
        m_selection = dst;
    else if (src < dst && m_selection > src && m_selection <= dst)
        --m_selection;
    else if (dst < src && m_selection >= dst && m_selection < src)
        ++m_selection;
    m_hover = {CTL_LIST_NONE, CTL_LIST_NONE};
    FrameInvalidate(m_frameId);
}

// Only clears the marks that say an item's size is known. Asking for a new layout and paint is
// left to the caller.
void CList::MarkAll() {
    for (Row row : m_rowArray)
        for (uint32_t c = 0; c < Columns(); ++c)
            row[c]->state &= ~CTL_LIST_ITEM_MEASURED;
}

// CTL_LIST_NONE for the row or the column stands for all of them: row 3 with no column marks the
// whole of row 3. Rows count the header.
void CList::Refresh(const CtlListCell& cell) {
    const uint32_t column = ColumnOf(cell.column);
    if (cell.row != CTL_LIST_NONE)
        ASSERT_MSG(cell.row < RowCount(), "rowIndex < m_rowArray.Count()");
    if (column != CTL_LIST_NONE)
        ASSERT_MSG(column < Columns(), "colIndex < m_widths.Count()");
    for (uint32_t r = 0; r < RowCount(); ++r) {
        if (cell.row != CTL_LIST_NONE && r != cell.row)
            continue;
        for (uint32_t c = 0; c < Columns(); ++c)
            if (column == CTL_LIST_NONE || c == column)
                m_rowArray[r][c]->state &= ~CTL_LIST_ITEM_MEASURED;
    }
    FrameInvalidate(m_frameId);
}

// ---------------------------------------------------------------------------
// Text

void CList::OnDecoded(const FrameMsgTextDecoded* decoded) {
    // An unknown cookie belongs to an item since freed or asked for again, so its answer is
    // dropped.
    auto it = m_decoding.find(decoded->cookie);
    if (it == m_decoding.end())
        return;
    CtlListItemData* item = it->second;
    m_decoding.erase(it);
    CtlListItemSetDecoded(item, decoded->string);
    // The new text may need another size, so the item is measured again and the whole list is
    // sized and laid out anew.
    item->state &= ~CTL_LIST_ITEM_MEASURED;
    FrameInvalidateSize(m_frameId);
    FrameInvalidateLayout(m_frameId);
    FrameInvalidate(m_frameId);
}

void CList::OnLanguageChanged() {
    for (Row row : m_rowArray)
        for (uint32_t c = 0; c < Columns(); ++c) {
            CtlListItemData* item = row[c];
            if (!item->HasText())
                continue;
            // Must come before RequestDecode, which overwrites the cookie. Otherwise the old entry
            // would stay in the map, a text in the old language could still be taken, and FreeRow
            // would not find the entry to remove it.
            ForgetCookie(item);
            CtlListItemDropDecoded(item);
            item->state &= ~CTL_LIST_ITEM_MEASURED;
            RequestDecode(item);
        }
    FrameInvalidateSize(m_frameId);
    FrameInvalidateLayout(m_frameId);
    FrameInvalidate(m_frameId);
}

// Looks at one column of the data rows and stops at the first match. The record's index serves as
// the result and is set to CTL_LIST_NONE first, so that value means no match.
void CList::FindRow(CtlListItem* record) {
    ASSERT_MSG(record, "msg");
    const uint32_t column = ColumnOf(record->column);
    ASSERT_MSG(column < Columns(), "column < m_widths.Count()");
    record->index = CTL_LIST_NONE;
    for (uint32_t r = HeaderRows(); r < RowCount(); ++r)
        if (CtlListItemMatches(m_rowArray[r][column], *record)) {
            record->index = r;
            return;
        }
}

// An empty field mask asks for nothing and leaves the record untouched. Index CTL_LIST_NONE reads
// the selected row, and a row out of range is reported by setting the index to CTL_LIST_NONE.
void CList::GetItem(CtlListItem* record) {
    ASSERT_MSG(record, "msg");
    if (!record->fieldMask)
        return;
    uint32_t index = record->index == CTL_LIST_NONE ? m_selection : record->index;
    if (index >= RowCount()) {
        record->index = CTL_LIST_NONE;
        return;
    }
    CtlListItemGet(Item(index, ColumnOf(record->column)), record);
}

// Unlike GetItem, a row out of range is an assertion here, also when CTL_LIST_NONE is given and
// nothing is selected.
void CList::SetItem(const CtlListItem& record) {
    if (!record.fieldMask)
        return;
    uint32_t index = record.index == CTL_LIST_NONE ? m_selection : record.index;
    ASSERT_MSG(index < RowCount(), "msg.index < m_rowArray.Count()");
    CtlListItemData* item = Item(index, ColumnOf(record.column));
    ASSERT_MSG(item, "ptr");
    CtlListItemSet(item, record);
    if (record.fieldMask & CTL_LIST_FIELD_TEXT) {
        ASSERT_MSG(record.text, "text");
        // Drops any pending answer for the old text, which would otherwise overwrite the new one.
        // The item loses its measured mark in OnDecoded, when the new text arrives.
        ForgetCookie(item);
        CtlListItemSetCodedText(item, record.text);
        FrameInvalidateSize(m_frameId);
        RequestDecode(item);
    }
    FrameInvalidate(m_frameId);
}

// ---------------------------------------------------------------------------
// Selection and input

void CList::Select(uint32_t index, bool notify) {
    if (FrameTestStyles(m_frameId, CTL_LIST_STYLE_NO_SELECTION))
        return;
    ASSERT_MSG(index == CTL_LIST_NONE || IsItem(index), "index == (unsigned)-1 || IsItem(index)");
    // Asking for a row that cannot be selected clears the selection; it does not keep the old one.
    if (index != CTL_LIST_NONE && !Selectable(index))
        index = CTL_LIST_NONE;
    if (index != m_selection) {
        m_selection = index;
        FrameInvalidate(m_frameId);
        // Scrolls just far enough to show the row. With no header, top row 2 and 5 visible rows, 2
        // to 6 are on view, so selecting 7 sets the top to 7 - 5 + 1 = 3. The same sum holds with
        // a header, since m_visibleRows counts it as one of the 5.
        if (m_visibleRows && index != CTL_LIST_NONE) {
            uint32_t data = index - HeaderRows();
            if (data < m_topRow)
                SetTopRow(data);
            else if (index >= m_topRow + m_visibleRows)
                SetTopRow(int64_t(index) - m_visibleRows + 1);
        }
    }
    // Sent even if the selection did not change, so pressing the selected row again tells the
    // parent again. The handler may destroy the list, so nothing may follow this that uses it.
    if (notify)
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_SELECTION, m_selection, nullptr);
}

// Moves to the next row that can be selected and skips the others. With no selection, down starts
// at the first row and up at the last. If there is no further row the selection stays as it is.
void CList::OnKey(const FrameMsgKey* key) {
    const uint32_t count = RowCount();
    uint32_t selection = m_selection;
    switch (key->key) {
    case OS_KEY_DOWN:
    case OS_KEY_RIGHT:
        for (uint32_t r = selection == CTL_LIST_NONE ? 0 : selection + 1; r < count; ++r)
            if (Selectable(r)) {
                selection = r;
                break;
            }
        break;
    case OS_KEY_UP:
    case OS_KEY_LEFT:
        // Signed, so from row 0 the search starts at -1 and ends at once.
        for (int64_t r = selection == CTL_LIST_NONE ? int64_t(count) - 1 : int64_t(selection) - 1; r >= 0; --r)
            if (Selectable(uint32_t(r))) {
                selection = uint32_t(r);
                break;
            }
        break;
    default:
        break;
    }
    Select(selection, true);
}

CtlListCell CList::HitTest(float x, float y) {
    const uint32_t count = RowCount();
    // The visible rows must lie within the list, or the drawing state and the rows disagree. The
    // log line then names the list by its child codes from the list up to the root frame.
    if (m_topRow + m_visibleRows > count) {
        char16_t chain[256] = u"";
        for (FrameId id = m_frameId; id; id = FrameGetParent(id)) {
            char16_t code[16];
            StrPrintf(code, 16, u",%d", FrameGetCode(id));
            StrCat(chain, code, 256);
        }
        LogMsg(LOG_SEVERITY_ERROR, u"Field out of bounds %s", chain);
        ASSERT_MSG(false, "Field out of bounds");
        return {CTL_LIST_NONE, CTL_LIST_NONE};
    }
    const bool header = HasHeader() && count && m_visibleRows;
    for (uint32_t i = 0; i < m_visibleRows; ++i) {
        // With a header, slot 0 shows row 0 and the other slots are offset by it: with top row 2,
        // slot 1 shows row 3, which is data row 2.
        uint32_t r = header ? (i == 0 ? 0 : m_topRow + i) : m_topRow + i;
        if (r >= count)
            break;
        for (uint32_t c = 0; c < Columns(); ++c) {
            const CtlListItemData* item = m_rowArray[r][c];
            // Uses the width of the column, not that of the item, so the blank part of a cell
            // counts as a hit. The far edges are excluded, so a point on a border belongs to only
            // one cell.
            float width = m_widths[c] * m_dims.width;
            if (x >= item->position.x && x < item->position.x + width && y >= item->position.y &&
                y < item->position.y + item->size.height)
                return {r, c};
        }
    }
    return {CTL_LIST_NONE, CTL_LIST_NONE};
}

FramePoint CList::ToParent(float x, float y) const {
    FramePoint point{};
    FrameMapPoint(&point, m_frameId, {x, y}, FrameGetParent(m_frameId));
    return point;
}

void CList::OnMouseDown(const FrameMsgMouse* mouse) {
    const FrameId frameId = m_frameId;
    CtlListCell cell = HitTest(mouse->x, mouse->y);
    if (cell.row == CTL_LIST_NONE)
        return;
    const CtlListItemData* item = m_rowArray[cell.row][cell.column];
    // A dimmed cell takes no press at all, not even to select its row. Header cells are dimmed in
    // OnCreate.
    if (item->flags & CTL_LIST_ITEM_DIMMED)
        return;
    // Selects before the press is reported, so the parent sees the selection notice first. Its
    // handler may destroy the list or remove rows, which is why both are tested next.
    Select(cell.row, true);
    if (!FrameIsValid(frameId) || !IsItem(cell.row))
        return;
    FramePoint inParent = ToParent(mouse->x, mouse->y);
    // A double click replaces the press notice. A right button press only selects the row; its own
    // notice comes on release.
    if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && mouse->doubleClick) {
        CtlListNotifyMouse note{cell.row, cell.column, inParent.x, inParent.y};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, reinterpret_cast<uintptr_t>(&note), nullptr);
    } else if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && mouse->buttonState == FRAME_MOUSE_MASK_LEFT) {
        // Read again, because the parent may have replaced the row during the selection notice.
        item = m_rowArray[cell.row][cell.column];
        CtlListNotifyPress note{cell.row,
                                cell.column,
                                item->param,
                                inParent.x,
                                inParent.y,
                                mouse->x - item->position.x,
                                mouse->y - item->position.y,
                                m_widths[cell.column] * m_dims.width,
                                item->size.height,
                                mouse->buttonState,
                                mouse->modifiers};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_PRESS, reinterpret_cast<uintptr_t>(&note), nullptr);
    }
}

// A release counts as a click on the selected row, wherever the pointer is. It goes through the
// list's own message, so mouse clicks and CtlListClickRow take the same path to NotifyClick.
void CList::OnMouseUp(const FrameMsgMouse* mouse) {
    if (m_selection == CTL_LIST_NONE)
        return;
    CtlListClick click{m_selection, 0, mouse->x, mouse->y};
    if (mouse->button == FRAME_MOUSE_BUTTON_LEFT)
        FrameSendMsg(m_frameId, CTL_LIST_MSG_CLICK_ROW, &click, nullptr);
    else if (mouse->button == FRAME_MOUSE_BUTTON_RIGHT)
        FrameSendMsg(m_frameId, CTL_LIST_MSG_RIGHT_CLICK_ROW, &click, nullptr);
}

void CList::SetHover(CtlListCell cell, float x, float y) {
    // Moving within one cell sends nothing.
    if (cell.row == m_hover.row && cell.column == m_hover.column)
        return;
    const FrameId frameId = m_frameId;
    const CtlListCell old = m_hover;
    // Stored before the notices, so if a handler changes the rows, the reset of m_hover done there
    // is not overwritten here.
    m_hover = cell;
    FramePoint inParent = ToParent(x, y);
    // The range test does two jobs: it keeps CTL_LIST_NONE from being reported as a cell, and it
    // covers rows that the leave handler has removed before the enter notice.
    auto notify = [&](uint32_t notifyId, CtlListCell at) {
        if (at.row >= RowCount() || at.column >= Columns())
            return;
        const CtlListItemData* item = m_rowArray[at.row][at.column];
        CtlListNotifyHover note{at.row,     at.column,  item->param, inParent.x, inParent.y,
                                x - item->position.x, y - item->position.y};
        FrameNotifyParent(frameId, notifyId, reinterpret_cast<uintptr_t>(&note), nullptr);
    };
    notify(CTL_LIST_NOTIFY_ITEM_LEAVE, old);
    if (FrameIsValid(frameId))
        notify(CTL_LIST_NOTIFY_ITEM_ENTER, cell);
}

// The notice is sent even with no row under the pointer; its row is then CTL_LIST_NONE and the
// item values are 0. The param and the item offsets always come from the row's first column,
// whichever column was hit.
void CList::NotifyDrag(uint32_t notifyId, const FrameMsgDrag* drag) {
    CtlListCell cell = HitTest(drag->x, drag->y);
    FramePoint inParent = ToParent(drag->x, drag->y);
    CtlListNotifyDrag note{cell.row, 0, inParent.x, inParent.y, 0, 0, drag};
    if (cell.row != CTL_LIST_NONE) {
        const CtlListItemData* first = m_rowArray[cell.row][0];
        note.param = first->param;
        note.itemX = drag->x - first->position.x;
        note.itemY = drag->y - first->position.y;
    }
    FrameNotifyParent(m_frameId, notifyId, reinterpret_cast<uintptr_t>(&note), nullptr);
}

// CTL_LIST_NONE stands for the selected row. Only the parent is told; the selection itself does
// not change.
void CList::NotifyClick(uint32_t notifyId, const CtlListClick* click) {
    ASSERT_MSG(click, "msg");
    uint32_t row = click->row == CTL_LIST_NONE ? m_selection : click->row;
    if (row >= RowCount())
        return;
    FramePoint inParent = ToParent(click->x, click->y);
    CtlListNotifyClick note{row, 0, inParent.x, inParent.y};
    FrameNotifyParent(m_frameId, notifyId, reinterpret_cast<uintptr_t>(&note), nullptr);
}

void CList::OnScroll(const FrameNotifyMsg* note) {
    if (note->childId != m_scroll)
        return;
    // With the origin at the bottom, the scroll bar's increase leads to lower row numbers, so
    // every step is reversed.
    const int64_t step = OriginBottom() ? -1 : 1;
    // Signed and wide, so one line up from row 0 is -1 and not a huge row number.
    const int64_t top = m_topRow;
    switch (note->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        SetTopRow(top + step);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        SetTopRow(top - step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        SetTopRow(top + step * (int64_t(m_visibleRows) - 1));
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        SetTopRow(top - step * (int64_t(m_visibleRows) + 1));
        break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        // With the origin at the bottom the position counts from the other end: with 100 rows and
        // 10 visible, position 0 gives top row 90 and position 90 gives 0.
        int64_t pos = int64_t(uint32_t(note->param));
        SetTopRow(OriginBottom() ? int64_t(RowCount()) - m_visibleRows - pos : pos);
        break;
    }
    default:
        break;
    }
}

int32_t CList::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* /*passOn*/) {
    // Returns before RefreshMetrics and leaves the output untouched.
    if (hdr->msgId == CTL_LIST_MSG_GET_METRICS)
        return 0;
    // The text of each item drawn comes back here in the middle of a paint,
    // which has just read the metrics.
    const bool drawingText = hdr->msgId >= CTL_LIST_MSG_DRAW_TEXT && hdr->msgId <= CTL_LIST_MSG_DRAW_TEXT_SELECTED;
    // Done ahead of the other messages, so their handlers work with current metrics. The frame is
    // tested again afterwards, before any handler touches it.
    if (!drawingText)
        RefreshMetrics();
    if (!FrameIsValid(m_frameId))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED:
        // The extra class for the scroll bar comes from the metrics, which have just been
        // refreshed for this message.
        if (m_metrics.scrollClass)
            FrameAddClass(m_scroll, m_metrics.scrollClass, 0);
        break;
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_SIZE:
        OnSize(static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        OnMeasure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    case FRAME_MSG_TEXT_STYLE:
        // A new text style makes every stored size wrong, so the marks are cleared before layout
        // and paint are asked for.
        MarkAll();
        FrameInvalidateLayout(m_frameId);
        FrameInvalidate(m_frameId);
        FrameInvalidateSize(m_frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        OnLanguageChanged();
        break;
    case FRAME_MSG_KEY_DOWN:
        OnKey(static_cast<const FrameMsgKey*>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        // While a button is held the hovered cell stays as it was.
        if (!mouse->buttonState)
            SetHover(HitTest(mouse->x, mouse->y), mouse->x, mouse->y);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // A zero value clears the hover, which sends the parent a leave notice for the last cell.
        if (!CtlMsgValue(msg))
            SetHover({CTL_LIST_NONE, CTL_LIST_NONE}, 0, 0);
        break;
    case FRAME_MSG_MOUSE_WHEEL: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        // For the wheel, the button field holds a signed amount. Only its sign counts: a positive
        // one moves up by one row, any other down by one, reversed with the origin at the bottom.
        int64_t delta = int32_t(mouse->button) <= 0 ? 1 : -1;
        SetTopRow(int64_t(m_topRow) + (OriginBottom() ? -delta : delta));
        break;
    }
    case FRAME_MSG_DRAG_END:
        NotifyDrag(CTL_LIST_NOTIFY_DRAG_END, static_cast<const FrameMsgDrag*>(msg));
        break;
    case FRAME_MSG_DRAG_MOVE:
        NotifyDrag(CTL_LIST_NOTIFY_DRAG_MOVE, static_cast<const FrameMsgDrag*>(msg));
        break;
    case FRAME_MSG_DROP:
        NotifyDrag(CTL_LIST_NOTIFY_DROP, static_cast<const FrameMsgDrag*>(msg));
        break;
    case FRAME_MSG_DRAG_OVER:
        NotifyDrag(CTL_LIST_NOTIFY_DRAG_OVER, static_cast<const FrameMsgDrag*>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnScroll(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case CTL_LIST_MSG_INSERT_ROW:
        InsertRow(static_cast<CtlListItem*>(msg));
        break;
    case CTL_LIST_MSG_CLEAR:
        Clear();
        break;
    case CTL_LIST_MSG_DELETE_ROW:
        DeleteRow(CtlMsgValue(msg));
        break;
    case CTL_LIST_MSG_REFRESH:
        ASSERT_MSG(msg, "msg");
        Refresh(*static_cast<const CtlListCell*>(msg));
        break;
    case CTL_LIST_MSG_FIND_ROW:
        FindRow(static_cast<CtlListItem*>(msg));
        break;
    case CTL_LIST_MSG_HIT_TEST: {
        ASSERT_MSG(msg, "msg");
        auto* test = static_cast<CtlListHitTest*>(msg);
        CtlListCell cell = HitTest(test->x, test->y);
        test->row = cell.row;
        test->column = cell.column;
        break;
    }
    case CTL_LIST_MSG_GET_ITEM:
        GetItem(static_cast<CtlListItem*>(msg));
        break;
    case CTL_LIST_MSG_GET_ROW_COUNT:
        *static_cast<uint32_t*>(out) = RowCount();
        break;
    case CTL_LIST_MSG_GET_TOP_ROW:
        *static_cast<uint32_t*>(out) = m_topRow;
        break;
    case CTL_LIST_MSG_GET_SELECTION:
        *static_cast<uint32_t*>(out) = m_selection;
        break;
    case CTL_LIST_MSG_CLICK_ROW:
        NotifyClick(CTL_LIST_NOTIFY_CLICK, static_cast<const CtlListClick*>(msg));
        break;
    case CTL_LIST_MSG_RIGHT_CLICK_ROW:
        NotifyClick(CTL_LIST_NOTIFY_RIGHT_CLICK, static_cast<const CtlListClick*>(msg));
        break;
    case CTL_LIST_MSG_MOVE_ROW:
        ASSERT_MSG(msg, "msg");
        MoveRow(*static_cast<const CtlListMove*>(msg));
        break;
    case CTL_LIST_MSG_SET_IMAGE_LIST: {
        HFrameImageList old = m_imageList;
        // Duplicated before the old handle is closed, so passing in the list that is already set
        // works. The sender keeps its own handle, and null removes the images.
        m_imageList = msg ? HandleDuplicate(static_cast<HFrameImageList>(msg)) : nullptr;
        HandleCloseSafe(old);
        FrameInvalidate(m_frameId);
        break;
    }
    case CTL_LIST_MSG_SET_ITEM:
        ASSERT_MSG(msg, "msg");
        SetItem(*static_cast<const CtlListItem*>(msg));
        break;
    case CTL_LIST_MSG_SET_TOP_ROW:
        SetTopRow(CtlMsgValue(msg));
        break;
    case CTL_LIST_MSG_ADD_SCROLL_CLASS:
        ASSERT_MSG(m_scroll, "scroll");
        FrameAddClass(m_scroll, reinterpret_cast<FrameProc>(msg), 0);
        break;
    case CTL_LIST_MSG_SET_SELECTION: {
        uint32_t index = CtlMsgValue(msg);
        ASSERT_MSG(index == CTL_LIST_NONE || index < RowCount(),
                   "index == (unsigned)-1 || index < m_rowArray.Count()");
        // Set from code, the selection changes without a notice to the parent.
        if (index != m_selection)
            Select(index, false);
        break;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DIMMED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        DrawTextDefault(static_cast<const FrameTextMsg*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace ctllist

int32_t CtlListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<ctllist::CList, CtlDefProc>(hdr, msg, out);
}

// Needs one item per column of the list; the first one may carry the index to insert at.
void CtlListInsertRow(FrameId frameId, CtlListItem* items) {
    ASSERT_MSG(items, "items");
    CtlSendPointer(frameId, CTL_LIST_MSG_INSERT_ROW, items);
}

void CtlListClear(FrameId frameId) { CtlSendCommand(frameId, CTL_LIST_MSG_CLEAR); }
// CTL_LIST_NONE deletes the selected row.
void CtlListDeleteRow(FrameId frameId, uint32_t row) { CtlSendValue(frameId, CTL_LIST_MSG_DELETE_ROW, row); }

void CtlListRefresh(FrameId frameId, uint32_t row, uint32_t column) {
    CtlListCell cell{row, column};
    CtlSendPointer(frameId, CTL_LIST_MSG_REFRESH, &cell);
}

// Overwrites the index in the caller's item with the result, CTL_LIST_NONE if no row matches.
uint32_t CtlListFindRow(FrameId frameId, CtlListItem* item) {
    ASSERT_MSG(item, "item");
    CtlSendPointer(frameId, CTL_LIST_MSG_FIND_ROW, item);
    return item->index;
}

// Both results start as CTL_LIST_NONE. Either pointer may be null if that part is not wanted.
void CtlListHitTestPoint(FrameId frameId, FramePoint point, uint32_t* row, uint32_t* column) {
    CtlListHitTest test{point.x, point.y, CTL_LIST_NONE, CTL_LIST_NONE};
    CtlSendPointer(frameId, CTL_LIST_MSG_HIT_TEST, &test);
    if (row)
        *row = test.row;
    if (column)
        *column = test.column;
}

void CtlListGetItem(FrameId frameId, CtlListItem* item) {
    ASSERT_MSG(item, "item");
    CtlSendPointer(frameId, CTL_LIST_MSG_GET_ITEM, item);
}

// Includes the header row, whereas the top row below counts data rows only.
uint32_t CtlListGetRowCount(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_LIST_MSG_GET_ROW_COUNT); }
uint32_t CtlListGetTopRow(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_LIST_MSG_GET_TOP_ROW); }
uint32_t CtlListGetSelection(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_LIST_MSG_GET_SELECTION); }

// Sends the parent a click notice as if the row had been clicked, without selecting it. The point
// is in the list's own coordinates.
void CtlListClickRow(FrameId frameId, uint32_t row, FramePoint point) {
    CtlListClick click{row, 0, point.x, point.y};
    CtlSendPointer(frameId, CTL_LIST_MSG_CLICK_ROW, &click);
}

void CtlListMoveRow(FrameId frameId, uint32_t srcIndex, uint32_t dstIndex) {
    CtlListMove move{srcIndex, dstIndex};
    CtlSendPointer(frameId, CTL_LIST_MSG_MOVE_ROW, &move);
}

void CtlListRightClickRow(FrameId frameId, uint32_t row, FramePoint point) {
    CtlListClick click{row, 0, point.x, point.y};
    CtlSendPointer(frameId, CTL_LIST_MSG_RIGHT_CLICK_ROW, &click);
}

// The list keeps a duplicate, so the caller still has to close its own handle.
void CtlListSetImageList(FrameId frameId, HFrameImageList imageList) {
    CtlSendPointer(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, imageList);
}

// If the field mask names the text, the text pointer must not be null.
void CtlListSetItem(FrameId frameId, CtlListItem* item) {
    ASSERT_MSG(item, "item");
    CtlSendPointer(frameId, CTL_LIST_MSG_SET_ITEM, item);
}

void CtlListSetTopRow(FrameId frameId, uint32_t row) { CtlSendValue(frameId, CTL_LIST_MSG_SET_TOP_ROW, row); }

void CtlListAddScrollClass(FrameId frameId, FrameProc proc) {
    ASSERT_MSG(proc, "proc");
    CtlSendPointer(frameId, CTL_LIST_MSG_ADD_SCROLL_CLASS, reinterpret_cast<const void*>(proc));
}

// The parent is not notified. CTL_LIST_NONE, or a row that cannot be selected, clears the
// selection.
void CtlListSetSelection(FrameId frameId, uint32_t row) { CtlSendValue(frameId, CTL_LIST_MSG_SET_SELECTION, row); }
