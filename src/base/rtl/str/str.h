// Terminated strings in two widths: wide text (UTF-16 in char16_t) for
// everything a user can see, narrow text (bytes; UTF-8 on this machine) for
// formats, file names and protocol text. There is no string class; most
// functions come as a narrow and a wide overload.
//
// Sizes are counted in characters. A destination is given with its capacity
// in characters, terminator included (dstChars); a bounded function never
// writes past it and cuts overlong text, terminating it when dstChars > 0.
// A length limit of a compare or search (chars) is an unsigned count and
// (unsigned)-1 means unbounded.
//
// Case folding covers A-Z only (except StrCharToLower). Narrow characters
// are signed bytes: narrow compares rank 0x80-0xFF below ASCII and the
// narrow hash sign-extends them. Wide characters compare unsigned.
//
// The growable forms (StrPrintfArray, StrTokenizeArray) are in strarray.h.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr unsigned STR_UNBOUNDED = (unsigned)-1;

unsigned StrLen(const char* string);
unsigned StrLen(const char16_t* string);
// (length + 1) x the character size.
unsigned StrBytes(const char* string);
unsigned StrBytes(const char16_t* string);

// Copies at most dstChars - 1 characters and terminates when dstChars > 0.
void StrCopy(char* dst, const char* src, unsigned dstChars);
void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars);
unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned dstChars);  // characters copied
// Appends src after dst's terminator within dstChars - 1 characters; a dst
// with no terminator in that range is cut to dstChars - 1 characters.
void StrCat(char* dst, const char* src, unsigned dstChars);
void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars);

// The first ch within chars characters; the terminator is found when ch is 0.
const char* StrChr(const char* string, char ch, unsigned chars = STR_UNBOUNDED);
const char16_t* StrChr(const char16_t* string, char16_t ch, unsigned chars = STR_UNBOUNDED);
// The last ch before the terminator; null for an empty string.
const char* StrChrR(const char* string, char ch);
const char16_t* StrChrR(const char16_t* string, char16_t ch);

// -1/0/1 over at most chars characters or up to the common terminator;
// 1 when a's first differing character is the greater.
int StrCmp(const char* a, const char* b, unsigned chars = STR_UNBOUNDED);
int StrCmp(const char16_t* a, const char16_t* b, unsigned chars = STR_UNBOUNDED);
int StrCmpI(const char* a, const char* b, unsigned chars = STR_UNBOUNDED);
int StrCmpI(const char16_t* a, const char16_t* b, unsigned chars = STR_UNBOUNDED);

// The first occurrence of needle; the string itself for an empty needle.
const char* StrStr(const char* string, const char* needle);
const char16_t* StrStr(const char16_t* string, const char16_t* needle);
const char* StrStrI(const char* string, const char* needle);
const char16_t* StrStrI(const char16_t* string, const char16_t* needle);

// A heap copy (MemAlloc); the caller frees it with MemFree.
char* StrDup(const char* string);
char16_t* StrDup(const char16_t* string);

// Lower-cases A-Z in place, at most chars - 1 characters.
void StrLower(char16_t* string, unsigned chars = STR_UNBOUNDED);
void StrCopyLower(char16_t* dst, const char16_t* src, unsigned dstChars);
// A-Z, U+00C0-U+00D6 and U+00D9-U+00DD move up by 32; everything else,
// U+00D7, U+00D8 and U+00DE among it, stays.
char16_t StrCharToLower(char16_t ch);
char StrHexDigit(unsigned n);  // "0123456789ABCDEF"[n & 15]

// The rules of strtol / strtoul with 32-bit results: leading white space,
// a sign, radix 0 takes the 0x and 0 prefixes; out-of-range values clamp
// (strtoul negates a minus sign's value as unsigned). end (may be null)
// receives the first character not used, or string when none was.
int32_t StrToInt(const char* string, const char** end, int radix);
int32_t StrToInt(const char16_t* string, const char16_t** end, int radix);
uint32_t StrToUnsigned(const char* string, const char** end, int radix);
uint32_t StrToUnsigned(const char16_t* string, const char16_t** end, int radix);
// The rules of wcstod, rounded to single precision; independent of locale.
float StrToFloat(const char16_t* string, const char16_t** end);

// Packed blocks of terminated strings: the string at the cursor when its
// terminator lies before end, moving the cursor past it; else null and the
// cursor stays.
const char* StrBlockNext(const char** cursor, const char* end);
const char16_t* StrBlockNext(const char16_t** cursor, const char16_t* end);

// The string hash that form files and token tables rely on for their
// duplicate checks; exact, and stable across builds. Hashes at most chars
// characters, stopping at the terminator. StrHashI folds a-z to A-Z first.
uint32_t StrHash(const char* string, unsigned chars = STR_UNBOUNDED);
uint32_t StrHash(const char16_t* string, unsigned chars = STR_UNBOUNDED);
uint32_t StrHashI(const char16_t* string, unsigned chars = STR_UNBOUNDED);

// Reads the next token at *cursor into dst: 1 when a token (possibly empty
// and quoted) was read, 0 at the end of the text. Delimiters before it are
// skipped; a '"' among the skipped ones (when '"' is a delimiter) opens a
// quoted token that only '"' (or the end of text) closes. The delimiter that
// ends an unquoted token stays at the cursor; the closing quote is consumed.
// Characters beyond dstChars - 1 are consumed and dropped. dstChars > 0.
int StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars, const char16_t* delimiters);

// UTF-8. A unit below 0x80 takes one byte, below 0x800 two, a surrogate
// pair four, any other unit (a lone surrogate half among them) three.
// StrToUtf8 stops before a character whose bytes do not fit beside the
// terminator and returns the bytes written, terminator excluded.
unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes);
// Bytes StrToUtf8 needs for at most chars units, terminator included.
unsigned StrUtf8Bytes(const char16_t* src, unsigned chars = STR_UNBOUNDED);
// Lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 open sequences of two, three
// and four bytes (a four-byte value above U+FFFF becomes a surrogate pair,
// one above U+10FFFF becomes U+FFFD);
// following bytes of the form 10xxxxxx add their six bits, other following
// bytes are consumed without adding any; any other byte with the top bit set
// is skipped. A sequence cut short by the terminator is dropped: the
// terminator is never passed. Returns the characters written.
unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars);

// Formatting with printf's conventions. In a narrow format %s takes a narrow
// string and %S a wide one; in a wide format %s takes a wide string and %S
// a narrow one (the same swap for %c and %C; an h or l/w length forces
// narrow or wide). Text that changes width goes through UTF-8. A precision
// on a string counts the source's characters, so it also bounds the read.
// Integer lengths follow this machine's C types (l and z are 64-bit; I64 and
// ll too); %p prints 16 upper-case hexadecimal digits; %n writes nothing.
// Not checked by the compiler (%S is not printf's), so keep formats literal.
//
// Output that does not fit is cut to dstChars - 1 characters; returns the
// characters written. dstChars 0 writes nothing and returns 0.
int StrPrintf(char* dst, unsigned dstChars, const char* format, ...);
int StrPrintf(char16_t* dst, unsigned dstChars, const char16_t* format, ...);
int StrPrintfV(char* dst, unsigned dstChars, const char* format, va_list args);
int StrPrintfV(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args);
