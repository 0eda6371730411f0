// The shared senders of control messages: one per message number and shape
// of its words, so that windows reach a control without spelling out the
// message record each time. The word shapes:
//   (none)    no record and no out;
//   Value     one word in the record's place (the control reads it as a value);
//   Out       an out record of the caller's;
//   Out0      a 32-bit out preset to 0, whose value is returned;
//   ValueOut  a word in the record's place and a 32-bit out preset to 0, returned;
//   WOut      a word in the record's place and an out record of the caller's;
//   LParam    a pointer to the caller's record;
//   Pair      a record of two words {a, b}, each pointer-sized where it holds one.
// Every sender but the Out0 and ValueOut ones returns the control's answer.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

template <class TA, class TB>
struct CtlMsgPair {
    TA a;
    TB b;
};

namespace ICtlSend {

inline void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }

template <uint32_t N>
inline int32_t Plain(FrameId frameId) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    return FrameSendMsg(frameId, N, nullptr, nullptr);
}
template <uint32_t N>
inline int32_t Value(FrameId frameId, uintptr_t value) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    return FrameSendMsg(frameId, N, Word(value), nullptr);
}
template <uint32_t N>
inline int32_t Out(FrameId frameId, void* out) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    return FrameSendMsg(frameId, N, nullptr, out);
}
template <uint32_t N>
inline uint32_t Out0(FrameId frameId) {
    uint32_t out = 0;
    Out<N>(frameId, &out);
    return out;
}
template <uint32_t N>
inline uint32_t ValueOut(FrameId frameId, uintptr_t value) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    uint32_t out = 0;
    FrameSendMsg(frameId, N, Word(value), &out);
    return out;
}
template <uint32_t N>
inline int32_t WOut(FrameId frameId, uintptr_t value, void* out) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    return FrameSendMsg(frameId, N, Word(value), out);
}
template <uint32_t N>
inline int32_t LParam(FrameId frameId, const void* record) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    return FrameSendMsg(frameId, N, const_cast<void*>(record), nullptr);
}
template <uint32_t N, class TA, class TB>
inline int32_t Pair(FrameId frameId, TA a, TB b) {
    static_assert(N >= FRAME_MSG_EX, "controls' own messages only");
    CtlMsgPair<TA, TB> pair{a, b};
    return FrameSendMsg(frameId, N, &pair, nullptr);
}

}  // namespace ICtlSend

inline int32_t CtlSendMsg70(FrameId frameId) { return ICtlSend::Plain<70>(frameId); }
inline int32_t CtlSendMsg70Out(FrameId frameId, void* out) { return ICtlSend::Out<70>(frameId, out); }
inline int32_t CtlSendMsg71Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<71>(frameId, value); }
inline int32_t CtlSendMsg72(FrameId frameId) { return ICtlSend::Plain<72>(frameId); }
inline int32_t CtlSendMsg72Out(FrameId frameId, void* out) { return ICtlSend::Out<72>(frameId, out); }
inline uint32_t CtlSendMsg72Out0(FrameId frameId) { return ICtlSend::Out0<72>(frameId); }
inline int32_t CtlSendMsg72Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<72>(frameId, value); }
inline int32_t CtlSendMsg73LParam(FrameId frameId, const void* record) {
    return ICtlSend::LParam<73>(frameId, record);
}
inline int32_t CtlSendMsg73Out(FrameId frameId, void* out) { return ICtlSend::Out<73>(frameId, out); }
inline uint32_t CtlSendMsg73Out0(FrameId frameId) { return ICtlSend::Out0<73>(frameId); }
template <class TA, class TB>
inline int32_t CtlSendMsg73Pair(FrameId frameId, TA a, TB b) {
    return ICtlSend::Pair<73>(frameId, a, b);
}
inline int32_t CtlSendMsg73Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<73>(frameId, value); }
inline int32_t CtlSendMsg74Out(FrameId frameId, void* out) { return ICtlSend::Out<74>(frameId, out); }
inline uint32_t CtlSendMsg74Out0(FrameId frameId) { return ICtlSend::Out0<74>(frameId); }
inline int32_t CtlSendMsg74Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<74>(frameId, value); }
inline uint32_t CtlSendMsg74ValueOut(FrameId frameId, uintptr_t value) {
    return ICtlSend::ValueOut<74>(frameId, value);
}
inline int32_t CtlSendMsg74WOut(FrameId frameId, uintptr_t value, void* out) {
    return ICtlSend::WOut<74>(frameId, value, out);
}
inline int32_t CtlSendMsg75Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<75>(frameId, value); }
inline int32_t CtlSendMsg76Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<76>(frameId, value); }
inline uint32_t CtlSendMsg76ValueOut(FrameId frameId, uintptr_t value) {
    return ICtlSend::ValueOut<76>(frameId, value);
}
inline int32_t CtlSendMsg76WOut(FrameId frameId, uintptr_t value, void* out) {
    return ICtlSend::WOut<76>(frameId, value, out);
}
inline int32_t CtlSendMsg77Out(FrameId frameId, void* out) { return ICtlSend::Out<77>(frameId, out); }
inline int32_t CtlSendMsg77Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<77>(frameId, value); }
inline int32_t CtlSendMsg78Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<78>(frameId, value); }
inline uint32_t CtlSendMsg78ValueOut(FrameId frameId, uintptr_t value) {
    return ICtlSend::ValueOut<78>(frameId, value);
}
inline int32_t CtlSendMsg80Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<80>(frameId, value); }
inline int32_t CtlSendMsg81Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<81>(frameId, value); }
inline int32_t CtlSendMsg82Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<82>(frameId, value); }
inline int32_t CtlSendMsg84Value(FrameId frameId, uintptr_t value) { return ICtlSend::Value<84>(frameId, value); }
template <class TA, class TB>
inline int32_t CtlSendMsg85Pair(FrameId frameId, TA a, TB b) {
    return ICtlSend::Pair<85>(frameId, a, b);
}
