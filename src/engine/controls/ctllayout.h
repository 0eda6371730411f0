// Rows and columns: arranges the child frames of one frame in nested groups.
//
// A window builds a flat list of nodes once (groups, child frames by child
// code, fixed spaces, group ends), measures the whole for FRAME_MSG_MEASURE
// and arranges it in its client rect on FRAME_MSG_SIZE. Each frame is
// sized and placed in the space its group has left by the frame system's
// margin placement. Rects are {left, bottom, right, top}, y upward.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/frame/frame.h"

namespace Ui {

class CLayout {
public:
    enum NodeType : uint32_t {
        CODE_COLUMN = 0,
        CODE_FRAME = 1,
        CODE_SPACE = 2,
        CODE_ROW = 3,
    };

    // Placement flags: the frame system's margin placement bits.
    static constexpr uint32_t BOTTOM = FRAME_MARGINS_BOTTOM;
    static constexpr uint32_t CENTER = FRAME_MARGINS_CENTER;
    static constexpr uint32_t LEFT = FRAME_MARGINS_LEFT;
    static constexpr uint32_t RIGHT = FRAME_MARGINS_RIGHT;
    static constexpr uint32_t TOP = FRAME_MARGINS_TOP;
    static constexpr uint32_t FILL_H = FRAME_MARGINS_FILL_WIDTH;
    static constexpr uint32_t FILL_V = FRAME_MARGINS_FILL_HEIGHT;
    static constexpr uint32_t CONSUME_H = FRAME_MARGINS_CONSUME_X;
    static constexpr uint32_t CONSUME_V = FRAME_MARGINS_CONSUME_Y;
    static constexpr uint32_t CONSUME_MASK = CONSUME_H | CONSUME_V;
    static constexpr uint32_t HORIZONTAL_MASK = 0x2E;
    static constexpr uint32_t VERTICAL_MASK = 0x53;

    // Placement arguments: hPlace 0 left, 1 centre, 2 right, 3 fill;
    // vPlace 0 top, 1 centre, 2 bottom, 3 fill.
    enum DimsType : uint32_t {
        DIMS_MAX = 0,
        DIMS_MIN = 1,
        DIMS_FIXED = 2,
    };

    class SizeNode final {
    public:
        static constexpr uint32_t FLAG_MAX_DIMS = 0x1;
        static constexpr uint32_t FLAG_MIN_DIMS = 0x2;
        static constexpr uint32_t FLAG_FIXED_DIMS = 0x4;
        static constexpr uint32_t FLAG_KEEP_SPACE = 0x8;
        static constexpr uint32_t FLAG_DIMS_MASK = 0x7;

        // DIMS_MAX: a 0 component is unbounded. DIMS_FIXED with one component
        // 0 fixes only the other.
        virtual void SetDims(FramePoint dims, uint32_t dimsType);
        // {left, bottom, right, top}
        virtual void SetMargins(const FrameRect& margins);
        // A hidden frame still takes its space.
        virtual void SetKeepSpaceWhenHidden(bool keep);

        int32_t m_childCode = 0;   // CODE_FRAME
        float m_size = 0;          // CODE_SPACE
        FramePoint m_dims{};
        uint32_t m_flags = 0;
        FrameRect m_margins{};
        uint32_t m_marginFlags = 0;
        uint32_t m_nodeType = 0;
    };

    CLayout();
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(FrameId frameId);
    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* AddFrame(int32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume);
    // A space always consumes; it may not fill.
    SizeNode* AddSpace(float size, uint32_t hPlace, uint32_t vPlace);
    // Ends the current group.
    void End();
    void Clear();

    // The whole layout's size within maxDims (a 0 component: unbounded).
    FrameSize Measure(FrameSize maxDims);
    // Places every child frame inside rect.
    void Arrange(const FrameRect& rect);

    // Keeps only the bits of the directions the node consumes in.
    virtual uint32_t FilterMarginFlags(uint32_t marginFlags) const;

    FrameId m_frameId = 0;
    TArray<SizeNode*> m_nodes{64};

private:
    SizeNode* Append(uint32_t nodeType, uint32_t marginFlags);
    bool IsPresent(const SizeNode* node) const;
    FrameSize MeasureNode(uint32_t* index, FrameSize maxDims, uint32_t mask);
    void ArrangeNode(uint32_t* index, FrameRect* rect, uint32_t mask);
};

}  // namespace Ui
