// The generator's lighting step: the vertex colours oD0 and oD1 from the
// key, lit per vertex by directional and point lights over an ambient term
// in one colour or split over two, or the vertex's own colour, or white.
#include "engine/gr/dx9/dx9shadergen_internal.h"

#include "core/error/error.h"

namespace IShaderGen {

namespace {

// Bits tested in m_fvf; the first two have the values of Direct3D's D3DFVF_NORMAL and
// D3DFVF_DIFFUSE.
constexpr uint32_t FVF_NORMAL = 0x10;
constexpr uint32_t FVF_DIFFUSE = 0x40;
constexpr uint32_t FVF_FRAME = 0x40000;
constexpr uint32_t INPUT_COLOR = 5;
constexpr uint32_t ATTR_D0 = 0, ATTR_D1 = 1;

}  // namespace

// Nothing is lit here: Op emits instructions for the shader being generated, so a C++ branch
// decides what that shader contains and the light loops are unrolled into it. Light is summed in
// temporaries and copied to the outputs at the end, after scaling.
void Dx9ShaderGen::Lighting() {
    const bool diffuse = m_key & SHADER_VS_DIFFUSE;
    const bool dual = m_key & SHADER_VS_DUAL;
    if (!diffuse && !dual)
        return;
    const bool useFacing = m_key & SHADER_VS_FACING;
    const bool wrapped = m_key & SHADER_VS_WRAPPED;
    const bool halved = m_key & SHADER_VS_HALVED;
    const uint32_t d0 = Reg(REG_ATTROUT, ATTR_D0), d1 = Reg(REG_ATTROUT, ATTR_D1);

    // Emitted ahead of the early returns below, so m_temp[facing] is filled even when no light is
    // computed. A register already there is reused.
    if (useFacing && m_temp[facing] == NO_REG) {
        const uint32_t normalReg = NormalWorld();
        const uint32_t eye = EyeDirWorld();
        m_temp[facing] = Dx9ShaderGenTempAlloc();
        Op(OP_DP3, Dst(m_temp[facing], MASK_X), {Src(eye), Src(normalReg)});
    }
    // The vertex's own colour replaces the lights altogether; with both flags set the two outputs
    // receive the same value.
    if (m_fvf & FVF_DIFFUSE) {
        if (diffuse)
            Op(OP_MOV, Dst(d0), {Src(Input(INPUT_COLOR))});
        if (dual)
            Op(OP_MOV, Dst(d1), {Src(Input(INPUT_COLOR))});
        return;
    }
    if (!(m_fvf & (FVF_NORMAL | FVF_FRAME))) {
        if (diffuse)
            Op(OP_MOV, Dst(d0), {Dx9ShaderGenLiteral(1.0f)});
        if (dual)
            Op(OP_MOV, Dst(d1), {Dx9ShaderGenLiteral(1.0f)});
        return;
    }

    ASSERT_MSG(diffuse || dual, "diffuse || dualLighting");
    if (diffuse)
        m_temp[lightAccum] = Dx9ShaderGenTempAlloc();
    // Split lighting puts the ambient term in the second sum, so the first must start from zero:
    // the MAD of light 0 reads it before any light has written it.
    if (dual) {
        m_temp[lightAccumDual] = Dx9ShaderGenTempAlloc();
        if (diffuse)
            Op(OP_MOV, Dst(m_temp[lightAccum]), {Dx9ShaderGenLiteral(0.0f)});
    }
    const uint32_t accum = m_temp[lightAccum], accumDual = m_temp[lightAccumDual];
    Op(OP_MOV, Dst(dual ? accumDual : accum), {Src(Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_AMBIENT, 1))});

    // The directional count lies in the lowest bits of the key and needs no shift; the point count
    // starts at bit 3.
    const uint32_t dirLights = m_key & SHADER_KEY_DIR_LIGHTS;
    const uint32_t pointLights = (m_key & SHADER_KEY_POINT_LIGHTS) >> 3;
    // Clamps a light's term, or weighs it by the facing term, which lets
    // light from behind subtract.
    const auto clamp = [&](uint32_t reg, uint32_t mask, uint32_t swizzle) {
        // A term of -0.5 with a facing of 0.8 becomes -0.4 and darkens the sum, where MAX would
        // give 0.
        if (useFacing)
            Op(OP_MUL, Dst(reg, mask), {Src(reg, swizzle), Src(m_temp[facing], SWZ_X)});
        else
            Op(OP_MAX, Dst(reg, mask), {Src(reg, swizzle), Dx9ShaderGenLiteral(0.0f)});
    };

    // Without the first colour there is no sum for light 0, so the loop starts at light 1, and a
    // single directional light emits nothing.
    if (dirLights > (diffuse ? 0u : 1u)) {
        const uint32_t t = Dx9ShaderGenTempAlloc();
        for (uint32_t i = diffuse ? 0 : 1; i < dirLights; ++i) {
            const uint32_t normalReg = NormalWorld();
            const uint32_t direction = Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIR0 + i, 1);
            Op(OP_DP3, Dst(t, MASK_X), {Src(normalReg), Neg(Src(direction))});
            // Maps the cosine from -1..1 to 0..1 and squares it: -1 gives 0, 0 gives 0.25 and 1
            // gives 1, so light fades out around the back instead of stopping at the side.
            if (wrapped) {
                Op(OP_MAD, Dst(t, MASK_X), {Src(t, SWZ_X), Dx9ShaderGenLiteral(0.5f), Dx9ShaderGenLiteral(0.5f)});
                Op(OP_MUL, Dst(t, MASK_X), {Src(t, SWZ_X), Src(t, SWZ_X)});
            }
            clamp(t, MASK_X, SWZ_X);
            // In split mode light 0 alone feeds the first sum; the other directional lights and
            // the point lights feed the second.
            const uint32_t acc = dual && i > 0 ? accumDual : accum;
            ASSERT_MSG(acc != NO_REG, dual && i > 0 ? "m_temp.lightAccumDual != (unsigned)-1"
                                                    : "m_temp.lightAccum != (unsigned)-1");
            Op(OP_MAD, Dst(acc),
               {Src(t, SWZ_X), Src(Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_DIR_DIFFUSE0 + i, 1)), Src(acc)});
        }
        Dx9ShaderGenTempFree(t);
    }

    for (uint32_t i = 0; i < pointLights; ++i) {
        const uint32_t acc = dual ? accumDual : accum;
        ASSERT_MSG(acc != NO_REG, "outReg != (unsigned)-1");
        const uint32_t world = PosWorld();
        const uint32_t normalReg = NormalWorld();
        const uint32_t position = Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_PT_POS0 + i, 1);
        const uint32_t color = Dx9ShaderGenConstReg(SHADER_CONST_LIGHT_PT_DIFFUSE0 + i, 1);
        const uint32_t l = Dx9ShaderGenTempAlloc(), d = Dx9ShaderGenTempAlloc(), s = Dx9ShaderGenTempAlloc();
        Op(OP_ADD, Dst(l, MASK_XYZ), {Src(position), Neg(Src(world))});
        // l.w takes the squared distance and then its reciprocal root: a distance of 4 gives 16,
        // then 0.25. The attenuation below still needs it.
        Op(OP_DP3, Dst(l, MASK_W), {Src(l), Src(l)});
        Op(OP_RSQ, Dst(l, MASK_W), {Src(l, SWZ_W)});
        Op(OP_MUL, Dst(l, MASK_XYZ), {Src(l), Src(l, SWZ_W)});
        Op(OP_DP3, Dst(d), {Src(normalReg), Src(l)});
        clamp(d, MASK_ALL, SWZ_XYZW);
        // A light without a range comes with attenuation 0 and lights what
        // it reaches at full strength: s.y keeps its term unattenuated, and
        // is 0 for a light with a range, whose term stays as it was.
        Op(OP_MOV, Dst(s, MASK_Y), {Dx9ShaderGenLiteral(0.0f)});
        // Zero is read from s.y rather than as a literal because older vertex shader models allow
        // one constant register per instruction, and position already is one.
        Op(OP_SGE, Dst(s, MASK_Y), {Src(s, SWZ_Y), Src(position, SWZ_W)});
        // Has to read d before the next line attenuates it.
        Op(OP_MUL, Dst(s, MASK_Y), {Src(s, SWZ_Y), Src(d, SWZ_X)});
        Op(OP_MUL, Dst(d), {Src(d), Src(l, SWZ_W)});
        Op(OP_RCP, Dst(l, MASK_W), {Src(l, SWZ_W)});
        // The term is now d * attenuation / distance: 0.5 with attenuation 2 at distance 4 gives
        // 0.25.
        Op(OP_MUL, Dst(d), {Src(d), Src(position, SWZ_W)});
        Op(OP_ADD, Dst(d), {Src(d), Src(s, SWZ_Y)});
        // l.w holds the distance again, and color.w the range. The test is strict, so a vertex
        // exactly at the range gets nothing.
        Op(OP_SLT, Dst(s, MASK_X), {Src(l, SWZ_W), Src(color, SWZ_W)});
        Op(OP_MUL, Dst(d), {Src(d), Src(s, SWZ_X)});
        Op(OP_MAD, Dst(acc), {Src(d), Src(color), Src(acc)});
        Dx9ShaderGenTempFree(s);
        Dx9ShaderGenTempFree(d);
        Dx9ShaderGenTempFree(l);
    }

    if (!dual) {
        if (halved)
            Op(OP_MUL, Dst(d0, MASK_XYZ), {Src(accum), Dx9ShaderGenLiteral(0.5f)});
        else
            Op(OP_MOV, Dst(d0, MASK_XYZ), {Src(accum)});
        // The sum's w is no alpha, since a point light adds its range there through color.w; a
        // constant 1 is written instead.
        Op(OP_MOV, Dst(d0, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
    } else {
        if (diffuse) {
            if (dirLights + pointLights == 1) {
                if (halved)
                    Op(OP_MUL, Dst(d0), {Src(accum), Dx9ShaderGenLiteral(0.5f)});
                else
                    Op(OP_MOV, Dst(d0), {Src(accum)});
            } else {
                // Light the second colour takes away darkens the first.
                const uint32_t t = Dx9ShaderGenTempAlloc();
                // A second sum of -0.3 turns a first of 0.8 into 0.5; a positive one is cut to 0
                // and changes nothing.
                Op(OP_MIN, Dst(t), {Src(accumDual), Dx9ShaderGenLiteral(0.0f)});
                if (halved) {
                    Op(OP_ADD, Dst(t), {Src(accum), Src(t)});
                    Op(OP_MUL, Dst(d0), {Src(t), Dx9ShaderGenLiteral(0.5f)});
                } else {
                    Op(OP_ADD, Dst(d0), {Src(accum), Src(t)});
                }
                Dx9ShaderGenTempFree(t);
            }
        }
        if (halved)
            Op(OP_MUL, Dst(d1, MASK_XYZ), {Src(accumDual), Dx9ShaderGenLiteral(0.5f)});
        else
            Op(OP_MOV, Dst(d1, MASK_XYZ), {Src(accumDual)});
        Op(OP_MOV, Dst(d1, MASK_W), {Dx9ShaderGenLiteral(1.0f)});
    }
    if (accum != NO_REG)
        Dx9ShaderGenTempFree(accum);
    if (accumDual != NO_REG)
        Dx9ShaderGenTempFree(accumDual);
    // The registers are free for reuse, so the slots must not go on naming them.
    m_temp[lightAccum] = m_temp[lightAccumDual] = NO_REG;
}

}  // namespace IShaderGen
