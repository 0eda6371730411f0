// Sound scripts: small compiled programs stored in place of a sound file.
// A script plays sounds and music, picks them at random, sets their volume,
// pitch, pan and 3-D mode, runs envelopes, waits, reads and writes keyed
// values and raises reverb environments; ambient loops, random one-shots and
// music changes are made of them.
//
// A script file is a chunk file of type 8: chunk 1 holds the file names
// (UTF-16, each ended by a 0), chunk 2 the code (SndScriptOp below). It is
// compiled once per cache entry and run by one context per playing instance
// from the engine step.
//
// The code comes from downloaded content, so nothing in it may stop the
// engine: operands that run past the code's end, jumps beyond it, unknown
// opcodes and endless loops halt the script; stack and register misuse
// reads or drops values as described below; arithmetic wraps; a name with
// ".." or an absolute path, or a disk name in a script of the archive, is
// refused and logged.
//
// Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"

#include <cstdint>

// The compiled code (tag 'scod', "HSndScriptCode"), shared by the cache
// entry and its contexts.
using HSndScriptCode = HHandle;
constexpr uint32_t SND_SCRIPT_CODE_TAG = HandleTag("scod");
// One run of a script (tag 'sctx', "HSndScriptContext").
using HSndScriptContext = HHandle;
constexpr uint32_t SND_SCRIPT_CONTEXT_TAG = HandleTag("sctx");

constexpr uint8_t SND_SCRIPT_FILE_TYPE = 8;
constexpr uint32_t SND_SCRIPT_CHUNK_NAMES = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;

constexpr uint32_t SND_SCRIPT_STACK = 32;
constexpr uint32_t SND_SCRIPT_REGISTERS = 32;
constexpr uint32_t SND_SCRIPT_MAX_STEPS = 499;   // instructions per run
constexpr uint32_t SND_SCRIPT_WAIT_MAX_MS = 300000;
constexpr uint32_t SND_SCRIPT_BUSY_WAIT_MS = 500;
constexpr uint32_t SND_SCRIPT_PLAYING_MS = 100;   // a halted script's wait for its sounds
constexpr uint32_t SND_SCRIPT_MUSIC_FADE_MAX_MS = 3500;
// The flags of the playing sound a context's info keeps: important, layered
// music, meter and the no-handle bit.
constexpr uint32_t SND_SCRIPT_KEPT_FLAGS = 0x8001A000;

// The instruction set. Operands follow the opcode little-endian: a byte
// (register), an i32 (push) or a u16 (jump target).
enum SndScriptOp : uint8_t {
    SND_OP_PUSH_REG = 0,        // byte
    SND_OP_SET_REG = 1,         // byte: register = top
    SND_OP_PUSH = 2,            // i32
    SND_OP_POP = 3,
    SND_OP_ADD = 4,
    SND_OP_SUB = 5,
    SND_OP_LESS = 6,
    SND_OP_JUMP_ZERO = 7,       // u16
    SND_OP_JUMP_NONZERO = 8,    // u16
    SND_OP_JUMP = 9,            // u16
    SND_OP_HALT = 10,
    SND_OP_WAIT = 11,
    SND_OP_RANDOM = 12,
    SND_OP_PLAY = 13,
    SND_OP_PAN = 14,
    SND_OP_VOLUME = 15,
    SND_OP_FREQUENCY = 16,
    SND_OP_MODE3D = 17,
    SND_OP_PRIORITY = 18,
    SND_OP_LIFETIME = 19,
    SND_OP_VOLUME_KEY = 20,
    SND_OP_PAN_KEY = 21,
    SND_OP_FREQUENCY_KEY = 22,
    SND_OP_ATTENUATION = 23,
    SND_OP_CATEGORY = 24,
    SND_OP_MUSIC_VALUE = 25,
    SND_OP_PLAY_MUSIC = 26,
    SND_OP_WAIT_PLAYING = 27,
    SND_OP_EQUAL = 28,
    SND_OP_ENVIRONMENT = 29,
    SND_OP_MUSIC_PLAYING = 30,
    SND_OP_STOP_MUSIC = 31,
    SND_OP_SET_MUSIC_VALUES = 32,
    SND_OP_IMPORTANT = 33,
    SND_OP_MUSIC_STATE = 34,
    SND_OP_MUSIC_STATE_BIT = 35,
    SND_OP_METER = 36,
    SND_OP_CALLBACK = 37,
    SND_OP_FADE_MUSIC = 38,
    SND_OP_RANDOM_OTHER = 39,
    SND_OP_NOT_EQUAL = 40,
    SND_OP_TYPE_SCALE = 41,
    SND_OP_ENVIRONMENT_LEVEL = 42,
    SND_OP_DISTANCE = 43,
    SND_OP_SET_LOCAL = 44,
    SND_OP_GET_LOCAL = 45,
    SND_OP_SET_VALUE = 46,
    SND_OP_GET_VALUE = 47,
    SND_OP_COUNT = 48,
};

// Bytes of an instruction, operands included (0 for an opcode past the
// set).
uint32_t SndScriptOpLength(uint8_t op);

// Whether the bytes are a script file (a chunk file of type 8).
bool SndScriptIsScript(const void* data, uint32_t bytes);
// Compiles the script file read from path (its folder is where its names
// are looked up; an archive path has none). Null when the bytes are no
// script file.
HSndScriptCode SndScriptCompile(const char16_t* path, const void* data, uint32_t bytes);
// The compiled code's names and code size (tests, the fuzz target).
uint32_t SndScriptNameCount(HSndScriptCode code);
const char16_t* SndScriptName(HSndScriptCode code, uint32_t n);
uint32_t SndScriptCodeBytes(HSndScriptCode code);   // the halt appended included

// A context for a playing sound of the code with its position, distance
// factor and flags (the sound's; a sound without a handle has
// SND_FLAG_NO_HANDLE_INTERNAL).
HSndScriptContext SndScriptCreateContext(HSndScriptCode code, const CVector3& position, float distanceFactor,
                                         uint32_t flags);
// One run: 0 when the script has finished, else the ms until the next.
uint32_t SndScriptRun(HSndScriptContext context);
// Halts it and stops its sounds with the fade; its music is let go.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptSetPosition(HSndScriptContext context, const CVector3& position);
void SndScriptSetVolume(HSndScriptContext context, float volume);
float SndScriptLevel(HSndScriptContext context);
int32_t SndScriptEnvironmentIndex(HSndScriptContext context);
// The environment flag, cleared by the call.
bool SndScriptTakeEnvironmentFlag(HSndScriptContext context);
// Back to its start: its sounds and music let go, stack and registers zero.
void SndScriptRestart(HSndScriptContext context);
void SndScriptSetValue(HSndScriptContext context, uint32_t key, int32_t value);

// For tests: the program counter (-1 halted), the stack from the bottom,
// a register and the sounds it holds.
int32_t SndScriptProgramCounter(HSndScriptContext context);
uint32_t SndScriptStack(HSndScriptContext context, int32_t* values);   // SND_SCRIPT_STACK values at most
int32_t SndScriptRegister(HSndScriptContext context, uint32_t index);
uint32_t SndScriptSoundCount(HSndScriptContext context);
bool SndScriptHasMusic(HSndScriptContext context);
