// The structural checker of shader bytecode, and the limits a profile puts
// on it.
#include "sys/d3d9/d3d9_shader.h"

#include "sys/d3d9/d3d9_shader_table.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {

namespace {

// Columns are opcode, name, destination count, source count, the version classes that have the
// instruction, and slots. Comment and end tokens have no row because SysD3d9CheckShader handles
// them before the lookup. The source counts of tex, texcoord and sincos vary by version, so take
// them from SourceCount. The literals of def, defi and defb and the usage token of dcl are not
// counted here either.
const OpInfo s_ops[] = {
    {0, "nop", 0, 0, IN_ALL, 1},           {1, "mov", 1, 1, IN_ALL, 1},          {2, "add", 1, 2, IN_ALL, 1},
    {3, "sub", 1, 2, IN_ALL, 1},           {4, "mad", 1, 3, IN_ALL, 1},          {5, "mul", 1, 2, IN_ALL, 1},
    {6, "rcp", 1, 1, IN_VS | IN_PS2 | IN_PS3, 1},                                {7, "rsq", 1, 1, IN_VS | IN_PS2 | IN_PS3, 1},
    {8, "dp3", 1, 2, IN_ALL, 1},           {9, "dp4", 1, 2, IN_ALL, 1},          {10, "min", 1, 2, IN_VS | IN_PS2 | IN_PS3, 1},
    {11, "max", 1, 2, IN_VS | IN_PS2 | IN_PS3, 1},                               {12, "slt", 1, 2, IN_VS, 1},
    {13, "sge", 1, 2, IN_VS, 1},           {14, "exp", 1, 1, IN_VS | IN_PS2 | IN_PS3, 1},
    {15, "log", 1, 1, IN_VS | IN_PS2 | IN_PS3, 1},                               {16, "lit", 1, 1, IN_VS, 1},
    {17, "dst", 1, 2, IN_VS, 1},           {18, "lrp", 1, 3, IN_ALL, 1},         {19, "frc", 1, 1, IN_VS | IN_PS2 | IN_PS3, 1},
    {20, "m4x4", 1, 2, IN_VS | IN_PS2 | IN_PS3, 4},                              {21, "m4x3", 1, 2, IN_VS | IN_PS2 | IN_PS3, 3},
    {22, "m3x4", 1, 2, IN_VS | IN_PS2 | IN_PS3, 4},                              {23, "m3x3", 1, 2, IN_VS | IN_PS2 | IN_PS3, 3},
    {24, "m3x2", 1, 2, IN_VS | IN_PS2 | IN_PS3, 2},                              {25, "call", 0, 1, IN_2, 1},
    {26, "callnz", 0, 2, IN_2, 1},         {27, "loop", 0, 2, IN_2, 1},          {28, "ret", 0, 0, IN_2, 1},
    {29, "endloop", 0, 0, IN_2, 1},        {30, "label", 0, 1, IN_2, 0},         {OP_DCL, "dcl", 1, 0, IN_VS | IN_PS2 | IN_PS3, 0},
    {32, "pow", 1, 2, IN_VS2 | IN_VS3 | IN_PS2 | IN_PS3, 3},                     {33, "crs", 1, 2, IN_2, 2},
    {34, "sgn", 1, 3, IN_VS2 | IN_VS3, 3}, {35, "abs", 1, 1, IN_2, 1},           {36, "nrm", 1, 1, IN_2, 3},
    {37, "sincos", 1, 3, IN_2, 8},         {38, "rep", 0, 1, IN_2, 1},           {39, "endrep", 0, 0, IN_2, 1},
    {40, "if", 0, 1, IN_2, 1},             {41, "ifc", 0, 2, IN_2, 1},           {42, "else", 0, 0, IN_2, 1},
    {43, "endif", 0, 0, IN_2, 1},          {44, "break", 0, 0, IN_2, 1},         {45, "breakc", 0, 2, IN_2, 1},
    {46, "mova", 1, 1, IN_VS2 | IN_VS3, 1},                                      {OP_DEFB, "defb", 1, 0, IN_2, 0},
    {OP_DEFI, "defi", 1, 0, IN_2, 0},      {OP_TEXCOORD, "texcoord", 1, 0, IN_PS1 | IN_PS14, 1},
    {65, "texkill", 1, 0, IN_PS, 1},       {OP_TEX, "tex", 1, 0, IN_PS, 1},      {67, "texbem", 1, 1, IN_PS1, 1},
    {68, "texbeml", 1, 1, IN_PS1, 1},      {69, "texreg2ar", 1, 1, IN_PS1, 1},   {70, "texreg2gb", 1, 1, IN_PS1, 1},
    {71, "texm3x2pad", 1, 1, IN_PS1, 1},   {72, "texm3x2tex", 1, 1, IN_PS1, 1},  {73, "texm3x3pad", 1, 1, IN_PS1, 1},
    {74, "texm3x3tex", 1, 1, IN_PS1, 1},   {76, "texm3x3spec", 1, 2, IN_PS1, 1}, {77, "texm3x3vspec", 1, 1, IN_PS1, 1},
    {78, "expp", 1, 1, IN_VS, 1},          {79, "logp", 1, 1, IN_VS, 1},         {80, "cnd", 1, 3, IN_PS1 | IN_PS14, 1},
    {OP_DEF, "def", 1, 0, IN_ALL, 0},      {82, "texreg2rgb", 1, 1, IN_PS1, 1},  {83, "texdp3tex", 1, 1, IN_PS1, 1},
    {84, "texm3x2depth", 1, 1, IN_PS1, 1}, {85, "texdp3", 1, 1, IN_PS1, 1},      {86, "texm3x3", 1, 1, IN_PS1, 1},
    {87, "texdepth", 1, 0, IN_PS14, 1},    {88, "cmp", 1, 3, IN_PS, 1},          {89, "bem", 1, 2, IN_PS14, 2},
    {90, "dp2add", 1, 3, IN_PS2 | IN_PS3, 2},                                    {91, "dsx", 1, 1, IN_PS2 | IN_PS3, 2},
    {92, "dsy", 1, 1, IN_PS2 | IN_PS3, 2}, {93, "texldd", 1, 4, IN_PS2 | IN_PS3, 3},
    {94, "setp", 1, 2, IN_2, 1},           {95, "texldl", 1, 2, IN_VS3 | IN_PS3, 2},
    {96, "breakp", 0, 1, IN_2, 1},         {OP_PHASE, "phase", 0, 0, IN_PS14, 0},
};

}   // namespace

// The position in the array is the usage number: 0 is position, 5 texcoord, 10 color. Reordering
// would rename usages, and an index of 14 or more is out of bounds.
const char* const g_usageNames[14] = {"position", "blendweight", "blendindices", "normal",   "psize",
                                      "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                      "color",    "fog",         "depth",        "sample"};

// Expects the bare opcode, so callers mask off the upper 16 bits first. The result points into the
// static table; null means no version has the opcode.
const OpInfo* FindOp(uint32_t opcode) {
    for (const OpInfo& op : s_ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

// The name needs no terminator, as its length is compared first. That also keeps memcmp inside
// both strings and stops "exp" from matching "expp". Case matters.
const OpInfo* FindOpByName(const char* name, uint32_t length) {
    for (const OpInfo& op : s_ops)
        if (std::strlen(op.name) == length && !std::memcmp(op.name, name, length))
            return &op;
    return nullptr;
}

// Maps a version token to one class, or to 0 when it is not accepted. 0xFFFE0101 splits into kind
// 0xFFFE, major 1, minor 1 and gives IN_VS1. Minor 1 of major 2 is the 2.x form and shares the
// class of 2.0.
uint8_t VersionClass(uint32_t version) {
    const uint32_t kind = version >> 16, major = version >> 8 & 0xFF, minor = version & 0xFF;
    if (kind == 0xFFFE) {
        if (major == 1 && minor <= 1)
            return IN_VS1;
        if (major == 2 && minor <= 1)
            return IN_VS2;
        if (major == 3 && minor == 0)
            return IN_VS3;
    } else if (kind == 0xFFFF) {
        if (major == 1 && minor <= 3)
            return IN_PS1;
        // 1.4 has a class of its own because its instruction set and the operands of tex and
        // texcoord differ from 1.0 to 1.3.
        if (major == 1 && minor == 4)
            return IN_PS14;
        if (major == 2 && minor <= 1)
            return IN_PS2;
        if (major == 3 && minor == 0)
            return IN_PS3;
    }
    return 0;
}

uint32_t SourceCount(const OpInfo& op, uint32_t version) {
    if (op.opcode == OP_TEX || op.opcode == OP_TEXCOORD) {
        const uint8_t cls = VersionClass(version);
        // The same opcode grows with the version: no source up to ps 1.3, one in 1.4, then a
        // coordinate and a sampler from 2.0 on.
        return cls == IN_PS1 ? 0 : cls == IN_PS14 ? 1 : 2;
    }
    if (op.opcode == 37)   // sincos: 2.x takes the two constants, 3.0 not
        return (version & 0xFF00) >= 0x300 ? 1 : 3;
    return op.srcs;
}

namespace {

// The highest register number of a type, for a destination or a source, in
// a shader of this class; -1 when the type is not allowed there.
int32_t RegisterLimit(uint32_t type, bool dst, uint8_t cls, uint32_t op) {
    const bool vs = cls & IN_VS;
    const bool v3 = cls & (IN_VS3 | IN_PS3);
    // IN_2 covers 3.0 as well as 2.x, so v2 means "2.0 or later", and v3 implies it.
    const bool v2 = cls & IN_2;
    switch (type) {
    case REG_TEMP:
        return 31;
    case REG_INPUT:
        // Input registers can only stand in the destination place of their dcl. The counts are 16
        // for vertex shaders, 10 for ps 3.0 and 2 for earlier pixel shaders.
        if (dst)
            return op == OP_DCL ? (vs ? 15 : v3 ? 9 : 1) : -1;
        return vs ? 15 : v3 ? 9 : 1;
    case REG_CONST:
        if (dst)
            return op == OP_DEF ? 8191 : -1;
        return 8191;
    case REG_ADDR:   // a0, or t# in pixel shaders
        if (vs)
            return 0;
        if (cls & (IN_PS1 | IN_PS14))
            return 7;
        // From 2.0 on t# is read-only; texkill's operand sits where a
        // destination would but is read.
        return dst && op != OP_DCL && op != 65 ? -1 : 7;
    case REG_RASTOUT:
        return vs && dst && !v3 ? 2 : -1;
    case REG_ATTROUT:
        return vs && dst && !v3 ? 1 : -1;
    // In vs 3.0 this type number stands for the general outputs o0 to o11, which replace the
    // separate position, colour and texture outputs; before that it is oT0 to oT7. This is why the
    // two cases above refuse 3.0.
    case REG_TEXCRDOUT:
        return vs && dst ? (v3 ? 11 : 7) : -1;
    case REG_CONSTINT:
        if (!v2)
            return -1;
        return dst ? (op == OP_DEFI ? 15 : -1) : 15;
    case REG_COLOROUT:
        return !vs && dst ? (v2 ? 3 : 0) : -1;
    case REG_DEPTHOUT:
        return !vs && dst && v2 ? 0 : -1;
    // Samplers exist in vertex shaders from 3.0 and in pixel shaders from 2.0. They are read-only,
    // so the destination form is accepted for dcl alone.
    case REG_SAMPLER:
        if (vs && !v3)
            return -1;
        if (!vs && !v2)
            return -1;
        return dst ? (op == OP_DCL ? (vs ? 3 : 15) : -1) : (vs ? 3 : 15);
    case REG_CONSTBOOL:
        if (!v2)
            return -1;
        return dst ? (op == OP_DEFB ? 15 : -1) : 15;
    case REG_LOOP:
        return v2 && !dst ? 0 : -1;
    case REG_MISCTYPE:
        return !vs && v3 ? 1 : -1;
    // Labels count as sources even in the label instruction itself, whose table row has no
    // destination.
    case REG_LABEL:
        return v2 && !dst ? 2047 : -1;
    case REG_PREDICATE:
        return v2 ? 0 : -1;
    // Three further banks of float constants, used because a register number has only 11 bits and
    // so ends at 2047.
    case REG_CONST2:
    case REG_CONST2 + 1:
    case REG_CONST4:
        return vs && !dst ? 2047 : -1;
    default:
        return -1;
    }
}

// The cursor and result shared by SysD3d9CheckShader and Parameter. at is the index of the next
// token to read, and info must outlive the walk.
struct Walk {
    const uint32_t* tokens;
    size_t count;
    size_t at;
    SysD3d9ShaderInfo* info;
    uint8_t cls;

    // Records the cursor as the error position, so at must still be on the offending token when
    // this is called. Returning the error lets callers fail in one statement. The index is clamped
    // because size_t can be wider than errorAt.
    uint32_t Fail(uint32_t error) {
        info->error = error;
        info->errorAt = uint32_t(std::min<size_t>(at, UINT32_MAX));
        return error;
    }
};

// The register type is split in the token: its low three bits are bits 28 to 30, its high two are
// bits 11 and 12. For 0xA0000800 the first part gives 2 and the second 8, so the type is 10.
uint32_t Type(uint32_t token) { return (token >> 28 & 7) | (token >> 8 & 0x18); }

// Reads one parameter (and its relative-address token, when the version
// has them). end is the first token after the instruction.
uint32_t Parameter(Walk& w, size_t end, bool dst, uint32_t op, uint32_t version) {
    if (w.at >= end)
        return w.Fail(SYS_D3D9_SHADER_LENGTH);
    const uint32_t token = w.tokens[w.at];
    // Every parameter token has its top bit set and instruction tokens have it clear, so this
    // catches an operand list that runs into the next instruction.
    if (!(token >> 31))
        return w.Fail(SYS_D3D9_SHADER_PARAMETER);
    const uint32_t type = Type(token), number = token & 0x7FF;
    const int32_t limit = RegisterLimit(type, dst, w.cls, op);
    // The limit is inclusive, and -1 refuses the type whatever the number. A temporary r31 passes,
    // r32 does not.
    if (limit < 0 || int32_t(number) > limit)
        return w.Fail(SYS_D3D9_SHADER_REGISTER);
    if (type == REG_TEMP)
        w.info->temps = std::max(w.info->temps, number + 1);
    const bool relative = token >> 13 & 1;
    // A relative read such as c4[a0.x] counts its base, giving 5, since the run-time offset cannot
    // be known here.
    if ((type == REG_CONST || (op == OP_DEF && dst)) && (!relative || !dst))
        w.info->constants = std::max(w.info->constants, number + 1);
    ++w.at;
    if (relative) {
        // Vertex shaders address constants relatively (and 3.0 outputs);
        // from 2.0 on an address token follows.
        const bool allowed = (w.cls & IN_VS) ? (!dst || (w.cls & IN_VS3)) : (w.cls & IN_PS3) != 0;
        // Vertex shaders may index sources in every version and destinations in 3.0. Among pixel
        // shaders only 3.0 may index at all.
        if (!allowed)
            return w.Fail(SYS_D3D9_SHADER_PARAMETER);
        // In 1.x the address register is implied by the flag alone, so reading another token there
        // would swallow the next operand.
        if ((version & 0xFF00) >= 0x200) {
            if (w.at >= end)
                return w.Fail(SYS_D3D9_SHADER_LENGTH);
            const uint32_t address = w.tokens[w.at];
            const uint32_t addressType = Type(address);
            // The address must be register 0 of its type, so a nonzero number is refused.
            if (!(address >> 31) || (addressType != REG_ADDR && addressType != REG_LOOP) || (address & 0x7FF))
                return w.Fail(SYS_D3D9_SHADER_REGISTER);
            ++w.at;
        }
    }
    return SYS_D3D9_SHADER_OK;
}

}   // namespace

}   // namespace d3d9

const char* SysD3d9ShaderErrorName(uint32_t error) {
    // The order must follow SysD3d9ShaderError. The assertion below notices a missing name but not
    // two swapped ones.
    static const char* const s_names[] = {"ok",          "empty",         "version",   "no end token",
                                          "opcode",      "length",        "parameter", "register",
                                          "comment",     "above version", "temporaries", "instruction slots",
                                          "constants"};
    static_assert(sizeof(s_names) / sizeof(s_names[0]) == SYS_D3D9_SHADER_ERROR_COUNT);
    return error < SYS_D3D9_SHADER_ERROR_COUNT ? s_names[error] : "?";
}

// Walks the stream once and stops at the first error. Structure is checked in the loop, and the
// limits are compared with the collected totals only after a proper end token. out may be null;
// otherwise it is cleared first and holds whatever was gathered up to the error.
uint32_t SysD3d9CheckShader(const uint32_t* tokens, size_t count, const SysD3d9ShaderLimits* limits,
                            SysD3d9ShaderInfo* out) {
    using namespace d3d9;
    SysD3d9ShaderInfo local;
    SysD3d9ShaderInfo* info = out ? out : &local;
    *info = {};
    // A null stream is given a count of 0, so it fails as empty before anything is read.
    Walk w = {tokens, tokens ? count : 0, 0, info, 0};
    if (!w.count)
        return w.Fail(SYS_D3D9_SHADER_EMPTY);
    const uint32_t version = tokens[0];
    info->version = version;
    info->pixel = version >> 16 == 0xFFFF;
    w.cls = VersionClass(version);
    if (!w.cls)
        return w.Fail(SYS_D3D9_SHADER_VERSION);
    // From 2.0 on, bits 24 to 27 of an instruction token give the number of tokens after it. In
    // 1.x that number has to come from the opcode.
    const bool lengths = (version & 0xFF00) >= 0x200;
    w.at = 1;
    bool ended = false;
    // Every pass of the loop moves at forward by at least one token.
    while (w.at < w.count) {
        // Set before the instruction is examined, so that on an error it still marks the end of
        // the last good one.
        info->wholeTokens = uint32_t(w.at);
        const uint32_t token = tokens[w.at];
        const uint32_t opcode = token & 0xFFFF;
        // The whole token is compared, not just the opcode, so an end opcode with upper bits set
        // is not taken as the end. Tokens after the end are not looked at.
        if (token == OP_END) {
            ++w.at;
            ended = true;
            break;
        }
        if (opcode == OP_COMMENT) {
            if (token >> 31)
                return w.Fail(SYS_D3D9_SHADER_COMMENT);
            const size_t length = token >> 16 & 0x7FFF;
            // The loop condition keeps at below count, so the subtraction cannot wrap. With count
            // 10 and at 4, five tokens remain: a length of 5 passes and 6 fails.
            if (length > w.count - w.at - 1)
                return w.Fail(SYS_D3D9_SHADER_COMMENT);
            w.at += 1 + length;
            continue;
        }
        const OpInfo* op = FindOp(opcode);
        if (!op || !(op->where & w.cls) || (token >> 31))
            return w.Fail(SYS_D3D9_SHADER_OPCODE);
        const bool coissue = token >> 30 & 1;
        const bool predicated = token >> 28 & 1;
        // Co-issue belongs to pixel shaders 1.x and predication to 2.0 and later. Bit 29 must be
        // clear in all versions.
        if ((coissue && !(w.cls & (IN_PS1 | IN_PS14))) || (predicated && !(w.cls & IN_2)) || (token >> 29 & 1))
            return w.Fail(SYS_D3D9_SHADER_OPCODE);
        const size_t start = w.at;
        size_t end;
        if (lengths) {
            end = start + 1 + (token >> 24 & 0xF);
        } else {
            if (token >> 24 & 0xF)
                return w.Fail(SYS_D3D9_SHADER_LENGTH);
            // For example mad has one destination and three sources, so n is 4 and end is start +
            // 5. The table does not count def's four literals or dcl's usage token, hence the
            // fixed 5 and 2.
            size_t n = op->dst + SourceCount(*op, version);
            if (op->opcode == OP_DEF)
                n = 5;
            else if (op->opcode == OP_DCL)
                n = 2;
            end = start + 1 + n;   // 1.x has no relative-address tokens
        }
        // Once this holds, the reads below need only be checked against end to stay inside the
        // stream.
        if (end > w.count)
            return w.Fail(SYS_D3D9_SHADER_LENGTH);
        w.at = start + 1;
        uint32_t error = SYS_D3D9_SHADER_OK;
        // The literals are raw data whose top bit may be either way, so they are counted and
        // skipped, not passed to Parameter. def c0 has a length of 5: one register and four
        // values.
        if (op->opcode == OP_DEF || op->opcode == OP_DEFI || op->opcode == OP_DEFB) {
            const size_t literals = op->opcode == OP_DEFB ? 1 : 4;
            error = Parameter(w, end, true, op->opcode, version);
            if (!error && end - w.at != literals)
                error = w.Fail(SYS_D3D9_SHADER_LENGTH);
            w.at = end;
        } else if (op->opcode == OP_DCL) {
            // The usage token comes before the register. Only its top bit is checked.
            if (w.at >= end || !(tokens[w.at] >> 31))
                error = w.Fail(SYS_D3D9_SHADER_PARAMETER);
            else
                ++w.at;
            if (!error)
                error = Parameter(w, end, true, op->opcode, version);
        } else {
            if (op->dst)
                error = Parameter(w, end, true, op->opcode, version);
            const uint32_t sources = SourceCount(*op, version);
            for (uint32_t i = 0; !error && i < sources; ++i)
                error = Parameter(w, end, false, op->opcode, version);
            // Predication adds one parameter token. It gets the same check as a source, so it does
            // not matter here which of these tokens is the predicate.
            if (!error && predicated)
                error = Parameter(w, end, false, op->opcode, version);
            info->instructions += op->slots;
        }
        if (error)
            return error;
        // Catches a length field larger than the operands need, such as an add with a length of 4
        // when it uses 3.
        if (w.at != end)
            return w.Fail(SYS_D3D9_SHADER_LENGTH);
    }
    info->wholeTokens = uint32_t(w.at);
    if (!ended)
        return w.Fail(SYS_D3D9_SHADER_NO_END);
    // Filled in only for a well-formed stream. A refusal by the limits below therefore comes with
    // complete totals, and errorAt is then the index just past the end token.
    info->tokens = uint32_t(w.at);
    if (limits) {
        uint32_t effective = version & 0xFFFF;
        // 0xFFFE0201 thus passes a maximum of 0xFFFE0200. A pixel shader gets no such allowance:
        // 0xFFFF0201 is above 0xFFFF0200.
        if ((version >> 16) == 0xFFFE && effective == 0x201)
            effective = 0x200;   // vs 2.x counts as 2.0
        // A shader of the other kind is refused with this same error, since its number cannot be
        // compared with the maximum.
        if (limits->maxVersion && ((limits->maxVersion >> 16) != (version >> 16) ||
                                   effective > (limits->maxVersion & 0xFFFF)))
            return w.Fail(SYS_D3D9_SHADER_ABOVE_VERSION);
        // Both sides are counts, so r12 makes temps 13 and exceeds a limit of 12.
        if (limits->maxTemps && info->temps > limits->maxTemps)
            return w.Fail(SYS_D3D9_SHADER_TEMPS);
        if (limits->maxSlots && info->instructions > limits->maxSlots)
            return w.Fail(SYS_D3D9_SHADER_SLOTS);
        if (limits->maxConstants && info->constants > limits->maxConstants)
            return w.Fail(SYS_D3D9_SHADER_CONSTANTS);
    }
    return SYS_D3D9_SHADER_OK;
}

SysD3d9ShaderLimits SysD3d9ShaderLimitsOf(const SysD3d9Caps& caps, bool pixel, bool softwareVertexProcessing) {
    SysD3d9ShaderLimits limits = {};
    if (pixel) {
        limits.maxVersion = caps.PixelShaderVersion;
        const bool two = (caps.PixelShaderVersion & 0xFF00) >= 0x200;
        // Caps below the 2.0 minimum, including an unfilled 0, are raised to it; a 0 passed
        // through would mean no limit.
        limits.maxTemps = two ? uint32_t(std::max(caps.PS20Caps.NumTemps, 12)) : 6;
        limits.maxSlots = two ? uint32_t(std::max(caps.PS20Caps.NumInstructionSlots, 96)) : 28;
        limits.maxConstants = two ? 32 : 8;
        // A maxVersion of 0 would switch the version check off. With the kind kept and the number
        // 0, even 1.0 (0x0100) is above it.
        if ((caps.PixelShaderVersion & 0xFFFF) == 0)
            limits.maxVersion = 0xFFFF0000;   // no pixel shaders at all: every version is above
    } else {
        limits.maxVersion = softwareVertexProcessing ? SysD3d9VsVersion(3, 0) : caps.VertexShaderVersion;
        const bool two = (limits.maxVersion & 0xFF00) >= 0x200;
        limits.maxTemps = two ? uint32_t(std::max(caps.VS20Caps.NumTemps, 12)) : 12;
        // The floor of 1 keeps a cap of 0 from being read as no limit.
        limits.maxSlots = two ? uint32_t(std::max(caps.VS20Caps.NumInstructionSlots, 1)) : 128;
        limits.maxConstants = softwareVertexProcessing ? 8192 : caps.MaxVertexShaderConst;
        if ((caps.VertexShaderVersion & 0xFFFF) == 0 && !softwareVertexProcessing)
            limits.maxVersion = 0xFFFE0000;
    }
    return limits;
}

// info is filled in even when the answer is false, so a caller can see the error and its position.
bool SysD3d9ValidateShader(const uint32_t* tokens, size_t count, const SysD3d9Caps& caps,
                           bool softwareVertexProcessing, SysD3d9ShaderInfo* info) {
    SysD3d9ShaderInfo local;
    SysD3d9ShaderInfo* out = info ? info : &local;
    // The kind comes from the version token, the limits from the kind.
    const bool pixel = count && tokens && tokens[0] >> 16 == 0xFFFF;
    // An empty or null stream gets vertex limits here, which does no harm: the check fails it as
    // empty before using them.
    const SysD3d9ShaderLimits limits = SysD3d9ShaderLimitsOf(caps, pixel, softwareVertexProcessing);
    return SysD3d9CheckShader(tokens, count, &limits, out) == SYS_D3D9_SHADER_OK;
}
