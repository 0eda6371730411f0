// What the control tests share: the frame harness with a recording parent
// that logs its children's notifications, and input aimed at a frame.
#pragma once

#include "engine/frame/frame_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"

#include <cmath>
#include <vector>

namespace ctltest {

using frametest::FrameTest;
using frametest::MakeFrame;
using frametest::Msg;
using frametest::RecClass;
using frametest::RecLog;
using frametest::RecOn;

struct Note {
    FrameId child;
    uint32_t notifyId;
    uintptr_t value;
    bool operator==(const Note& other) const = default;
};

class CtlTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Recording class 0 is the parent of the controls under test: it
        // keeps every control notification (the frame system's own, below
        // FRAME_NOTIFY_EX, are left out).
        RecOn(0, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
            if (note->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back({note->childId, note->notifyId, note->param});
            return FrameCallBaseProc(hdr, msg, out);
        });
        m_parent = MakeFrame(0, 0);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }

    // A frame of proc under parent, placed at (x, y) with that size.
    FrameId Make(FrameId parent, FrameProc proc, uint32_t styles, FramePoint pos, FrameSize size, int32_t code = 0,
                 uintptr_t createParam = 0) {
        FrameId id = FrameCreate(parent, styles, code, proc, createParam, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }

    std::vector<uint32_t> NoteIds() const {
        std::vector<uint32_t> ids;
        for (const Note& note : m_notes)
            ids.push_back(note.notifyId);
        return ids;
    }

    // The mouse to a point of the frame's client area (UI units from its
    // bottom-left; one unit is a pixel at 1024 x 768).
    void MouseTo(FrameId frameId, float x, float y) {
        FramePoint screen{};
        FrameMapPoint(&screen, frameId, {x, y}, 0);
        Mouse(int32_t(std::lround(screen.x)), 768 - int32_t(std::lround(screen.y)));
        Step();
    }
    void MouseToCentre(FrameId frameId) {
        FrameSize size{};
        FrameGetRects(frameId, nullptr, &size, nullptr, nullptr);
        MouseTo(frameId, size.width / 2, size.height / 2);
    }
    void Click(FrameId frameId) {
        MouseToCentre(frameId);
        Press(0);
        Step();
        Release(0);
        Step();
    }
    // A key as the keyboard reports it, with modifiers held around it.
    void Tap(uint32_t vk, std::vector<uint32_t> modifiers = {}, uint32_t flags = 0) {
        for (uint32_t m : modifiers)
            SysUserOsKey(m, true);
        SysUserOsKey(vk, true, flags);
        SysUserOsKey(vk, false, flags);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            SysUserOsKey(*it, false);
        Step();
    }

    // The models drawn in the last frame that lie inside the frame's
    // screen rect.
    std::vector<GrReadbackDrawn> DrawnIn(FrameId frameId) {
        std::vector<GrReadbackDrawn> found;
        if (GrReadbackFrames().empty())
            return found;
        FrameSize size{};
        FrameGetRects(frameId, nullptr, &size, nullptr, nullptr);
        FramePoint low{}, high{};
        FrameMapPoint(&low, frameId, {0, 0}, 0);
        FrameMapPoint(&high, frameId, {size.width, size.height}, 0);
        FrameRect margins{};
        FrameGetMargins(&margins, frameId);
        low.x -= margins.left + 0.5f;
        low.y -= margins.bottom + 0.5f;
        high.x += margins.right + 0.5f;
        high.y += margins.top + 0.5f;
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (drawn.visible && drawn.rect.left >= low.x && drawn.rect.bottom >= low.y &&
                drawn.rect.right <= high.x && drawn.rect.top <= high.y && drawn.rect.right > drawn.rect.left)
                found.push_back(drawn);
        return found;
    }
    std::vector<std::u16string> TextsIn(FrameId frameId) {
        std::vector<std::u16string> texts;
        for (const GrReadbackDrawn& drawn : DrawnIn(frameId))
            if (!drawn.text.empty())
                texts.push_back(drawn.text);
        return texts;
    }
    std::vector<uint32_t> ColoursIn(FrameId frameId) {
        std::vector<uint32_t> colours;
        for (const GrReadbackDrawn& drawn : DrawnIn(frameId))
            if (drawn.text.empty())
                colours.push_back(drawn.color);
        return colours;
    }

    FrameId m_parent = 0;
    std::vector<Note> m_notes;
};

}  // namespace ctltest
