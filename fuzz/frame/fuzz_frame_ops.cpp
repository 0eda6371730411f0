// A byte string drives a sequence of frame operations: creation and
// destruction, reordering, show and enable, classes added, subscriptions,
// broadcasts, sends, closes, activation and frame ticks; mouse and key input
// as the input layer delivers it (moves, presses, the wheel, relative moves,
// keys, characters, input-method events), focus, key registrations and
// captures, mouse masks, drags and the drag frame, modal and ephemeral
// frames, cursors and tooltips; the classes name non-client elements in the
// hit test, so presses drag titles, resize, close. The frames' class
// procedures read further bytes when a message reaches them and may run
// more operations from inside the call, so every operation is also tried
// re-entrantly. After each top-level operation the frame system checks its
// invariants; at the end it shuts down and nothing may be left: no frame,
// no registered class, no graphics object.
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "sys/user/user.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr uint32_t CLASSES = 4;
constexpr uint32_t MSG_BASE = 0x10000001;   // bus ids MSG_BASE .. MSG_BASE + 3
constexpr uint32_t MAX_DEPTH = 4;
constexpr uint32_t MAX_OPS = 3000;

struct Fuzz {
    FuzzReader in{nullptr, 0};
    CFrameFuzzSession* session = nullptr;
    std::vector<FrameId> frames;                  // every id handed out (some stale)
    std::map<FrameId, std::vector<uint32_t>> added;   // classes the fuzzer added, per frame
    uint32_t depth = 0;
    uint32_t creating = 0;                        // FrameCreate calls running
    uint32_t ops = 0;
    uint32_t buttons = 0;                         // held, as the input layer says
    FrameId dragFrame = 0;
};
Fuzz s_fuzz;

FrameProc Proc(uint32_t n);
void RunOp(bool nested);

// A frame the fuzzer made, still valid; 0 when the pick is stale or none.
FrameId Pick() {
    Fuzz& f = s_fuzz;
    if (f.frames.empty())
        return 0;
    FrameId id = f.frames[f.in.Byte() % f.frames.size()];
    return FrameIsValid(id) ? id : 0;
}

template <uint32_t N>
int32_t FuzzProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    Fuzz& f = s_fuzz;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT: {
            auto* init = static_cast<FrameClassInitMsg*>(msg);
            // Class N derives from class N - 1; class 0 has no base.
            init->baseProc = N ? Proc(N - 1) : nullptr;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            return 0;
        case FRAME_MSG_DESTROY:
            f.added.erase(hdr->frameId);
            break;
        case FRAME_MSG_CLOSE_QUERY:
            if (f.in.Byte() & 1)
                *static_cast<uint32_t*>(out) = 1;
            break;
        case FRAME_MSG_NOTIFY:
            if (out && (f.in.Byte() & 3) == 0)
                *static_cast<uint32_t*>(out) = 1;
            break;
        case FRAME_MSG_NC_HIT_TEST: {
            // Any element, known or not (3 and 13 to 15 are none the frame
            // system acts on), so that presses on it reach the title drag,
            // the resize, the close button and the tracking of them.
            uint8_t b = f.in.Byte();
            if (b & 0x80)
                *static_cast<FrameMsgHitTest*>(msg)->result = b % 16;
            break;
        }
        case FRAME_MSG_HIT_TEST:
            if ((f.in.Byte() & 0xC0) == 0)
                *static_cast<FrameMsgHitTest*>(msg)->result = 0;
            break;
        default:
            break;
    }
    // Re-enter now and then, at a bounded depth. A frame being created (the
    // frame system makes tips and drag frames itself, under stale ids the
    // fuzzer may still pick) cannot be destroyed yet: no destroy meanwhile.
    if (f.in.More() && f.depth < MAX_DEPTH && (f.in.Byte() & 7) == 0) {
        bool creating = hdr->msgId == FRAME_MSG_CREATE;
        f.creating += creating;
        RunOp(true);
        f.creating -= creating;
    }
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    return FrameCallBaseProc(hdr, msg, out) + 1;
}

constexpr FrameProc s_procs[CLASSES] = {FuzzProc<0>, FuzzProc<1>, FuzzProc<2>, FuzzProc<3>};
FrameProc Proc(uint32_t n) { return s_procs[n % CLASSES]; }

const char16_t* const s_names[] = {nullptr, u"Ok", u"ok", u"Cancel"};
const char* const s_files[] = {"a.tga", "B.TGA", "b.tga", "missing.tga"};

float Fraction(uint8_t b) { return float(b) / 255.0f; }

// An input event for the next turn; outside a handler the turn runs now.
void PostInput(uint32_t id, const void* payload, uint32_t bytes, bool nested) {
    s_fuzz.session->Post(id, payload, bytes);
    if (!nested)
        s_fuzz.session->Turn();
}

void PostMouse(uint32_t id, uint32_t button, bool nested) {
    Fuzz& f = s_fuzz;
    uint8_t x = f.in.Byte();
    uint8_t y = f.in.Byte();
    EventMousePayload mouse{button, uint32_t(f.in.Byte() & 1), Fraction(x), Fraction(y), f.buttons,
                            uint32_t(f.in.Byte() & 7)};
    PostInput(id, &mouse, sizeof(mouse), nested);
}

void InputOp(uint8_t op, bool nested) {
    Fuzz& f = s_fuzz;
    switch (op % 8) {
        case 0:
            PostMouse(EVENT_MOUSE_MOVE, EVENT_MOUSE_MOTION, nested);
            break;
        case 1: {   // a press of a button not held, or the release of one held
            uint32_t button = f.in.Byte() % 5;
            bool down = !(f.buttons & (1u << button));
            f.buttons ^= 1u << button;
            PostMouse(down ? EVENT_MOUSE_DOWN : EVENT_MOUSE_UP, button, nested);
            break;
        }
        case 2:
            PostMouse(EVENT_MOUSE_WHEEL, uint32_t(int32_t(int8_t(f.in.Byte())) * 40), nested);
            break;
        case 3:
            PostMouse(EVENT_MOUSE_RELATIVE, EVENT_MOUSE_MOTION, nested);
            break;
        case 4:
            PostInput(EVENT_MOUSE_LEAVE, nullptr, 0, nested);
            break;
        case 5: {
            EventKeyPayload key{uint32_t(f.in.Byte() % 120), (op & 0x80) ? 0x4000u : 0u, uint32_t(f.in.Byte() & 7)};
            PostInput((op & 0x40) ? EVENT_KEY_UP : EVENT_KEY_DOWN, &key, sizeof(key), nested);
            break;
        }
        case 6: {
            EventCharPayload ch{uint16_t(0x20 + f.in.Byte()), 0, (op & 0x80) ? 0x4000u : 0u, 0};
            PostInput((op & 0x40) ? EVENT_POSTED_CHAR : EVENT_CHAR, &ch, sizeof(ch), nested);
            break;
        }
        case 7: {   // an input-method event with a record of any length
            static const uint32_t ids[] = {EVENT_IME_CANDIDATES_OPEN, EVENT_IME_CANDIDATES_CLOSE,
                                           EVENT_IME_CANDIDATES_CHANGE, EVENT_IME_STATUS,
                                           EVENT_IME_READING,         EVENT_IME_READING_CLOSE,
                                           EVENT_IME_SELECTION,       EVENT_IME_COMPOSITION};
            uint32_t words[16];
            for (uint32_t& w : words)
                w = f.in.Byte() < 200 ? f.in.Byte() % 8 : ~0u;
            PostInput(ids[f.in.Byte() % 8], words, uint32_t(f.in.Byte() % (sizeof(words) + 1)), nested);
            break;
        }
    }
}

// Focus, keys, mouse masks, drags, cursors and tooltips.
void UiOp(uint8_t op, bool nested) {
    Fuzz& f = s_fuzz;
    switch (op % 12) {
        case 0:
            FrameSetFocus((op & 0x80) ? 0 : Pick());
            break;
        case 1:
            if (FrameId id = Pick()) {
                uint32_t key = f.in.Byte() % 120;
                uint32_t flags = f.in.Byte() & 0x3f;
                if (op & 0x80)
                    FrameRegisterKey(id, key, flags);
                else
                    FrameUnregisterKey(id, key, flags);
            }
            break;
        case 2:
            if (FrameId id = Pick()) {
                if (op & 0x80)
                    FrameCaptureAllKeys(id, f.in.Byte() & 0x3f);
                else if (op & 0x40)
                    FrameReleaseAllKeys(id);
                else
                    FrameRegisterChars(id, f.in.Byte() & 0x3f);
            }
            break;
        case 3:
            if (FrameId id = Pick())
                FrameSetMouseFlags(id, f.in.Byte() & 0x7f, f.in.Byte() & 0x7f);
            break;
        case 4:
            if (FrameId id = Pick()) {
                uint8_t b = f.in.Byte();
                FrameSetRect(id, {float(b & 0xF) * 40, float(b >> 4) * 30},
                             {float(f.in.Byte() % 8) * 40, float(f.in.Byte() % 8) * 30});
            }
            break;
        case 5:
            if (op & 0x80) {
                FrameDragCancel();
            } else if (FrameId id = Pick()) {
                uint8_t data[8] = {op};
                FrameDragBegin(id, f.in.Byte() % 3, f.in.Byte() & 1, op, data, (op & 0x40) ? sizeof(data) : 0);
            }
            break;
        case 6:
            if (!(op & 0x80)) {
                if (!FrameIsValid(f.dragFrame)) {
                    f.dragFrame = FrameDragFrameCreate(0, Proc(op >> 4), 0, {40, 30}, {5, 5});
                    f.frames.push_back(f.dragFrame);
                }
            } else if (!f.creating) {
                FrameDragFrameEnd();
            }
            break;
        case 7:
            if (FrameId id = Pick()) {
                uint8_t b = f.in.Byte();
                if (b & 0x80)
                    FrameSetCursor(id, b % FRAME_CURSORS);
                else if (b & 0x40)
                    FrameSetCursorFile(id, s_files[b & 3], b & 31, (b >> 2) & 31);
                else if (b & 0x20)
                    FrameSetCursorOverlayFile(id, s_files[b & 3]);
                else
                    FrameClearCursor(id);
            }
            break;
        case 8: {
            uint8_t b = f.in.Byte();
            if (b & 0x80)
                FrameSetSysCursor(b % FRAME_CURSORS);
            else if (b & 0x40)
                FrameSetSysCursorFile(b % FRAME_CURSORS, s_files[b & 3], 1, 2);
            else
                FrameShowCursor(b & 1);
            break;
        }
        case 9:
            if (FrameId id = Pick()) {
                uint8_t b = f.in.Byte();
                char text[6] = "tip";
                if (b & 0x80)
                    FrameSetTooltip(id, 0, Proc(b), text, (b & 0x40) ? sizeof(text) : 0);
                else if (b & 0x40)
                    FrameSetTooltipParams(id, b & 0xF, f.in.Byte() & 0xF, {float(b & 3), 0});
                else
                    FrameClearTooltip(id);
            }
            break;
        case 10: {   // a modal or ephemeral frame, the kinds that take input away
            uint32_t styles = (op & 0x40) ? FRAME_STYLE_MODAL | FRAME_STYLE_POPUP : FRAME_STYLE_EPHEMERAL;
            if (op & 0x20)
                styles |= FRAME_STYLE_POPUP;
            ++f.creating;
            FrameId id = FrameCreate((op & 0x80) ? Pick() : 0, styles, 0, Proc(op), 0, nullptr);
            --f.creating;
            f.frames.push_back(id);
            break;
        }
        case 11:
            InputOp(f.in.Byte(), nested);
            break;
    }
}

void RunOp(bool nested) {
    Fuzz& f = s_fuzz;
    if (++f.ops > MAX_OPS)
        return;
    ++f.depth;
    uint8_t op = f.in.Byte();
    switch (op % 22) {
        case 0:
        case 1: {   // create
            FrameId parent = (op & 0x80) ? Pick() : 0;
            uint8_t style = f.in.Byte();
            uint32_t styles = 0;
            if (style & 1)
                styles |= FRAME_STYLE_HIDDEN;
            if (style & 2)
                styles |= FRAME_STYLE_DISABLED;
            if ((style & 0x0C) == 0x04)
                styles |= FRAME_STYLE_POPUP;
            if ((style & 0x0C) == 0x08)
                styles |= FRAME_STYLE_OVERLAY;
            int32_t code = int8_t(f.in.Byte()) % 4;
            FrameProc proc = (style & 0x70) == 0x70 ? nullptr : Proc(style >> 4);
            ++f.creating;
            FrameId id = FrameCreate(parent, styles, code, proc, style, s_names[(style >> 6) & 3]);
            --f.creating;
            f.frames.push_back(id);
            break;
        }
        case 2:
        case 3:   // destroy (never while a creation runs: its ancestors cannot go)
            if (!f.creating)
                if (FrameId id = Pick())
                    FrameDestroy(id);
            break;
        case 4:
            if (!f.creating)
                if (FrameId id = Pick())
                    FrameDestroyChildren(id);
            break;
        case 5:
            if (!f.creating)
                if (FrameId id = Pick())
                    FrameClose(id);
            break;
        case 6:
            if (FrameId id = Pick())
                FrameShow(id, op & 0x80);
            break;
        case 7:
            if (FrameId id = Pick())
                FrameEnable(id, op & 0x80);
            break;
        case 8:
            if (FrameId id = Pick())
                FrameSetPriority(id, int8_t(f.in.Byte()) % 3);
            break;
        case 9:
            if (FrameId id = Pick()) {
                FrameId parent = FrameGetParent(id);
                FrameId sibling = FrameGetRelative(parent, f.in.Byte() % 8, id);
                FrameSetOrder(id, (op >> 6) & 1, sibling);
            }
            break;
        case 10:
            if (FrameId id = Pick())
                FrameSubscribeMsg(id, MSG_BASE + (f.in.Byte() & 3));
            break;
        case 11:
            if (FrameId id = Pick())
                FrameUnsubscribeMsg(id, MSG_BASE + (f.in.Byte() & 3));
            break;
        case 12: {
            uint32_t record = 0;
            uint32_t result = 0;
            FrameBroadcastMsg(MSG_BASE + (f.in.Byte() & 3), &record, &result);
            break;
        }
        case 13:
            if (FrameId id = Pick())
                FrameSendMsg(id, FRAME_MSG_EX + (op & 0x80 ? 1 : 0), nullptr, nullptr);
            break;
        case 14:
            if (FrameId id = Pick())
                FrameActivate(id);
            break;
        case 15:
            if (FrameId id = Pick()) {
                if (op & 0x80) {
                    // Only between calls: a handler's own class must not go
                    // under it.
                    auto it = f.added.find(id);
                    if (!nested && it != f.added.end() && !it->second.empty()) {
                        FrameRemoveClass(id, it->second.back());
                        it->second.pop_back();
                    }
                } else if (!FrameIsDestroying(id)) {
                    uint32_t index = FrameAddClass(id, Proc(f.in.Byte()), f.in.Byte() & 0x7f);
                    // The class's create handler may have ended the frame.
                    if (FrameIsValid(id)) {
                        std::vector<uint32_t>& indices = f.added[id];
                        indices.push_back(index);
                        std::sort(indices.begin(), indices.end());
                    }
                }
            }
            break;
        case 16:
            if (FrameId id = Pick())
                FrameNotifyParent(id, FRAME_NOTIFY_EX + (op & 1), op, nullptr);
            break;
        case 17:   // a turn of the game context: the tick releases ids
            if (!nested)
                s_fuzz.session->Turn(f.in.Byte() % 40);
            break;
        case 18:
        case 19:
            InputOp(f.in.Byte(), nested);
            break;
        case 20:
        case 21:
            UiOp(f.in.Byte(), nested);
            break;
    }
    --f.depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_fuzz = Fuzz{};
    s_fuzz.in = FuzzReader{data, size};
    CFrameFuzzSession session("fuzz_frame_ops");
    s_fuzz.session = &session;
    FrameCheckInvariants();
    while (s_fuzz.in.More() && s_fuzz.ops < MAX_OPS) {
        RunOp(false);
        FrameCheckInvariants();
    }
    session.Finish();
    return 0;
}
