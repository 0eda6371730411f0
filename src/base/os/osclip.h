// Plain text on the clipboard.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// Appends to the empty array text the clipboard's wide text, at most
// maxChars - 1 units of it (maxChars > 0), and always a terminator, which
// the count includes. Returns the array's data. Nothing but the terminator
// when the clipboard holds no text or cannot be opened.
const char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text);
// Replaces the clipboard's contents with a copy of the text. A clipboard that
// cannot be opened or changed stays as it was; nothing is reported.
void OsClipboardSetText(const char16_t* text);
