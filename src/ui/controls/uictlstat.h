// The small building blocks of the character information windows: a
// status row (a name on the left, its value in a box on the right), the
// value box, a panel with a title band, a plus button and a small label.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Status row messages.
constexpr uint32_t UI_STAT_MSG_SET_NAME = 70;     // msg: the name's coded text
constexpr uint32_t UI_STAT_MSG_SET_TEXT = 71;     // msg: the value's coded text
constexpr uint32_t UI_STAT_MSG_SET_NUMBER = 72;   // msg: the value as a signed number (intptr_t)

// Status row children.
constexpr int32_t UI_STAT_CHILD_NAME = 0;
constexpr int32_t UI_STAT_CHILD_VALUE = 1;

// The texts of a number: string 4 with it, or string 5 with its size when
// it is below 0.
constexpr uint32_t UI_STAT_TEXT_NUMBER = 4;
constexpr uint32_t UI_STAT_TEXT_NEGATIVE = 5;

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTitledPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
