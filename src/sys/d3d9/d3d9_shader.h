// Shader bytecode: the structural checker the runtime runs on every shader
// (and content checks run on downloaded shaders), a disassembler for test
// listings and a small assembler for tests and for the shaders the program
// writes itself.
//
// The checker reads at most count tokens and never loops longer than the
// stream: every step moves forward by at least one token.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SysD3d9ShaderError : uint32_t {
    SYS_D3D9_SHADER_OK,
    SYS_D3D9_SHADER_EMPTY,          // no version token
    SYS_D3D9_SHADER_VERSION,        // not a vs/ps 1.x-3.0 version token
    SYS_D3D9_SHADER_NO_END,         // the stream ends before the end token
    SYS_D3D9_SHADER_OPCODE,         // an opcode the version does not have
    SYS_D3D9_SHADER_LENGTH,         // an instruction length unlike its operands
    SYS_D3D9_SHADER_PARAMETER,      // a parameter token without its high bit, or a reserved bit set
    SYS_D3D9_SHADER_REGISTER,       // a register type or number the version does not have
    SYS_D3D9_SHADER_COMMENT,        // a comment running past the stream
    SYS_D3D9_SHADER_ABOVE_VERSION,  // refused by caps: the version is above the profile's
    SYS_D3D9_SHADER_TEMPS,          // refused by caps: more temporaries than NumTemps
    SYS_D3D9_SHADER_SLOTS,          // refused by caps: more instructions than the slots
    SYS_D3D9_SHADER_CONSTANTS,      // refused by caps: a constant register beyond the caps
    SYS_D3D9_SHADER_ERROR_COUNT
};

const char* SysD3d9ShaderErrorName(uint32_t error);

// What the checker learned of a shader.
struct SysD3d9ShaderInfo {
    uint32_t version;        // the version token
    bool pixel;
    uint32_t tokens;         // the stream's length, end token included (when well formed)
    uint32_t instructions;   // instruction slots (comments, dcl, def and end excluded)
    uint32_t temps;          // highest temporary used + 1
    uint32_t constants;      // highest float constant used or defined + 1 (relative reads: the base)
    uint32_t error;          // SysD3d9ShaderError
    uint32_t errorAt;        // index of the token the error was found at
    uint32_t wholeTokens;    // tokens before the instruction the error is in (all of them when fine)
};

// The limits a profile puts on shaders; 0 in a field: no limit of that kind.
struct SysD3d9ShaderLimits {
    uint32_t maxVersion;     // highest accepted version token of the kind (vs 0xFFFE...., ps 0xFFFF....)
    uint32_t maxTemps;
    uint32_t maxSlots;
    uint32_t maxConstants;
};

// Checks the structure (and, with limits, the profile) of a shader of at
// most count tokens. Returns the error (SYS_D3D9_SHADER_OK when fine).
uint32_t SysD3d9CheckShader(const uint32_t* tokens, size_t count, const SysD3d9ShaderLimits* limits,
                            SysD3d9ShaderInfo* info);

// The limits a device with these caps puts on vertex or pixel shaders. A
// 2.x vertex shader counts as 2.0; software vertex processing runs vertex
// shaders up to 3.0 whatever the caps say.
SysD3d9ShaderLimits SysD3d9ShaderLimitsOf(const SysD3d9Caps& caps, bool pixel, bool softwareVertexProcessing);

// The check the device makes when a shader is created, for content checks:
// true when a device with these caps would take the shader.
bool SysD3d9ValidateShader(const uint32_t* tokens, size_t count, const SysD3d9Caps& caps,
                           bool softwareVertexProcessing, SysD3d9ShaderInfo* info = nullptr);

// One line per instruction ("vs_2_x", "dcl_position v0", "m4x4 oPos, v0,
// c0", "mad oFog, -r0.z, c4.x, c4.y"). A malformed stream lists what came
// before the fault and then "; error: <name> at <token>".
std::string SysD3d9Disassemble(const uint32_t* tokens, size_t count);

// Assembles the listing form above (one instruction per line, ';' or '//'
// start a comment) into tokens with lengths as 2.0 and later write them.
// False, with the line and reason in *error, for text it does not know.
bool SysD3d9Assemble(const char* text, std::vector<uint32_t>* tokens, std::string* error);
