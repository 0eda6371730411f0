// The Chinese input methods of the input method manager: which product and
// version is behind the current keyboard layout, where its reading string
// (the keys typed before conversion) is found, the mode index the status
// word carries, and which characters of a Simplified Chinese input method
// are input-method characters. Only while the input method manager is the
// layer's engine; window thread only.
#pragma once

#include "base/os/ime/imelayer.h"
#include "sys/ime/ime.h"

#include <cstdint>

struct ImeIdResult {
    uint32_t id;           // major << 24 | minor << 16 | layout language; 0: not identified
    uint32_t versionLow;   // the file's least significant version word
    uint32_t device;       // bits 16..28 of the layout, or the input method's own number
    uint32_t identified;
};

// The input method behind the thread's keyboard layout; answered from a
// cache while the layout stays the same.
bool ImeGetImeId(ImeIdResult* result);

// Loads the reading-string module of layout's input method (its own file
// with the exports "GetReadingString" and "ShowReadingWindow"), unloading
// the previous one.
void ImeLoadReadingModule(SysHkl layout);
void ImeUnloadReadingModule();
// Tells the module whether the input method should show its own reading
// window; nothing when it has no such export.
void ImeShowReadingWindow(SysHimc context, bool show);

uint32_t ImeChsModeIndex();
uint32_t ImeChtModeIndex();

// The input method's private notification (its value in record->lParam):
// may attach a reading record; returns whether the notification is handled.
uint32_t ImePrivateNotification(ImeMsgRecord* record);
// Attaches the reading record of an identified input method to the record.
void ImeReadPrivateReading(ImeMsgRecord* record);

// Whether a character message of a Simplified Chinese input method is also
// an input-method character.
bool ImeChsCharIsImeChar(SysHwnd window, uint32_t character);
