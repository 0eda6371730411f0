// The list control's measuring, layout and painting. Rows are measured
// lazily (a row is measured when the page, the content paint or a measure
// first needs its height) and only the rows on show are laid out and given
// models, so a list of any length scrolls at the cost of one page.
#include "core/error/error.h"
#include "engine/controls/ctllist_internal.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/gr.h"

#include <algorithm>
#include <cmath>

namespace {

// Content layers are repainted independently: Paint tests these masks against the layers it is
// asked for, so the selection highlight can be redrawn without rebuilding the item models.
constexpr uint32_t LAYER_SELECTION = 4;
constexpr uint32_t LAYER_ITEMS = FRAME_LAYER_TEXT;
constexpr uint32_t MASK_SELECTION = 1u << LAYER_SELECTION;
constexpr uint32_t MASK_ITEMS = 1u << LAYER_ITEMS;
constexpr uint32_t PAINT_SELECTION = 1;
constexpr uint32_t SEPARATOR_ARGB = 0xFF000000;
// Leaves one unit free on both sides of the line: DrawItem paints it from 1 to 2 above the bottom
// of a cell that MeasureItem made 3 high.
constexpr float SEPARATOR_HEIGHT = 3;

}  // namespace

namespace ctllist {

// The struct is zeroed before the message goes out, so a field the handler leaves alone counts as
// no border or gap.
void CList::RefreshMetrics() {
    CtlListMetrics metrics{};
    FrameSendMsg(m_frameId, CTL_LIST_MSG_GET_METRICS, nullptr, &metrics);
    m_metrics = metrics;
}

// ---------------------------------------------------------------------------
// Measuring and layout

FrameSize CList::MeasureItem(uint32_t row, uint32_t column, CtlListItemData* item, FrameSize avail) {
    // Subtracting borders and gaps from a small frame can go below zero, so the space is clamped
    // before the parent or the text measuring sees it.
    avail.width = std::max(avail.width, 0.0f);
    avail.height = std::max(avail.height, 0.0f);
    FrameSize size{0, 0};
    // The parent writes its answer through the pointer in the note; without an answer the item
    // measures 0 by 0.
    if (m_ownerDraw) {
        CtlListNotifyMeasure note{row, column, avail.width, avail.height, &size};
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_MEASURE_ITEM, reinterpret_cast<uintptr_t>(&note), nullptr);
        return size;
    }
    // An item without decoded text is shown as a separator, and DrawItem makes the same choice.
    const char16_t* text = item->Decoded();
    if (!text)
        return {0, SEPARATOR_HEIGHT};
    float lineHeight = LineHeight();
    // Text starts to the right of the images, which are squares one line high: two images at a
    // line height of 16 put the first character at x = 32. DrawText must use the same cursor, or
    // the text would wrap differently from its measured height.
    FramePoint cursor{float(item->imageCount) * lineHeight, 0};
    FrameTextParams params{FRAME_TEXT_PARAM_CURSOR, nullptr, nullptr, nullptr, &cursor};
    FrameRect rect{0, 0, avail.width, avail.height};
    uint32_t layout = (item->flags & CTL_LIST_ITEM_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    uint32_t fontFlags = (item->fieldMask & CTL_LIST_FIELD_COLOR) ? item->textFlags : 0;
    FrameMeasureText(&size, m_frameId, text, uint32_t(-1), &rect, layout, FRAME_TEXT_STYLE_DEFAULT, fontFlags,
                     &params);
    // An empty text, or one shorter than the images beside it, still takes a full line.
    size.height = std::max(size.height, lineHeight);
    return size;
}

// Returns the cached height if all cells of the row are measured, and otherwise measures those
// that are not. The tallest cell sets the height, which is written back to all the cells; that is
// why the first cell can answer for the row on the next call.
float CList::RowHeight(uint32_t row) {
    Row items = m_rowArray[row];
    bool measured = true;
    for (uint32_t c = 0; c < Columns() && measured; ++c)
        measured = items[c]->state & CTL_LIST_ITEM_MEASURED;
    if (measured)
        return items[0]->size.height;
    float height = 0;
    for (uint32_t c = 0; c < Columns(); ++c) {
        CtlListItemData* item = items[c];
        if (!(item->state & CTL_LIST_ITEM_MEASURED)) {
            item->size = MeasureItem(row, c, item, {m_widths[c] * m_dims.width, m_dims.height});
            item->state |= CTL_LIST_ITEM_MEASURED;
        }
        height = std::max(height, item->size.height);
    }
    for (uint32_t c = 0; c < Columns(); ++c) {
        items[c]->size.height = height;
        // Row 0 has no row above it and so carries no gap.
        items[c]->rowExtent = height + (row ? m_metrics.rowGap : 0);
    }
    return height;
}

// Counts how many rows fit when the list is scrolled to its end, walking up from the last row and
// stopping at the first that does not fit, so rows above that one stay unmeasured. With a height
// of 100, a 20 high header, rows of 30 and a gap of 2, the sum runs 20, 52, 84, and 116 is too
// much: the page is 2 rows.
void CList::ComputePageRows() {
    // The small tolerance keeps float rounding from rejecting a row that fits exactly.
    const float limit = m_dims.height + 0.00001f;
    const uint32_t topIndex = m_topRow + HeaderRows();
    float total = HasHeader() && RowCount() ? RowHeight(0) : 0;
    uint32_t fitted = 0;
    for (uint32_t r = RowCount(); r-- > HeaderRows();) {
        float height = RowHeight(r) + (r == topIndex ? 0 : m_metrics.rowGap);
        if (total + height > limit)
            break;
        total += height;
        ++fitted;
    }
    // A page is at least one row, even if the last row is taller than the list.
    uint32_t pageRows = std::max(fitted, 1u);
    if (pageRows != m_pageRows) {
        m_pageRows = pageRows;
        CtlScrollSetSize(m_scroll, pageRows);
    }
}

// The top row is counted in data rows, without the header: 10 rows with a header and a page of 4
// give 10 - 4 - 1 = 5. The sum is done in signed 64 bits because a list shorter than its page
// would wrap below zero.
uint32_t CList::TopRowMax() const {
    int64_t high = int64_t(RowCount()) - m_pageRows - HeaderRows();
    return uint32_t(std::max<int64_t>(high, 0));
}

// With the origin at the bottom the scroll runs the other way: 10 rows without a header and a page
// of 4 turn top row 0 into position 6 and top row 6 into position 0.
uint32_t CList::ScrollPos() const {
    if (!OriginBottom())
        return m_topRow;
    return uint32_t(std::max<int64_t>(int64_t(RowCount()) - m_pageRows - m_topRow, 0));
}

// Takes a signed 64 bit row so that a caller may step past either end and be clamped. An unchanged
// top row returns early, without a repaint or a scroll message.
void CList::SetTopRow(int64_t row) {
    uint32_t top = uint32_t(std::clamp<int64_t>(row, 0, TopRowMax()));
    if (top == m_topRow)
        return;
    m_topRow = top;
    // The old count belongs to the old top row; the next Paint counts again.
    m_visibleRows = 0;
    FrameInvalidate(m_frameId);
    CtlScrollSetPos(m_scroll, ScrollPos());
}

// Derives the item area from the outer size, then settles the page size, the scroll bar and the
// top row, in that order because each depends on the one before.
void CList::OnSize(const FrameMsgSize* size) {
    bool marked = false;
    if (size->width != m_outer.width || size->height != m_outer.height) {
        MarkAll();
        marked = true;
    }
    m_outer = {size->width, size->height};
    const CtlListMetrics& m = m_metrics;
    // Computed afresh from the outer size on each call, so the bar width subtracted below does not
    // add up over repeated calls.
    m_dims.width = m_outer.width - (m.leftBorder + m.rightBorder + m.columnGap * float(Columns()));
    m_dims.height = m_outer.height - (m.bottomBorder + m.topBorder);
    ComputePageRows();
    // Asked after ComputePageRows, which has passed the scroll its new page size.
    if (FrameTestStyles(m_frameId, CTL_LIST_STYLE_SHOW_SCROLL) || CtlScrollIsNeeded(m_scroll)) {
        FrameShow(m_scroll, 1);
        FrameSize bar{};
        FrameMeasure(&bar, m_scroll, m_outer);
        // A quarter of a line height is kept free between the bar and the items.
        m_scrollWidth = bar.width + LineHeight() / 4;
        m_dims.width -= m_scrollWidth;
        if (!marked) {
            MarkAll();
            marked = true;
        }
        ComputePageRows();
    } else {
        FrameShow(m_scroll, 0);
        if (m_scrollWidth != 0 && !marked) {
            MarkAll();
            marked = true;
        }
        m_scrollWidth = 0;
    }
    // A larger page lowers the highest top row, so the current one is clamped again.
    SetTopRow(m_topRow);
    // SetTopRow returns early when the row did not change, yet with a bottom origin the position
    // also depends on the page size, so it is sent here in any case.
    CtlScrollSetPos(m_scroll, ScrollPos());
    if (marked)
        FrameInvalidate(m_frameId);
}

// Answers what size the list would like within the offered one. It calls MeasureItem directly and
// leaves the cached heights alone, since the offered width may differ from the width the list is
// laid out with. Rows are added from row 0 until one does not fit, and the widest of them sets the
// width.
void CList::OnMeasure(const FrameMsgMeasure* measure) {
    const CtlListMetrics& m = m_metrics;
    const float gaps = m.columnGap * float(Columns() - 1);
    const float availWidth = measure->width - (m.leftBorder + m.rightBorder) - gaps;
    const float availHeight = measure->height - (m.bottomBorder + m.topBorder);
    const uint32_t topIndex = m_topRow + HeaderRows();
    float total = 0;
    float widest = 0;
    for (uint32_t r = 0; r < RowCount(); ++r) {
        float height = 0;
        float width = 0;
        for (uint32_t c = 0; c < Columns(); ++c) {
            FrameSize size = MeasureItem(r, c, m_rowArray[r][c], {m_widths[c] * availWidth, availHeight});
            height = std::max(height, size.height);
            width += size.width;
        }
        float extent = height + (r == topIndex ? 0 : m.rowGap);
        if (total + extent > availHeight + 0.00001f)
            break;
        total += extent;
        widest = std::max(widest, width);
    }
    *measure->size = {widest + m.leftBorder + m.rightBorder + gaps, total + m.bottomBorder + m.topBorder};
}

// ---------------------------------------------------------------------------
// Content

void CList::ReleaseDrawn() {
    // The drawn list holds plain pointers that are followed here, so an item must leave it before
    // it is freed.
    for (CtlListItemData* item : m_drawn)
        CtlListItemReleaseModels(item);
    m_drawn.SetCount(0);
}

// Hands over the models from index first onward; those before it were in the array before the
// current drawing step.
void CList::AddModels(CtlListItemData* item, uint32_t first) {
    if (item->models.Count() > first)
        FrameSetContentModels(m_frameId, item->models.Count() - first, item->models.Ptr() + first, LAYER_ITEMS);
}

void CList::DrawText(uint32_t row, CtlListItemData* item, const FrameRect& rect) {
    const char16_t* text = item->Decoded();
    float lineHeight = LineHeight();
    FramePoint cursor{float(item->imageCount) * lineHeight, 0};
    FrameTextParams params{FRAME_TEXT_PARAM_CURSOR, nullptr, nullptr, nullptr, &cursor};
    uint32_t layout = (item->flags & CTL_LIST_ITEM_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    uint32_t first = item->models.Count();
    // An item with its own colour is drawn directly. Otherwise the text goes out as a message, so
    // a handler can choose the look, with DrawTextDefault as the default answer; selected wins
    // over dimmed.
    if (item->fieldMask & CTL_LIST_FIELD_COLOR) {
        FrameDrawText(m_frameId, text, uint32_t(-1), &rect, layout, FRAME_TEXT_STYLE_DEFAULT, item->textFlags,
                      item->color, &params, &item->models);
    } else {
        uint32_t msgId = row == m_selection                       ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                         : (item->flags & CTL_LIST_ITEM_DIMMED) ? CTL_LIST_MSG_DRAW_TEXT_DIMMED
                                                                  : CTL_LIST_MSG_DRAW_TEXT;
        FrameSendTextMsg(m_frameId, msgId, text, uint32_t(-1), &rect, layout, 0, 0, &params, &item->models);
    }
    // A message handler may have destroyed the frame, and then neither the list nor the item may
    // be touched.
    if (!FrameIsValid(m_frameId))
        return;
    AddModels(item, first);
    if (!m_imageList)
        return;
    // Images fill squares from the left along the first text line and stop at the first that would
    // cross the right edge: at a line height of 16, a cell 40 wide shows two.
    for (uint32_t i = 0; i < item->imageCount; ++i) {
        float left = rect.left + float(i) * lineHeight;
        if (left + lineHeight > rect.right)
            break;
        FrameRect square{left, rect.top - lineHeight, left + lineHeight, rect.top};
        HGrModel model = nullptr;
        FrameSetContentImage(m_frameId, &square, m_imageList, item->Images()[i], LAYER_ITEMS, &model);
        if (model)
            item->models.Add(model);
    }
}

// cell is the item's rect with its origin at the item's position.
void CList::DrawItem(uint32_t row, uint32_t column, CtlListItemData* item, const FrameRect& cell) {
    const FramePoint at = item->position;
    if (m_ownerDraw) {
        // The parent draws around the cell's own origin and appends its models to the item's
        // array. Those from this index on are then moved to the item's position.
        uint32_t first = item->models.Count();
        CtlListNotifyDraw note{row, column, cell, at, &item->models};
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_DRAW_ITEM, reinterpret_cast<uintptr_t>(&note), nullptr);
        if (!FrameIsValid(m_frameId))
            return;
        GrVector3 offset{at.x, at.y, 0};
        for (uint32_t i = first; i < item->models.Count(); ++i) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
            GrModelSetTransform(item->models[i], 0);
        }
        // The world transform is shared state, so it goes back to identity before other drawing
        // uses it.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        AddModels(item, first);
        return;
    }
    // The built-in look is drawn in place, already at the item's position.
    FrameRect rect{at.x + cell.left, at.y + cell.bottom, at.x + cell.right, at.y + cell.top};
    if (!item->IsDecoded()) {
        FrameRect line{rect.left, rect.bottom + 1, rect.right, rect.bottom + 2};
        if (line.right <= line.left)
            return;
        HGrModel model = nullptr;
        CtlPaintSolid(m_frameId, line, SEPARATOR_ARGB, LAYER_ITEMS, &model);
        if (model)
            item->models.Add(model);
        return;
    }
    DrawText(row, item, rect);
}

void CList::Paint(const FrameMsgPaintLayers* paint) {
    // Copied to a local because DrawItem can end with the list destroyed, and the validity check
    // must not read a member then.
    const FrameId frameId = m_frameId;
    const CtlListMetrics& m = m_metrics;
    // The heights were laid out for the size last seen by OnSize, so a paint at another height
    // would place rows wrongly.
    ASSERT_MSG(std::fabs(paint->height - m_dims.height - m.bottomBorder - m.topBorder) < 0.001f,
               "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    const uint32_t count = RowCount();
    const bool header = HasHeader() && count;
    // More generous than the page count: a row that overruns by up to a quarter unit is still
    // shown.
    const float limit = m_dims.height + 0.25f;

    // The rows on show: the header first, then data rows from the top row.
    float used = 0;
    uint32_t visible = 0;
    bool headerShown = false;
    // A header that does not fit leaves the list blank, as the data rows are then skipped too.
    if (header) {
        float height = RowHeight(0);
        if (height <= limit) {
            used = height;
            visible = 1;
            headerShown = true;
        }
    }
    const uint32_t firstData = m_topRow + HeaderRows();
    if (!header || headerShown)
        for (uint32_t r = firstData; r < count; ++r) {
            float height = RowHeight(r) + (r == firstData ? 0 : m.rowGap);
            if (used + height > limit)
                break;
            used += height;
            ++visible;
        }
    m_visibleRows = visible;
    // Without the item layer to repaint, the positions of the last layout
    // stand (the selection highlight reads them).
    if (paint->layers & MASK_ITEMS) {
        ReleaseDrawn();
        const float left = m.leftBorder +
                           (FrameTestStyles(frameId, CTL_LIST_STYLE_SCROLL_ON_LEFT) ? m_scrollWidth : 0);
        const bool fromBottom = OriginBottom();
        float offset = 0;
        for (uint32_t i = 0; i < visible; ++i) {
            // With a header and firstData at 6, i = 0, 1, 2 gives rows 0, 6, 7.
            uint32_t r = headerShown ? (i == 0 ? 0 : firstData + i - 1) : firstData + i;
            float height = RowHeight(r);
            if (i > 0 && r != firstData)
                offset += m.rowGap;
            // y is the row's bottom edge, as y grows upward. Painting from the top with a height
            // of 200, a top border of 4, an offset of 20 and a row of 16 gives 160.
            float y = fromBottom ? m.bottomBorder + offset : paint->height - m.topBorder - offset - height;
            float x = left;
            Row row = m_rowArray[r];
            for (uint32_t c = 0; c < Columns(); ++c) {
                CtlListItemData* item = row[c];
                float width = m_widths[c] * m_dims.width;
                FramePoint at{x, y};
                // The rounded point is stored, while x itself stays unrounded, so rounding errors
                // do not build up across the columns.
                FrameRoundPointToPixel(&at.x, &at.y);
                item->position = at;
                CtlListItemReleaseModels(item);
                // Added before drawing, so that models made by an interrupted paint are still
                // released by the next ReleaseDrawn.
                m_drawn.Add(item);
                DrawItem(r, c, item, {0, 0, width, height});
                // Drawing calls out to handlers that may destroy the frame or change the number of
                // rows; the row pointers can't be relied on after that.
                if (!FrameIsValid(frameId) || RowCount() != count)
                    return;
                x += width + m.columnGap;
            }
            offset += height;
        }
    }
    if (!(paint->layers & MASK_SELECTION) || m_selection >= count)
        return;
    // The visible count includes the header, so it is taken off for data rows: firstData 6 and 4
    // visible with a header cover rows 6 to 8.
    bool shown = (headerShown && m_selection == 0) ||
                 (m_selection >= firstData && m_selection < firstData + visible - (headerShown ? 1 : 0));
    if (!shown)
        return;
    const CtlListItemData* first = m_rowArray[m_selection][0];
    FrameRect rect{first->position.x, first->position.y, first->position.x + m_dims.width,
                   first->position.y + first->size.height};
    FrameSendPaint(frameId, PAINT_SELECTION, 0, &rect, LAYER_SELECTION, nullptr);
}

// The default answer to the draw-text messages: the text in the item layer,
// or into the caller's models while the list builds its content.
void CList::DrawTextDefault(const FrameTextMsg* text) {
    // The message carries what DrawText passed as its last two arguments: the model array in list
    // and the text parameters in data.
    auto* models = static_cast<TArray<HGrModel>*>(const_cast<void*>(text->list));
    auto* params = static_cast<FrameTextParams*>(const_cast<void*>(text->data));
    // Models put in the caller's array reach the item layer through AddModels; without an array
    // the text is added to that layer here.
    if (models)
        FrameDrawText(m_frameId, text->text, text->count, &text->rect, text->value1, FRAME_TEXT_STYLE_DEFAULT,
                      text->value2, 0, params, models);
    else
        FrameAddTextContent(m_frameId, text->text, text->count, &text->rect, text->value1, text->value2, 0, params,
                            nullptr, LAYER_ITEMS);
}

}  // namespace ctllist
