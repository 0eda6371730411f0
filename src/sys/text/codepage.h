// The platform's 8-bit code pages, for text that an input method or an
// older interface hands over in one of them rather than in UTF-16. The
// double-byte pages (932 Japanese, 936 Simplified Chinese, 949 Korean, 950
// Traditional Chinese) write a character as one byte, or as a lead byte and
// a trail byte; the single-byte pages always as one.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether byte starts a two-byte character in codePage (false for every byte
// of a single-byte page and for pages this system does not know).
bool SysIsDbcsLeadByteEx(uint32_t codePage, uint8_t byte);

// Converts bytes of codePage text into at most units UTF-16 units and
// returns how many were written; with units 0, how many it would take.
// Bytes that are not text of the page (and a lead byte cut off at the end)
// become U+FFFD each. 0 for an unknown page or when the result does not fit.
size_t SysMultiByteToWideChar(uint32_t codePage, const char* text, size_t bytes, char16_t* out, size_t units);

// The other way: UTF-16 into at most bytes of codePage text; returns the
// bytes written, or with bytes 0 the bytes it would take. A character the
// page does not have (and a broken surrogate) becomes '?'. 0 for an unknown
// page or when the result does not fit.
size_t SysWideCharToMultiByte(uint32_t codePage, const char16_t* text, size_t units, char* out, size_t bytes);
