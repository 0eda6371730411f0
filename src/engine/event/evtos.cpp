// OS input records into events, and the input state read back.
#include "engine/event/evtos.h"

#include "core/error/error.h"
#include "base/rtl/container/bitarray.h"
#include "base/rtl/mem/mem.h"
#include "engine/event/evt_internal.h"

#include <limits>

namespace {

// The translation's own state: what the records said so far.
struct Translation {
    CBitArray keys;
    uint32_t modifiers = 0;
    uint32_t buttons = 0;
    uint32_t capture = 0;      // buttons under capture
    // Becomes infinity when a button goes down under capture.
    float x = 0;               // last normalised position
    float y = 0;
    // Zero until the first window size record; positions normalise to 0 until then.
    uint32_t width = 0;        // client size in pixels
    uint32_t height = 0;
};

// What the game reads back, following the processed events.
struct AsyncState {
    CBitArray keys;
    uint32_t buttonState = 0;
    EventScreenSize size{0, 0};
    // Unlike the fields above, the two input-method words are set while the record is translated,
    // or by EventSetImeState.
    uint32_t imeStatus = 0;
    uint32_t imeLanguage = 0;
};

// Both belong to the game context's thread.
Translation& T() {
    // Allocated on first use and never deleted, so no destructor runs at exit; EventOsResetState
    // clears the contents instead.
    static Translation* s_translation = new Translation;
    return *s_translation;
}

AsyncState& Async() {
    static AsyncState* s_asyncState = new AsyncState;
    return *s_asyncState;
}

// The key code is the bit number: key 0 gives 1, and a code above OS_KEY_SHIFT gives no bit.
uint32_t ModifierOf(uint32_t key) { return key <= OS_KEY_SHIFT ? 1u << key : 0; }

float NormaliseX(int32_t x, uint32_t width) { return width ? float(x) / float(width) : 0.0f; }
// Turns y upward, with the bottom pixel row at 0: for height 600, y = 599 gives 1 - 600/600 = 0
// and y = 0 gives about 0.998.
float NormaliseY(int32_t y, uint32_t height) { return height ? 1.0f - float(y + 1) / float(height) : 0.0f; }

void Store(const OsInputRecord& record) {
    Translation& t = T();
    t.x = NormaliseX(record.x, t.width);
    t.y = NormaliseY(record.y, t.height);
}

void PostKey(CEventQueue* queue, uint32_t id, uint32_t key, uint32_t repeat, uint32_t modifiers) {
    EventKeyPayload payload{key, repeat, modifiers};
    queue->Post(id, sizeof(payload), &payload);
}

// The modifiers come from the translation state at the time of the call, but the buttons are
// passed in, because a lost capture reports 0 while t.buttons is still being walked.
void PostMouse(CEventQueue* queue, uint32_t id, uint32_t button, uint32_t second, float x, float y,
               uint32_t buttons) {
    EventMousePayload payload{button, second, x, y, buttons, T().modifiers};
    queue->Post(id, sizeof(payload), &payload);
}

void PostWord(CEventQueue* queue, uint32_t id, uint32_t word) { queue->Post(id, sizeof(word), &word); }

void PostChar(CEventQueue* queue, uint32_t id, const OsInputRecord& record) {
    EventCharPayload payload{uint16_t(record.code), 0, record.extra, T().modifiers};
    queue->Post(id, sizeof(payload), &payload);
}

// The modifier bit is set before posting, so a modifier key's own down event already carries it.
// Repeats are posted as well.
void KeyDown(CEventQueue* queue, uint32_t key, uint32_t repeat) {
    Translation& t = T();
    t.keys.SetBits(key, 1, 1);
    t.modifiers |= ModifierOf(key);
    PostKey(queue, EVENT_KEY_DOWN, key, repeat, t.modifiers);
}

// Drops the capture of all buttons at once. The word 1 tells of a capture's end, as 0 in
// EventCaptureMouse tells of its start.
void EndCapture(CEventQueue* queue) {
    OsInputShowCursor();
    T().capture = 0;
    PostWord(queue, EVENT_MOUSE_CAPTURE, 1);
}

// The input-method layer's blocks: a head of words, then data; the block
// goes with the record.
const uint32_t* Block(const OsInputRecord& record) { return reinterpret_cast<const uint32_t*>(record.data); }

// Turns one record into no event, one or several, updating T() on the way. Later records are read
// against that state, so records must come in the order they were queued.
void Translate(CEventQueue* queue, const OsInputRecord& record) {
    Translation& t = T();
    switch (record.type) {
    case OS_INPUT_CHAR:
        PostChar(queue, EVENT_CHAR, record);
        break;
    case OS_INPUT_POSTED_CHAR:
        PostChar(queue, EVENT_POSTED_CHAR, record);
        break;
    case OS_INPUT_APP_MESSAGE_8000:
        queue->Post(EVENT_APP_MESSAGE_8000, 0, nullptr);
        break;
    case OS_INPUT_APP_MESSAGE_8001:
        queue->Post(EVENT_APP_MESSAGE_8001, 0, nullptr);
        break;
    case OS_INPUT_IME_CANDIDATES_CLOSE:
        queue->Post(EVENT_IME_CANDIDATES_CLOSE, 0, nullptr);
        break;
    case OS_INPUT_IME_READING_CLOSE:
        queue->Post(EVENT_IME_READING_CLOSE, 0, nullptr);
        break;
    case OS_INPUT_FOCUS_LOST:
        queue->Post(EVENT_FOCUS_LOST, 0, nullptr);
        break;
    case OS_INPUT_MOUSE_LEAVE:
        queue->Post(EVENT_MOUSE_LEAVE, 0, nullptr);
        break;
    case OS_INPUT_FOCUS_GAINED:
        queue->Post(EVENT_FOCUS_GAINED, 0, nullptr);
        break;
    case OS_INPUT_IME_CANDIDATES_OPEN:
    case OS_INPUT_IME_CANDIDATES_CHANGE: {
        const uint32_t* block = Block(record);
        ASSERT(block);
        // The head is eight words; its last one, block[7], is the byte count of the data that
        // starts at block + 8. The block is freed here, after the post, and must not be read below
        // that.
        queue->Post(record.type == OS_INPUT_IME_CANDIDATES_OPEN ? EVENT_IME_CANDIDATES_OPEN
                                                                : EVENT_IME_CANDIDATES_CHANGE,
                    8 * sizeof(uint32_t), block, block[7], block + 8);
        MemFree(const_cast<uint32_t*>(block));
        break;
    }
    case OS_INPUT_IME_READING: {
        const uint32_t* block = Block(record);
        ASSERT(block);
        // Same layout with a head of four words: block[3] counts the bytes from block + 4 on.
        queue->Post(EVENT_IME_READING, 4 * sizeof(uint32_t), block, block[3], block + 4);
        MemFree(const_cast<uint32_t*>(block));
        break;
    }
    case OS_INPUT_IME_COMPOSITION: {
        const uint32_t* block = Block(record);
        ASSERT(block);
        uint32_t head[9];
        MemCopy(head, block, 8 * sizeof(uint32_t));
        // The posted head has one word more than the block's: the total data size, so 12 and 8
        // give 20. The data itself still starts at block + 8.
        head[8] = block[6] + block[7];   // text bytes + clause bytes
        queue->Post(EVENT_IME_COMPOSITION, sizeof(head), head, head[8], block + 8);
        MemFree(const_cast<uint32_t*>(block));
        break;
    }
    case OS_INPUT_IME_STATUS: {
        const uint32_t payload[3] = {uint32_t(record.x), record.code, record.extra};
        // Stored at once, so EventGetImeStatus may show the new value before the event is
        // processed.
        Async().imeStatus = record.code;
        Async().imeLanguage = record.extra;
        queue->Post(EVENT_IME_STATUS, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_IME_SELECTION: {
        const uint32_t payload[3] = {uint32_t(record.x), record.code, record.extra};
        queue->Post(EVENT_IME_SELECTION, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_KEY_DOWN:
        // The range is checked before the code is used as a bit index; a record outside it is
        // dropped.
        if (NEVER(record.code >= KEYS))
            break;
        KeyDown(queue, record.code, record.extra);
        break;
    case OS_INPUT_KEY_UP: {
        const uint32_t key = record.code;
        if (NEVER(key >= KEYS))
            break;
        // A release with no press on record is dropped, such as one arriving after the window's
        // deactivation already let the key go. Print Screen gets a key-down made up first, so that
        // its events still come as a pair.
        if (!t.keys.BitTest(key)) {
            // Print Screen comes to the window only as it is released.
            if (key != OS_KEY_PRINT_SCREEN)
                break;
            KeyDown(queue, key, 0);
        }
        t.keys.ClearBit(key);
        // Cleared before posting, so the up event of a modifier key no longer carries its own bit.
        t.modifiers &= ~ModifierOf(key);
        PostKey(queue, EVENT_KEY_UP, key, record.extra, t.modifiers);
        break;
    }
    case OS_INPUT_BUTTON_DOWN: {
        const uint32_t button = record.code;
        // A second press of a button already held is ignored. The range test comes first, as the
        // shift needs a valid bit number.
        if (NEVER(button >= BUTTONS) || (t.buttons & (1u << button)))
            break;
        if (t.capture)
            t.x = std::numeric_limits<float>::infinity();
        else
            Store(record);
        t.buttons |= 1u << button;
        PostMouse(queue, EVENT_MOUSE_DOWN, button, record.extra, t.x, t.y, t.buttons);
        break;
    }
    case OS_INPUT_MOUSE_MOVE:
        if (t.capture) {
            // Under capture the record holds a motion, not a position: 40 pixels right in a width
            // of 800 gives 0.05. Only the sign of y is flipped, without the one-pixel shift of
            // NormaliseY, and the last position in t is left alone.
            const float dx = t.width ? float(record.x) / float(t.width) : 0.0f;
            const float dy = t.height ? -float(record.y) / float(t.height) : 0.0f;
            PostMouse(queue, EVENT_MOUSE_RELATIVE, EVENT_MOUSE_MOTION, 0, dx, dy, t.buttons);
        } else {
            const float x = NormaliseX(record.x, t.width);
            const float y = NormaliseY(record.y, t.height);
            // A move that ends on the same normalised position posts nothing.
            if (x == t.x && y == t.y)
                break;
            t.x = x;
            t.y = y;
            PostMouse(queue, EVENT_MOUSE_MOVE, EVENT_MOUSE_MOTION, 0, x, y, t.buttons);
        }
        break;
    case OS_INPUT_BUTTON_UP: {
        const uint32_t button = record.code;
        // Also drops the release of a button that a lost capture has already let go.
        if (NEVER(button >= BUTTONS) || !(t.buttons & (1u << button)))
            break;
        if (t.capture & (1u << button)) {
            t.capture &= ~(1u << button);
            // The cursor comes back with the last captured button: with bits 0 and 1 captured,
            // releasing button 0 leaves 2 and keeps it hidden.
            if (!t.capture)
                OsInputShowCursor();
            PostWord(queue, EVENT_MOUSE_CAPTURE, 1);
        } else {
            Store(record);
        }
        // Cleared before posting, so the payload shows the buttons still held: 5 becomes 4 when
        // button 0 goes up.
        t.buttons &= ~(1u << button);
        PostMouse(queue, EVENT_MOUSE_UP, button, 0, t.x, t.y, t.buttons);
        break;
    }
    case OS_INPUT_CAPTURE_LOST:
        // The capture's end is posted before the button releases. Each button still held then gets
        // an up event at the last known position, with no buttons left in its payload.
        if (t.capture)
            EndCapture(queue);
        for (uint32_t button = 0; button < BUTTONS; ++button)
            if (t.buttons & (1u << button))
                PostMouse(queue, EVENT_MOUSE_UP, button, 0, t.x, t.y, 0);
        t.buttons = 0;
        break;
    case OS_INPUT_WHEEL:
        if (t.capture)
            break;
        Store(record);
        // record.code travels in the payload's button word.
        PostMouse(queue, EVENT_MOUSE_WHEEL, record.code, 0, t.x, t.y, t.buttons);
        break;
    case OS_INPUT_WINDOW_MOVE: {
        const int32_t payload[2] = {record.x, record.y};
        queue->Post(EVENT_WINDOW_MOVE, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_APP_ACTIVATE:
        PostWord(queue, EVENT_APP_ACTIVE, record.code ? 1 : 0);
        break;
    case OS_INPUT_WINDOW_ACTIVATE:
        if (record.code)
            break;
        // Keys released while another window has the keyboard never reach
        // this one: let them all go now.
        for (uint32_t key = 0; key < KEYS; ++key)
            if (t.keys.BitTest(key))
                PostKey(queue, EVENT_KEY_UP, key, 0, 0);
        // With the bits gone, a late release record for one of these keys finds nothing held and
        // posts no second key-up.
        t.keys.SetCount(0);
        t.modifiers = 0;
        break;
    case OS_INPUT_WINDOW_SIZE: {
        // Takes effect for the very next mouse record, while EventGetScreenSize changes only once
        // the size event reaches EventUpdateAsyncState.
        t.width = uint32_t(record.x);
        t.height = uint32_t(record.y);
        const uint32_t payload[2] = {t.width, t.height};
        queue->Post(EVENT_WINDOW_SIZE, sizeof(payload), payload);
        break;
    }
    default:
        // Device changes, the window timer and anything newer: nothing.
        break;
    }
}

// Reads the index-th 32-bit word of a payload, or 0 when the payload is too short: index 4 needs
// at least 20 bytes. Copying avoids any demand on the payload's alignment.
uint32_t PayloadWord(const void* payload, uint32_t bytes, uint32_t index) {
    uint32_t word = 0;
    if (ALWAYS((index + 1) * sizeof(word) <= bytes))
        MemCopy(&word, static_cast<const uint8_t*>(payload) + index * sizeof(word), sizeof(word));
    return word;
}

}  // namespace

void EventPumpOsInput(CEventQueue* queue) {
    uint32_t quit = 0;
    // Pumps until no message is left or a quit is seen. The records gathered so far are translated
    // even then, so EVENT_CLOSE comes after their events.
    while (!quit && OsInputPumpMessage(&quit)) {
    }
    OsInputRecord record;
    while (OsInputGetRecord(&record))
        Translate(queue, record);
    if (quit)
        queue->Post(EVENT_CLOSE, 0, nullptr);
}

// Moves the game's view of the input on by one event. It reads payloads by word index, so the
// indices must follow the field order of the payload structs.
void EventUpdateAsyncState(uint32_t id, const void* payload, uint32_t bytes) {
    switch (id) {
    case EVENT_KEY_DOWN: {
        const uint32_t key = PayloadWord(payload, bytes, 0);
        if (ALWAYS(key < KEYS))
            Async().keys.SetBits(key, 1, 1);
        break;
    }
    case EVENT_KEY_UP: {
        const uint32_t key = PayloadWord(payload, bytes, 0);
        if (ALWAYS(key < KEYS) && Async().keys.BitTest(key))
            Async().keys.ClearBit(key);
        break;
    }
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL:
        // Word 4 is the buttons field, after button, second, x and y.
        Async().buttonState = PayloadWord(payload, bytes, 4);
        break;
    case EVENT_WINDOW_SIZE:
        Async().size.width = PayloadWord(payload, bytes, 0);
        Async().size.height = PayloadWord(payload, bytes, 1);
        break;
    default:
        break;
    }
}

// Clears both states. The client size goes too, so mouse positions come out as 0 until the next
// window size record.
void EventOsResetState() {
    Translation& t = T();
    t.keys.Free();
    t.modifiers = t.buttons = t.capture = 0;
    t.x = t.y = 0;
    t.width = t.height = 0;
    Async().keys.Free();
    Async().buttonState = 0;
    Async().size = EventScreenSize{0, 0};
    Async().imeStatus = Async().imeLanguage = 0;
}

void EventCaptureMouse(uint32_t button) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    ASSERT_MSG(Async().buttonState, "s_asyncState.buttonState");
    // Judged by the buttons the game has seen in processed events, not by the translation state. A
    // button that is out of range or not down is ignored, but having no button down at all
    // asserts.
    if (button >= BUTTONS || !(Async().buttonState & (1u << button)))
        return;
    // If the cursor cannot be hidden, no capture starts and no event is posted.
    if (!OsInputHideCursor())
        return;
    // From here on, translated mouse moves come out as EVENT_MOUSE_RELATIVE.
    T().capture |= 1u << button;
    PostWord(&context->queue, EVENT_MOUSE_CAPTURE, 0);
}

uint32_t EventIsKeyDown(uint32_t key) {
    ASSERT(key < KEYS);
    return Async().keys.BitTest(key) ? 1 : 0;
}

uint32_t EventIsButtonDown(uint32_t button) {
    ASSERT(button < BUTTONS);
    // With a state of 4, button 2 gives 1 and button 0 gives 0.
    return (Async().buttonState >> button) & 1;
}

// Both sizes are 0 until a window size event has been processed.
void EventGetScreenSize(EventScreenSize* size) { *size = Async().size; }

uint32_t EventIsKeyDownAsync(uint32_t key) {
    ASSERT(key < KEYS);
    // Asks the OS input layer directly, so the answer does not depend on which events have been
    // processed.
    return OsInputIsKeyToggled(key);
}

uint32_t EventGetImeStatus() { return Async().imeStatus; }

uint32_t EventGetImeLang() { return Async().imeLanguage; }

// Changes only the values read back and posts no event; the next input-method status record
// overwrites them.
void EventSetImeState(const EventImeState* state) {
    Async().imeStatus = state->status;
    Async().imeLanguage = state->language;
}
