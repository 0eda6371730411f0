// The back end's one way in, and the table its commands run through.
//
// Dx9DdiProcess, which the back end registers as "dx9" (ddi.h), takes a run of packets for one context
// and hands each to Dx9DdiCommand, which looks the packet's type up in
// DX9_COMMANDS (dx9commands.cpp) and runs its handler. A command whose
// handler is not there answers DDI_RESULT_FAILED, the protocol's answer for
// a command without a handler: each part of the back end fills its entries
// in that table and nothing else here.
#pragma once

#include "engine/gr/device/ddi.h"

#include <array>
#include <cstdint>

struct Dx9Context;

// The back end's entry (a DdiProcessProc).
uint32_t Dx9DdiProcess(uint32_t contextId, uint32_t bytes, const void* packets);

// A command's handler: the packet (its size already checked against the
// entry's minimum) and its byte count (for a draw batch, the whole batch).
// context is the entry the call found for its context id, possibly null.
using Dx9CommandHandler = uint32_t (*)(uint32_t contextId, Dx9Context* context, const uint8_t* packet,
                                       uint32_t bytes);

// What a command needs before its handler runs; a command sent without it
// is a fault of the front end's, and fatal.
constexpr uint32_t DX9_NEEDS_CONTEXT = 0x1;            // "context"
constexpr uint32_t DX9_NEEDS_DEVICE = 0x2;             // "context->device"
constexpr uint32_t DX9_NEEDS_DEVICE_TO_APPLY = 0x4;    // the same, when its apply word is set (1, 20)
constexpr uint32_t DX9_NEEDS_D3D = 0x8;                // "d3d": the object the create command loaded

struct Dx9CommandEntry {
    uint32_t minBytes;   // the packet's fixed record
    uint32_t needs;      // DX9_NEEDS_*
    Dx9CommandHandler handler;
};

// By command type: handlers of the types inside a draw batch (22 to 25) and
// of the unused ones are null, and the dispatcher answers those itself.
extern const std::array<Dx9CommandEntry, DDI_CMDS> DX9_COMMANDS;

// The release command (28) for the id types the back end mirrors: geosets
// (4), performance graphs (6), material shaders (7) and textures (10).
using Dx9ReleaseHandler = void (*)(Dx9Context* context, uint32_t id);
extern const Dx9ReleaseHandler DX9_RELEASE[DDI_IDS];

// The steps of creating and destroying a context that belong to the device
// and window code: the game window (1 made, 0 failed) and the teardown of
// the device and its objects. Null while that code is not there.
using Dx9ContextStep = uint32_t (*)(Dx9Context* context);
extern const Dx9ContextStep DX9_CREATE_WINDOW;
using Dx9ContextTeardown = void (*)(Dx9Context* context);
extern const Dx9ContextTeardown DX9_TEARDOWN;

// Runs one packet of at most bytes bytes: writes its advance, returns its
// result. A packet shorter than its header or its record, or longer than
// the bytes left, is refused (DDI_RESULT_FAILED, advance 0): the walk
// cannot step over it.
uint32_t Dx9DdiCommand(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes,
                       uint32_t* advance);

// The command handlers defined here.
uint32_t Dx9CmdDestroyContext(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdGetVendor(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdGetWindow(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdCreateContext(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdEnumAdapter(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdEnumMode(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdRelease(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);

// The thread bound to the back end, 0 while it is free.
uint32_t Dx9DdiThreadId();

// Runs the back end at single precision, as its arithmetic was written for,
// and gives the caller's precision back however the scope ends: around
// every entry call and the game window's procedure.
class CDx9FpuSingle {
public:
    CDx9FpuSingle();
    ~CDx9FpuSingle();
    CDx9FpuSingle(const CDx9FpuSingle&) = delete;
    CDx9FpuSingle& operator=(const CDx9FpuSingle&) = delete;

private:
    uint32_t m_previous;
};
