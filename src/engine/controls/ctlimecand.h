// The input method's candidate window: one page of candidates with their
// numbers, page buttons (a row) or a scroll bar (a list), and a page
// indicator. It tells the input method which candidate the user picked and
// pages by pressing Page Down and Page Up as keyboard input, as the user
// would. The edit control makes it and fills it from the input method's
// events; a skin may subclass it and answer its class query.
#pragma once

#include "engine/controls/ctldef.h"

enum CtlImeCandMsgId : uint32_t {
    // msg: const FrameMsgImeCandidates*, the input method's record as the
    // focus frame got it: {vertical, total, (not read), selection (-1:
    // none), page start, page size, candidates on the page, bytes of the
    // strings}, then the page's terminated strings. Page sizes are at most 10.
    CTL_IME_CAND_MSG_SET_CANDIDATES = 70,
    CTL_IME_CAND_MSG_GET_CLASSES = 71,      // out: CtlImeCandClasses*, preset to the defaults
};

// Child codes.
enum CtlImeCandChild : int32_t {
    CTL_IME_CAND_CHILD_NEXT_PAGE = 0,
    CTL_IME_CAND_CHILD_PREV_PAGE = 1,
    CTL_IME_CAND_CHILD_CANDIDATE_FIRST = 2,
    CTL_IME_CAND_CHILD_CANDIDATE_TERM = 12,
    CTL_IME_CAND_CHILD_SCROLL = 13,
    CTL_IME_CAND_CHILD_PAGE_INDICATOR = 14,
};

constexpr uint32_t CTL_IME_CAND_PAGE_MAX = 10;

enum CtlImeCandRecordWord : uint32_t {
    CTL_IME_CAND_WORD_VERTICAL = 0,
    CTL_IME_CAND_WORD_TOTAL = 1,
    CTL_IME_CAND_WORD_SELECTION = 3,
    CTL_IME_CAND_WORD_PAGE_START = 4,
    CTL_IME_CAND_WORD_PAGE_SIZE = 5,
    CTL_IME_CAND_WORD_CUR_PAGE_SIZE = 6,
    CTL_IME_CAND_WORD_BYTES = 7,
};

struct CtlImeCandClasses {
    FrameProc nextPageBtn;
    FrameProc prevPageBtn;
    FrameProc candItem;
    FrameProc scrollBar;
    FrameProc pageIndicator;
    float prevPageGap;     // after the previous-page button
    float scrollGap;       // after the scroll bar
    float indicatorGap;    // after the page indicator
    float rowNumberWidth;
    float listMinWidth;
    float listNumberWidth;
};

// The input method's commands (GrDeviceImeCommand).
enum CtlImeCommand : uint32_t {
    CTL_IME_COMMAND_CLOSE_CANDIDATES = 2,
    CTL_IME_COMMAND_SELECT = 3,              // arg: the candidate's index
    CTL_IME_COMMAND_SELECT_AND_PAGE = 4,     // arg: the index, also the new page start
};

int32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The default classes: page buttons labelled ">" and "<", and candidates
// whose numbers are centred in their room.
int32_t CtlImeNextPageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlImePrevPageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
