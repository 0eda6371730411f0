// The fixed-function stage shader: compiling stage definitions into pass
// records of state programs, and applying them.
#include "engine/gr/dx9/dx9shaderstage.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/gr.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// Length of both tables below; texture operations and blend modes are checked against it before
// they index them.
constexpr uint32_t GR_OPS = 24;
constexpr uint32_t OP_BUMP = 23;
constexpr uint32_t OP_SELECT_ALPHA_ARG2 = 16;

// Texture operations of the front end in Direct3D's terms.
struct TexOp {
    uint8_t d3d;          // SYS_D3DTOP_DISABLE: not supported
    // swap exchanges the first and second argument; complement flips the sense of the stage's own
    // complement flag for the first.
    uint8_t swap;
    uint8_t complement;
};
constexpr TexOp TEX_OPS[GR_OPS] = {
    {2, 0, 0},  {1, 0, 0}, {1, 0, 0},  {7, 0, 0},  {1, 0, 0},  {18, 0, 0}, {11, 0, 0}, {13, 0, 0},
    {1, 0, 0},  {1, 0, 0}, {1, 0, 0},  {15, 0, 0}, {1, 0, 0},  {4, 0, 0},  {5, 0, 0},  {4, 0, 1},
    {3, 0, 0},  {1, 0, 0}, {1, 0, 0},  {18, 1, 0}, {1, 0, 0},  {16, 0, 0}, {16, 1, 0}, {22, 0, 0},
};

// Blend modes: source blend, destination blend, alpha test.
struct Blend {
    uint8_t src, dest, test;
};
constexpr Blend BLENDS[GR_OPS] = {
    {2, 1, 0}, {2, 1, 1}, {2, 1, 1}, {2, 2, 0}, {5, 2, 1}, {2, 5, 1}, {2, 4, 0}, {5, 6, 1},
    {6, 5, 1}, {3, 4, 0}, {4, 3, 0}, {2, 6, 0}, {6, 2, 1}, {9, 1, 0}, {9, 3, 0}, {1, 4, 0},
    {1, 2, 0}, {2, 1, 1}, {2, 1, 1}, {5, 2, 1}, {2, 5, 1}, {5, 6, 1}, {6, 5, 1}, {1, 1, 0},
};

// These go into the state programs as they are, so they must keep the values of Direct3D's
// enumerations.
constexpr uint32_t CMP_LESS = 2;
constexpr uint32_t CMP_GREATEREQUAL = 7;
constexpr uint32_t STENCILOP_REPLACE = 3;
constexpr uint32_t STENCILOP_INCRSAT = 4;
constexpr uint32_t STENCILOP_DECRSAT = 5;
constexpr uint32_t TEXF_ANISOTROPIC = 3;
constexpr uint32_t TADDRESS_CLAMP = 3;

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A program being built: states in any order, written lowest first with
// the states at their default left out.
template <uint32_t N>
struct ProgramBuilder {
    // One bit per state, so N can be at most 64.
    uint64_t set = 0;
    uint32_t values[N] = {};

    // Setting a state twice keeps the later value. state must be below N, as nothing checks it.
    void Set(uint32_t state, uint32_t value) {
        set |= uint64_t(1) << state;
        values[state] = value;
    }
    // words: 1 for sampler and stage programs, 2 for render states.
    template <class DefaultOf>
    void Append(std::vector<uint32_t>* out, uint32_t words, DefaultOf defaultOf) const {
        uint64_t mask = 0;
        for (uint32_t state = 0; state < N; ++state)
            if ((set >> state & 1) && values[state] != defaultOf(state))
                mask |= uint64_t(1) << state;
        out->push_back(uint32_t(mask));
        if (words == 2)
            out->push_back(uint32_t(mask >> 32));
        for (uint32_t state = 0; state < N; ++state)
            if (mask >> state & 1)
                out->push_back(values[state]);
    }
};

// Programs store no length, so it is worked out from the mask: 0x24 has two bits and one mask
// word, which makes 3. ApplyPass uses this to find where the next program begins.
uint32_t ProgramLength(const uint32_t* program, uint32_t maskWords) {
    uint32_t bits = 0;
    for (uint32_t i = 0; i < maskWords; ++i)
        bits += uint32_t(std::popcount(program[i]));
    return maskWords + bits;
}

// Everything is compiled in the constructor and only read afterwards. A material that cannot be
// compiled still makes an object, one with no passes, so callers must check IsValid before they
// apply anything.
class Dx9ShaderStage final : public Dx9Shader {
public:
    Dx9ShaderStage(Dx9Context* context, uint32_t shaderId) : Dx9Shader(context, shaderId) { Build(); }

    uint32_t ApplyPass(uint32_t pass, Dx9ShaderPassOut* out) override;
    uint32_t GetPassCount() const override { return m_passCount; }
    void GetVertexParams(uint32_t pass, Dx9ShaderVertexParams* out) const override;
    bool IsValid() const override { return m_passCount != 0; }

private:
    void Build();
    bool Dx9ShaderStageCompilePass(uint32_t pass, uint32_t n, const DdiStageDef* defs, uint32_t materialFlags);
    bool Dx9ShaderStageCompileStage(uint32_t stage, const DdiStageDef& def);
    bool Dx9ShaderStageCompileFrame(const DdiStageDef& last, uint32_t materialFlags);
    void MarkDirty() const {
        if (const auto dirty = Dx9Access().IGrIdSetDirty)
            dirty(m_context->id, DDI_ID_SHADER, m_shaderId);
    }

    // Stays 0 until the last pass has compiled, so a shader that fails halfway is not valid.
    uint32_t m_passCount = 0;
    // Counts the frame entry as well as the texture stages, so n stages here mean n - 1 textures.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    // Offsets rather than pointers, because m_states moves as it grows.
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    // The records of the passes, one after another. With n stages a record holds the blend mode,
    // the pass flags and the vertex flags, then n coordinate words, n texture layers and n
    // transforms, then a stage and a sampler program for each of the n stages, and last the render
    // state program. For n = 2 the programs begin at word 9.
    std::vector<uint32_t> m_states;
    // While compiling a pass: the high alpha reference of the last stage
    // that has an alpha operation of its own.
    bool m_alphaRefHigh = false;
};

// Asks the front end for one pass after another. Each pass is first requested with as many stages
// as the device has, then with one fewer each time it does not compile, until it fits or no
// texture stage is left.
void Dx9ShaderStage::Build() {
    const auto getPass = Dx9Access().IGrShaderGetPass;
    if (!getPass)
        return;
    const uint32_t stageLimit = m_context->desc.textureStages;
    m_states.reserve(64);
    for (uint32_t pass = 0;; ++pass) {
        // Passes come from material files; more than a shader can hold leave
        // the material undrawn rather than the program stopped.
        if (pass >= SHADER_MAX_PASSES) {
            LogMsg(LOG_SEVERITY_ERROR, "Material %u has more passes than a shader holds.", m_shaderId);
            m_states.clear();
            return;
        }
        ASSERT_MSG(!m_stateOffset[pass], "!m_stateOffset[pass]");
        // One more than the device's texture stages, for the frame entry: a device with 4 starts
        // at 5, if SHADER_MAX_STAGES allows it.
        m_stageCount[pass] = std::min(stageLimit + 1, SHADER_MAX_STAGES);
        m_stateOffset[pass] = uint32_t(m_states.size());

        DdiStageDef defs[SHADER_MAX_STAGES];
        uint32_t materialFlags = 0, lastPass = 0;
        for (;;) {
            // Sets the fields to -1, which the compile functions read as no layer, no transform
            // and no program. It is repeated for each try so that nothing stays from the one
            // before.
            std::memset(defs, 0xff, sizeof defs);
            // The stage count is offered through m_stageCount and read again after the call. A
            // refusal drops the earlier passes too, as m_passCount is still 0.
            if (!getPass(m_shaderId, pass, m_stageCount, defs, &materialFlags, &lastPass)) {
                MarkDirty();
                m_states.clear();
                return;
            }
            ASSERT_MSG(m_stageCount[pass] <= SHADER_MAX_STAGES, "m_stageCount[pass] <= SHADER_MAX_STAGES");
            const uint32_t n = m_stageCount[pass];
            // A pass needs a texture stage and the frame; one the device
            // cannot draw even so leaves the material undrawn.
            if (n < 2) {
                LogMsg(LOG_SEVERITY_ERROR, "Material %u pass %u fits no texture stage.", m_shaderId, pass);
                MarkDirty();
                m_states.clear();
                return;
            }
            // The frame entry needs no texture stage of the device, hence n - 1.
            if (Dx9ShaderStageCompilePass(pass, n, defs, materialFlags) && stageLimit >= n - 1)
                break;
            --m_stageCount[pass];
            // A failed compile leaves part of a record behind, which must go before the next try
            // appends its own at the same offset.
            m_states.resize(m_stateOffset[pass]);
        }
        if (lastPass) {
            m_passCount = pass + 1;
            // May move the array, which is harmless only here: no pointer into it has been given
            // out yet.
            m_states.shrink_to_fit();
            MarkDirty();
            return;
        }
    }
}

// Appends one record to m_states. On false the record is incomplete, and Build cuts it off again.
bool Dx9ShaderStage::Dx9ShaderStageCompilePass(uint32_t pass, uint32_t n, const DdiStageDef* defs,
                                               uint32_t materialFlags) {
    const DdiStageDef& last = defs[n - 1];
    const uint32_t base = uint32_t(m_states.size());
    // The last entry describes the frame, and its colour operation is the blend mode, not a
    // texture operation. ApplyPass reads it back to choose the fog colour.
    m_states.push_back(uint32_t(last.colorOp));
    // A pass with a pixel or vertex program cannot be drawn by fixed-function stages, so Build
    // asks again with fewer.
    if (last.pixelProgramId != -1 || last.vertexProgramId != -1)
        return false;
    // Room for the pass and vertex flags, which are known only after the stages have been gone
    // through; they are filled in at the end.
    m_states.push_back(0);
    m_states.push_back(0);

    // The first pass never gets the later-pass flag, and a single stage with
    // STAGE_TEXFLAG_NOT_LATER takes it away again below.
    uint32_t passFlags = pass && (materialFlags & STAGE_MAT_LATER_PASSES) ? SHADER_PASS_LATER : 0;
    if (materialFlags & STAGE_MAT_NO_COLOR)
        passFlags |= SHADER_PASS_NO_COLOR_WRITES;
    else if (materialFlags & STAGE_MAT_ALPHA_ONLY)
        passFlags |= SHADER_PASS_ALPHA_WRITES_ONLY;

    uint32_t vsFlags = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const DdiStageDef& def = defs[i];
        uint32_t word = 0xFFFFFFFF;
        if (def.texLayer != -1) {
            // An array from 0 to 7 is the number of a vertex texture set and is stored as it is;
            // the negative ones choose a fixed coordinate word.
            switch (def.texArray) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: word = uint32_t(def.texArray); break;
            case -1: word = 44; break;
            case -2: word = 43; break;
            case -3: word = 0x2028; break;
            default: ASSERT_NO_DEFAULT(texArray);
            }
            if (def.texFlags & STAGE_TEXFLAG_PROJECTED) {
                ASSERT_MSG(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
                ASSERT_MSG(def.texArray < 0, "texArray < 0");
                word |= 0x100;
            }
            if (def.texTransform != -1)
                word |= (def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
            else if (def.texArray < 0)
                word |= 0x200;
        }
        if (def.texFlags & STAGE_TEXFLAG_NOT_LATER)
            passFlags &= ~SHADER_PASS_LATER;
        // 0x10 and 0x20 are the bits by which Dx9ShaderStageCompileStage picks the diffuse colour
        // as first colour or alpha argument, so the vertex shader has to supply it.
        if ((def.texFlags & STAGE_TEXFLAG_VERTEX_COLOR) || (def.argMask & 0x30))
            vsFlags |= 1;
        m_states.push_back(word);
    }
    // Layers and transforms get loops of their own so that each lies in one unbroken run, to which
    // ApplyPass can hand out a pointer.
    for (uint32_t i = 0; i < n; ++i)
        m_states.push_back(uint32_t(defs[i].texLayer));
    for (uint32_t i = 0; i < n; ++i) {
        const DdiStageDef& def = defs[i];
        if (def.texTransform == -1) {
            m_states.push_back(0xFFFFFFFF);
            continue;
        }
        const bool flagged = def.texFlags & STAGE_TEXFLAG_TRANSFORM;
        // The flag sits just above the low byte: transform 3 with the flag is stored as 0x103, so
        // an index has to stay below 256.
        m_states.push_back(uint32_t(def.texTransform) | (flagged ? 0x100 : 0));
        passFlags |= 0x800 | (flagged ? 0x400 : 0);
    }

    ASSERT_MSG(n >= 2, "stage");
    // Must be reset before the stages and read after them: they set it, and the frame takes its
    // alpha reference from it.
    m_alphaRefHigh = false;
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (!Dx9ShaderStageCompileStage(i, defs[i]))
            return false;
    if (!Dx9ShaderStageCompileFrame(last, materialFlags))
        return false;
    // Written through an index, as the pushes since may have moved the array.
    m_states[base + 2] = vsFlags;
    m_states[base + 1] = passFlags;
    return true;
}

// Translates one stage into a stage program followed by a sampler program, the order in which
// ApplyPass reads them. False means that the operation is unknown or that the device cannot do it.
bool Dx9ShaderStage::Dx9ShaderStageCompileStage(uint32_t stage, const DdiStageDef& def) {
    const uint32_t colorOp = uint32_t(def.colorOp), alphaOp = uint32_t(def.alphaOp);
    // As unsigned numbers negative operations become very large, so one comparison catches both
    // ends.
    if (colorOp >= GR_OPS || alphaOp >= GR_OPS)
        return false;
    const bool bump = colorOp == OP_BUMP || alphaOp == OP_BUMP;
    if (bump && (m_context->desc.compatFlags & COMPAT_NO_BUMP_LUMINANCE))
        return false;
    const TexOp& color = TEX_OPS[colorOp];
    if (color.d3d == SYS_D3DTOP_DISABLE)
        return false;

    const uint32_t flags = def.argMask;
    ProgramBuilder<SHADER_TSS_COUNT> tss;
    // The first bit found wins, in the order texture, diffuse, constant factor; with none the
    // stage takes the result of the one before.
    uint32_t a = flags & 0x1 ? SYS_D3DTA_TEXTURE
               : flags & 0x10 ? SYS_D3DTA_DIFFUSE
               : flags & 0x4 ? SYS_D3DTA_TFACTOR
                             : SYS_D3DTA_CURRENT;
    // Stage 0 has no earlier result to take.
    ASSERT_MSG(stage || a != SYS_D3DTA_CURRENT, "stage");
    // The flag and the operation's own complement cancel out: if both are set, or neither is, the
    // argument is used as it is.
    if (((flags >> 6) & 1) != color.complement)
        a |= SYS_D3DTA_COMPLEMENT;
    uint32_t b = flags & 0x400 ? SYS_D3DTA_DIFFUSE : flags & 0x100 ? SYS_D3DTA_TFACTOR : SYS_D3DTA_CURRENT;
    if (flags & 0x1000)
        b |= SYS_D3DTA_COMPLEMENT;
    tss.Set(SYS_D3DTSS_COLOROP, color.d3d);
    tss.Set(SYS_D3DTSS_COLORARG1, color.swap ? b : a);
    tss.Set(SYS_D3DTSS_COLORARG2, color.swap ? a : b);

    // Hands on the alpha of the stage before: the second argument is left at its default, which in
    // Direct3D is the current value. m_alphaRefHigh is left alone too, so an earlier stage's
    // choice still counts.
    if (alphaOp == OP_SELECT_ALPHA_ARG2) {
        tss.Set(SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_SELECTARG2);
    } else {
        const TexOp& alpha = TEX_OPS[alphaOp];
        if (alpha.d3d == SYS_D3DTOP_DISABLE)
            return false;
        uint32_t aa = flags & 0x2 ? SYS_D3DTA_TEXTURE
                    : flags & 0x20 ? SYS_D3DTA_DIFFUSE
                    : flags & 0x8 ? SYS_D3DTA_TFACTOR
                                  : SYS_D3DTA_CURRENT;
        if (((flags >> 7) & 1) != alpha.complement)
            aa |= SYS_D3DTA_COMPLEMENT;
        uint32_t ab = flags & 0x800 ? SYS_D3DTA_DIFFUSE : flags & 0x200 ? SYS_D3DTA_TFACTOR : SYS_D3DTA_CURRENT;
        if (flags & 0x2000)
            ab |= SYS_D3DTA_COMPLEMENT;
        tss.Set(SYS_D3DTSS_ALPHAOP, alpha.d3d);
        tss.Set(SYS_D3DTSS_ALPHAARG1, alpha.swap ? ab : aa);
        tss.Set(SYS_D3DTSS_ALPHAARG2, alpha.swap ? aa : ab);
        m_alphaRefHigh = def.texFlags & STAGE_TEXFLAG_HIGH_ALPHA_REF;
    }

    ProgramBuilder<SHADER_SAMPLER_STATE_COUNT> sampler;
    const uint32_t caps = m_context->desc.caps;
    uint32_t filtering = 0;
    const auto getMetric = Dx9Access().IGrDeviceGetMetric;
    // Without an answer from the device the setting counts as 0, and the stage's own flags decide.
    if (!getMetric || !getMetric(m_context->id, GR_METRIC_FILTERING, &filtering))
        filtering = 0;
    sampler.Set(SYS_D3DSAMP_MAGFILTER, SYS_D3DTEXF_LINEAR);
    // Takes the stage's flag or the device setting, and a device that can do at least 4 samples;
    // the highest supported of 16, 8 and 4 is used. Bump stages stay linear.
    if (((def.texFlags & STAGE_TEXFLAG_ANISOTROPIC) || filtering == 1) && (caps & DX9_CAPS_ANISOTROPY_4) && !bump) {
        sampler.Set(SYS_D3DSAMP_MINFILTER, TEXF_ANISOTROPIC);
        sampler.Set(SYS_D3DSAMP_MAXANISOTROPY, caps & DX9_CAPS_ANISOTROPY_16 ? 16
                                               : caps & DX9_CAPS_ANISOTROPY_8 ? 8
                                                                              : 4);
    } else {
        sampler.Set(SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_LINEAR);
    }
    // Mip levels are blended if the context, the stage or the filtering setting asks for it, but
    // STAGE_TEXFLAG_MIP_POINT overrules all three.
    const bool pointMip =
        (!m_context->trilinear && !(def.texFlags & STAGE_TEXFLAG_MIP_LINEAR) && filtering != 1) ||
        (def.texFlags & STAGE_TEXFLAG_MIP_POINT);
    sampler.Set(SYS_D3DSAMP_MIPFILTER, pointMip ? SYS_D3DTEXF_POINT : SYS_D3DTEXF_LINEAR);
    // A negative bias picks larger, sharper mip levels, a positive one smaller and softer ones.
    // With both flags set the negative one wins.
    if (def.texFlags & STAGE_TEXFLAG_LOD_BIAS_DOWN)
        sampler.Set(SYS_D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (def.texFlags & STAGE_TEXFLAG_LOD_BIAS_UP)
        sampler.Set(SYS_D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));

    if (def.texLayer != -1) {
        if (def.texFlags & STAGE_TEXFLAG_PROJECTED) {
            ASSERT_MSG(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D,
                       "stageDef.texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
            ASSERT_MSG(def.texArray < 0, "stageDef.texArray < 0");
            tss.Set(SYS_D3DTSS_TEXTURETRANSFORMFLAGS, SYS_D3DTTFF_PROJECTED);
        }
        if (def.texFlags & STAGE_TEXFLAG_CLAMP_U)
            sampler.Set(SYS_D3DSAMP_ADDRESSU, TADDRESS_CLAMP);
        if (def.texFlags & STAGE_TEXFLAG_CLAMP_V)
            sampler.Set(SYS_D3DSAMP_ADDRESSV, TADDRESS_CLAMP);
    }

    // The stage is needed for the default: in Direct3D the colour operation defaults to modulate
    // on stage 0 and to disabled on the others.
    tss.Append(&m_states, 1, [stage](uint32_t state) { return Dx9ShaderGetTssDefault(stage, state); });
    sampler.Append(&m_states, 1, [](uint32_t state) { return Dx9ShaderGetSamplerDefault(state); });
    return true;
}

bool Dx9ShaderStage::Dx9ShaderStageCompileFrame(const DdiStageDef& last, uint32_t materialFlags) {
    const uint32_t mode = uint32_t(last.colorOp);
    if (mode >= GR_OPS)
        return false;
    ProgramBuilder<SHADER_RS_COUNT> rs;
    // Mode 0 is opaque, so blending and alpha test are left at their defaults.
    if (mode) {
        const Blend& blend = BLENDS[mode];
        rs.Set(SYS_D3DRS_ALPHABLENDENABLE, 1);
        rs.Set(SYS_D3DRS_SRCBLEND, blend.src);
        rs.Set(SYS_D3DRS_DESTBLEND, blend.dest);
        if (blend.test) {
            // A high reference from the stages overrules the mode's own, which is 128 for modes 1
            // and 2 and 1 for the rest.
            const uint32_t ref = m_alphaRefHigh ? 192 : mode == 1 || mode == 2 ? 128 : 1;
            rs.Set(SYS_D3DRS_ALPHATESTENABLE, 1);
            // Every alpha is at least 0, so in mode 5 the test lets all pixels through.
            if (mode == 5) {
                rs.Set(SYS_D3DRS_ALPHAFUNC, CMP_GREATEREQUAL);
                rs.Set(SYS_D3DRS_ALPHAREF, 0);
            } else if (mode == 2 || mode == 8) {
                // Modes 2 and 8 keep low alpha instead of high, so the reference is mirrored: 128
                // becomes 127 and 1 becomes 254.
                rs.Set(SYS_D3DRS_ALPHAFUNC, SYS_D3DCMP_LESSEQUAL);
                rs.Set(SYS_D3DRS_ALPHAREF, 255 - ref);
            } else {
                rs.Set(SYS_D3DRS_ALPHAFUNC, CMP_GREATEREQUAL);
                rs.Set(SYS_D3DRS_ALPHAREF, ref);
            }
        }
    }
    // If both cull flags are set, counter-clockwise wins; with neither, both sides are drawn.
    rs.Set(SYS_D3DRS_CULLMODE, materialFlags & STAGE_MAT_CULL_CCW ? SYS_D3DCULL_CCW
                               : materialFlags & STAGE_MAT_CULL_CW ? SYS_D3DCULL_CW
                                                                   : SYS_D3DCULL_NONE);
    if (last.texFlags & STAGE_TEXFLAG_WIREFRAME)
        rs.Set(SYS_D3DRS_FILLMODE, SYS_D3DFILL_WIREFRAME);
    // Only the operation and comparison are chosen here; whether the stencil test is on is not
    // part of this program.
    rs.Set(SYS_D3DRS_STENCILPASS, materialFlags & STAGE_MAT_STENCIL_INCR   ? STENCILOP_INCRSAT
                                  : materialFlags & STAGE_MAT_STENCIL_DECR ? STENCILOP_DECRSAT
                                                                           : STENCILOP_REPLACE);
    if (materialFlags & STAGE_MAT_STENCIL_LESS)
        rs.Set(SYS_D3DRS_STENCILFUNC, CMP_LESS);

    // Empty stage and sampler programs for the frame's own stage, so that ApplyPass can run all n
    // stages through one loop. They stand for default states, and since that stage is never stage
    // 0, its default colour operation is disabled, which ends the texture chain.
    m_states.push_back(0);
    m_states.push_back(0);
    rs.Append(&m_states, 2, [](uint32_t state) { return Dx9ShaderGetRsDefault(state); });
    return true;
}

// Replays the record of one pass and gives the caller the parts that it must bind itself: layers,
// coordinate words and transforms.
uint32_t Dx9ShaderStage::ApplyPass(uint32_t pass, Dx9ShaderPassOut* out) {
    ASSERT(pass < m_passCount);
    const uint32_t* record = m_states.data() + m_stateOffset[pass];
    const uint32_t n = m_stageCount[pass];
    Dx9Context* context = m_context;
    if (context->hazeEnabled)
        Dx9ShaderSetFogColor(context, Dx9ShaderStageFogColor(record[0], context->hazeColor));
    // Skips the three leading words and the three arrays of n words each.
    const uint32_t* program = record + 3 + 3 * n;
    for (uint32_t stage = 0; stage < n; ++stage) {
        const uint32_t tssLength = ProgramLength(program, 1);
        Dx9ShaderApplyTssProgram(context, stage, tssLength, program);
        program += tssLength;
        const uint32_t samplerLength = ProgramLength(program, 1);
        Dx9ShaderApplySamplerProgram(context, stage, samplerLength, program);
        program += samplerLength;
    }
    Dx9ShaderApplyRsProgram(context, ProgramLength(program, 2), program);
    // With a pixel shader set, Direct3D would ignore the stage programs just applied.
    Dx9ShaderSetPixelShader(context, nullptr);

    *out = {};
    out->samplerCount = n - 1;
    // These pointers lead into m_states and are valid only as long as this shader exists. A
    // missing layer was stored as 0xFFFFFFFF and reads as -1 again.
    out->textureLayers = reinterpret_cast<const int32_t*>(record + 3 + n);
    out->texCoordCount = n - 1;
    out->texCoords = record + 3;
    out->transforms = record + 3 + 2 * n;
    out->passFlags = record[1];
    return 1;
}

void Dx9ShaderStage::GetVertexParams(uint32_t pass, Dx9ShaderVertexParams* out) const {
    ASSERT(pass < m_passCount);
    const uint32_t* record = m_states.data() + m_stateOffset[pass];
    // Passes with a vertex program were turned down while compiling, so there is none to name
    // here.
    out->binaryId = SHADER_NO_REGISTER;
    out->flags = record[2];
    out->texCoordCount = m_stageCount[pass] - 1;
    out->texCoords = record + 3;
}

}  // namespace

// The caller owns the result, which is returned even if nothing could be compiled.
Dx9Shader* Dx9ShaderStageCreate(Dx9Context* context, uint32_t shaderId) {
    return new Dx9ShaderStage(context, shaderId);
}

// Where a pass is blended over the frame, full fog should leave what lies beneath unchanged, so
// the colour is the neutral one of the blend: black where the source is added, as in mode 3, and
// white where it is multiplied, as in mode 13. Mode 14 counts the product twice, so half grey is
// neutral: 2 * 127 / 255 is about 1.
uint32_t Dx9ShaderStageFogColor(uint32_t blendMode, uint32_t hazeColor) {
    switch (blendMode) {
    case 3: case 4: case 5: case 6: case 9: case 11: case 12: case 15: case 19: case 20: return 0;
    case 10: case 13: return 0xFFFFFFFF;
    case 14: return 0xFF7F7F7F;
    default: return hazeColor;
    }
}
