// The fixed-function texture stages: every operation, argument and modifier
// against the published formulas, on constant inputs, into an A8R8G8B8
// target so that alpha results show too.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

namespace {

// Draws rectangles through the Direct3D 9 device with chosen texture stage settings and compares a
// pixel of each with a result worked out on the CPU. Expected runs a case's stages in order, using
// Arg to fetch operands and Op to combine them one channel at a time, with current and temp
// carried between stages. One test covers operations, arguments and modifiers one case per frame;
// the other changes the operation between draws of a single scene. Both sides start from the same
// constant colours, so a mismatch points at the stage logic.
struct Rgba {
    float c[4];   // r, g, b, a
};

// The packed order is alpha, red, green, blue from the top byte down, while c starts with red.
// 0x60204080 becomes about (0.125, 0.251, 0.502, 0.376).
Rgba FromArgb(uint32_t argb) {
    return {{float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
             float(argb >> 24) / 255.0f}};
}

// The four alphas (0xA0, 0x60, 0x80, 0x40) all differ, so a blend that takes its weight from the
// wrong source gives a different colour.
constexpr uint32_t DIFFUSE = 0xA0C08040, TEXEL = 0x60204080, FACTOR = 0x80FF8000, CONSTANT = 0x40408020;
// These go to SetTextureStageState as they are, so they have to be the API's own numbers, not
// merely distinct ones.
constexpr uint32_t TOP_ADD = 7, TOP_ADDSIGNED = 8, TOP_ADDSIGNED2X = 9, TOP_SUBTRACT = 10, TOP_ADDSMOOTH = 11,
                   TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDTEXTUREALPHA = 13, TOP_BLENDFACTORALPHA = 14,
                   TOP_BLENDTEXTUREALPHAPM = 15, TOP_BLENDCURRENTALPHA = 16, TOP_MODULATEALPHA_ADDCOLOR = 18,
                   TOP_MODULATECOLOR_ADDALPHA = 19, TOP_MODULATEINVALPHA_ADDCOLOR = 20,
                   TOP_MODULATEINVCOLOR_ADDALPHA = 21, TOP_DOTPRODUCT3 = 24, TOP_MULTIPLYADD = 25,
                   TOP_MODULATE2X = 5, TOP_MODULATE4X = 6;
constexpr uint32_t TA_TEMP = 5, TA_CONSTANT = 6;

// An argument's value after its modifiers.
Rgba Arg(uint32_t arg, const Rgba& current, const Rgba& temp) {
    // The low four bits name the source and the higher bits are modifiers. An unknown source reads
    // as zero in all channels.
    Rgba v;
    switch (arg & 0xF) {
    case SYS_D3DTA_DIFFUSE: v = FromArgb(DIFFUSE); break;
    case SYS_D3DTA_CURRENT: v = current; break;
    case SYS_D3DTA_TEXTURE: v = FromArgb(TEXEL); break;
    case SYS_D3DTA_TFACTOR: v = FromArgb(FACTOR); break;
    case TA_TEMP: v = temp; break;
    case TA_CONSTANT: v = FromArgb(CONSTANT); break;
    default: v = {{0, 0, 0, 0}}; break;
    }
    // Replicate first, then complement, the same order as in the shader: the factor's alpha 0x80
    // with both modifiers gives 1 - 0.502 = 0.498 in every channel.
    if (arg & SYS_D3DTA_ALPHAREPLICATE)
        v = {{v.c[3], v.c[3], v.c[3], v.c[3]}};
    if (arg & SYS_D3DTA_COMPLEMENT)
        for (float& x : v.c)
            x = 1 - x;
    return v;
}

// The published result of one operation on channel i.
float Op(uint32_t op, const Rgba& a1, const Rgba& a2, const Rgba& a0, const Rgba& current, int i) {
    // Only these three follow the channel i. Weights such as ta or a1.c[3] are alphas whichever
    // channel is being computed.
    const float x = a1.c[i], y = a2.c[i], z = a0.c[i];
    const float ta = FromArgb(TEXEL).c[3];
    switch (op) {
    case SYS_D3DTOP_SELECTARG1: return x;
    case SYS_D3DTOP_SELECTARG2: return y;
    case SYS_D3DTOP_MODULATE: return x * y;
    case TOP_MODULATE2X: return 2 * x * y;
    case TOP_MODULATE4X: return 4 * x * y;
    case TOP_ADD: return x + y;
    case TOP_ADDSIGNED: return x + y - 0.5f;
    case TOP_ADDSIGNED2X: return 2 * (x + y - 0.5f);
    case TOP_SUBTRACT: return x - y;
    case TOP_ADDSMOOTH: return x + y - x * y;
    case TOP_BLENDDIFFUSEALPHA: return x * FromArgb(DIFFUSE).c[3] + y * (1 - FromArgb(DIFFUSE).c[3]);
    case TOP_BLENDTEXTUREALPHA: return x * ta + y * (1 - ta);
    case TOP_BLENDFACTORALPHA: return x * FromArgb(FACTOR).c[3] + y * (1 - FromArgb(FACTOR).c[3]);
    case TOP_BLENDTEXTUREALPHAPM: return x + y * (1 - ta);
    case TOP_BLENDCURRENTALPHA: return x * current.c[3] + y * (1 - current.c[3]);
    case TOP_MODULATEALPHA_ADDCOLOR: return x + a1.c[3] * y;
    case TOP_MODULATECOLOR_ADDALPHA: return x * y + a1.c[3];
    case TOP_MODULATEINVALPHA_ADDCOLOR: return (1 - a1.c[3]) * y + x;
    case TOP_MODULATEINVCOLOR_ADDALPHA: return (1 - x) * y + a1.c[3];
    // The sum runs over red, green and blue and does not depend on i, so each colour channel gets
    // the same value.
    case TOP_DOTPRODUCT3: {
        float d = 0;
        for (int k = 0; k < 3; ++k)
            d += (a1.c[k] - 0.5f) * (a2.c[k] - 0.5f);
        return 4 * d;
    }
    case TOP_MULTIPLYADD: return z + x * y;
    // Argument 0 is the weight of argument 1: at z = 0.25 the result is a quarter of x and three
    // quarters of y.
    case SYS_D3DTOP_LERP: return z * x + (1 - z) * y;
    default: return 0;
    }
}

// Arguments are listed 1, 2, 0, so the rarely used third operand comes last. An initialiser with
// eight values leaves the result going to current.
struct Stage {
    uint32_t colorOp, colorArg1, colorArg2, colorArg0;
    uint32_t alphaOp, alphaArg1, alphaArg2, alphaArg0;
    uint32_t result = SYS_D3DTA_CURRENT;
};

// The first entry is texture stage 0, the next stage 1.
struct Case {
    const char* name;
    std::vector<Stage> stages;
};

Stage Same(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0 = SYS_D3DTA_CURRENT) {
    return {op, a1, a2, a0, op, a1, a2, a0};
}
// Operations defined for colour only: alpha takes argument 1.
Stage ColorOnly(uint32_t op, uint32_t a1, uint32_t a2) {
    return {op, a1, a2, SYS_D3DTA_CURRENT, SYS_D3DTOP_SELECTARG1, a1, a2, SYS_D3DTA_CURRENT};
}

// Models the whole cascade without the GPU and packs the final current as A8R8G8B8; temp counts
// only through a later stage that reads it.
uint32_t Expected(const Case& c) {
    const Rgba diffuse = FromArgb(DIFFUSE);
    Rgba current = diffuse, temp = {{0, 0, 0, 0}};
    for (const Stage& s : c.stages) {
        Rgba out;
        // All six operands are fetched before current or temp is replaced, so colour and alpha
        // both see the values from before this stage.
        const Rgba c1 = Arg(s.colorArg1, current, temp), c2 = Arg(s.colorArg2, current, temp),
                   c0 = Arg(s.colorArg0, current, temp);
        const Rgba b1 = Arg(s.alphaArg1, current, temp), b2 = Arg(s.alphaArg2, current, temp),
                   b0 = Arg(s.alphaArg0, current, temp);
        for (int i = 0; i < 3; ++i)
            out.c[i] = Op(s.colorOp, c1, c2, c0, current, i);
        // A dot product in colour also sets alpha and overrides the alpha op, hence the copy from
        // red, which must already be computed.
        out.c[3] = s.colorOp == TOP_DOTPRODUCT3 ? out.c[0] : Op(s.alphaOp, b1, b2, b0, current, 3);
        // Clamping after every stage, not just at the end, matters when a later stage scales or
        // subtracts from a sum that went above 1.
        for (float& x : out.c)
            x = std::clamp(x, 0.0f, 1.0f);
        (s.result == TA_TEMP ? temp : current) = out;
    }
    uint32_t argb = 0;
    // Indexed like c: red goes to bit 16, green to 8, blue to 0 and alpha to 24.
    const int shift[4] = {16, 8, 0, 24};
    for (int i = 0; i < 4; ++i)
        argb |= uint32_t(std::lround(current.c[i] * 255.0f)) << shift[i];
    return argb;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    // Compares the four bytes one by one, so a small difference in one channel cannot be mistaken
    // for a large one through its place in the word.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

// Each case sets all its stage states, draws one rectangle and reads one pixel back, so a failure
// names a single operation.
TEST_F(D3d9GlTest, EveryStageOperationArgumentAndModifierGivesThePublishedResult) {
    const uint32_t T = SYS_D3DTA_TEXTURE, D = SYS_D3DTA_DIFFUSE, F = SYS_D3DTA_TFACTOR, C = SYS_D3DTA_CURRENT;
    const uint32_t COMP = SYS_D3DTA_COMPLEMENT, REP = SYS_D3DTA_ALPHAREPLICATE;
    // MODULATE of texel and diffuse, for example, gives 32 * 192 / 255 = 24 in red and 96 * 160 /
    // 255 = 60 in alpha, 0x3C182020 in all. SUBTRACT takes diffuse first so that only blue (64 -
    // 128) goes below zero and is clamped.
    const std::vector<Case> cases = {
        {"SELECTARG1", {Same(SYS_D3DTOP_SELECTARG1, T, D)}},
        {"SELECTARG2", {Same(SYS_D3DTOP_SELECTARG2, T, D)}},
        {"MODULATE", {Same(SYS_D3DTOP_MODULATE, T, D)}},
        {"MODULATE2X", {Same(TOP_MODULATE2X, T, D)}},
        {"MODULATE4X", {Same(TOP_MODULATE4X, T, D)}},
        {"ADD", {Same(TOP_ADD, T, D)}},
        {"ADDSIGNED", {Same(TOP_ADDSIGNED, T, D)}},
        {"ADDSIGNED2X", {Same(TOP_ADDSIGNED2X, T, D)}},
        {"SUBTRACT", {Same(TOP_SUBTRACT, D, T)}},
        {"ADDSMOOTH", {Same(TOP_ADDSMOOTH, T, D)}},
        {"BLENDDIFFUSEALPHA", {Same(TOP_BLENDDIFFUSEALPHA, T, F)}},
        {"BLENDTEXTUREALPHA", {Same(TOP_BLENDTEXTUREALPHA, T, D)}},
        {"BLENDFACTORALPHA", {Same(TOP_BLENDFACTORALPHA, T, D)}},
        {"BLENDTEXTUREALPHAPM", {Same(TOP_BLENDTEXTUREALPHAPM, T, D)}},
        {"BLENDCURRENTALPHA", {Same(TOP_BLENDCURRENTALPHA, T, F)}},
        {"MODULATEALPHA_ADDCOLOR", {ColorOnly(TOP_MODULATEALPHA_ADDCOLOR, T, D)}},
        {"MODULATECOLOR_ADDALPHA", {ColorOnly(TOP_MODULATECOLOR_ADDALPHA, T, D)}},
        {"MODULATEINVALPHA_ADDCOLOR", {ColorOnly(TOP_MODULATEINVALPHA_ADDCOLOR, T, D)}},
        {"MODULATEINVCOLOR_ADDALPHA", {ColorOnly(TOP_MODULATEINVCOLOR_ADDALPHA, T, D)}},
        {"DOTPRODUCT3", {ColorOnly(TOP_DOTPRODUCT3, T, F)}},
        {"MULTIPLYADD", {Same(TOP_MULTIPLYADD, T, D, F)}},
        {"LERP", {Same(SYS_D3DTOP_LERP, T, D, F)}},
        {"complement", {Same(SYS_D3DTOP_MODULATE, T | COMP, D)}},
        {"alpha replicate", {Same(SYS_D3DTOP_SELECTARG1, T | REP, D)}},
        {"both modifiers", {Same(SYS_D3DTOP_SELECTARG2, T, F | COMP | REP)}},
        {"stage constant", {Same(TOP_ADD, TA_CONSTANT, D)}},
        {"current on stage 0 is diffuse", {Same(SYS_D3DTOP_SELECTARG1, C, T)}},
        {"two stages", {Same(SYS_D3DTOP_MODULATE, T, D), Same(TOP_ADD, C, F)}},
        {"temp register",
         {{SYS_D3DTOP_SELECTARG1, T, D, C, SYS_D3DTOP_SELECTARG1, T, D, C, TA_TEMP},
          Same(SYS_D3DTOP_MODULATE, C, TA_TEMP)}},
        {"alpha apart from colour",
         {{SYS_D3DTOP_SELECTARG1, T, D, C, SYS_D3DTOP_SELECTARG2, T, F, C}}},
    };
    SysD3d9Surface* rt = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(8, 8, SYS_D3DFMT_A8R8G8B8, 0, 0, false, &rt, nullptr), SYS_D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, rt), SYS_D3D_OK);
    // With a single texel, where the rectangle is sampled does not affect the colour. It is bound
    // to both stages because the model uses TEXEL for the texture argument of either.
    SysD3d9Texture* texture = MakeTexture(1, 1, &TEXEL);
    m_device->SetTexture(0, texture);
    m_device->SetTexture(1, texture);
    m_device->SetRenderState(SYS_D3DRS_TEXTUREFACTOR, FACTOR);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // The constant belongs to a stage, so both stages that a case may use get the same value, as
    // the model assumes.
    m_device->SetTextureStageState(0, SYS_D3DTSS_CONSTANT, CONSTANT);
    m_device->SetTextureStageState(1, SYS_D3DTSS_CONSTANT, CONSTANT);
    for (const Case& c : cases) {
        // No case has more than two stages, so the third is always disabled. Writing every state
        // each time, the result register included, keeps one case's settings out of the next.
        for (uint32_t i = 0; i < 3; ++i) {
            const bool on = i < c.stages.size();
            const Stage s = on ? c.stages[i] : Stage{SYS_D3DTOP_DISABLE, T, C, C, SYS_D3DTOP_DISABLE, T, C, C};
            m_device->SetTextureStageState(i, SYS_D3DTSS_COLOROP, s.colorOp);
            m_device->SetTextureStageState(i, SYS_D3DTSS_COLORARG1, s.colorArg1);
            m_device->SetTextureStageState(i, SYS_D3DTSS_COLORARG2, s.colorArg2);
            m_device->SetTextureStageState(i, SYS_D3DTSS_COLORARG0, s.colorArg0);
            m_device->SetTextureStageState(i, SYS_D3DTSS_ALPHAOP, s.alphaOp);
            m_device->SetTextureStageState(i, SYS_D3DTSS_ALPHAARG1, s.alphaArg1);
            m_device->SetTextureStageState(i, SYS_D3DTSS_ALPHAARG2, s.alphaArg2);
            m_device->SetTextureStageState(i, SYS_D3DTSS_ALPHAARG0, s.alphaArg0);
            m_device->SetTextureStageState(i, SYS_D3DTSS_RESULTARG, s.result);
        }
        // Clearing to zero removes the previous case's pixels before the new draw.
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_device->BeginScene();
        DrawRect(0, 0, 8, 8, DIFFUSE);
        m_device->EndScene();
        // Row 3, column 3 of the 8 by 8 target, well inside the rectangle, so edge coverage plays
        // no part.
        const uint32_t got = TargetArgb(rt)[3 * 8 + 3];
        const uint32_t want = Expected(c);
        // Two steps per channel leave room for rounding to 8 bits and for the GPU's arithmetic
        // differing slightly from the CPU's.
        EXPECT_TRUE(Near(got, want, 2)) << c.name << ": got 0x" << std::hex << got << ", want 0x" << want;
    }
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    texture->Release();
    rt->Release();
}

// Interfaces change the colour op from one batch to the next within a
// scene, and back again after an op drawn by another program: every batch
// keeps its own op however the ops before it went.
TEST_F(D3d9GlTest, ColourOpsChangedBetweenTheDrawsOfOneSceneEachKeepTheirOwn) {
    const uint32_t T = SYS_D3DTA_TEXTURE, F = SYS_D3DTA_TFACTOR;
    // Selecting either argument and modulating are what the shader's picked expression can choose
    // between, while ADD has an expression of its own. MODULATE and SELECTARG1 therefore return
    // after ADD to check the way back.
    const std::vector<Case> batches = {
        {"SELECTARG1", {ColorOnly(SYS_D3DTOP_SELECTARG1, T, F)}},
        {"MODULATE", {ColorOnly(SYS_D3DTOP_MODULATE, T, F)}},
        {"SELECTARG2", {ColorOnly(SYS_D3DTOP_SELECTARG2, T, F)}},
        {"ADD", {ColorOnly(TOP_ADD, T, F)}},
        {"MODULATE after ADD", {ColorOnly(SYS_D3DTOP_MODULATE, T, F)}},
        {"SELECTARG1 again", {ColorOnly(SYS_D3DTOP_SELECTARG1, T, F)}},
    };
    SysD3d9Surface* rt = nullptr;
    // Every batch gets its own strip four pixels wide, so six batches need 24 and all results
    // survive until the end.
    const uint32_t width = uint32_t(batches.size()) * 4;
    ASSERT_EQ(m_device->CreateRenderTarget(width, 4, SYS_D3DFMT_A8R8G8B8, 0, 0, false, &rt, nullptr), SYS_D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, rt), SYS_D3D_OK);
    SysD3d9Texture* texture = MakeTexture(1, 1, &TEXEL);
    m_device->SetTexture(0, texture);
    m_device->SetRenderState(SYS_D3DRS_TEXTUREFACTOR, FACTOR);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Set once outside the loop, as each batch uses only stage 0.
    m_device->SetTextureStageState(1, SYS_D3DTSS_COLOROP, SYS_D3DTOP_DISABLE);
    m_device->SetTextureStageState(1, SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_DISABLE);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    for (size_t b = 0; b < batches.size(); ++b) {
        const Stage& s = batches[b].stages[0];
        // Argument 0 and the second alpha argument are left alone: none of these colour ops takes
        // a third operand, and alpha just selects argument 1.
        m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, s.colorOp);
        m_device->SetTextureStageState(0, SYS_D3DTSS_COLORARG1, s.colorArg1);
        m_device->SetTextureStageState(0, SYS_D3DTSS_COLORARG2, s.colorArg2);
        m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAOP, s.alphaOp);
        m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAARG1, s.alphaArg1);
        DrawRect(float(b * 4), 0, float(b * 4 + 4), 4, DIFFUSE);
    }
    m_device->EndScene();
    // Read only after the last draw, since a readback between batches could force pending work out
    // and hide a state change applied to the wrong draw.
    const std::vector<uint32_t> pixels = TargetArgb(rt);
    for (size_t b = 0; b < batches.size(); ++b) {
        // Row 1, third pixel of the strip: batch 2 reads index 24 + 8 + 2 = 34, which is x = 10
        // within its strip from 8 to 11.
        const uint32_t got = pixels[width + b * 4 + 2];
        const uint32_t want = Expected(batches[b]);
        EXPECT_TRUE(Near(got, want, 2)) << batches[b].name << ": got 0x" << std::hex << got << ", want 0x" << want;
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
    rt->Release();
}

}   // namespace
