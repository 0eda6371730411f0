// The scroll view: one content frame, the page, seen through a viewport
// with optional scroll bars and an optional header above it. The page
// measures itself; the view decides from that which bars are needed and
// scrolls the page by whole pixels.
//
// The view stands between a window and its page without being noticed:
// every control message it does not know goes on to the page, and every
// notification of the page reaches the view's parent unchanged. Its own
// messages therefore sit at the top of the 31-bit range, out of the way
// of any page's.
#pragma once

#include "engine/controls/ctldef.h"

// Horizontal scrolling, the bar along the bottom (top) edge.
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;
// Vertical scrolling, the bar along the left (right) edge.
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;
// The enabled bars exist even when the page fits.
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;
// A page narrower (shorter) than the view sits at the right (bottom) edge.
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000;

enum CtlViewMsgId : uint32_t {
    CTL_VIEW_MSG_SHOW_HEADER = 0x7FFFFFF3,       // msg: shown
    CTL_VIEW_MSG_SET_VSCROLL_POS = 0x7FFFFFF4,   // msg: position
    CTL_VIEW_MSG_SET_PAGE = 0x7FFFFFF5,          // msg: const CtlViewPageDesc*
    CTL_VIEW_MSG_SET_LINE_STEP = 0x7FFFFFF6,     // msg: pixels
    CTL_VIEW_MSG_SET_HSCROLL_POS = 0x7FFFFFF7,   // msg: position
    CTL_VIEW_MSG_SET_HEADER = 0x7FFFFFF8,        // msg: const CtlViewPageDesc*
    CTL_VIEW_MSG_SCROLL_TO_RECT = 0x7FFFFFF9,    // msg: const FrameRect* in page coordinates
    CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7FFFFFFA,  // msg: shown
    CTL_VIEW_MSG_GET_VSCROLL_DATA = 0x7FFFFFFB,  // out: CtlViewScrollData*
    CTL_VIEW_MSG_GET_PAGE = 0x7FFFFFFC,          // out: FrameId*
    CTL_VIEW_MSG_GET_SCROLL_CLASS = 0x7FFFFFFD,  // out: FrameProc*, answered by skins
    CTL_VIEW_MSG_GET_HSCROLL_DATA = 0x7FFFFFFE,  // out: CtlViewScrollData*
    CTL_VIEW_MSG_GET_HEADER = 0x7FFFFFFF,        // out: FrameId*
};

// Value: const CtlViewPageSizeNotify*.
constexpr uint32_t CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7FFFFFFF;

// Child codes of the view frame; the page is child 0 of the clip frame.
enum CtlViewChild : int32_t {
    CTL_VIEW_CHILD_CLIP = 0,
    CTL_VIEW_CHILD_HEADER = 1,
    CTL_VIEW_CHILD_HSCROLL = 2,
    CTL_VIEW_CHILD_VSCROLL = 3,
};

// The page or the header to create (the styles get 0x300 added); the
// view's create parameter may point to one for the first page.
struct CtlViewPageDesc {
    uint32_t styles;
    FrameProc proc;
    uintptr_t createParam;
};

// One scroll bar's state; all zero when the bar does not exist.
struct CtlViewScrollData {
    uint32_t pageSize;
    uint32_t rangeMin;
    uint32_t rangeMax;
    uint32_t pos;
    bool operator==(const CtlViewScrollData& other) const = default;
};

struct CtlViewPageSizeNotify {
    FrameSize oldSize;
    CtlViewScrollData oldHorizontal;
    CtlViewScrollData oldVertical;
    FrameSize newSize;
    CtlViewScrollData newHorizontal;
    CtlViewScrollData newVertical;
};

int32_t CtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The class of the view's clip frame: it raises its page's notifications
// again, to the view.
int32_t CtlViewClipProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A is the horizontal bar, B the vertical one.
void CtlViewGetScrollDataA(FrameId frameId, CtlViewScrollData* data);
void CtlViewGetScrollDataB(FrameId frameId, CtlViewScrollData* data);
FrameId CtlViewGetHeader(FrameId frameId);
FrameId CtlViewGetPage(FrameId frameId);
void CtlViewSetScrollPosA(FrameId frameId, uint32_t pos);
void CtlViewSetScrollPosB(FrameId frameId, uint32_t pos);
void CtlViewScrollToRect(FrameId frameId, const FrameRect* rect);
void CtlViewSetHeader(FrameId frameId, const CtlViewPageDesc* desc);
void CtlViewSetPage(FrameId frameId, const CtlViewPageDesc* desc);
void CtlViewShowScrollBars(FrameId frameId, uint32_t shown);
void CtlViewSetLineStep(FrameId frameId, uint32_t pixels);
void CtlViewShowHeader(FrameId frameId, uint32_t shown);
