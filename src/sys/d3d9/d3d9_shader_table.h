// The shader instruction set as the checker, disassembler and assembler see
// it. Only this library includes it.
#pragma once

#include <cstdint>

namespace d3d9 {

constexpr uint32_t OP_DCL = 31;
constexpr uint32_t OP_DEFB = 47;
constexpr uint32_t OP_DEFI = 48;
constexpr uint32_t OP_TEXCOORD = 64;
constexpr uint32_t OP_TEX = 66;
constexpr uint32_t OP_DEF = 81;
constexpr uint32_t OP_PHASE = 0xFFFD;
constexpr uint32_t OP_COMMENT = 0xFFFE;
constexpr uint32_t OP_END = 0xFFFF;

constexpr uint32_t REG_TEMP = 0;
constexpr uint32_t REG_INPUT = 1;
constexpr uint32_t REG_CONST = 2;
constexpr uint32_t REG_ADDR = 3;   // a0 in vertex shaders, t# in pixel shaders
constexpr uint32_t REG_RASTOUT = 4;
constexpr uint32_t REG_ATTROUT = 5;
constexpr uint32_t REG_TEXCRDOUT = 6;
constexpr uint32_t REG_CONSTINT = 7;
constexpr uint32_t REG_COLOROUT = 8;
constexpr uint32_t REG_DEPTHOUT = 9;
constexpr uint32_t REG_SAMPLER = 10;
constexpr uint32_t REG_CONST2 = 11;
constexpr uint32_t REG_CONST4 = 13;
constexpr uint32_t REG_CONSTBOOL = 14;
constexpr uint32_t REG_LOOP = 15;
constexpr uint32_t REG_TEMPFLOAT16 = 16;
constexpr uint32_t REG_MISCTYPE = 17;
constexpr uint32_t REG_LABEL = 18;
constexpr uint32_t REG_PREDICATE = 19;

// Where an opcode may appear.
constexpr uint8_t IN_VS1 = 0x01;    // vs 1.x
constexpr uint8_t IN_VS2 = 0x02;    // vs 2.0 / 2.x
constexpr uint8_t IN_VS3 = 0x04;
constexpr uint8_t IN_PS1 = 0x08;    // ps 1.0-1.3
constexpr uint8_t IN_PS14 = 0x10;   // ps 1.4
constexpr uint8_t IN_PS2 = 0x20;    // ps 2.0 / 2.x
constexpr uint8_t IN_PS3 = 0x40;
constexpr uint8_t IN_VS = IN_VS1 | IN_VS2 | IN_VS3;
constexpr uint8_t IN_PS = IN_PS1 | IN_PS14 | IN_PS2 | IN_PS3;
constexpr uint8_t IN_2 = IN_VS2 | IN_VS3 | IN_PS2 | IN_PS3;
constexpr uint8_t IN_ALL = IN_VS | IN_PS;

struct OpInfo {
    uint16_t opcode;
    const char* name;
    uint8_t dst;      // 1: a destination parameter first
    uint8_t srcs;     // source parameters after it
    uint8_t where;    // IN_* bits
    uint8_t slots;    // instruction slots it takes
};

// Null for an opcode outside the table.
const OpInfo* FindOp(uint32_t opcode);
const OpInfo* FindOpByName(const char* name, uint32_t length);

// The IN_* bit of a version token (0 for one that is no version).
uint8_t VersionClass(uint32_t version);

// Source parameters of instructions whose count depends on the version
// (tex and texcoord before ps 1.4 have none, ps 1.4 one, ps 2.0 texld two).
uint32_t SourceCount(const OpInfo& op, uint32_t version);

extern const char* const g_usageNames[14];

}   // namespace d3d9
