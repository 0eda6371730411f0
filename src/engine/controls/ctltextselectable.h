// Selectable text: one line (or block) of text that a list can select and the
// user can activate. It is the item class of the selection frame lists (the
// auto-complete candidates and the input-method candidates among them): it
// draws an optional number in front of its text and a highlight while hovered
// or selected, asks its list for the selection when pressed (or hovered, by
// style), and tells the list when it is activated.
//
// CtlTextSelectableCompare is the natural order those lists sort by.
#pragma once

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"

#include <cstdint>

template <class T>
class TArray;

// Activation comes when the left button is released over the item, not
// when it goes down.
constexpr uint32_t CTL_TEXT_SELECTABLE_STYLE_ACTIVATE_ON_RELEASE = 0x2000;
// One line of text; an item without text still measures one line high.
constexpr uint32_t CTL_TEXT_SELECTABLE_STYLE_SINGLE_LINE = 0x4000;
// The mouse moving over an unselected item asks for its selection.
constexpr uint32_t CTL_TEXT_SELECTABLE_STYLE_SELECT_ON_HOVER = 0x8000;

enum CtlTextSelectableMsgId : uint32_t {
    // 70 and 71 are the selection list's item protocol (ctlframelist.h).
    CTL_TEXT_SELECTABLE_MSG_GET_NUMBER = 72,        // out: CtlTextSelectableNumber
    CTL_TEXT_SELECTABLE_MSG_IS_SELECTABLE = 73,     // out: uint32_t
    CTL_TEXT_SELECTABLE_MSG_IS_SELECTED = 74,       // out: uint32_t
    CTL_TEXT_SELECTABLE_MSG_GET_TEXT = 75,          // out: TArray<char16_t>
    CTL_TEXT_SELECTABLE_MSG_SET_NUMBER = 76,        // msg: const CtlTextSelectableNumber*
    CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE = 77,    // msg: the value
    CTL_TEXT_SELECTABLE_MSG_SET_CODED_TEXT = 78,    // msg: coded text or null
    CTL_TEXT_SELECTABLE_MSG_SET_TEXT = 79,          // msg: plain text or null
    // Sent by the item to itself, so that a skin can draw it otherwise. The
    // two text messages carry a FrameTextMsg whose value1 is the text layout
    // flags; the background message carries the FrameMsgPaintLayers of the
    // paint, and comes at every paint.
    CTL_TEXT_SELECTABLE_MSG_DRAW_TEXT = 80,
    CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER = 81,
    CTL_TEXT_SELECTABLE_MSG_DRAW_BACKGROUND = 82,
};

enum CtlTextSelectableNotifyId : uint32_t {
    // The selected item was disabled or made unselectable: the list gives up
    // or moves its selection.
    CTL_TEXT_SELECTABLE_NOTIFY_RELEASE = 6,
    // The item asks for the selection.
    CTL_TEXT_SELECTABLE_NOTIFY_SELECT = 7,
    // The item was activated; the value points to the FrameMsgMouse.
    CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE = 8,
    // The coded text is decoded; the value is the decode's cookie.
    CTL_TEXT_SELECTABLE_NOTIFY_DECODED = 9,
};

// The number drawn in front of the text (-1: none) and the width kept for it.
struct CtlTextSelectableNumber {
    int32_t number;
    float width;
};

// The create parameter is the coded text itself (a const char16_t*), or 0.
int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The display string with its terminator; the empty string until the coded
// text is decoded.
void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* unencodedText);
void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width);

// The natural order of two strings: -1, 0 or 1. Runs of digits are read as
// numbers (strtoul's base-0 rules, so "010" is octal and "0x1F" hex) but only
// decide where the texts are otherwise the same up to the end or the next
// run of digits: item9 before item10, yet a10b before a9c. Other characters
// are ordered by code unit.
int CtlTextSelectableCompareStrings(const char16_t* str1, const char16_t* str2);
// A frame list's sort handler over two selectable-text items: true when
// itemA belongs after itemB by the natural order of their display strings.
bool CtlTextSelectableCompare(FrameId itemA, FrameId itemB);
