// State programs: the defaults of the managed states, applying programs
// through the context's shadows, and the shadows' restart after a reset.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shadercache.h"

#include <bit>

namespace {

constexpr uint32_t NODEF = SHADER_NODEF;
// Direct3D keeps 8 samplers and stages; resets send the defaults to all of
// them, though passes use the first 7.
constexpr uint32_t DEVICE_STAGES = 8;

// Render states 0-63: only those with a default are managed.
constexpr uint32_t RsDefaultOf(uint32_t state) {
    switch (state) {
    case SYS_D3DRS_FILLMODE: return SYS_D3DFILL_SOLID;
    case SYS_D3DRS_ALPHATESTENABLE: return 0;
    case SYS_D3DRS_SRCBLEND: return SYS_D3DBLEND_ONE;
    case SYS_D3DRS_DESTBLEND: return SYS_D3DBLEND_ZERO;
    case SYS_D3DRS_CULLMODE: return SYS_D3DCULL_CCW;
    case SYS_D3DRS_ALPHAREF: return 0;
    case SYS_D3DRS_ALPHAFUNC: return SYS_D3DCMP_ALWAYS;
    case SYS_D3DRS_ALPHABLENDENABLE: return 0;
    // This has to equal the 0 that Dx9ShaderReset stores in rsValue, since Dx9ShaderSetFogColor
    // compares with that value and ignores the mask.
    case SYS_D3DRS_FOGCOLOR: return 0;
    case SYS_D3DRS_STENCILPASS: return SYS_D3DSTENCILOP_KEEP;
    case SYS_D3DRS_STENCILFUNC: return SYS_D3DCMP_ALWAYS;
    default: return NODEF;
    }
}

constexpr uint32_t SamplerDefaultOf(uint32_t state) {
    switch (state) {
    case SYS_D3DSAMP_ADDRESSU: return 1;
    case SYS_D3DSAMP_ADDRESSV: return 1;
    case SYS_D3DSAMP_MAGFILTER: return SYS_D3DTEXF_POINT;
    case SYS_D3DSAMP_MINFILTER: return SYS_D3DTEXF_POINT;
    case SYS_D3DSAMP_MIPFILTER: return SYS_D3DTEXF_NONE;
    case SYS_D3DSAMP_MIPMAPLODBIAS: return 0;
    case SYS_D3DSAMP_MAXANISOTROPY: return 1;
    default: return NODEF;
    }
}

// Column 0 for stage 0, column 1 for the others; the texture-coordinate
// index of the other stages is the stage's own number.
constexpr uint32_t TssDefaultOf(uint32_t column, uint32_t state) {
    switch (state) {
    // Because later stages default to disabled, a program with mask 0 is enough to switch one off.
    // In stage 0 the same program leaves texturing on.
    case SYS_D3DTSS_COLOROP: return column ? SYS_D3DTOP_DISABLE : SYS_D3DTOP_MODULATE;
    case SYS_D3DTSS_COLORARG1: return SYS_D3DTA_TEXTURE;
    case SYS_D3DTSS_COLORARG2: return SYS_D3DTA_CURRENT;
    case SYS_D3DTSS_ALPHAOP: return column ? SYS_D3DTOP_DISABLE : SYS_D3DTOP_SELECTARG1;
    case SYS_D3DTSS_ALPHAARG1: return SYS_D3DTA_TEXTURE;
    case SYS_D3DTSS_ALPHAARG2: return SYS_D3DTA_CURRENT;
    case SYS_D3DTSS_BUMPENVMAT00:
    case SYS_D3DTSS_BUMPENVMAT01:
    case SYS_D3DTSS_BUMPENVMAT10:
    case SYS_D3DTSS_BUMPENVMAT11: return 0;
    // Dx9ShaderGetTssDefault answers for later stages before it gets here. Dx9ShaderReset calls
    // this function directly, gets NODEF and sends no index for them, which leaves Direct3D's own
    // initial value, the stage number.
    case SYS_D3DTSS_TEXCOORDINDEX: return column ? NODEF : 0;
    case SYS_D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
    default: return NODEF;
    }
}

void SendRs(Dx9Context* context, uint32_t state, uint32_t value) {
    DX9_CHECK(context->device->SetRenderState(state, value));
}

// The states of a one-mask program, applied through one mask and one value
// array; the default of a state comes from defaultOf.
template <class DefaultOf, class Send>
void ApplyOneMask(uint32_t* shadowMask, uint32_t* shadowValues, uint32_t count, const uint32_t* program,
                  DefaultOf defaultOf, Send send) {
    ASSERT_MSG(count >= 1, "count >= 1");
    // The first word is a mask of states and their values follow in ascending state order. Mask
    // 0x60 names states 5 and 6, so count is 3 and program[1] belongs to state 5.
    const uint32_t mask = program[0];
    ASSERT_MSG(count == 1 + uint32_t(std::popcount(mask)), "count == 1 + bits");
    // States that the previous program set and this one does not list go back to their defaults.
    // With an old mask of 0x60 and a new one of 0x20, 0x40 remains and state 6 is reset. The
    // shadow value can stay as it is, because it is read only while the mask bit is set.
    for (uint32_t reset = *shadowMask & ~mask; reset; reset &= reset - 1) {
        const uint32_t state = uint32_t(std::countr_zero(reset));
        const uint32_t value = defaultOf(state);
        ASSERT_MSG(value != NODEF, "result != NODEF");
        send(state, value);
    }
    uint32_t at = 1;
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        const uint32_t state = uint32_t(std::countr_zero(bits));
        const uint32_t value = program[at++];
        // With the old bit clear, the stored value may be left over from an earlier program, so
        // the state is sent without trusting it.
        if (!(*shadowMask & (1u << state)) || shadowValues[state] != value)
            send(state, value);
        shadowValues[state] = value;
    }
    // The mask is replaced only after both loops, since both compare against the old one.
    ASSERT_MSG(at == count, "state == term");
    *shadowMask = mask;
}

// Answers false where ApplyOneMask would assert, so a program can be tested before it is applied.
// A state without a default is refused because no later program could put it back.
bool CheckOneMask(uint32_t count, const uint32_t* program, uint32_t (*defaultOf)(uint32_t, uint32_t),
                  uint32_t column) {
    // The order matters: program[0] is read only once the count and the pointer allow it.
    if (count < 1 || !program || count != 1 + uint32_t(std::popcount(program[0])))
        return false;
    for (uint32_t bits = program[0]; bits; bits &= bits - 1)
        if (defaultOf(column, uint32_t(std::countr_zero(bits))) == NODEF)
            return false;
    return true;
}

// Gives the sampler defaults the two-argument form CheckOneMask calls; samplers share one table,
// so the first argument is unused.
uint32_t SamplerDefaultColumn(uint32_t, uint32_t state) { return SamplerDefaultOf(state); }
// The column is the real stage number here, so TEXCOORDINDEX of a later stage has a default and
// passes the check.
uint32_t TssDefaultColumn(uint32_t stage, uint32_t state) { return Dx9ShaderGetTssDefault(stage, state); }

}  // namespace

uint32_t Dx9ShaderGetRsDefault(uint32_t state) { return state < SHADER_RS_COUNT ? RsDefaultOf(state) : NODEF; }

uint32_t Dx9ShaderGetSamplerDefault(uint32_t state) {
    return state < SHADER_SAMPLER_STATE_COUNT ? SamplerDefaultOf(state) : NODEF;
}

uint32_t Dx9ShaderGetTssDefault(uint32_t stage, uint32_t state) {
    if (state >= SHADER_TSS_COUNT)
        return NODEF;
    // Resetting the index of stage 3 therefore sends 3, while stage 0 takes its 0 from the table.
    if (state == SYS_D3DTSS_TEXCOORDINDEX && stage)
        return stage;
    return TssDefaultOf(stage ? 1 : 0, state);
}

// Works like ApplyOneMask with two mask words, followed by the values of word 0 and then those of
// word 1. State 55 is bit 23 of word 1; a program listing just states 22 and 55 has count 4.
void Dx9ShaderApplyRsProgram(Dx9Context* context, uint32_t count, const uint32_t* program) {
    ASSERT_MSG(count >= 2, "count >= 2");
    const uint32_t bits = uint32_t(std::popcount(program[0]) + std::popcount(program[1]));
    ASSERT_MSG(count == 2 + bits, "count == 2 + bits");
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint32_t reset = context->rsMask[word] & ~program[word]; reset; reset &= reset - 1) {
            const uint32_t state = 32 * word + uint32_t(std::countr_zero(reset));
            const uint32_t value = RsDefaultOf(state);
            if (value == NODEF) {
                // The assertion text does not say which state has no default, so the number is
                // logged first.
                LogMsg(LOG_SEVERITY_ERROR, "index %u", state);
                ASSERT_MSG(false, "result != NODEF");
            }
            SendRs(context, state, value);
        }
    }
    uint32_t at = 2;
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint32_t set = program[word]; set; set &= set - 1) {
            const uint32_t bit = uint32_t(std::countr_zero(set));
            const uint32_t state = 32 * word + bit;
            const uint32_t value = program[at++];
            if (!(context->rsMask[word] & (1u << bit)) || context->rsValue[state] != value)
                SendRs(context, state, value);
            context->rsValue[state] = value;
        }
    }
    ASSERT_MSG(at == count, "state == term");
    context->rsMask[0] = program[0];
    context->rsMask[1] = program[1];
}

void Dx9ShaderApplySamplerProgram(Dx9Context* context, uint32_t sampler, uint32_t count, const uint32_t* program) {
    // Shadows exist only for these samplers, although the device has DEVICE_STAGES of them.
    ASSERT(sampler < SHADER_MAX_STAGES);
    SysD3d9Device* device = context->device;
    ApplyOneMask(&context->samplerMask[sampler], context->samplerValue[sampler], count, program,
                 [](uint32_t state) { return SamplerDefaultOf(state); },
                 [&](uint32_t state, uint32_t value) { DX9_CHECK(device->SetSamplerState(sampler, state, value)); });
}

void Dx9ShaderApplyTssProgram(Dx9Context* context, uint32_t stage, uint32_t count, const uint32_t* program) {
    ASSERT(stage < SHADER_MAX_STAGES);
    SysD3d9Device* device = context->device;
    ApplyOneMask(&context->tssMask[stage], context->tssValue[stage], count, program,
                 [stage](uint32_t state) { return Dx9ShaderGetTssDefault(stage, state); },
                 [&](uint32_t state, uint32_t value) {
                     DX9_CHECK(device->SetTextureStageState(stage, state, value));
                 });
}

// Sets a single state outside a program but through the same shadow, so the next render-state
// program that does not list it puts it back to its default.
void Dx9ShaderSetRenderState(Dx9Context* context, uint32_t state, uint32_t value) {
    ASSERT(state < SHADER_RS_COUNT);
    const uint32_t def = RsDefaultOf(state);
    ASSERT_MSG(def != NODEF, "result != NODEF");
    const uint32_t word = state / 32, bit = 1u << (state % 32);
    // A clear mask bit is read as the default, whatever rsValue still holds.
    const uint32_t current = (context->rsMask[word] & bit) ? context->rsValue[state] : def;
    if (current == value)
        return;
    SendRs(context, state, value);
    // At its default the state leaves the mask, which spares the next program a reset call for it.
    if (value == def) {
        context->rsMask[word] &= ~bit;
    } else {
        context->rsMask[word] |= bit;
        context->rsValue[state] = value;
    }
}

// The two-word counterpart of CheckOneMask, with the same rules on length and defaults.
bool Dx9ShaderCheckRsProgram(uint32_t count, const uint32_t* program) {
    if (count < 2 || !program ||
        count != 2 + uint32_t(std::popcount(program[0]) + std::popcount(program[1])))
        return false;
    for (uint32_t word = 0; word < 2; ++word)
        for (uint32_t bits = program[word]; bits; bits &= bits - 1)
            if (RsDefaultOf(32 * word + uint32_t(std::countr_zero(bits))) == NODEF)
                return false;
    return true;
}

bool Dx9ShaderCheckSamplerProgram(uint32_t count, const uint32_t* program) {
    return CheckOneMask(count, program, SamplerDefaultColumn, 0);
}

bool Dx9ShaderCheckTssProgram(uint32_t stage, uint32_t count, const uint32_t* program) {
    return CheckOneMask(count, program, TssDefaultColumn, stage);
}

// Brings device and shadows to one common starting point: the masks are emptied and the matching
// defaults are sent without comparing, since the old shadows no longer describe the device.
void Dx9ShaderReset(Dx9Context* context) {
    SysD3d9Device* device = context->device;
    context->rsMask[0] = context->rsMask[1] = 0;
    for (uint32_t i = 0; i < SHADER_MAX_STAGES; ++i)
        context->samplerMask[i] = context->tssMask[i] = 0;
    // Created by the first reset only; later ones keep the existing cache.
    if (!context->shaderCache)
        context->shaderCache = Dx9ShaderCacheCreate(device);
    // A reset device has no shaders or format bound.
    context->currentVertexShader = nullptr;
    context->currentPixelShader = nullptr;
    context->currentFvf = 0;

    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        // The mask alone would do for most states, but the fog colour is compared through this
        // value.
        context->rsValue[state] = 0;
        if (RsDefaultOf(state) != NODEF)
            SendRs(context, state, RsDefaultOf(state));
    }
    for (uint32_t sampler = 0; sampler < DEVICE_STAGES; ++sampler)
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (SamplerDefaultOf(state) != NODEF)
                DX9_CHECK(device->SetSamplerState(sampler, state, SamplerDefaultOf(state)));
    for (uint32_t stage = 0; stage < DEVICE_STAGES; ++stage)
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state)
            if (TssDefaultOf(stage ? 1 : 0, state) != NODEF)
                DX9_CHECK(device->SetTextureStageState(stage, state, TssDefaultOf(stage ? 1 : 0, state)));
    // The constants are sent in full from the context's copies, so their values carry over a
    // reset.
    DX9_CHECK(device->SetPixelShaderConstantF(0, &context->psConstants[0][0], SHADER_PS_CONSTS));
    DX9_CHECK(device->SetVertexShaderConstantF(0, &context->vsConstants[0][0], SHADER_MAX_VS_CONST));
}

// Sets up textured, alpha-blended drawing on stage 0 without a pixel shader. It goes through the
// shadows, so render states and stage 0 states not listed here return to their defaults, while
// later stages stay as they were.
void Dx9ShaderRestoreFixed(Dx9Context* context) {
    Dx9ShaderSetPixelShader(context, nullptr);
    // States 19, 20 and 27 all lie below 32, so the second mask is 0. Two masks and three values
    // make the count of 5 passed below.
    static const uint32_t s_rs[] = {
        (1u << SYS_D3DRS_SRCBLEND) | (1u << SYS_D3DRS_DESTBLEND) | (1u << SYS_D3DRS_ALPHABLENDENABLE), 0,
        SYS_D3DBLEND_SRCALPHA, SYS_D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t s_sampler[] = {(1u << SYS_D3DSAMP_MAGFILTER) | (1u << SYS_D3DSAMP_MINFILTER),
                                         SYS_D3DTEXF_POINT, SYS_D3DTEXF_POINT};
    // ALPHAARG2 is not listed and so gets its default, D3DTA_CURRENT, which in stage 0 means the
    // diffuse colour.
    static const uint32_t s_stage[] = {(1u << SYS_D3DTSS_COLOROP) | (1u << SYS_D3DTSS_COLORARG1) |
                                           (1u << SYS_D3DTSS_COLORARG2) | (1u << SYS_D3DTSS_ALPHAOP) |
                                           (1u << SYS_D3DTSS_ALPHAARG1),
                                       SYS_D3DTOP_MODULATE, SYS_D3DTA_TEXTURE, SYS_D3DTA_DIFFUSE,
                                       SYS_D3DTOP_MODULATE, SYS_D3DTA_TEXTURE};
    Dx9ShaderApplyRsProgram(context, 5, s_rs);
    Dx9ShaderApplySamplerProgram(context, 0, 3, s_sampler);
    Dx9ShaderApplyTssProgram(context, 0, 6, s_stage);
}

// A null shader unbinds the current one. The comparison relies on each change of pixel shader
// being recorded in currentPixelShader.
void Dx9ShaderSetPixelShader(Dx9Context* context, SysD3d9PixelShader* shader) {
    if (context->currentPixelShader == shader)
        return;
    DX9_CHECK(context->device->SetPixelShader(shader));
    context->currentPixelShader = shader;
}

// The fog colour is shadowed in rsValue without setting its mask bit, so a render-state program
// that does not list it leaves it in place instead of resetting it to 0.
void Dx9ShaderSetFogColor(Dx9Context* context, uint32_t color) {
    if (color == context->rsValue[SYS_D3DRS_FOGCOLOR])
        return;
    SendRs(context, SYS_D3DRS_FOGCOLOR, color);
    context->rsValue[SYS_D3DRS_FOGCOLOR] = color;
}
