// The text system: coded text, its encoders, validation, decoding into the
// current language's display strings, and the game languages.
//
// Modules never pass display strings to each other: they pass coded text, a
// run of 16-bit units ending in a unit 0 that names a string of the string
// files by its id and carries typed arguments (numbers, literal strings,
// nested coded texts). Only TextDecode turns it into a display string.
//
// Everything here works on the calling thread's text context (property slot
// 6); text is encoded, decoded and released on the thread that owns it.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdarg>
#include <cstdint>

// ---- Coded text units ----

using TextStringId = uint32_t;

constexpr char16_t TERM_FINAL = 0;          // end of a coded text
constexpr char16_t TERM_INTERMEDIATE = 1;   // end of a literal, a literal segment or a nested text
constexpr char16_t CONCAT_CODED = 2;        // a further coded segment follows
constexpr char16_t CONCAT_LITERAL = 3;      // a literal segment follows
constexpr char16_t STRING_CHAR_FIRST = 10;  // lowest character of a literal
constexpr char16_t WORD_VALUE_BASE = 256;   // digit d is the unit d + 256
constexpr char16_t WORD_BIT_MORE = 0x8000;  // on every digit of a number but its last
constexpr uint32_t WORD_NUMBER_RADIX = 0x7F00;

// Argument types (the argument unit is WORD_VALUE_BASE + type).
constexpr uint32_t TEXT_PARAM_NUMBER_FIRST = 1;    // 1 to 6: "%num1%" to "%num6%"
constexpr uint32_t TEXT_PARAM_NUMBER_LAST = 6;
constexpr uint32_t TEXT_PARAM_LITERAL_FIRST = 7;   // 7 to 9: a literal string
constexpr uint32_t TEXT_PARAM_LITERAL_LAST = 9;
constexpr uint32_t TEXT_PARAM_SEGMENT_FIRST = 10;  // 10 to 12: a nested coded text
constexpr uint32_t TEXT_PARAM_SEGMENT_LAST = 12;
constexpr uint32_t TEXT_PARAM_ID_FIRST = 13;       // 13 to 15: an id for TextResolveIds
constexpr uint32_t TEXT_PARAM_ID_LAST = 15;

// String ids run from 0 to TEXT_STRING_COUNT - 1; TEXT_STRING_COUNT itself
// means "no text". String file = id / TEXT_STRINGS_PER_FILE.
constexpr TextStringId TEXT_STRING_COUNT = 100298;
constexpr TextStringId TEXT_STRING_NONE = TEXT_STRING_COUNT;
constexpr uint32_t TEXT_STRINGS_PER_FILE = 1024;

// Nested coded texts deeper than this are refused by validation, so that no
// text (ours or a server's) can drive the parser's walks arbitrarily deep.
constexpr uint32_t TEXT_NESTING_MAX = 32;

// ---- Rotating-buffer encoding ----
//
// Each returns coded text in a rotating buffer of the calling thread, valid
// until that thread's next TextReleaseBuffers (the end of the frame); a
// caller that keeps it longer copies it. Arguments are (type, value) pairs
// ended by a type 0: numbers (types 1 to 6 and 13 to 15) as unsigned 32-bit
// values, literals (7 to 9) as const char16_t*, nested coded texts (10 to 12)
// as const char16_t*.

const char16_t* TextEncodeId(TextStringId stringId);
const char16_t* TextEncode(TextStringId stringId, ...);
const char16_t* TextEncodeV(TextStringId stringId, va_list args);
// codedString's id and key with new arguments (its own are dropped).
const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...);
// A copy of existing followed by CONCAT_CODED and the new text.
const char16_t* TextAppendCoded(const char16_t* existing, const char16_t* codedString);
const char16_t* TextAppend(const char16_t* existing, TextStringId stringId, ...);
const char16_t* TextAppendId(const char16_t* existing, TextStringId stringId);

// Replaces every id argument of the types firstType to lastType (number
// types; callers pass 13 to 15) by what resolver makes of it: a coded text
// becomes a nested text of type 10 + (t - firstType), null an empty literal
// of type 7 + (t - firstType). Nested texts are walked too. When the result
// (or the input) is not valid coded text, the coded text of string id 0
// comes back instead.
using TextResolveFunc = const char16_t* (*)(uint32_t id);
const char16_t* TextResolveIds(const char16_t* codedString, uint32_t firstType, uint32_t lastType,
                               TextResolveFunc resolver);

// ---- Caller-buffer encoding ----
//
// The buffer is the caller's; each returns its first unit. Encode empties it
// first; Append joins the new text onto what is there (which must be a
// complete coded text, or nothing).

const char16_t* TextEncodeBuf(TArray<char16_t>* buffer, TextStringId stringId, ...);
const char16_t* TextEncodeBufId(TArray<char16_t>* buffer, TextStringId stringId);
const char16_t* TextAppendBuf(TArray<char16_t>* buffer, TextStringId stringId, ...);
const char16_t* TextAppendBufId(TArray<char16_t>* buffer, TextStringId stringId);
const char16_t* TextAppendBufCoded(TArray<char16_t>* buffer, const char16_t* codedString);

// ---- Decoding ----

// Receives the display string, valid only during the call.
using TextDecodeResultFunc = void (*)(void* param, const char16_t* string);
struct TextDecodeJob;

// Starts decoding codedString (which must be valid coded text beginning with
// a string id: anything else is a fatal assertion) in the context's language.
// When every string it needs is at hand, resultFunc is called before this
// returns; otherwise from a later TextUpdate. A caller that may go away
// before then cancels with the same (resultFunc, param).
TextDecodeJob* TextDecode(const char16_t* codedString, TextDecodeResultFunc resultFunc, void* param);
// Every pending decode started with exactly this pair never calls back.
void TextDecodeCancel(TextDecodeResultFunc resultFunc, void* param);

// The gate for coded text from outside (servers): true when it begins with
// a string id and is one complete, valid coded text up to its terminator,
// with string ids in range, numbers that fit their width, nesting within
// TEXT_NESTING_MAX and no literal ending in a lone escape. Never asserts and
// never reads past the terminator.
bool TextValidateCoded(const char16_t* codedString);

// ---- Settings ----

constexpr uint32_t LANGUAGES = 18;   // text language slots

uint32_t TextGetLanguage();
// Not checked: callers pass a language that LangValidate has accepted.
void TextSetLanguage(uint32_t language);
void TextSetFeminine(uint32_t flag);
// Bit i of bits[i / 32] marks string id i (below count) as enciphered: such
// strings are never encoded by id. bits must outlive the context. Installing
// again is allowed only with the same count.
void TextSetEncryptedSet(uint32_t count, const uint32_t* bits);
// How the cache requests a missing string file (by archive file id), and how
// many strings each file holds.
using TextDownloadFunc = void (*)(uint32_t fileId);
void TextSetDownloadFunc(TextDownloadFunc downloadFunc, uint32_t stringsPerFile);
// The archive paths of one language's string files, file i holding ids
// i * stringsPerFile to (i + 1) * stringsPerFile - 1. Once per language,
// after TextSetDownloadFunc.
void TextRegisterLanguageFiles(uint32_t language, uint32_t fileCount, const char16_t* const* files);

// ---- Per frame ----

// Advances the string cache: loads, expiry, delivery and finished decodes.
void TextUpdate(uint32_t elapsedMs);
// Ends the frame for the rotating buffers: every coded text they returned
// becomes invalid.
void TextReleaseBuffers();

// ---- Game languages ----

constexpr uint32_t LANG_ENGLISH = 0;
constexpr uint32_t LANG_KOREAN = 1;
constexpr uint32_t LANG_FRENCH = 2;
constexpr uint32_t LANG_GERMAN = 3;
constexpr uint32_t LANG_ITALIAN = 4;
constexpr uint32_t LANG_SPANISH = 5;
constexpr uint32_t LANG_CHINESE_TRADITIONAL = 6;
constexpr uint32_t LANG_CHINESE_SIMPLIFIED = 7;
constexpr uint32_t LANG_JAPANESE = 8;
constexpr uint32_t LANG_POLISH = 9;
constexpr uint32_t LANG_RUSSIAN = 10;
constexpr uint32_t LANG_FURTHER = 17;   // own string files, never chosen from the locale
constexpr uint32_t LANG_LIST_COUNT = 12;

// The languages a player may choose: 0 to 5 and 7.
bool LangIsSupported(uint32_t language);
// language when supported, else the user's language when supported, else 0.
uint32_t LangValidate(uint32_t language);
uint32_t LangGetCount();
// The language list: the user's language first, then the others in the
// order 0 to 10, 17. index must be below LangGetCount().
uint32_t LangGetByIndex(uint32_t index);
// The name string ids of a language; TEXT_STRING_NONE for an empty slot.
TextStringId LangGetNameStringId(uint32_t language);
TextStringId LangGetAltNameStringId(uint32_t language);
// The user's language is read from the locale at first use; this reads it
// again (after the locale setting changed) and rebuilds the list.
void LangRefreshUserLanguage();
