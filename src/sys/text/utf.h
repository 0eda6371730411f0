// UTF-8 and UTF-16, where the stand-ins hand the program's wide text to Linux
// and back. Strict forms refuse what is not well-formed (unpaired
// surrogates; overlong, surrogate-coded or out-of-range UTF-8), so that no
// two spellings of one name reach the system; lossy forms turn each broken
// piece into U+FFFD, for text that is only shown or logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends one code point (at most U+10FFFF).
void SysUtf8Append(std::string* out, uint32_t codePoint);
void SysUtf16Append(std::u16string* out, uint32_t codePoint);

// Decodes one well-formed sequence at text, of which bytes are readable.
// Returns its length, or 0 when the sequence is broken or cut short.
size_t SysUtf8Decode(const char* text, size_t bytes, uint32_t* codePoint);

// False, with *out holding what came before, when the input is broken.
bool SysUtf16ToUtf8(const char16_t* text, size_t units, std::string* out);
bool SysUtf8ToUtf16(const char* text, size_t bytes, std::u16string* out);

std::string SysUtf16ToUtf8Lossy(const char16_t* text, size_t units);
std::u16string SysUtf8ToUtf16Lossy(const char* text, size_t bytes);
