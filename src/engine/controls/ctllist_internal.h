// The list control's object, shared by its message file (ctllist.cpp) and
// its drawing file (ctllistdraw.cpp). Only the list's own files include
// this header.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctllistitem.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace ctllist {

using Row = CtlListItemData**;

// Holds its rows as arrays of item pointers, one pointer per column, so a cell is
// m_rowArray[row][column]. With the header style the header is row 0 of the same array, and
// RowCount includes it. The selection and the hover are kept as row indexes, not as pointers, so
// code that inserts, deletes or moves rows has to bring them up to date.
class CList : public CtlInstance {
public:
    ~CList() override;
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // --- rows and items
    uint32_t RowCount() const { return m_rowArray.Count(); }
    uint32_t Columns() const { return m_widths.Count(); }
    bool HasHeader() const { return FrameTestStyles(m_frameId, CTL_LIST_STYLE_HEADER); }
    bool OriginBottom() const { return FrameTestStyles(m_frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM); }
    uint32_t HeaderRows() const { return HasHeader() ? 1 : 0; }
    // Takes the header off the count without wrapping below zero: 5 rows with a header give 4, and
    // an empty list with the header style gives 0 - min(0, 1) = 0.
    uint32_t DataRows() const { return RowCount() - std::min(RowCount(), HeaderRows()); }
    // The header row passes this test as well; a caller that wants data rows must also compare
    // with HeaderRows.
    bool IsItem(uint32_t row) const { return row < RowCount(); }
    // Looks at column 0 alone, so the flag of the first item decides for the whole row. The row
    // index is not checked here, so IsItem has to hold first.
    bool Selectable(uint32_t row) const { return !(m_rowArray[row][0]->flags & CTL_LIST_ITEM_DIMMED); }
    CtlListItemData* Item(uint32_t row, uint32_t column) {
        ASSERT_MSG(row < RowCount(), "field.row < m_rowArray.Count()");
        ASSERT_MSG(column < Columns(), "field.column < m_widths.Count()");
        return m_rowArray[row][column];
    }
    // A list of fewer than two columns gives column 0 whatever the caller passes. With more, the
    // number goes through unchanged: 5 in a list of 3 columns stays 5 and would trip the assert in
    // Item.
    uint32_t ColumnOf(uint32_t column) const { return Columns() < 2 ? 0 : column; }

    void InsertRow(CtlListItem* records);
    void DeleteRow(uint32_t index);
    void Clear();
    void MoveRow(const CtlListMove& move);
    void FreeRow(Row row);
    void RequestDecode(CtlListItemData* item);
    void ForgetCookie(CtlListItemData* item);
    void OnDecoded(const FrameMsgTextDecoded* decoded);
    void OnLanguageChanged();
    void FindRow(CtlListItem* record);
    void GetItem(CtlListItem* record);
    void SetItem(const CtlListItem& record);
    void Refresh(const CtlListCell& cell);
    void MarkAll();
    void SendRange();

    // --- measuring and layout
    void RefreshMetrics();
    float LineHeight() const { return FrameGetTextStyleHeight(m_frameId); }
    FrameSize MeasureItem(uint32_t row, uint32_t column, CtlListItemData* item, FrameSize avail);
    float RowHeight(uint32_t row);
    void ComputePageRows();
    void OnSize(const FrameMsgSize* size);
    void OnMeasure(const FrameMsgMeasure* measure);
    uint32_t TopRowMax() const;
    // Signed and 64 bits wide, so a step back from row 0 arrives as a negative number and not as a
    // huge row.
    void SetTopRow(int64_t row);
    uint32_t ScrollPos() const;
    void Paint(const FrameMsgPaintLayers* paint);
    void DrawItem(uint32_t row, uint32_t column, CtlListItemData* item, const FrameRect& cell);
    void DrawText(uint32_t row, CtlListItemData* item, const FrameRect& rect);
    void DrawTextDefault(const FrameTextMsg* text);
    void AddModels(CtlListItemData* item, uint32_t first);
    void ReleaseDrawn();

    // --- selection and input
    void Select(uint32_t index, bool notify);
    void OnKey(const FrameMsgKey* key);
    CtlListCell HitTest(float x, float y);
    FramePoint ToParent(float x, float y) const;
    void OnMouseDown(const FrameMsgMouse* mouse);
    void OnMouseUp(const FrameMsgMouse* mouse);
    void SetHover(CtlListCell cell, float x, float y);
    void NotifyDrag(uint32_t notifyId, const FrameMsgDrag* drag);
    void NotifyClick(uint32_t notifyId, const CtlListClick* click);
    void OnScroll(const FrameNotifyMsg* note);

    FrameSize m_outer{};
    FrameSize m_dims{};
    HFrameImageList m_imageList = nullptr;
    uint32_t m_pageRows = 1;
    uint32_t m_topRow = 0;
    TArray<Row> m_rowArray{16};
    float m_scrollWidth = 0;
    uint32_t m_selection = CTL_LIST_NONE;
    CtlListCell m_hover{CTL_LIST_NONE, CTL_LIST_NONE};
    uint32_t m_visibleRows = 0;
    TArray<float> m_widths{64};
    FrameId m_scroll = 0;
    bool m_ownerDraw = false;
    CtlListMetrics m_metrics{};
    // The items that hold models from the last content paint.
    TArray<CtlListItemData*> m_drawn{64};
    // Items whose text is being decoded, by cookie.
    std::unordered_map<uint32_t, CtlListItemData*> m_decoding;
};

}  // namespace ctllist
