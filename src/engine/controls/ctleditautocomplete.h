// The edit control with auto-complete: an edit box (its base class is
// CtlEditProc) that keeps a set of candidate strings for completing what
// the user types. Every message of the edit control applies to it too.
//
// As the user adds characters, a pop-up list under the box shows the
// candidates that begin with the text (A-Z in either case) and the first
// of them completes it, the added characters selected; Up and Down walk the list
// and a click on a candidate puts it into the box. The pop-up is the box's
// child 0, the child code a multi-line edit gives its scroll bar: use
// auto-complete on one-line boxes only.
#pragma once

#include "engine/controls/ctledit.h"

#include <cstdint>

// The candidates show as soon as the box has the focus, also while empty.
constexpr uint32_t CTL_EDIT_AUTO_COMPLETE_STYLE_SHOW_ALL = 0x4000000;

enum CtlEditAutoCompleteMsgId : uint32_t {
    CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES = 82,   // msg: CtlEditAutoCompleteCandidates
    CTL_EDIT_AUTO_COMPLETE_MSG_GET_METRICS = 83,      // out: CtlEditAutoCompleteMetrics, preset to the defaults
};

// A run of terminated strings, length units long in all; empty strings are
// skipped. The middle word is not read.
struct CtlEditAutoCompleteCandidates {
    const char16_t* strings;
    uint32_t unused;
    uint32_t length;
};

// Answered by skins only: the classes of the pop-up and its items and where
// the pop-up goes.
struct CtlEditAutoCompleteMetrics {
    FrameProc itemProc;
    FrameProc popupProc;
    float leftInset;
    float widthAdded;
    float gapAbove;
    float offsetBelow;
    float maxHeight;
};

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out);

// strings: a run of terminated strings of length units in all.
void CtlEditAutoCompleteSetCandidates(FrameId frameId, const char16_t* strings, uint32_t length);
