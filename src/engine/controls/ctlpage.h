// The page control: tabbed pages with one tab button per page. Every page
// is a child with a code >= 0; its tab is a CtlBtnProc child with the
// complement of the page code, so a negative child code names a tab. The
// look of tabs and pages comes from the skin classes the metrics name.
#pragma once

#include "engine/controls/ctldef.h"

// The tab row is shown only from the second page on.
constexpr uint32_t CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
// The measured height (width) is the current page's, not the largest.
constexpr uint32_t CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT = 0x8000;
constexpr uint32_t CTL_PAGE_STYLE_FIT_CURRENT_WIDTH = 0x10000;
// Tabs wrap into several rows instead of being narrowed.
constexpr uint32_t CTL_PAGE_STYLE_MULTI_ROW = 0x20000;

enum CtlPageMsgId : uint32_t {
    CTL_PAGE_MSG_ADD_PAGE = 70,          // msg: CtlPageDesc*; out: FrameId* of the page
    CTL_PAGE_MSG_DISABLE_PAGE = 71,      // msg: page code
    CTL_PAGE_MSG_ENABLE_PAGE = 72,       // msg: page code
    CTL_PAGE_MSG_GET_CURRENT = 73,       // out: int32_t* page code, -1 for none
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74,    // msg: page code; out: FrameId*
    CTL_PAGE_MSG_GET_PAGE_CODE = 75,     // msg: tab code; out: int32_t*
    CTL_PAGE_MSG_IS_PAGE_ENABLED = 76,   // msg: page code; out: uint32_t*
    CTL_PAGE_MSG_SELECT = 77,            // msg: page code; no notification
    CTL_PAGE_MSG_GET_METRICS = 78,       // msg: fewer than two tabs shown; out: CtlPageMetrics*
};

enum CtlPageNotifyId : uint32_t {
    CTL_PAGE_NOTIFY_SELECTED = 6,   // value: the page code chosen by its tab
    CTL_PAGE_NOTIFY_PAGE = 7,       // value: const CtlPageNotify*
};

struct CtlPageDesc {
    uintptr_t tabCreateParam;   // the tab button's create parameter (a CtlBtnCreateParam*)
    uintptr_t pageStyles;
    intptr_t pageCode;
    FrameProc pageProc;
    uintptr_t pageCreateParam;
};

struct CtlPageMetrics {
    FrameProc pageClass;   // null: the page keeps its own look
    FrameProc tabClass;    // null: the plain button
    float leftInset;       // before the first tab of each row
    float tabGap;          // between tabs
    float pageGap;         // between the tab row and the pages
    float tabHeight;
    float minTabWidth;
};

// A page raised a notification.
struct CtlPageNotify {
    int32_t pageCode;
    uint32_t notifyId;
    uintptr_t value;
};

int32_t CtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out);

FrameId CtlPageAddPage(FrameId frameId, const CtlPageDesc* desc);
