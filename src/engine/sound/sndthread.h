// The decode thread, "DsDecodeThread": all decoding and streaming of the
// sound engine. The game thread hands it tasks (decode a whole file into a
// device buffer, stream a long file through a ring buffer, fade a buffer
// out); the thread services each at the task's interval, sleeping until the
// nearest one wants service again or a new task arrives, and moves finished
// tasks to a done list that the game thread collects.
//
// Threads: everything here is for the game thread except the service pass,
// which the decode thread runs (or a test on a thread of its own, after
// SndDecodeSetThreadless). One lock guards both task lists and is never held
// while a task is serviced. A task's fields are written by the servicing
// thread until its done flag is set and read by the game thread only after;
// a stream's ring is written by the decode thread while the game thread
// plays it, which the device takes.
#pragma once

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/sound/snddevice.h"

#include <cstdint>

class CSndFilter;

// A decode task as the game thread holds it (tag 'sdec', "HDecodeTask").
// Closing the last handle detaches it from its task: a stream stops, a
// finished task is collected.
using HDecodeTask = HHandle;
constexpr uint32_t SND_DECODE_TAG = HandleTag("sdec");

constexpr uint32_t SND_DECODE_NO_SERVICE = 0xFFFFFFFF;   // a pass's answer: nothing to wait for

// Service intervals (ms).
constexpr uint32_t SND_DECODE_FULL_MS = 1;
constexpr uint32_t SND_DECODE_STREAM_MS = 166;
constexpr uint32_t SND_DECODE_FADE_MS = 50;
// The game thread collects finished tasks at most this often.
constexpr uint32_t SND_DECODE_COLLECT_MS = 166;

// A full decode grows its PCM by this much per step.
constexpr uint32_t SND_DECODE_STEP_BYTES = 4608;
// A stream's ring holds this many chunks (MP3 frames of PCM) and keeps this
// distance from the play cursor.
constexpr uint32_t SND_DECODE_RING_CHUNKS = 152;
constexpr uint32_t SND_DECODE_RING_GAP = 32;

// Files above this size stream (when the cache lets them).
constexpr uint32_t SND_STREAM_THRESHOLD = 262144;

// Starts the thread (MP3 tables first) on the device in use; always true.
bool SndDecodeStartThread();
// Stops the thread and destroys every task, pending or done, without
// running their callbacks.
void SndDecodeStopThread();

// Tests: while set, SndDecodeStartThread starts no thread and the test runs
// the service passes itself, so that it needs no timing.
void SndDecodeSetThreadless(bool threadless);
// One service pass over the pending tasks; the ms until the nearest task
// wants service again, or SND_DECODE_NO_SERVICE.
uint32_t SndDecodeServicePass();

// A task for a sound file's data (held valid by a lock on a duplicate of
// file for the task's life): a stream when flags have SND_FLAG_STREAMING,
// else a full decode into a static buffer, which runs passes decode steps
// per service. meter (may be null) watches the PCM; the task takes a
// reference.
HDecodeTask SndDecode(HFile file, const void* data, uint32_t bytes, uint32_t flags, CSndFilter* meter,
                      uint32_t passes);
// A stream of the music plug-in's instance token (musicplugin.h); the
// instance is stopped when the task is destroyed.
HDecodeTask SndDecodePlugin(uint32_t token);
// Done: true; then a buffer (null when the task failed) with one reference
// for the caller, its byte size and its format. The handle is closed and
// cleared unless the task is a stream with a buffer, which goes on
// refilling it. Not done: false.
bool SndDecodePoll(HDecodeTask* task, CSndBuffer** buffer, uint32_t* bytes, SndWaveFormat* format);
// Fades buffer out over fadeMs from startAttenuation, then releases it; the
// task takes a reference of its own.
void SndDecodeFadeOut(CSndBuffer* buffer, uint32_t fadeMs, int32_t startAttenuation);
// Called (game thread) when the task is destroyed while the thread runs; at
// once when the task is gone already.
using SndDecodeCallback = void (*)(uintptr_t userValue);
void SndDecodeSetCallback(HDecodeTask task, SndDecodeCallback fn, uintptr_t userValue);
// Whether a file streams: larger than SND_STREAM_THRESHOLD, and without drop
// counts or neither looping nor timed (a full decode drops the encoder's
// delay and padding, so a loop stays seamless).
bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags);
// Whether a sound file's MP3 data opens (a frame header within the
// decoder's search limit).
bool SndDecodeOpens(const void* data, uint32_t bytes);
// Destroys the finished tasks whose handles are closed or that have a
// callback; at most once per SND_DECODE_COLLECT_MS unless forced.
void SndDecodeCollect(bool force = false);

// Full decodes in flight.
uint32_t SndDecodeFullDecodes();
// Tasks pending and done (for tests).
uint32_t SndDecodePendingCount();
uint32_t SndDecodeDoneCount();
