// The translator's working state, shared by its files: the instructions read
// from the stream, what a first pass learned of them, and the text being
// written. Only the translator's files include it.
#pragma once

#include "sys/d3d9/gl/d3d9_glsl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3d9 {
struct OpInfo;
}

namespace glsl {

// The register types of the token format.
enum : uint32_t {
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    REG_ADDR = 3,   // a0 in vertex shaders, t# in pixel shaders
    REG_RASTOUT = 4,
    REG_ATTROUT = 5,
    REG_TEXCRDOUT = 6,
    REG_CONSTINT = 7,
    REG_COLOROUT = 8,
    REG_DEPTHOUT = 9,
    REG_SAMPLER = 10,
    REG_CONSTBOOL = 14,
    REG_LOOP = 15,
    REG_LABEL = 18,
    REG_PREDICATE = 19,
};

// Opcodes the translator names (the rest go through the table by number).
enum : uint32_t {
    OP_NOP = 0, OP_MOV, OP_ADD, OP_SUB, OP_MAD, OP_MUL, OP_RCP, OP_RSQ, OP_DP3, OP_DP4, OP_MIN, OP_MAX,
    OP_SLT, OP_SGE, OP_EXP, OP_LOG, OP_LIT, OP_DST, OP_LRP, OP_FRC, OP_M4X4, OP_M4X3, OP_M3X4, OP_M3X3,
    OP_M3X2, OP_CALL, OP_CALLNZ, OP_LOOP, OP_RET, OP_ENDLOOP, OP_LABEL, OP_DCL, OP_POW, OP_CRS, OP_SGN,
    OP_ABS, OP_NRM, OP_SINCOS, OP_REP, OP_ENDREP, OP_IF, OP_IFC, OP_ELSE, OP_ENDIF, OP_BREAK, OP_BREAKC,
    OP_MOVA, OP_DEFB, OP_DEFI,
    OP_TEXCOORD = 64, OP_TEXKILL, OP_TEX, OP_TEXBEM, OP_TEXBEML, OP_TEXREG2AR, OP_TEXREG2GB, OP_TEXM3X2PAD,
    OP_TEXM3X2TEX, OP_TEXM3X3PAD, OP_TEXM3X3TEX, OP_RESERVED0, OP_TEXM3X3SPEC, OP_TEXM3X3VSPEC, OP_EXPP,
    OP_LOGP, OP_CND, OP_DEF, OP_TEXREG2RGB, OP_TEXDP3TEX, OP_TEXM3X2DEPTH, OP_TEXDP3, OP_TEXM3X3,
    OP_TEXDEPTH, OP_CMP, OP_BEM, OP_DP2ADD, OP_DSX, OP_DSY, OP_TEXLDD, OP_SETP, OP_TEXLDL, OP_BREAKP,
    OP_PHASE = 0xFFFD, OP_COMMENT = 0xFFFE, OP_END = 0xFFFF,
};

struct Param {
    uint32_t token = 0;
    uint32_t address = 0;   // the relative-address token, when the version has them
    bool hasAddress = false;
};

struct Inst {
    uint32_t opcode = 0;
    uint32_t controls = 0;   // bits 16-23 of the instruction token
    bool coissue = false;
    bool predicated = false;
    Param dst;
    Param src[4];
    uint32_t srcCount = 0;
    Param pred;
    uint32_t dclToken = 0;            // dcl: the usage token
    const uint32_t* literals = nullptr;   // def, defi, defb
};

struct Def {
    uint32_t reg;
    uint32_t bits[4];
};

constexpr uint32_t MAX_INSTRUCTIONS = 4096;   // far above any profile's slots: bounds the output
constexpr uint32_t MAX_NESTING = 8;
constexpr uint32_t MAX_LABELS = 2048;

struct Translator {
    const uint32_t* tokens = nullptr;
    uint32_t count = 0;
    SysD3d9GlslKey key = {};
    SysD3d9GlslShader* out = nullptr;

    uint32_t version = 0;
    bool pixel = false;
    bool ps1 = false;    // ps 1.0-1.3
    bool ps14 = false;   // ps 1.4
    bool vs1 = false;    // vs 1.x
    bool two = false;    // 2.0 and later

    std::vector<Inst> insts;
    std::vector<Def> defs;    // def, in stream order (a later one wins)
    std::vector<Def> defis;
    std::vector<Def> defbs;
    uint32_t tempsUsed = 0;          // bit per r#
    uint32_t texRegsUsed = 0;        // ps 1.x t# registers
    uint32_t inputLocation[16];      // vs: v# -> location, 0xFF when not declared
    uint32_t inputsRead = 0;         // vs: bit per v# read
    uint32_t samplerDecl[16];        // ps 2.0: dcl'd sampler kind + 1, 0 when not declared
    bool usesRelative = false;
    bool usesA0 = false, usesLoop = false, usesPredicate = false;
    bool writesDepth = false, writesPointSize = false;
    bool usesBump = false;
    bool usesM3 = false;
    bool needsBudget = false;
    uint32_t loopSerial = 0;
    uint32_t valueSerial = 0;

    // The function being written (main's body or a label's) and its blocks.
    std::string* code = nullptr;
    std::string mainBody;
    std::vector<std::string> labelBodies;   // parallel to labelNumbers
    std::vector<uint32_t> labelNumbers;
    std::vector<std::vector<uint32_t>> labelCalls;   // labels each function calls; [0] is main
    uint32_t function = 0;                  // 0 main, i + 1 label i
    std::vector<char> blocks;               // 'i' if, 'e' else, 'l' loop, 'r' rep
    std::string pendingCommit;              // a write held back for a co-issued partner
    bool holdCommit = false;
    bool predicateApplied = false;          // Write honoured the instruction's predicate
    std::vector<std::string> loopRestore;   // per open loop: the line giving the outer aL back
    uint32_t pads = 0;                      // texm3x2pad/texm3x3pad rows since the last matrix op                // the next instruction is co-issued with this one
    uint32_t indent = 1;

    std::string error;

    bool Fail(const std::string& why) {
        if (error.empty())
            error = why;
        return false;
    }

    void Line(const std::string& text);
};

// d3d9_glsl_operand.cpp
uint32_t RegType(uint32_t token);
uint32_t RegNumber(uint32_t token);
std::string Float(float value);
std::string FloatBits(uint32_t bits);
// A source as a vec4 expression: register, swizzle and modifier applied.
// offset: added to the register number (matrix rows).
bool Source(Translator& t, const Param& p, uint32_t offset, std::string* expr);
// The register of a destination or texkill operand read as a vec4, unswizzled.
bool RegisterValue(Translator& t, uint32_t token, std::string* expr);
// The scalar a scalar instruction takes from its source (its last selector).
std::string Scalar(const std::string& source);
// Writes value (a vec4 expression) to the destination with its mask, shift,
// saturation and range; components outside produced (mask bits) are left.
bool Write(Translator& t, const Inst& inst, const std::string& value, uint32_t produced);
std::string MaskSuffix(uint32_t mask);
bool Condition(Translator& t, uint32_t comparison, const std::string& a, const std::string& b, std::string* expr);
bool BoolSource(Translator& t, const Param& p, std::string* expr);

// d3d9_glsl_ops.cpp
bool EmitInstruction(Translator& t, const Inst& inst);

// d3d9_glsl_tex.cpp
bool EmitTexture(Translator& t, const Inst& inst, bool* handled);
uint32_t SamplerKind(const Translator& t, uint32_t sampler);
std::string Sample(Translator& t, uint32_t sampler, const std::string& coord);

}   // namespace glsl
