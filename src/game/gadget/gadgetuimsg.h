// The gadget client's UI message: a gadget's words, for the NPC dialog.
// The record is a UiMsgNoticeText {UI_NOTICE_FROM_GADGET, agent, coded
// text} (ui/uimsg.h; the character client's CharWorldUi copy has the same
// layout).
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_GADGET_TEXT = 0x100000A2;
