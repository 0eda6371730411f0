// The generator's frame: registers and constants, the token writer, input
// declarations, the shared vertex values, position, haze and the placement
// of literal constants.
#include "engine/gr/dx9/dx9shadergen_internal.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <bit>
#include <cstring>

namespace IShaderGen {

namespace {

// The position bits are compared as a whole: 0x8016 gives 6 and is skinned, while 0x112 gives 2
// and is not.
constexpr uint32_t FVF_POSITION_MASK = 0x400E;
constexpr uint32_t FVF_GROUP = 6;
constexpr uint32_t FVF_NORMAL = 0x10;
constexpr uint32_t FVF_DIFFUSE = 0x40;
constexpr uint32_t FVF_TANGENT = 0x10000;
constexpr uint32_t FVF_BINORMAL = 0x20000;
constexpr uint32_t FVF_FRAME = 0x40000;
constexpr uint32_t RASTOUT_POS = 0, RASTOUT_FOG = 1;
constexpr uint32_t USAGE_POSITION = 0, USAGE_BLENDINDICES = 2, USAGE_NORMAL = 3, USAGE_TEXCOORD = 5,
                   USAGE_TANGENT = 6, USAGE_BINORMAL = 7, USAGE_COLOR = 10;
// Texture coordinates start at v7; position, blend indices, normal, tangent, binormal and colour
// have the fixed inputs v0 to v5 whether or not the format carries them.
constexpr uint32_t INPUT_TEXCOORD0 = 7;
// The blend index arrives as byte / 255 and the palette has three registers
// per bone: 765 gives byte x 3 exactly (768 would overshoot by a register
// from bone 43 on).
constexpr float BONE_SCALE = 765.0f;

}  // namespace

// Starts with no temporary and no constant assigned; the methods below fill a slot when its value
// is first asked for. One object generates one shader, because Run does not reset these tables.
Dx9ShaderGen::Dx9ShaderGen(std::vector<uint32_t>* tokens, std::vector<Dx9ShaderConstPair>* constants, uint32_t key,
                       uint32_t fvf, uint32_t boneCount)
    : m_key(key), m_fvf(fvf), m_skinned((fvf & FVF_POSITION_MASK) == FVF_GROUP), m_tokens(tokens),
      m_constants(constants), m_boneCount(boneCount) {
    for (uint32_t& slot : m_temp)
        slot = NO_REG;
    for (uint32_t& reg : m_constRegs)
        reg = SHADER_NO_REGISTER;
    m_literals.reserve(64);
}

// Writes one instruction and patches its length into bits 24 and up once the sources are known. A
// relative source takes two tokens, so m4x3 with a bone matrix has the length 4 instead of 3.
void Dx9ShaderGen::Op(uint32_t opcode, Opnd dst, std::initializer_list<Opnd> sources) {
    const size_t at = m_tokens->size();
    m_tokens->push_back(opcode);
    m_tokens->push_back(dst.token);
    for (const Opnd& source : sources) {
        // The register type is split in the token: its low three bits are at 28 to 30, the upper
        // two at 11 and 12.
        const uint32_t type = (source.token >> 28 & 7) | (source.token >> 8 & 0x18);
        const uint32_t number = source.token & REG_NUMBER_MASK;
        // Numbers from CONST_FLOAT_OFFSET up are placeholders for literals. The position of the
        // token is noted before it is written, so that Finish can put in the real register.
        if (type == REG_CONST && number >= CONST_FLOAT_OFFSET)
            m_literalAt.push_back(m_tokens->size());
        if (source.relative) {
            // Bit 13 marks relative addressing, and the extra token names a0.x as the register to
            // add.
            m_tokens->push_back(source.token | 1u << 13);
            m_tokens->push_back(Reg(REG_ADDR, 0) | SWZ_X << 16);
        } else {
            m_tokens->push_back(source.token);
        }
    }
    (*m_tokens)[at] |= uint32_t(m_tokens->size() - at - 1) << 24;
}

uint32_t Dx9ShaderGen::Dx9ShaderGenTempAlloc() {
    ASSERT_MSG(m_tempRegisters != 0xFFFFFFFF, "m_tempRegisters != (unsigned)-1");
    // Takes the lowest free register: with 0, 1 and 3 in use the mask is binary 1011 and the
    // result is 2. The device's own limit is not checked here; it shows when the device refuses
    // the shader.
    const uint32_t number = uint32_t(std::countr_one(m_tempRegisters));
    m_tempRegisters |= 1u << number;
    return Temp(number);
}

void Dx9ShaderGen::Dx9ShaderGenTempFree(uint32_t reg) {
    const uint32_t bit = 1u << (reg & REG_NUMBER_MASK);
    ASSERT_MSG(bit & m_tempRegisters, "bit & m_tempRegisters");
    m_tempRegisters &= ~bit;
}

// The first request for an id assigns its registers and reports them in the constants list; later
// requests return the same ones and ignore count. The stored word has the register in the low half
// and the count in the high half.
uint32_t Dx9ShaderGen::Dx9ShaderGenConstReg(uint32_t id, uint32_t count) {
    if (m_constRegs[id] == SHADER_NO_REGISTER) {
        uint32_t reg;
        if (id == SHADER_CONST_BONES) {
            // The palette has a fixed place above the other constants and does not move
            // m_constRegIndex.
            reg = SHADER_MAX_VS_CONST;
        } else {
            reg = m_constRegIndex;
            // Many lights and texture transforms can need more registers
            // than lie below the palette: the key is lowered then.
            if (reg + count > SHADER_MAX_VS_CONST) {
                m_overflow = true;
                // Register 0 only lets generation run on to its end; the overflow flag makes Run
                // return false, and the stream is then discarded.
                reg = 0;
            } else {
                m_constRegIndex += count;
            }
        }
        m_constRegs[id] = ShaderRegisterWord(reg, count);
        m_constants->push_back({id, m_constRegs[id]});
    }
    return Reg(REG_CONST, m_constRegs[id] & 0xFFFF);
}

// The row of the world matrix, 0 to 2. For a skinned shader a0.x already holds three times the
// bone index, so bone 5 and row 1 read the palette's register 15 + 1 = 16.
Opnd Dx9ShaderGen::World(uint32_t row) {
    if (m_skinned) {
        Opnd palette = Src(Dx9ShaderGenConstReg(SHADER_CONST_BONES, 3 * m_boneCount) + row);
        palette.relative = true;
        return palette;
    }
    return Src(Dx9ShaderGenConstReg(SHADER_CONST_WORLD, 3) + row);
}

Opnd Dx9ShaderGen::Dx9ShaderGenLiteral(float value) {
    uint32_t index = 0;
    // Compared by bits, so 0.0 and -0.0 stay separate literals.
    while (index < m_literals.size() && std::memcmp(&m_literals[index], &value, sizeof value) != 0)
        ++index;
    if (index == m_literals.size())
        m_literals.push_back(value);
    // Both the number and the swizzle are provisional; Finish replaces them, so a caller's own
    // swizzle on a literal would be lost.
    return Src(Reg(REG_CONST, CONST_FLOAT_OFFSET + index), SWZ_X);
}

// Uses the w component as scratch and leaves the reciprocal length there, so it must not be
// applied to a value whose w is still needed.
void Dx9ShaderGen::Normalise(uint32_t r) {
    Op(OP_DP3, Dst(r, MASK_W), {Src(r), Src(r)});
    Op(OP_RSQ, Dst(r, MASK_W), {Src(r, SWZ_W)});
    Op(OP_MUL, Dst(r, MASK_XYZ), {Src(r), Src(r, SWZ_W)});
}

// Emits the code on the first call and returns the same register afterwards. This works because
// the shader is one straight run, where code written earlier has been executed by the time of a
// later use.
uint32_t Dx9ShaderGen::PosWorld() {
    uint32_t& slot = m_temp[posWorld];
    if (slot == NO_REG) {
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_M4X3, Dst(slot, MASK_XYZ), {Src(Input(0)), World(0)});
        // m4x3 writes only xyz; w must be 1 for the later four-component products to add the
        // translation.
        Op(OP_MOV, Dst(slot, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
    }
    return slot;
}

uint32_t Dx9ShaderGen::PosView() {
    uint32_t& slot = m_temp[posView];
    if (slot == NO_REG) {
        // With skinning each bone has its own world matrix, so there is no single world-view
        // matrix and the position goes through world space first.
        const Opnd source = m_skinned ? Src(PosWorld()) : Src(Input(0));
        const uint32_t matrix = m_skinned ? Dx9ShaderGenConstReg(SHADER_CONST_VIEW, 3)
                                          : Dx9ShaderGenConstReg(SHADER_CONST_WORLD_VIEW, 3);
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_M4X3, Dst(slot, MASK_XYZ), {source, Src(matrix)});
        Op(OP_MOV, Dst(slot, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
    }
    return slot;
}

uint32_t Dx9ShaderGen::NormalWorld() {
    uint32_t& slot = m_temp[normalWorld];
    if (slot == NO_REG) {
        // Run must have filled this slot already, either with an input register or with an
        // unpacked temporary.
        const uint32_t normalReg = m_temp[normal];
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_M3X3, Dst(slot, MASK_XYZ), {Src(normalReg), World(0)});
        Normalise(slot);
    }
    return slot;
}

uint32_t Dx9ShaderGen::NormalView() {
    uint32_t& slot = m_temp[normalView];
    if (slot == NO_REG) {
        const Opnd source = m_skinned ? Src(NormalWorld()) : Src(m_temp[normal]);
        const uint32_t matrix = m_skinned ? Dx9ShaderGenConstReg(SHADER_CONST_VIEW, 3)
                                          : Dx9ShaderGenConstReg(SHADER_CONST_WORLD_VIEW, 3);
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_M3X3, Dst(slot, MASK_XYZ), {source, Src(matrix)});
        Normalise(slot);
    }
    return slot;
}

// In tangent space the normal is the z axis by definition, so it takes two constant moves and no
// input.
uint32_t Dx9ShaderGen::NormalTangent() {
    uint32_t& slot = m_temp[normalTangent];
    if (slot == NO_REG) {
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_MOV, Dst(slot, MASK_XY), {Dx9ShaderGenLiteral(0.0f)});
        Op(OP_MOV, Dst(slot, MASK_ZW), {Dx9ShaderGenLiteral(1.0f)});
    }
    return slot;
}

uint32_t Dx9ShaderGen::EyeDirWorld() {
    uint32_t& slot = m_temp[eyeDirWorld];
    if (slot == NO_REG) {
        const uint32_t position = PosWorld();
        const uint32_t camera = Dx9ShaderGenConstReg(SHADER_CONST_CAMERA_POSITION, 1);
        slot = Dx9ShaderGenTempAlloc();
        // Points from the vertex to the camera; swapping the operands would reverse it.
        Op(OP_ADD, Dst(slot, MASK_XYZ), {Src(camera), Neg(Src(position))});
        Normalise(slot);
    }
    return slot;
}

// Multiplies by the transpose of the world matrix as d.x * row 0 + d.y * row 1 + d.z * row 2, so a
// direction of (1, 0, 0) gives row 0. That undoes the rotation as long as the rows are
// orthonormal. The caller owns the temporary returned.
uint32_t Dx9ShaderGen::ToObject(Opnd d) {
    const uint32_t r = Dx9ShaderGenTempAlloc();
    const auto component = [&](uint32_t replicate) {
        Opnd c = d;
        // Replaces the swizzle only and keeps the modifier bits, so a negated direction stays
        // negated.
        c.token = (c.token & ~(0xFFu << 16)) | replicate << 16;
        return c;
    };
    Op(OP_MUL, Dst(r, MASK_XYZ), {component(SWZ_X), World(0)});
    Op(OP_MAD, Dst(r, MASK_XYZ), {component(SWZ_Y), World(1), Src(r)});
    Op(OP_MAD, Dst(r, MASK_XYZ), {component(SWZ_Z), World(2), Src(r)});
    return r;
}

// The inputs must be declared before any instruction, so this runs directly after the version
// token. The format 0x112 yields position in v0, normal in v2 and one texture coordinate in v7.
void Dx9ShaderGen::Declare() {
    const auto dcl = [this](uint32_t usage, uint32_t index, uint32_t input) {
        m_tokens->push_back(OP_DCL | 2u << 24);
        m_tokens->push_back(0x80000000u | usage | index << 16);
        m_tokens->push_back(Dst(Input(input)).token);
    };
    dcl(USAGE_POSITION, 0, 0);
    if (m_skinned)
        dcl(USAGE_BLENDINDICES, 0, 1);
    if (m_fvf & (FVF_NORMAL | FVF_FRAME))
        dcl(USAGE_NORMAL, 0, 2);
    if (m_fvf & (FVF_TANGENT | FVF_FRAME))
        dcl(USAGE_TANGENT, 0, 3);
    if (m_fvf & (FVF_BINORMAL | FVF_FRAME))
        dcl(USAGE_BINORMAL, 0, 4);
    if (m_fvf & FVF_DIFFUSE)
        dcl(USAGE_COLOR, 0, 5);
    // The field has four bits and could say 15, but there are only eight sets.
    const uint32_t sets = std::min<uint32_t>((m_fvf >> 8) & 0xF, 8);
    for (uint32_t set = 0; set < sets; ++set)
        dcl(USAGE_TEXCOORD, set, INPUT_TEXCOORD0 + set);
}

void Dx9ShaderGen::Position(bool keepClip) {
    uint32_t dst = Reg(REG_RASTOUT, RASTOUT_POS);
    // An output register cannot be read back, so the clip position goes to a temporary first when
    // a texture coordinate needs it.
    if (keepClip)
        dst = m_temp[oPos] = Dx9ShaderGenTempAlloc();
    if (m_skinned) {
        const uint32_t world = PosWorld();
        Op(OP_M4X4, Dst(dst), {Src(world), Src(Dx9ShaderGenConstReg(SHADER_CONST_VIEW_PROJ, 4))});
    } else {
        Op(OP_M4X4, Dst(dst), {Src(Input(0)), Src(Dx9ShaderGenConstReg(SHADER_CONST_WORLD_VIEW_PROJ, 4))});
    }
    if (keepClip)
        Op(OP_MOV, Dst(Reg(REG_RASTOUT, RASTOUT_POS)), {Src(dst)});
}

// Runs after position, lighting and texture coordinates in order to reuse any view or world
// position they left behind.
void Dx9ShaderGen::Haze() {
    const uint32_t mode = (m_key & SHADER_KEY_HAZE) >> 6;
    if (mode == SHADER_HAZE_NONE)
        return;
    if (mode != SHADER_HAZE_DISTANCE && mode != SHADER_HAZE_HEIGHT)
        ASSERT_NO_DEFAULT(hazeMode);
    const uint32_t params = Dx9ShaderGenConstReg(SHADER_CONST_HAZE_PARAMS, 1);
    // The view depth: from the view position when there is one.
    uint32_t depth = m_temp[posView];
    const bool ownDepth = depth == NO_REG;
    if (ownDepth) {
        depth = Dx9ShaderGenTempAlloc();
        // A skinned shader that has no view position takes this branch, because Position has
        // already made the world position. Row 2 of the matrix is enough, as only z is needed.
        if (m_temp[posWorld] != NO_REG)
            Op(OP_DP4, Dst(depth, MASK_Z),
               {Src(m_temp[posWorld]), Src(Dx9ShaderGenConstReg(SHADER_CONST_VIEW, 3) + 2)});
        else
            Op(OP_DP4, Dst(depth, MASK_Z), {Src(Input(0)), Src(Dx9ShaderGenConstReg(SHADER_CONST_WORLD_VIEW, 3) + 2)});
    }
    const uint32_t fog = Reg(REG_RASTOUT, RASTOUT_FOG);
    if (mode == SHADER_HAZE_DISTANCE) {
        // The fog factor is w - depth * z: with z = 0.01 and w = 1, a depth of 50 gives 0.5, where
        // 1 means no fog.
        Op(OP_MAD, Dst(fog, MASK_X), {Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W)});
    } else {
        const uint32_t height = Dx9ShaderGenConstReg(SHADER_CONST_HAZE_HEIGHT, 1);
        const uint32_t world = PosWorld();
        const uint32_t r = Dx9ShaderGenTempAlloc();
        Op(OP_MAD, Dst(r, MASK_X), {Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W)});
        Op(OP_MAD, Dst(r, MASK_Y), {Neg(Src(world, SWZ_Z)), Src(height, SWZ_Z), Src(height, SWZ_W)});
        // The 1 goes through r.w so that the next mad reads a single constant register, the height
        // parameters, and not the literal's as well.
        Op(OP_MOV, Dst(r, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
        Op(OP_MAD, Dst(r, MASK_Z), {Neg(Src(depth, SWZ_Z)), Src(height, SWZ_Y), Src(r, SWZ_W)});
        // The smaller factor, the denser of distance and height haze, wins. The max that follows
        // keeps it from falling below 1 - depth * height.y, so vertices close to the camera stay
        // clear.
        Op(OP_MIN, Dst(r, MASK_X), {Src(r, SWZ_X), Src(r, SWZ_Y)});
        Op(OP_MAX, Dst(fog, MASK_X), {Src(r, SWZ_X), Src(r, SWZ_Z)});
        Dx9ShaderGenTempFree(r);
    }
    // Only a depth made here is freed; the view position's register still belongs to its slot.
    if (ownDepth)
        Dx9ShaderGenTempFree(depth);
}

// Must come after the last instruction, when all literals and named constants are known. The
// literals are packed four to a register directly above the named constants.
void Dx9ShaderGen::Finish() {
    while (m_literals.size() % 4)
        m_literals.push_back(0.0f);
    const uint32_t base = m_constRegIndex;
    const uint32_t registers = uint32_t(m_literals.size() / 4);
    ASSERT_MSG(m_constRegIndex + registers <= CONST_FLOAT_OFFSET, "m_constRegIndex <= CONST_FLOAT_OFFSET");
    m_constRegIndex += registers;
    // Literals must not land on the bone palette of a skinned shader.
    if (m_skinned && m_constRegIndex > SHADER_MAX_VS_CONST)
        m_overflow = true;
    for (size_t at : m_literalAt) {
        uint32_t& token = (*m_tokens)[at];
        const uint32_t index = (token & REG_NUMBER_MASK) - CONST_FLOAT_OFFSET;
        static const uint32_t s_replicate[4] = {SWZ_X, SWZ_Y, SWZ_Z, SWZ_W};
        // With base 20 the literal of index 5 becomes register 21, component y.
        token = (token & ~(REG_NUMBER_MASK | 0xFFu << 16)) | (base + index / 4) | s_replicate[index % 4] << 16;
    }
    std::vector<uint32_t> defs;
    defs.reserve(6 * registers);
    for (uint32_t i = 0; i < registers; ++i) {
        // Six tokens per register: the opcode with length 5, the destination and four floats.
        defs.push_back(OP_DEF | 5u << 24);
        defs.push_back(Dst(Reg(REG_CONST, base + i)).token);
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t bits;
            std::memcpy(&bits, &m_literals[4 * i + c], 4);
            defs.push_back(bits);
        }
    }
    // Inserted last, because it shifts the stream and would make the positions in m_literalAt
    // wrong. The definitions go behind the version token and in front of the declarations.
    m_tokens->insert(m_tokens->begin() + 1, defs.begin(), defs.end());
}

bool Dx9ShaderGen::Run(uint32_t texCoordCount, const uint32_t* texCoords) {
    m_tokens->clear();
    m_tokens->reserve(512);
    m_tokens->push_back(SHADER_VS_VERSION);
    Declare();

    // Loads the address register before anything asks for World. A bone byte of 5 arrives as 5 /
    // 255, and times 765 that is 15, the first register of its matrix.
    if (m_skinned) {
        const uint32_t r = Dx9ShaderGenTempAlloc();
        Op(OP_MUL, Dst(r, MASK_X), {Src(Input(1), SWZ_Z), Dx9ShaderGenLiteral(BONE_SCALE)});
        Op(OP_MOVA, Dst(Reg(REG_ADDR, 0), MASK_X), {Src(r, SWZ_X)});
        Dx9ShaderGenTempFree(r);
    }
    if (m_fvf & FVF_FRAME) {
        const uint32_t inputs[3] = {3, 4, 2};
        const Slot slots[3] = {tangent, binormal, normal};
        for (uint32_t i = 0; i < 3; ++i) {
            m_temp[slots[i]] = Dx9ShaderGenTempAlloc();
            // Frame vectors are stored in the range 0 to 1 and expanded to -1 to 1: 0.5 becomes 0
            // and 1 stays 1.
            Op(OP_MAD, Dst(m_temp[slots[i]], MASK_XYZ),
               {Src(Input(inputs[i])), Dx9ShaderGenLiteral(2.0f), Dx9ShaderGenLiteral(-1.0f)});
        }
    } else {
        // The slots hold complete register tokens, so the code that follows reads an input and an
        // unpacked temporary in the same way.
        m_temp[tangent] = Input(3);
        m_temp[binormal] = Input(4);
        m_temp[normal] = Input(2);
    }

    bool keepClip = false;
    // The empty word is ruled out before its vector bits are looked at, since they mean nothing
    // there.
    for (uint32_t i = 0; i < texCoordCount; ++i)
        keepClip |= texCoords[i] != SHADER_TEX_NONE && (texCoords[i] & SHADER_TEX_VECTOR) == SHADER_TEX_DEPTH;
    Position(keepClip);
    Lighting();
    if (texCoordCount)
        TexCoords(texCoordCount, texCoords);
    Haze();
    m_tokens->push_back(OP_END);
    Finish();
    // Read after Finish, which can still raise the flag when the literals reach the palette.
    return !m_overflow;
}

}  // namespace IShaderGen

// Both vectors are emptied on each call, so the cache can pass the same ones for every lowered
// key. After false they hold an unusable shader and its constants.
bool Dx9ShaderGenerate(std::vector<uint32_t>* tokens, std::vector<Dx9ShaderConstPair>* constants, uint32_t key,
                       uint32_t fvf, uint32_t texCoordCount, const uint32_t* texCoords, uint32_t boneCount) {
    ASSERT(texCoordCount <= SHADER_MAX_TEXCOORDS);
    constants->clear();
    IShaderGen::Dx9ShaderGen gen(tokens, constants, key, fvf, boneCount);
    return gen.Run(texCoordCount, texCoords);
}

bool Dx9ShaderGenTexCoordValid(uint32_t word) {
    // Checks the vector selector only; the other bits of the word are accepted as they are.
    return word == SHADER_TEX_NONE || (word & SHADER_TEX_VECTOR) <= SHADER_TEX_DEPTH;
}
