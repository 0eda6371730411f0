// Where decodes get their strings: the string cache fills this seam.
//
// A decode job asks for each string id it needs with Request; the source
// answers every request exactly once with TextDecodeJobContinue, never from
// inside Request itself (the job counts its requests first), but from its
// Update: the one TextDecode runs right after its requests (so strings at
// hand are delivered before TextDecode returns) or a later frame's
// TextUpdate. The record it passes is its own; the job hands it back to
// Unpack with the key the coded text gave for that string.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

class CTextStringSource {
public:
    virtual ~CTextStringSource() = default;

    virtual void Request(uint32_t language, TextStringId id, TextDecodeJob* job) = 0;
    // The per-frame step: loads, expiry and delivery.
    virtual void Update(uint32_t elapsedMs) = 0;
    // The terminated string of a delivered record, deciphered with key (0:
    // none), into string (emptied first).
    virtual void Unpack(const void* record, uint64_t key, TArray<char16_t>* string) = 0;
    // The context is going away: forget every request; no job may be
    // continued after this.
    virtual void Detach() = 0;
};

// The calling thread's text context gets its strings from source (null: no
// source); the context does not own it.
void TextSetStringSource(CTextStringSource* source);
CTextStringSource* TextGetStringSource();

// A requested string has arrived for job.
void TextDecodeJobContinue(TextDecodeJob* job, TextStringId id, const void* record);
