// A byte string drives the input method's candidate and reading windows
// with records as the input-method layer hands them on: any words (the
// page sizes within the layer's limit of 10), strings of any units, cut or
// unterminated, with the byte count the queue carried; clicks on the
// windows' children (candidates, page buttons, the scroll bar), resizes
// and turns. Nothing may be read past a record's strings, the frame system
// stays consistent, and at the end nothing is left.
#include "core/error/error.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, uint32_t a, uint32_t b) { FuzzFail("fuzz_ime_windows", what, a, b); }

constexpr uint32_t MAX_OPS = 500;

struct Fuzz {
    FuzzReader in{nullptr, 0};
    CFrameFuzzSession* session = nullptr;
    FrameId candidates = 0;
    FrameId reading = 0;
};
Fuzz s_fuzz;
void Turn() { s_fuzz.session->Turn(); }

void Post(uint32_t id, const void* payload, uint32_t bytes) { s_fuzz.session->Post(id, payload, bytes); }

uint32_t Word() {
    FuzzReader& in = s_fuzz.in;
    const uint8_t pick = in.Byte();
    return pick & 0x80 ? in.Word32() : pick & 0x40 ? uint32_t(-1) : pick % 16u;
}

// The strings of a record, exactly as many bytes as the queue carried
// (an odd count and an unterminated end included).
std::vector<uint8_t> Strings() {
    FuzzReader& in = s_fuzz.in;
    const uint32_t bytes = in.Byte() % 96;
    std::vector<uint8_t> data(bytes);
    static const char16_t s_common[] = u"\u6f22\u5b57ab\0\0";
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const uint8_t pick = in.Byte();
        const char16_t unit = pick & 0x80 ? char16_t(in.Word16()) : s_common[pick % 6];
        std::memcpy(data.data() + i, &unit, 2);
    }
    if (bytes & 1)
        data[bytes - 1] = in.Byte();
    return data;
}

void SetCandidates() {
    FuzzReader& in = s_fuzz.in;
    std::vector<uint8_t> strings = Strings();
    FrameMsgImeCandidates record{{in.Byte() & 1u, Word(), Word(), Word(), Word(), in.Byte() % 11u,
                                  in.Byte() % 11u, uint32_t(strings.size())},
                                 strings.empty() ? nullptr : strings.data()};
    FrameSendMsg(s_fuzz.candidates, CTL_IME_CAND_MSG_SET_CANDIDATES, &record, nullptr);
}

void SetReading() {
    FuzzReader& in = s_fuzz.in;
    std::vector<uint8_t> strings = Strings();
    FrameMsgImeReading record{{in.Byte() & 1u, in.Byte() % 32u, Word(), uint32_t(strings.size())},
                              strings.empty() ? nullptr : strings.data()};
    FrameSendMsg(s_fuzz.reading, CTL_IME_READING_MSG_SET_READING, &record, nullptr);
}

// A press and release at a point of the candidate window (at (100, 100),
// 400 x 200 of a 1024 x 768 screen) or just around it.
void Click() {
    FuzzReader& in = s_fuzz.in;
    const float x = (90.0f + 2 * in.Byte()) / 1024.0f;
    const float y = 1 - (90.0f + in.Byte()) / 768.0f;
    EventMousePayload down{0, 0, x, y, 1, 0};
    Post(EVENT_MOUSE_DOWN, &down, sizeof(down));
    EventMousePayload up{0, 0, x, y, 0, 0};
    Post(EVENT_MOUSE_UP, &up, sizeof(up));
    Turn();
}

void RunOp() {
    FuzzReader& in = s_fuzz.in;
    switch (in.Byte() % 6) {
    case 0:
    case 1:
        SetCandidates();
        break;
    case 2:
        SetReading();
        break;
    case 3:
        Click();
        break;
    case 4: {
        const FrameId window = in.Byte() & 1 ? s_fuzz.candidates : s_fuzz.reading;
        FrameSetRect(window, {100, 100}, {float(in.Byte() * 2), float(in.Byte())});
        break;
    }
    default:
        Turn();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_fuzz = Fuzz{};
    s_fuzz.in = FuzzReader{data, size};
    CFrameFuzzSession session("fuzz_ime_windows");
    s_fuzz.session = &session;
    s_fuzz.candidates = FrameCreate(0, 0, 1, CtlImeCandProc, 0, nullptr);
    FrameSetRect(s_fuzz.candidates, {100, 100}, {400, 200});
    s_fuzz.reading = FrameCreate(0, 0, 2, CtlImeReadingProc, 0, nullptr);
    FrameSetRect(s_fuzz.reading, {100, 400}, {300, 100});
    Turn();
    for (uint32_t ops = 0; s_fuzz.in.More() && ops < MAX_OPS; ++ops) {
        RunOp();
        if (!FrameIsValid(s_fuzz.candidates) || !FrameIsValid(s_fuzz.reading))
            Fail("a window went away", s_fuzz.candidates, s_fuzz.reading);
        FrameCheckInvariants();
    }
    session.Finish();
    return 0;
}
