// What the input method's windows share: reading the packed strings of
// its records.
#pragma once

#include <cstdint>

template <class T>
class TArray;

// Copies the string at *offset (bytes into strings) into out with its
// terminator and moves *offset past it. The record comes through the event
// queue, so its words may lie unaligned; nothing past bytes is read, and a
// string cut off by the end is taken up to there.
void CtlImeNextString(const void* strings, uint32_t bytes, uint32_t* offset, TArray<char16_t>* out);
