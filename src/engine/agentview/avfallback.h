// Sequence fallbacks: the substitutes the views try when a model lacks a
// sequence they ask for, the variant substitutes the model engine plays in
// place of a missing suffixed sequence, the small sequence questions the
// views share, and the agent views' log lines.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t SEQ_NONE = 0xFFFFFFFF;

struct SeqFallbackRow {
    uint32_t sequence;
    uint32_t substitute[SEQ_FALLBACKS];
    uint32_t variant;
};
constexpr uint32_t SEQ_FALLBACK_ROWS = 57;
// The built-in table, in its order.
extern const SeqFallbackRow g_seqFallbackRows[SEQ_FALLBACK_ROWS];

// The suffix letters of the variants, in the order their ids are made.
constexpr char SEQ_VARIANT_LETTERS[] = "bhwsutpd";
// The id of sequence's variant for one of the suffix letters (or any
// letter of the character animation sets).
uint32_t SeqVariantId(uint32_t sequence, char letter);

// Builds the lookup and hands the variant pairs to the model engine (which
// takes them once per process). Part of the agent views' start-up; the
// lookup answers "none" before it.
void SeqFallbacksInit();
void SeqFallbacksShutdown();
// The variant pairs in the order they are handed over.
uint32_t SeqFallbackVariantPairs(ModelSeqFallback* out, uint32_t capacity);

// Attempt 0 is the sequence itself; 1 and 2 its substitutes, SEQ_NONE when
// it has no row or no such substitute. An attempt above SEQ_FALLBACKS is
// the caller's fault.
uint32_t SeqFallback(uint32_t sequence, uint32_t attempt);

// Seconds of the sequence at that index (1 for SEQ_NONE).
float SeqLength(HModel model, uint32_t seqIndex);
// An index of one of the animation's sequences: SEQ_NONE when it has none;
// variant 1.. picks the (variant - 1)th modulo the count, 0 a random one.
uint32_t SeqPickVariant(HModel model, uint32_t animationId, uint32_t variant);
// When the sequence's first event with that id comes, in seconds; +infinity
// when there is none.
float SeqEventTime(HModel model, uint32_t seqIndex, uint32_t eventId);

// The agent views' log: at most 256 characters. AvLogAgent wraps the line
// with the agent's coded name into the agent log text and logs it once the
// text is decoded.
void AvLog(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AvLogAgent(int severity, const char16_t* agentName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
