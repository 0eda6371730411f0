// OS input and OS messages as events: what the game reads back of the
// keyboard, the mouse and the window, and mouse capture.
//
// At the start of every turn the game context pumps its thread's window
// messages and turns the OS input records (engine/event/osinput.h) into
// events (engine/event/event.h). The state read back here follows the
// events as the context processes them, before their handlers run; it
// belongs to the game context's thread.
#pragma once

#include "engine/event/osinput.h"

#include <cstdint>

// While button is held (a handler of its EVENT_MOUSE_DOWN calls this), the
// cursor hides and moves arrive as EVENT_MOUSE_RELATIVE until the last
// captured button is released or the capture is lost; EVENT_MOUSE_CAPTURE
// tells both ends. Some button must be held ("s_asyncState.buttonState");
// nothing happens when button is not.
void EventCaptureMouse(uint32_t button);

uint32_t EventIsKeyDown(uint32_t key);        // key < KEYS
uint32_t EventIsButtonDown(uint32_t button);  // button < BUTTONS
struct EventScreenSize {
    uint32_t width;
    uint32_t height;
};
void EventGetScreenSize(EventScreenSize* size);
// The toggle state of Caps Lock (the only key it answers for).
uint32_t EventIsKeyDownAsync(uint32_t key);

// The input-method layer's status word and language, from its last status
// event or EventSetImeState.
struct EventImeState {
    uint32_t status;
    uint32_t language;
};
uint32_t EventGetImeStatus();
uint32_t EventGetImeLang();
void EventSetImeState(const EventImeState* state);
