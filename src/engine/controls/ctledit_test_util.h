// What the edit control's tests share: an edit under the recording
// parent, its text and selection, typing as the input layer delivers it.
#pragma once

#include "base/os/osclip.h"
#include "base/rtl/mem/array.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/event/event.h"

#include <string>
#include <utility>

namespace ctltest {

using Sel = std::pair<uint32_t, uint32_t>;   // {caret, anchor}

class CtlEditTest : public CtlTest {
protected:
    FrameId Edit(uint32_t styles = 0) { return Make(m_parent, CtlEditProc, styles, {100, 100}, {200, 24}); }
    FrameId Focused(uint32_t styles = 0, const char16_t* text = nullptr) {
        FrameId id = Edit(styles);
        if (text)
            CtlEditSetText(id, text);
        FrameSetFocus(id);
        Step();
        m_notes.clear();
        return id;
    }
    static std::u16string Text(FrameId id) {
        std::u16string buffer(0x10000, u'\0');
        CtlEditGetText(id, buffer.data(), uint32_t(buffer.size()));
        return buffer.c_str();
    }
    static const CEditCtl* Peek(FrameId id) {
        const CEditCtl* obj = nullptr;
        FrameSendMsg(id, CTL_EDIT_MSG_PEEK, nullptr, &obj);
        return obj;
    }
    static Sel Selection(FrameId id) { return {Peek(id)->m_cursorIndex, Peek(id)->m_selectionTermIndex}; }
    // Characters as the input layer hands them to the focus frame: while a
    // key is held (the frame system gives characters to the frame that took
    // the key).
    void Type(const std::u16string& text) {
        SysUserOsKey(SYS_VK_SHIFT, true);
        Step();
        for (char16_t ch : text) {
            EventCharPayload payload{uint16_t(ch), 0, 0, 0};
            PostEvent(EVENT_CHAR, &payload, sizeof(payload));
        }
        Step();
        SysUserOsKey(SYS_VK_SHIFT, false);
        Step();
    }
    static std::u16string Clipboard() {
        TArray<char16_t> text;
        return OsClipboardGetText(0x10000, &text);
    }
    uint32_t Changes() const {
        uint32_t count = 0;
        for (const Note& note : m_notes)
            count += note.notifyId == CTL_EDIT_NOTIFY_CHANGED;
        return count;
    }
};

}  // namespace ctltest
