// A byte string drives an edit control: styles first, then typed
// characters, keys with modifiers, clipboard pastes, the input method's
// records (compositions, selections, status, candidate and reading
// windows), the control's own messages, focus changes and clicks. After
// every operation the edit's text, selection, caret and composition must
// agree (the control checks its own invariants after each message, and the
// target checks what its messages answer); at the end the frame system
// shuts down with nothing left.
#include "base/os/osclip.h"
#include "core/error/error.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns one input into a run of operations on a single edit control, all reading their bytes in
// order from the shared s_fuzz reader. The entry point resets s_fuzz, opens a frame session,
// creates the edit with styles taken from the first word, then alternates RunOp with Check until
// the bytes or MAX_OPS run out. Most operations post event records and then take a turn, while
// others call the control's functions directly. The helpers reach the session and the edit through
// s_fuzz, so both must be set before any of them runs. Adding or removing a read changes what all
// later bytes of an input mean.
[[noreturn]] void Fail(const char* what, uint32_t a, uint32_t b) { FuzzFail("fuzz_edit_ops", what, a, b); }

// Bounds the work of one input; bytes left after this many operations are ignored.
constexpr uint32_t MAX_OPS = 2000;
constexpr uint32_t KEY_HELD = 2;   // a key the edit does not use, held so characters reach it

// State of one input, replaced as a whole at the start of each. The session pointer refers to a
// local of the entry point, so it is usable only during that call.
struct Fuzz {
    FuzzReader in{nullptr, 0};
    CFrameFuzzSession* session = nullptr;
    FrameId edit = 0;
    uint32_t styles = 0;
};
Fuzz s_fuzz;
void Turn() { s_fuzz.session->Turn(); }

void Post(uint32_t id, const void* payload, uint32_t bytes) { s_fuzz.session->Post(id, payload, bytes); }

// A string of the fuzzer's units: mostly letters, digits, blanks and
// control characters, sometimes any unit.
std::vector<char16_t> String(uint32_t maxUnits) {
    FuzzReader& in = s_fuzz.in;
    // The remainder is by maxUnits + 1, so both an empty string and a full one can come up: a
    // limit of 8 gives 0 to 8 units.
    const uint32_t count = in.Byte() % (maxUnits + 1);
    std::vector<char16_t> text;
    static const char16_t s_common[] = u"aZ09 \t\n\x01\x7f\u65e5\u00e9-";
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t pick = in.Byte();
        // A set top bit takes the next two bytes as the unit, which may be zero or half a
        // surrogate pair. Otherwise the pick indexes the 12 common units, the - 1 leaving out the
        // literal's terminator: 14 gives index 2, '0'.
        text.push_back(pick & 0x80 ? char16_t(in.Word16()) : s_common[pick % (sizeof(s_common) / 2 - 1)]);
    }
    return text;
}

// Makes a string for calls that take only a pointer. Zero units inside become '?', since the first
// of them would otherwise end the text early.
std::vector<char16_t> Terminated(std::vector<char16_t> text) {
    for (char16_t& ch : text)
        if (!ch)
            ch = u'?';
    text.push_back(0);
    return text;
}

// Both halves of the key press are posted before the single turn, with the same modifiers.
void Key(uint32_t key, uint32_t modifiers) {
    EventKeyPayload down{key, 0, modifiers};
    Post(EVENT_KEY_DOWN, &down, sizeof(down));
    EventKeyPayload up{key, 0, modifiers};
    Post(EVENT_KEY_UP, &up, sizeof(up));
    Turn();
}

// Builds one variable-length record: nine head words, the text, then three words for each clause.
// The head's byte counts always match the payload, while the positions and clause words may be far
// out of range.
void Composition() {
    FuzzReader& in = s_fuzz.in;
    const std::vector<char16_t> text = String(40);
    const uint32_t clauseCount = in.Byte() % 4;
    std::vector<uint32_t> clauses;
    for (uint32_t i = 0; i < clauseCount * 3; ++i)
        clauses.push_back(in.Byte() & 0x80 ? in.Word32() : in.Byte() % 48);
    // An odd byte adds one unit to the text, which stays zero because the payload starts zeroed.
    // Three units then take 8 bytes, and with two clauses the payload is 36 + 8 + 24 = 68 bytes.
    const uint32_t textBytes = uint32_t(text.size() + (in.Byte() & 1)) * 2;
    // Braced initialisers are evaluated left to right, so the order of these reads is fixed.
    uint32_t head[9] = {in.Byte() & 0x80 ? in.Word32() : in.Byte() % 48u,
                        in.Byte() & 0x80 ? in.Word32() : in.Byte() % 48u,
                        in.Byte(),
                        in.Byte() & 1u,
                        in.Byte() & 1u,
                        clauseCount,
                        textBytes,
                        uint32_t(clauses.size() * 4),
                        0};
    std::vector<uint8_t> payload(sizeof(head) + textBytes + clauses.size() * 4);
    std::memcpy(payload.data(), head, sizeof(head));
    if (!text.empty())
        std::memcpy(payload.data() + sizeof(head), text.data(), text.size() * 2);
    if (!clauses.empty())
        std::memcpy(payload.data() + sizeof(head) + textBytes, clauses.data(), clauses.size() * 4);
    Post(EVENT_IME_COMPOSITION, payload.data(), uint32_t(payload.size()));
    Turn();
}

// A press, a drag to the right by 0 to 39 pixels and a release where the drag ended, all posted
// before one turn. The press falls between x = 90 and x = 345, so it can miss the edit on either
// side.
void Mouse(uint32_t button, uint32_t doubleClick) {
    FuzzReader& in = s_fuzz.in;
    // The edit lies at (100, 100) to (300, 124) of a 1024 x 768 screen.
    const float x = (90.0f + in.Byte()) / 1024.0f;
    const float y = (98.0f + in.Byte() % 30) / 768.0f;
    EventMousePayload down{button, doubleClick, x, y, 1u << button, in.Byte() & 7u};
    Post(EVENT_MOUSE_DOWN, &down, sizeof(down));
    EventMousePayload move{EVENT_MOUSE_MOTION, 0, x + (in.Byte() % 40) / 1024.0f, y, 1u << button, 0};
    Post(EVENT_MOUSE_MOVE, &move, sizeof(move));
    EventMousePayload up{button, 0, move.x, y, 0, 0};
    Post(EVENT_MOUSE_UP, &up, sizeof(up));
    Turn();
}

// Asks the control for its own object. The pointer starts null, so a message that goes unanswered
// is reported here instead of being dereferenced by the caller.
const CEditCtl* Peek() {
    const CEditCtl* obj = nullptr;
    FrameSendMsg(s_fuzz.edit, CTL_EDIT_MSG_PEEK, nullptr, &obj);
    if (!obj)
        Fail("no edit object", s_fuzz.edit, 0);
    return obj;
}

void Check() {
    const FrameId edit = s_fuzz.edit;
    if (!FrameIsValid(edit))
        Fail("the edit went away", edit, 0);
    const CEditCtl* obj = Peek();
    obj->CheckInvariants();
    // What the messages answer agrees with the object.
    const uint32_t length = CtlEditGetTextLength(edit);
    // Filled with a non-zero unit and scanned only up to its size, so a missing terminator shows
    // up as a wrong length and not as a read past the buffer.
    std::vector<char16_t> buffer(obj->m_text.Count() + 1, u'#');
    CtlEditGetText(edit, buffer.data(), uint32_t(buffer.size()));
    uint32_t got = 0;
    while (got < buffer.size() && buffer[got])
        ++got;
    if (got != length)
        Fail("text and text length disagree", got, length);
    // The reported length may be one less than the object's, never more: for 5 units, 5 and 4
    // pass. The first test also keeps the unsigned subtraction from wrapping.
    if (length > obj->Length() || obj->Length() - length > 1)
        Fail("text length", length, obj->Length());
    for (uint32_t i = 0; i < obj->Length(); ++i)
        if (!obj->m_text[i])
            Fail("a terminator inside the text", i, obj->Length());
    // Whatever reaches a digits-only box that no composition holds is
    // digits (a several-word box also keeps blanks between them).
    constexpr uint32_t OTHERS = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD;
    if ((s_fuzz.styles & CTL_EDIT_STYLE_NUMERIC) && !(s_fuzz.styles & OTHERS) && !obj->m_composing)
        for (uint32_t i = 0; i < obj->Length(); ++i)
            if (obj->m_text[i] < u'0' || obj->m_text[i] > u'9')
                Fail("a digits-only box holds something else", i, obj->m_text[i]);
    if (!obj->m_composing && obj->m_clauses.Count())
        Fail("clauses without a composition", obj->m_clauses.Count(), 0);
}

constexpr uint32_t KEYS[] = {18, 19, 20, 105, 9, 22, 23, 24, 29, 30, 28, 31, 26, 27, 'A', 'C', 'V', 'X', 5, 2};

void RunOp() {
    Fuzz& f = s_fuzz;
    FuzzReader& in = f.in;
    const FrameId edit = f.edit;
    // Values with two case labels come up twice as often; only 17 reaches the default.
    switch (in.Byte() % 18) {
    case 0:
    case 1: {   // characters
        const std::vector<char16_t> text = String(8);
        for (char16_t ch : text) {
            // Each unit is its own event, so surrogates can arrive unpaired. The whole string is
            // posted before the turn.
            EventCharPayload payload{uint16_t(ch), 0, 0, 0};
            Post(EVENT_CHAR, &payload, sizeof(payload));
        }
        Turn();
        break;
    }
    case 2:
    case 3:
        Key(KEYS[in.Byte() % (sizeof(KEYS) / sizeof(KEYS[0]))], in.Byte() & 7);
        break;
    case 4: {   // a paste
        const std::vector<char16_t> text = Terminated(String(60));
        OsClipboardSetText(text.data());
        Key('V', EVENT_MODIFIER_CTRL);
        break;
    }
    case 5:
        Composition();
        break;
    case 6: {
        const uint32_t selection[3] = {in.Byte() % 48u, in.Byte() & 0x80 ? in.Word32() : in.Byte() % 48u,
                                       in.Byte() % 48u};
        Post(EVENT_IME_SELECTION, selection, sizeof(selection));
        Turn();
        break;
    }
    case 7: {
        const uint32_t status[3] = {in.Byte() & 1u, in.Byte(), in.Byte() % 6u};
        Post(EVENT_IME_STATUS, status, sizeof(status));
        Turn();
        break;
    }
    case 8: {
        static const uint32_t s_ids[] = {EVENT_IME_CANDIDATES_OPEN, EVENT_IME_CANDIDATES_CHANGE,
                                         EVENT_IME_CANDIDATES_CLOSE, EVENT_IME_READING_CLOSE};
        const uint32_t id = s_ids[in.Byte() % 4];
        uint32_t record[8] = {};
        // The two closing events carry no payload; the other two carry eight zero words.
        Post(id, record, id == EVENT_IME_CANDIDATES_CLOSE || id == EVENT_IME_READING_CLOSE ? 0 : sizeof(record));
        Turn();
        break;
    }
    case 9: {
        const std::vector<char16_t> text = Terminated(String(60));
        CtlEditSetText(edit, text.data());
        break;
    }
    case 10: {
        // Both ends stay below the stored count and may come in either order. The count must not
        // be zero, or the remainder is undefined.
        const uint32_t count = Peek()->m_text.Count();
        CtlEditSetSelection(edit, in.Byte() % count, in.Byte() % count);
        break;
    }
    case 11:
        // The limit is never zero: 1 to 12, or 1 to 65536 when the top bit is set.
        CtlEditSetMaxChars(edit, in.Byte() & 0x80 ? 1u + in.Word16() : 1u + in.Byte() % 12);
        break;
    case 12:
        CtlEditSetReadOnly(edit, in.Byte() & 1);
        break;
    case 13:
        FrameSetFocus(in.Byte() & 3 ? edit : 0);
        Turn();
        break;
    case 14:
        Mouse(in.Byte() % 3, in.Byte() & 1);
        break;
    case 15:   // prompts are the program's own coded texts
        // Ids 0 to 2 have strings and 3 has none, so a prompt without a text is tried too. The
        // encoded text's buffers are released only after the call that takes it.
        CtlEditSetPrompt(edit, in.Byte() & 1 ? TextEncodeId(in.Byte() % 4) : nullptr);
        TextReleaseBuffers();
        Turn();
        TextUpdate(0);
        break;
    case 16: {
        std::vector<uint32_t> marks;
        // The count is independent of the text's length, so there may be fewer or more marks than
        // characters, or none.
        const uint32_t count = in.Byte() % 20;
        for (uint32_t i = 0; i < count; ++i)
            marks.push_back(in.Byte() % 3);
        CtlEditSetCharMarks(edit, count, marks.data());
        Turn();
        break;
    }
    default: {   // the wheel
        // The byte is read as signed and the product stored as its unsigned bit pattern: 0xFF is
        // -1, giving -120, or 0xFFFFFF88.
        EventMousePayload wheel{uint32_t(int32_t(int8_t(in.Byte())) * 120), 0, 200 / 1024.0f, 110 / 768.0f, 0, 0};
        Post(EVENT_MOUSE_WHEEL, &wheel, sizeof(wheel));
        Turn();
        break;
    }
    }
}

// Styles the class accepts: the combinations it asserts against are
// taken apart.
uint32_t Styles(uint32_t bits) {
    // Keeps bits 13 to 25. With all of them set, the steps below drop the input method in favour
    // of the password style, and the white-space ban in favour of several words.
    uint32_t styles = bits & 0x3FFE000;
    if ((styles & CTL_EDIT_STYLE_PASSWORD) && (styles & CTL_EDIT_STYLE_ENABLE_IME))
        styles &= ~CTL_EDIT_STYLE_ENABLE_IME;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        styles |= CTL_EDIT_STYLE_ALPHA;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE))
        styles &= ~CTL_EDIT_STYLE_NO_WHITESPACE;
    return styles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_fuzz = Fuzz{};
    s_fuzz.in = FuzzReader{data, size};
    // Declared before the session, so it is destroyed after it.
    CTextSourceFake strings;
    strings.SetString(0, u"Name");
    strings.SetString(1, u"");
    strings.SetString(2, u"A much longer prompt than the box is wide, with words");
    CFrameFuzzSession session("fuzz_edit_ops");
    s_fuzz.session = &session;
    // The adjusted styles are stored, not the raw word, because Check decides from them whether
    // the digits-only rule applies.
    s_fuzz.styles = Styles(s_fuzz.in.Word32());
    s_fuzz.edit = FrameCreate(0, s_fuzz.styles, 0, CtlEditProc, 0, nullptr);
    FrameSetRect(s_fuzz.edit, {100, 100}, {200, 24});
    FrameSetFocus(s_fuzz.edit);
    EventKeyPayload held{KEY_HELD, 0, 0};
    Post(EVENT_KEY_DOWN, &held, sizeof(held));
    Turn();
    // Checks the new edit before any operation, so that a fault in its creation is not blamed on
    // the first one.
    Check();
    for (uint32_t ops = 0; s_fuzz.in.More() && ops < MAX_OPS; ++ops) {
        RunOp();
        Check();
        FrameCheckInvariants();
    }
    session.Finish();
    return 0;
}
