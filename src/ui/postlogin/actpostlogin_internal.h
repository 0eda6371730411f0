// What the post-login steps share inside the module.
#pragma once

#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <cstdint>
#include <string>

// "%str1%": a literal shown as it stands.
constexpr uint32_t ACT_TEXT_LITERAL = 8;

// Text from outside made fit to stand as a literal: at most maxChars
// characters, control characters (which coded text reserves) as blanks.
inline std::u16string ActLiteralClean(const char16_t* text, uint32_t maxChars) {
    std::u16string clean;
    if (!text)
        return clean;
    for (uint32_t i = 0; text[i] && i < maxChars; ++i)
        clean += text[i] < 0x20 || text[i] == 0x7F ? u' ' : text[i];
    return clean;
}

// The coded text of a literal (cleaned first); valid until the frame ends.
inline const char16_t* ActLiteralCoded(const char16_t* text, uint32_t maxChars) {
    const std::u16string clean = ActLiteralClean(text, maxChars);
    return TextEncode(ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, clean.c_str(), 0);
}

// The class procedure of a dialog written as a window object: the standard
// dialog base below it.
template <class T>
int32_t ActDialogProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    }
    return UiCtlInstance<T>::Proc(hdr, msg, out);
}
