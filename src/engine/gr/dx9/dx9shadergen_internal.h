// The generator's state and token writer, shared by its three steps:
// framework, position and haze (dx9shadergen.cpp), lighting
// (dx9shadergenlight.cpp) and texture coordinates (dx9shadergentex.cpp).
#pragma once

#include "engine/gr/dx9/dx9shadergen.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace IShaderGen {

// Opcodes and register types of the format.
constexpr uint32_t OP_MOV = 1, OP_ADD = 2, OP_MAD = 4, OP_MUL = 5, OP_RCP = 6, OP_RSQ = 7, OP_DP3 = 8, OP_DP4 = 9,
                   OP_MIN = 10, OP_MAX = 11, OP_SLT = 12, OP_SGE = 13, OP_M4X4 = 20, OP_M4X3 = 21, OP_M3X3 = 23, OP_DCL = 31,
                   OP_MOVA = 46, OP_DEF = 81, OP_END = 0xFFFF;
constexpr uint32_t REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_ADDR = 3, REG_RASTOUT = 4, REG_ATTROUT = 5,
                   REG_TEXCRDOUT = 6;

constexpr uint32_t MASK_X = 1, MASK_Y = 2, MASK_Z = 4, MASK_W = 8, MASK_XY = 3, MASK_XYZ = 7, MASK_ZW = 12,
                   MASK_ALL = 15;
constexpr uint32_t SWZ_XYZW = 0xE4, SWZ_X = 0x00, SWZ_Y = 0x55, SWZ_Z = 0xAA, SWZ_W = 0xFF, SWZ_WYZX = 0x27;

// The first placeholder register of a literal; the finishing step moves
// literals behind the named constants.
constexpr uint32_t CONST_FLOAT_OFFSET = 512;

// A register as a parameter token without mask or swizzle; 0 is none.
constexpr uint32_t Reg(uint32_t type, uint32_t number) {
    return 0x80000000u | (type & 7) << 28 | (type & 0x18) << 8 | number;
}
constexpr uint32_t NO_REG = 0;
constexpr uint32_t REG_NUMBER_MASK = 0x7FF;

// One operand of an instruction.
struct Opnd {
    uint32_t token;
    bool relative = false;   // c[a0.x + number]
};

inline Opnd Dst(uint32_t reg, uint32_t mask = MASK_ALL) { return {reg | mask << 16}; }
inline Opnd Src(uint32_t reg, uint32_t swizzle = SWZ_XYZW) { return {reg | swizzle << 16}; }
inline Opnd Neg(Opnd operand) {
    operand.token |= 1u << 24;
    return operand;
}

// The m_temp slots.
enum Slot : uint32_t {
    eyeDirWorld, eyeDirView, eyeDirTangent, halfAngleWorld, halfAngleView, halfAngleTangent,
    lightDirObject, lightDirWorld, lightDirTangent, normal, tangent, binormal, normalTangent, normalView,
    normalWorld, posView, posWorld, oPos, facing, lightAccum, lightAccumDual, slotUnused, slotCount
};

class Dx9ShaderGen {
public:
    Dx9ShaderGen(std::vector<uint32_t>* tokens, std::vector<Dx9ShaderConstPair>* constants, uint32_t key,
               uint32_t fvf, uint32_t boneCount);

    // Writes the whole shader; false when the constants overflowed.
    bool Run(uint32_t texCoordCount, const uint32_t* texCoords);

    // Token writing.
    void Op(uint32_t opcode, Opnd dst, std::initializer_list<Opnd> sources);
    uint32_t Dx9ShaderGenTempAlloc();
    void Dx9ShaderGenTempFree(uint32_t reg);
    // The register of a named constant (a temp-free register token).
    uint32_t Dx9ShaderGenConstReg(uint32_t id, uint32_t count);
    // Row k of the world transform: grWorld, or the skinned vertex's
    // palette entry.
    Opnd World(uint32_t row);
    Opnd Dx9ShaderGenLiteral(float value);
    static uint32_t Temp(uint32_t number) { return Reg(REG_TEMP, number); }
    static uint32_t Input(uint32_t number) { return Reg(REG_INPUT, number); }

    // Shared vertex values, computed on first request; the slot's register.
    uint32_t PosWorld();
    uint32_t PosView();
    uint32_t NormalWorld();
    uint32_t NormalView();
    uint32_t NormalTangent();
    uint32_t EyeDirWorld();
    uint32_t EyeDirView();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleView();
    uint32_t HalfAngleTangent();
    uint32_t LightDirObject();
    uint32_t LightDirWorld();
    uint32_t LightDirTangent();
    void Normalise(uint32_t reg);
    // A new temporary with the world-space direction d in object space.
    uint32_t ToObject(Opnd d);
    // A new temporary with d in tangent space, normalised.
    uint32_t ToTangent(uint32_t world, bool negate);

    // The steps.
    void Declare();
    void Position(bool keepClip);
    void Lighting();
    void TexCoords(uint32_t count, const uint32_t* words);
    void Haze();
    void Finish();

    uint32_t m_key;
    uint32_t m_fvf;
    bool m_skinned;
    uint32_t m_temp[slotCount];

private:
    std::vector<uint32_t>* m_tokens;
    std::vector<Dx9ShaderConstPair>* m_constants;
    uint32_t m_boneCount;
    uint32_t m_constRegs[SHADER_CONST_COUNT];
    uint32_t m_constRegIndex = 0;
    std::vector<float> m_literals;
    std::vector<size_t> m_literalAt;   // tokens that name a literal placeholder
    uint32_t m_tempRegisters = 0;
    bool m_overflow = false;
};

}  // namespace IShaderGen
