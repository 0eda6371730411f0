// Small helpers the controls share for their messages and texts.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame.h"

#include <algorithm>
#include <cstdint>

// The word a message carries in its pointer argument.
inline uint32_t CtlMsgValue(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }

// Makes out the first length units of text with a terminator after them.
inline void CtlCopyText(const char16_t* text, uint32_t length, TArray<char16_t>* out) {
    out->SetCountAlloc(length + 1, length + 1);
    if (length)
        std::copy(text, text + length, out->Ptr());
    (*out)[length] = 0;
}

// Makes out a terminated copy of text; null copies as empty.
inline void CtlCopyText(const char16_t* text, TArray<char16_t>* out) {
    CtlCopyText(text, text ? StrLen(text) : 0, out);
}

// The default answer to a control's draw-text message: the text as laid out,
// in the frame's text layer and its text style's colour.
inline void CtlDrawTextDefault(FrameId frameId, const FrameTextMsg* text) {
    FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2, 0, nullptr,
                        nullptr, FRAME_LAYER_TEXT);
}

// A coded text is kept in one buffer with its decoded form: the coded text
// and its terminator, then, once the frame system has answered, the decoded
// text and its terminator. A plain text stands alone at 0.

// The text that starts at start; null while there is none (a start of -1
// means the decoded text is still to come).
inline const char16_t* CtlCodedTextShown(const TArray<char16_t>& text, uint32_t start) {
    return start < text.Count() ? text.Ptr() + start : nullptr;
}

// Puts decoded behind the coded text, in place of an earlier decoded text;
// returns where it starts. The buffer holds a coded text.
inline uint32_t CtlCodedTextAddDecoded(TArray<char16_t>* text, const char16_t* decoded) {
    const uint32_t start = StrLen(text->Ptr()) + 1;
    const uint32_t count = StrLen(decoded) + 1;
    text->SetCountAlloc(start + count, start + count);
    std::copy(decoded, decoded + count, text->Ptr() + start);
    return start;
}

// Leaves the coded text alone in the buffer, ready to be decoded again.
inline void CtlCodedTextDropDecoded(TArray<char16_t>* text) {
    if (text->Count())
        text->SetCount(StrLen(text->Ptr()) + 1);
}
