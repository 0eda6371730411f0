// What every control and dialog shares: the two default classes, keyboard
// focus navigation inside dialogs, and the typed-send shapes through which
// the rest of the program drives controls.
//
// A control is a frame whose class chain ends in CtlDefProc (and so in
// FrameDefProc); a dialog's chain ends in CtlDefDlgProc. Control messages
// and notifications are numbered per control from FRAME_MSG_EX and
// FRAME_NOTIFY_EX upward: the same id means different things to different
// controls. Each control keeps its state in its class's instance slot from
// FRAME_MSG_CREATE to FRAME_MSG_DESTROY; others address it by frame id only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The control takes the focus on a left click and on Tab navigation.
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;

// The modifier word the controls read from FRAME_MSG_KEY_DOWN (key codes
// are the input events' OS_KEY_ ids).
constexpr uint32_t CTL_MODIFIER_SHIFT = 0x4;

int32_t CtlDefProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Focus walk: bit 0 walks backward, bit 1 leaves out the start frame's own
// subtree. The walk never leaves the innermost dialog around the start (it
// wraps there), offers each enabled, visible control at most once, controls
// inside a container before the container, and stops at the first callback
// that answers nonzero.
constexpr uint32_t CTL_FOCUS_WALK_BACKWARD = 0x1;
constexpr uint32_t CTL_FOCUS_WALK_SKIP_START = 0x2;
using CtlFocusWalkProc = uint32_t (*)(FrameId frameId, void* userData);
void CtlFocusWalk(FrameId frameId, uint32_t flags, CtlFocusWalkProc callback, void* userData);
// Focuses a frame with CTL_STYLE_TAB_STOP and stops the walk there.
uint32_t CtlFocusIfTabStop(FrameId frameId, void* userData);
// Enables or disables the frame's children and their subtrees like the
// frame; a child with FRAME_STYLE_POPUP keeps its state, and so does its
// subtree.
void CtlDlgEnableTree(FrameId frameId, uint32_t enable);

// The shapes of the typed senders. Words are pointer-sized: a message word
// may carry a pointer.
inline void* CtlWord(uintptr_t value) { return reinterpret_cast<void*>(value); }

inline void CtlSendCommand(FrameId frameId, uint32_t msgId) { FrameSendMsg(frameId, msgId, nullptr, nullptr); }
inline void CtlSendValue(FrameId frameId, uint32_t msgId, uintptr_t value) {
    FrameSendMsg(frameId, msgId, CtlWord(value), nullptr);
}
inline void CtlSendPointer(FrameId frameId, uint32_t msgId, const void* data) {
    FrameSendMsg(frameId, msgId, const_cast<void*>(data), nullptr);
}
// The word is preset to 0 (also where the control is bound to answer: an
// unanswered query then reads 0 rather than whatever the stack held).
template <class T>
T CtlSendGet(FrameId frameId, uint32_t msgId) {
    T word{};
    FrameSendMsg(frameId, msgId, nullptr, &word);
    return word;
}
