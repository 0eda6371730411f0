// The generator's texture-coordinate step: each word of the pass passes a
// vertex set through or generates a vector, reflects, maps and transforms
// it, and writes it to the next texture or colour output.
#include "engine/gr/dx9/dx9shadergen_internal.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

namespace IShaderGen {

namespace {

constexpr uint32_t INPUT_TEXCOORD0 = 7;
// These codes share one field with the vertex sets, which take the values 0 to 7.
constexpr uint32_t VEC_EYE = 8, VEC_HALF = 9, VEC_LIGHT = 10, VEC_NORMAL = 11, VEC_POSITION = 12;
constexpr uint32_t SPACE_OBJECT = 0, SPACE_TANGENT = 1, SPACE_VIEW = 2, SPACE_WORLD = 3;

}  // namespace

// The camera is the origin of view space, so the negated, normalised position points from the
// vertex to the eye. Like the other getters here it emits its code on the first call and returns
// the same register afterwards; the slot owns that register, so callers must not free it.
uint32_t Dx9ShaderGen::EyeDirView() {
    uint32_t& slot = m_temp[eyeDirView];
    if (slot == NO_REG) {
        const uint32_t position = PosView();
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_DP3, Dst(slot, MASK_W), {Src(position), Src(position)});
        // For a position of (0, 0, 5) w goes from 25 to 0.2, and the result is (0, 0, -1).
        Op(OP_RSQ, Dst(slot, MASK_W), {Src(slot, SWZ_W)});
        Op(OP_MUL, Dst(slot, MASK_XYZ), {Neg(Src(position)), Src(slot, SWZ_W)});
    }
    return slot;
}

// Takes a world direction to object space and projects it on the vertex's tangent, binormal and
// normal, whose slots must already hold registers. The returned register belongs to the caller,
// which here stores it in a slot.
uint32_t Dx9ShaderGen::ToTangent(uint32_t world, bool negate) {
    const Opnd source = negate ? Neg(Src(world)) : Src(world);
    const uint32_t d = ToObject(source);
    const uint32_t r = Dx9ShaderGenTempAlloc();
    Op(OP_DP3, Dst(r, MASK_X), {Src(m_temp[tangent]), Src(d)});
    Op(OP_DP3, Dst(r, MASK_Y), {Src(m_temp[binormal]), Src(d)});
    Op(OP_DP3, Dst(r, MASK_Z), {Src(m_temp[normal]), Src(d)});
    Dx9ShaderGenTempFree(d);
    // Normalising last removes any scale picked up on the way through object space and the tangent
    // frame.
    Normalise(r);
    return r;
}

uint32_t Dx9ShaderGen::EyeDirTangent() {
    uint32_t& slot = m_temp[eyeDirTangent];
    if (slot == NO_REG) {
        const uint32_t eye = EyeDirWorld();
        slot = ToTangent(eye, false);
    }
    return slot;
}

// The light constant points away from the light, so subtracting it adds the direction towards the
// light to the direction towards the eye. Only directional light 0 takes part.
uint32_t Dx9ShaderGen::HalfAngleWorld() {
    uint32_t& slot = m_temp[halfAngleWorld];
    if (slot == NO_REG) {
        const uint32_t eye = EyeDirWorld();
        const uint32_t light = Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIR0, 1);
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_ADD, Dst(slot, MASK_XYZ), {Src(eye), Neg(Src(light))});
        Normalise(slot);
    }
    return slot;
}

uint32_t Dx9ShaderGen::HalfAngleView() {
    uint32_t& slot = m_temp[halfAngleView];
    if (slot == NO_REG) {
        const uint32_t half = HalfAngleWorld();
        const uint32_t view = Dx9ShaderGenConstReg(SHADER_CONST_VIEW, 3);
        slot = Dx9ShaderGenTempAlloc();
        // DP3 leaves out the w of each matrix row and with it the translation, which must not move
        // a direction. The result is not normalised again, so it keeps unit length only under a
        // view matrix without scale.
        Op(OP_DP3, Dst(slot, MASK_X), {Src(half), Src(view + 0)});
        Op(OP_DP3, Dst(slot, MASK_Y), {Src(half), Src(view + 1)});
        Op(OP_DP3, Dst(slot, MASK_Z), {Src(half), Src(view + 2)});
    }
    return slot;
}

uint32_t Dx9ShaderGen::HalfAngleTangent() {
    uint32_t& slot = m_temp[halfAngleTangent];
    if (slot == NO_REG) {
        const uint32_t half = HalfAngleWorld();
        slot = ToTangent(half, false);
    }
    return slot;
}

uint32_t Dx9ShaderGen::LightDirObject() {
    uint32_t& slot = m_temp[lightDirObject];
    if (slot == NO_REG) {
        // The constant is copied to a temporary first, so that ToObject can combine its source
        // with constants in one instruction; older vertex shader models read only one constant
        // register per instruction.
        const uint32_t t = Dx9ShaderGenTempAlloc();
        Op(OP_MOV, Dst(t), {Src(Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIR0, 1))});
        slot = ToObject(Neg(Src(t)));
        Dx9ShaderGenTempFree(t);
    }
    return slot;
}

// Follows the same steps as ToTangent, but starts from a constant, which needs a copy first. One
// register serves as that copy and as the result: once ToObject has returned d, the copy is no
// longer read and its components can be overwritten one by one.
uint32_t Dx9ShaderGen::LightDirTangent() {
    uint32_t& slot = m_temp[lightDirTangent];
    if (slot == NO_REG) {
        const uint32_t r = Dx9ShaderGenTempAlloc();
        Op(OP_MOV, Dst(r), {Src(Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIR0, 1))});
        const uint32_t d = ToObject(Neg(Src(r)));
        Op(OP_DP3, Dst(r, MASK_X), {Src(m_temp[tangent]), Src(d)});
        Op(OP_DP3, Dst(r, MASK_Y), {Src(m_temp[binormal]), Src(d)});
        Op(OP_DP3, Dst(r, MASK_Z), {Src(m_temp[normal]), Src(d)});
        Dx9ShaderGenTempFree(d);
        Normalise(r);
        slot = r;
    }
    return slot;
}

uint32_t Dx9ShaderGen::LightDirWorld() {
    uint32_t& slot = m_temp[lightDirWorld];
    if (slot == NO_REG) {
        slot = Dx9ShaderGenTempAlloc();
        Op(OP_MOV, Dst(slot), {Src(Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIR0, 1))});
        // Turns the direction the light travels in into the direction towards the light, as the
        // lighting terms and the half angle also do.
        Op(OP_MOV, Dst(slot), {Neg(Src(slot))});
    }
    return slot;
}

// Texture and colour outputs are counted separately, so an output's number can differ from its
// word's: a texture, a colour and a texture word write texture output 0, colour output 0 and
// texture output 1. The transform constants, however, go by the word's index.
void Dx9ShaderGen::TexCoords(uint32_t count, const uint32_t* words) {
    uint32_t textureOut = 0, colorOut = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        // An empty word still uses up a texture output, which keeps the later ones in their
        // places.
        if (word == SHADER_TEX_NONE) {
            Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, textureOut++), MASK_XY), {Dx9ShaderGenLiteral(0.0f)});
            continue;
        }
        // Two colour outputs exist; words of content may ask for more.
        if ((word & SHADER_TEX_COLOR) && colorOut >= 2) {
            LogMsg(LOG_SEVERITY_ERROR, "Texture coordinate %u has no colour output left.", i);
            continue;
        }
        const uint32_t vector = word & SHADER_TEX_VECTOR;
        const uint32_t space = (word & SHADER_TEX_SPACE) >> 4;
        bool three = word & SHADER_TEX_THREE;
        // Each step below reads value, writes a new temporary and makes that the value. The old
        // temporary is freed only after its last read, and only if owned names it; a register
        // cached in m_temp or a vertex input leaves owned at NO_REG and is never freed here.
        Opnd value{};
        uint32_t owned = NO_REG;   // a temporary that belongs to this word
        bool unhandled = false;

        if (vector < 8) {
            // Bits 8 to 11 of the FVF count the vertex's texture sets. With a count of 2, sets 0
            // and 1 exist and a word asking for set 2 gets zeros, while still using up its output.
            if (vector >= std::min<uint32_t>((m_fvf >> 8) & 0xF, 8)) {
                if (word & SHADER_TEX_COLOR)
                    Op(OP_MOV, Dst(Reg(REG_ATTROUT, colorOut++)), {Dx9ShaderGenLiteral(0.0f)});
                else
                    Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, textureOut++), MASK_XY), {Dx9ShaderGenLiteral(0.0f)});
                continue;
            }
            value = Src(Input(INPUT_TEXCOORD0 + vector));
        } else if (vector == SHADER_TEX_DEPTH) {
            // The clip-space position must have been generated before this step.
            ASSERT_MSG(m_temp[oPos] != NO_REG, "m_temp.oPos != (unsigned)-1");
            owned = Dx9ShaderGenTempAlloc();
            // y becomes 1/w and x becomes z/w: a z of 30 and a w of 40 give 0.025 and 0.75. x
            // needs y, so the order is fixed.
            Op(OP_RCP, Dst(owned, MASK_Y), {Src(m_temp[oPos], SWZ_W)});
            Op(OP_MUL, Dst(owned, MASK_X), {Src(m_temp[oPos], SWZ_Z), Src(owned, SWZ_Y)});
            value = Src(owned);
        } else if (vector <= VEC_POSITION) {
            // NO_REG marks a pair without a generator: the eye or half vector in object space, the
            // light in view space, or a space beyond world.
            uint32_t reg = NO_REG;
            if (space <= SPACE_WORLD) {
                switch (vector) {
                case VEC_EYE:
                    reg = space == SPACE_TANGENT ? EyeDirTangent()
                        : space == SPACE_VIEW    ? EyeDirView()
                        : space == SPACE_WORLD   ? EyeDirWorld()
                                                 : NO_REG;
                    break;
                case VEC_HALF:
                    reg = space == SPACE_TANGENT ? HalfAngleTangent()
                        : space == SPACE_VIEW    ? HalfAngleView()
                        : space == SPACE_WORLD   ? HalfAngleWorld()
                                                 : NO_REG;
                    break;
                case VEC_LIGHT:
                    reg = space == SPACE_OBJECT  ? LightDirObject()
                        : space == SPACE_TANGENT ? LightDirTangent()
                        : space == SPACE_WORLD   ? LightDirWorld()
                                                 : NO_REG;
                    break;
                case VEC_NORMAL:
                    reg = space == SPACE_OBJECT  ? m_temp[normal]
                        : space == SPACE_TANGENT ? NormalTangent()
                        : space == SPACE_VIEW    ? NormalView()
                                                 : NormalWorld();
                    break;
                default:
                    reg = space == SPACE_VIEW ? PosView() : space == SPACE_WORLD ? PosWorld() : Input(0);
                    break;
                }
            }
            if (reg == NO_REG) {
                unhandled = true;
            } else {
                value = Src(reg);
                // These vectors need their z, so they are written with three components even if
                // the word does not ask for it.
                if ((vector == VEC_EYE && space == SPACE_TANGENT) || vector == VEC_HALF || vector == VEC_LIGHT)
                    three = true;
            }
        } else {
            ASSERT_NO_DEFAULT(coordIndex);
        }

        // A reflection needs the normal of its space; there is none above
        // world space.
        if ((word & SHADER_TEX_REFLECT) && space > SPACE_WORLD)
            unhandled = true;
        if (unhandled) {
            LogMsg(LOG_SEVERITY_ERROR, "Unhandled vector / space combination %u, %u.", vector, space);
            // The word goes on with zeros, so its output is still written and counted.
            value = Dx9ShaderGenLiteral(0.0f);
        } else if (word & SHADER_TEX_REFLECT) {
            const uint32_t normalReg = space == SPACE_OBJECT  ? m_temp[normal]
                                  : space == SPACE_TANGENT ? NormalTangent()
                                  : space == SPACE_VIEW    ? NormalView()
                                                           : NormalWorld();
            const uint32_t r = Dx9ShaderGenTempAlloc();
            // Builds 2(v.n)n - v, the vector mirrored about the normal. For v = (0.6, 0, 0.8) and
            // n = (0, 0, 1), r is -0.8, doubled to -1.6, and the result is (-0.6, 0, 0.8). The
            // normal must have unit length.
            Op(OP_DP3, Dst(r), {Neg(value), Src(normalReg)});
            Op(OP_ADD, Dst(r), {Src(r), Src(r)});
            Op(OP_MAD, Dst(r, MASK_XYZ), {Neg(Src(r)), Src(normalReg), Neg(value)});
            if (owned != NO_REG)
                Dx9ShaderGenTempFree(owned);
            owned = r;
            value = Src(r);
        }

        if (word & SHADER_TEX_RANGE) {
            const uint32_t r = Dx9ShaderGenTempAlloc();
            // Only the eight swizzle bits from bit 16 up are replaced; the rest of the token, with
            // the register it names, stays.
            Opnd x = value, y = value;
            x.token = (x.token & ~(0xFFu << 16)) | SWZ_X << 16;
            y.token = (y.token & ~(0xFFu << 16)) | SWZ_Y << 16;
            Op(OP_MAD, Dst(r, MASK_X), {x, Dx9ShaderGenLiteral(0.5f), Dx9ShaderGenLiteral(0.5f)});
            // Maps -1..1 to 0..1 with y turned over, since texture rows run downwards: y = 1 gives
            // 0 and y = -1 gives 1.
            Op(OP_MAD, Dst(r, MASK_Y), {Neg(y), Dx9ShaderGenLiteral(0.5f), Dx9ShaderGenLiteral(0.5f)});
            if (owned != NO_REG)
                Dx9ShaderGenTempFree(owned);
            owned = r;
            value = Src(r);
            // Only x and y were written, so a z must not be read from this register.
            three = false;
        }

        if (word & (SHADER_TEX_TRANSFORM_2D | SHADER_TEX_TRANSFORM_3D)) {
            const uint32_t matrix = Dx9ShaderGenConstReg(SHADER_CONST_TEX_TRANS0 + i, 3);
            const uint32_t q = Dx9ShaderGenTempAlloc(), t = Dx9ShaderGenTempAlloc();
            if (word & SHADER_TEX_TRANSFORM_2D) {
                Op(OP_MOV, Dst(q, MASK_XY), {value});
                // A 2D coordinate becomes (x, y, 1, 1), so a translation takes effect from either
                // the third or the fourth column of the matrix.
                Op(OP_MOV, Dst(q, MASK_ZW), {Dx9ShaderGenLiteral(1.0f)});
            } else {
                Op(OP_MOV, Dst(q, MASK_XYZ), {value});
                Op(OP_MOV, Dst(q, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
            }
            if ((word & SHADER_TEX_FOUR) || (!(word & SHADER_TEX_TRANSFORM_2D) && three)) {
                Op(OP_DP4, Dst(t, MASK_X), {Src(q), Src(matrix + 0)});
                Op(OP_DP4, Dst(t, MASK_Y), {Src(q), Src(matrix + 1)});
                // The third row goes to both z and w, so a projected lookup, which divides by w,
                // divides by that row's result.
                Op(OP_DP4, Dst(t, MASK_ZW), {Src(q), Src(matrix + 2)});
            } else {
                Op(OP_DP4, Dst(t, MASK_X), {Src(q), Src(matrix + 0)});
                Op(OP_DP4, Dst(t, MASK_Y), {Src(q), Src(matrix + 1)});
                three = false;
            }
            if (word & SHADER_TEX_FOUR)
                three = false;
            Dx9ShaderGenTempFree(q);
            if (owned != NO_REG)
                Dx9ShaderGenTempFree(owned);
            owned = t;
            value = Src(t);
        }

        if (!(word & SHADER_TEX_COLOR)) {
            const uint32_t mask = (word & SHADER_TEX_FOUR) ? MASK_ALL : three ? MASK_XYZ : MASK_XY;
            Op(OP_MOV, Dst(Reg(REG_TEXCRDOUT, textureOut++), mask), {value});
        } else {
            Opnd source = value;
            // Swaps x and w, so that x ends up in the colour's alpha and w in its red.
            if (word & SHADER_TEX_COLOR_WYZX)
                source.token = (source.token & ~(0xFFu << 16)) | SWZ_WYZX << 16;
            // Colour outputs are clamped to 0..1, so a vector in -1..1 is packed as v * 0.5 + 0.5
            // and -1 arrives as 0.
            Op(OP_MAD, Dst(Reg(REG_ATTROUT, colorOut++)),
               {source, Dx9ShaderGenLiteral(0.5f), Dx9ShaderGenLiteral(0.5f)});
        }
        if (owned != NO_REG)
            Dx9ShaderGenTempFree(owned);
    }
}

}  // namespace IShaderGen
