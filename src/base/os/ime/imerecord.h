// The input-method layer's records for the edit controls, and the state
// they are built from. Everything here is pure: the layer reads the input
// method and hands what it read to these builders, so that what the
// controls receive can be checked without an input method.
//
// Blocks are allocated with MEM_ALLOC and freed by whoever reads the OS
// input record that carries them.
#pragma once

#include "sys/ime/ime.h"

#include <cstdint>

// The language of the current keyboard layout's input method.
enum ImeLang : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,   // Traditional Chinese
    IME_LANG_CHS = 3,   // Simplified Chinese
    IME_LANG_JPN = 4,
};

uint32_t ImeLangFromLayout(uintptr_t layout);
// Whether candidate lists of this language are drawn top to bottom.
// chsIdentified: the Simplified Chinese input method is one we know.
uint32_t ImeVerticalFlag(uint32_t lang, bool chsIdentified);
// The layout flag given with candidate lists after a layout change.
uint32_t ImeLayoutFlag(uint32_t lang, uintptr_t layout);
// 0 when closed; else bit 0 and, for Chinese, the mode index in bits 16 up.
// Korean and Chinese without the native conversion bit count as closed.
uint32_t ImeStatusWord(bool open, uint32_t conversion, uint32_t lang, uint32_t modeIndex);

// ---------------------------------------------------------------------------
// The focused control's text with the composition spliced in

constexpr uint32_t IME_MAX_CLAUSES = 256;
constexpr uint32_t IME_MAX_STRING = 255;   // units read from the input method at most
constexpr uint8_t IME_ATTR_OTHER = 6;

struct ImeClause {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};

struct ImeComp {
    uint32_t start;
    uint32_t end;
    uint32_t cursor;
    uint32_t composing;
    uint32_t interim;
    uint32_t clauseCount;
    ImeClause clauses[IME_MAX_CLAUSES];
    char16_t* text;      // always terminated
    uint32_t units;      // including the terminator
    uint32_t capacity;
};

ImeComp* ImeCompCreate();
void ImeCompDestroy(ImeComp* comp);
// count units including the terminator (a missing terminator is added).
void ImeCompSetText(ImeComp* comp, const char16_t* text, uint32_t count);
void ImeCompSetSelection(ImeComp* comp, uint32_t caret, uint32_t start, uint32_t end);
// A result: replaces the composition and leaves the caret after it.
void ImeCompApplyResult(ImeComp* comp, const char16_t* result, uint32_t units);
// A composition string: replaces the composition; cursor is in it.
void ImeCompApplyComposition(ImeComp* comp, const char16_t* string, uint32_t units, uint32_t cursor,
                             uint32_t lang);
// The end of a composition: what was composed stays in the text.
void ImeCompEnd(ImeComp* comp);
// Clauses from the input method's offsets (the first is 0, the last
// normally the composition's length) and one attribute per unit. No offsets
// leave the clauses as they were.
void ImeCompSetClauses(ImeComp* comp, const uint32_t* offsets, uint32_t offsetCount,
                       const uint8_t* attributes, uint32_t attributeCount, uint32_t length);

// ---------------------------------------------------------------------------
// Records

constexpr uint32_t IME_CANDIDATE_HEAD = 8;
constexpr uint32_t IME_CANDIDATE_UNITS = 2560;
constexpr uint32_t IME_PAGE_MAX = 10;

struct ImeCandidatePage {
    uint32_t start;
    uint32_t size;
};
// Pages formed by the candidates' lengths (input methods that give no pages
// of their own).
ImeCandidatePage ImeCandidatePageByLength(const uint32_t* lengths, uint32_t count, uint32_t selection);
ImeCandidatePage ImeCandidatePageOfList(uint32_t lang, uint32_t selection, uint32_t pageStart,
                                        uint32_t pageSize);

struct ImeCandidateOptions {
    uint32_t lang;
    uint32_t vertical;
    uint32_t layoutFlag;
    bool pagesByLength;    // Simplified Chinese input methods that need it
    bool showSelection;    // false: the selection word is -1
};
// The bytes of a list as the input method wrote it that may be read (its
// size word can only shorten them); 0 when the list is malformed or empty:
// shorter than its head, or its offsets table runs past it.
uint32_t ImeCandidateListBytes(const SysCandidateList* list, uint32_t bytes);
// A candidate record from a list of bytes bytes as the input method wrote
// it; null when the list is malformed or empty.
uint32_t* ImeBuildCandidateRecord(const SysCandidateList* list, uint32_t bytes,
                                  const ImeCandidateOptions& options);
uint32_t* ImeBuildReadingRecord(uint32_t horizontal, const char16_t* reading, uint32_t units,
                                int32_t errorIndex);
uint32_t* ImeBuildCompositionRecord(const ImeComp* comp);

// Whether a key the input method took (control, shift, virtual key) is one
// of its hot keys that the game must not see.
bool ImeIsHotKey(bool control, bool shift, uint32_t key);

// ---------------------------------------------------------------------------
// For the Text Services Framework's side of the layer

// Replaces text[start, end) (kept inside the text) by units of string;
// start and end then hold the inserted stretch.
void ImeCompReplace(ImeComp* comp, uint32_t start, uint32_t end, const char16_t* string, uint32_t units);

struct ImeCandidateHeader {
    uint32_t vertical;
    uint32_t count;        // candidates in the whole list
    uint32_t layoutFlag;
    uint32_t selection;    // -1: none shown
    uint32_t pageStart;
    uint32_t pageSize;
};
// A candidate record of the page's strings as the input method handed them
// out one by one (terminated; null for an empty one), at most IME_PAGE_MAX
// of them, cut as in ImeBuildCandidateRecord.
uint32_t* ImeBuildCandidateRecordFromStrings(const ImeCandidateHeader& header, const char16_t* const* strings,
                                             uint32_t count);
