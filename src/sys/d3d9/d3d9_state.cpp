// Defaults and valid values of the render, sampler and stage states.
#include "sys/d3d9/d3d9_device.h"

#include <cstring>
#include <vector>

namespace d3d9 {

namespace {

// Render states are 32-bit words, and the float ones hold the float's bit pattern, not its rounded
// value: 1.0f becomes 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The render-state numbers the interface defines.
bool RenderStateDefined(uint32_t state) {
    // The largest number, 209, fits a uint8_t; an entry above 255 would not. The linear search
    // costs little, since it runs only while RuleOf builds its table.
    static const uint8_t s_defined[] = {
        7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,
        37,  38,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134,
        135, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158,
        159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180,
        181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201,
        202, 203, 204, 205, 206, 207, 208, 209};
    for (uint8_t s : s_defined)
        if (s == state)
            return true;
    return false;
}

// Both ends are allowed values.
struct Range {
    uint32_t state, low, high;
};

// A defined state without an entry takes any value unless CheckRenderState tests it by hand, as it
// does for SYS_D3DRS_VERTEXBLEND. Where zero is no valid value the range starts at 1. Bit masks
// are given as ranges too: 0 to 15 allows every mix of four bits, 0 to 63 of six.
const Range s_renderRanges[] = {
    {SYS_D3DRS_ZENABLE, 0, 2},          {SYS_D3DRS_FILLMODE, 1, 3},
    {SYS_D3DRS_SHADEMODE, 1, 3},        {SYS_D3DRS_ZWRITEENABLE, 0, 1},
    {SYS_D3DRS_ALPHATESTENABLE, 0, 1},  {SYS_D3DRS_LASTPIXEL, 0, 1},
    {SYS_D3DRS_SRCBLEND, 1, 15},        {SYS_D3DRS_DESTBLEND, 1, 15},
    {SYS_D3DRS_CULLMODE, 1, 3},         {SYS_D3DRS_ZFUNC, 1, 8},
    {SYS_D3DRS_ALPHAREF, 0, 255},       {SYS_D3DRS_ALPHAFUNC, 1, 8},
    {SYS_D3DRS_DITHERENABLE, 0, 1},     {SYS_D3DRS_ALPHABLENDENABLE, 0, 1},
    {SYS_D3DRS_FOGENABLE, 0, 1},        {SYS_D3DRS_SPECULARENABLE, 0, 1},
    {SYS_D3DRS_FOGTABLEMODE, 0, 3},     {SYS_D3DRS_RANGEFOGENABLE, 0, 1},
    {SYS_D3DRS_STENCILENABLE, 0, 1},    {SYS_D3DRS_STENCILFAIL, 1, 8},
    {SYS_D3DRS_STENCILZFAIL, 1, 8},     {SYS_D3DRS_STENCILPASS, 1, 8},
    {SYS_D3DRS_STENCILFUNC, 1, 8},      {SYS_D3DRS_CLIPPING, 0, 1},
    {SYS_D3DRS_LIGHTING, 0, 1},         {SYS_D3DRS_FOGVERTEXMODE, 0, 3},
    {SYS_D3DRS_COLORVERTEX, 0, 1},      {SYS_D3DRS_LOCALVIEWER, 0, 1},
    {SYS_D3DRS_NORMALIZENORMALS, 0, 1}, {SYS_D3DRS_CLIPPLANEENABLE, 0, 63},
    {SYS_D3DRS_MULTISAMPLEANTIALIAS, 0, 1}, {SYS_D3DRS_COLORWRITEENABLE, 0, 15},
    {SYS_D3DRS_BLENDOP, 1, 5},          {SYS_D3DRS_SCISSORTESTENABLE, 0, 1},
    {145, 0, 2}, {146, 0, 2}, {147, 0, 2}, {148, 0, 2},   // material sources
    {185, 0, 1}, {186, 1, 8}, {187, 1, 8}, {188, 1, 8}, {189, 1, 8},   // two-sided stencil
    {190, 0, 15}, {191, 0, 15}, {192, 0, 15},   // second to fourth colour-write masks
    {206, 0, 1}, {207, 1, 15}, {208, 1, 15}, {209, 1, 5},   // separate alpha blending
};

// The two lists above as one table by state number: a program sets render
// states many times a frame, and each set is checked.
struct RenderStateRule {
    // The low and high fields count only while ranged is set; without that flag a state with no
    // entry would accept nothing but zero. RuleOf fills the struct by position, so the order of
    // the fields matters.
    bool defined = false, ranged = false;
    uint32_t low = 0, high = 0;
};

// The caller must keep state below SYS_D3DRS_COUNT, since the vector's index is not checked. The
// table is built on the first call, which C++ guards against several threads at once, and is not
// changed afterwards, so the reference stays valid.
const RenderStateRule& RuleOf(uint32_t state) {
    static const std::vector<RenderStateRule> s_rules = [] {
        // The defined flags are filled first, because the range pass replaces a whole rule and
        // carries that flag over. In the other order it would copy false, although the first loop
        // would then set it.
        std::vector<RenderStateRule> rules(SYS_D3DRS_COUNT);
        for (uint32_t s = 0; s < SYS_D3DRS_COUNT; ++s)
            rules[s].defined = RenderStateDefined(s);
        // The first range given for a state holds.
        for (const Range& r : s_renderRanges)
            if (r.state < SYS_D3DRS_COUNT && !rules[r.state].ranged)
                rules[r.state] = {rules[r.state].defined, true, r.low, r.high};
        return rules;
    }();
    return s_rules[state];
}

}   // namespace

// rs must have room for SYS_D3DRS_COUNT words. Everything is cleared first and only the states
// that do not start at zero are written after it, without passing through CheckRenderState, so a
// new default has to be kept within s_renderRanges by hand.
void DefaultRenderStates(uint32_t* rs, bool autoDepth) {
    std::memset(rs, 0, sizeof(uint32_t) * SYS_D3DRS_COUNT);
    // The depth test starts on only when the caller says there is an automatic depth buffer.
    rs[SYS_D3DRS_ZENABLE] = autoDepth ? 1 : 0;
    rs[SYS_D3DRS_FILLMODE] = SYS_D3DFILL_SOLID;
    rs[SYS_D3DRS_SHADEMODE] = 2;
    rs[SYS_D3DRS_ZWRITEENABLE] = 1;
    rs[SYS_D3DRS_LASTPIXEL] = 1;
    rs[SYS_D3DRS_SRCBLEND] = SYS_D3DBLEND_ONE;
    rs[SYS_D3DRS_DESTBLEND] = SYS_D3DBLEND_ZERO;
    rs[SYS_D3DRS_CULLMODE] = SYS_D3DCULL_CCW;
    rs[SYS_D3DRS_ZFUNC] = SYS_D3DCMP_LESSEQUAL;
    rs[SYS_D3DRS_ALPHAFUNC] = SYS_D3DCMP_ALWAYS;
    // Float states must go through FloatBits: a plain 1 would be read as a tiny number close to
    // zero. The float states left cleared need nothing, as all bits zero is 0.0f.
    rs[SYS_D3DRS_FOGEND] = FloatBits(1.0f);
    rs[SYS_D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[SYS_D3DRS_STENCILFAIL] = SYS_D3DSTENCILOP_KEEP;
    rs[SYS_D3DRS_STENCILZFAIL] = SYS_D3DSTENCILOP_KEEP;
    rs[SYS_D3DRS_STENCILPASS] = SYS_D3DSTENCILOP_KEEP;
    rs[SYS_D3DRS_STENCILFUNC] = SYS_D3DCMP_ALWAYS;
    rs[SYS_D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[SYS_D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[SYS_D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[SYS_D3DRS_CLIPPING] = 1;
    rs[SYS_D3DRS_LIGHTING] = 1;
    rs[SYS_D3DRS_COLORVERTEX] = 1;
    rs[SYS_D3DRS_LOCALVIEWER] = 1;
    rs[145] = 1;   // diffuse from colour 1
    rs[146] = 2;   // specular from colour 2
    rs[SYS_D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[162] = 0xFFFFFFFF;   // multisample mask
    rs[SYS_D3DRS_COLORWRITEENABLE] = 15;
    rs[SYS_D3DRS_BLENDOP] = 1;
    // The second set of stencil states starts like the first one above: the three operations keep
    // the stored value and the comparison always passes.
    for (uint32_t s = 186; s <= 188; ++s)
        rs[s] = SYS_D3DSTENCILOP_KEEP;
    rs[189] = SYS_D3DCMP_ALWAYS;
    // All four channel bits are set, as for the first colour-write mask.
    rs[190] = rs[191] = rs[192] = 15;
    rs[193] = 0xFFFFFFFF;
    // The separate alpha factors start as one and zero, which passes the source through unchanged;
    // state 206 stays 0 and leaves them switched off.
    rs[207] = SYS_D3DBLEND_ONE;
    rs[208] = SYS_D3DBLEND_ZERO;
    rs[209] = 1;
    rs[155] = FloatBits(1.0f);   // point size minimum
    rs[154] = FloatBits(1.0f);
    rs[158] = FloatBits(1.0f);
    rs[166] = FloatBits(64.0f);
}

// The array parameter is really a pointer to its first row, so the size is written out and each
// sampler's row is cleared by itself.
void DefaultSamplerStates(uint32_t ss[SYS_D3D9_SAMPLERS][SYS_D3DSAMP_COUNT]) {
    for (uint32_t i = 0; i < SYS_D3D9_SAMPLERS; ++i) {
        std::memset(ss[i], 0, sizeof(uint32_t) * SYS_D3DSAMP_COUNT);
        // Zero is no address mode and CheckSamplerState would refuse it, so the cleared value
        // cannot stand.
        ss[i][SYS_D3DSAMP_ADDRESSU] = ss[i][SYS_D3DSAMP_ADDRESSV] = ss[i][SYS_D3DSAMP_ADDRESSW] = 1;
        ss[i][SYS_D3DSAMP_MAGFILTER] = ss[i][SYS_D3DSAMP_MINFILTER] = SYS_D3DTEXF_POINT;
        ss[i][SYS_D3DSAMP_MAXANISOTROPY] = 1;
    }
}

// Only stage 0 starts active. Stage 1 and those after it are disabled, so by default texturing
// ends after the first stage.
void DefaultStageStates(uint32_t ts[SYS_D3D9_STAGES][SYS_D3DTSS_COUNT]) {
    for (uint32_t i = 0; i < SYS_D3D9_STAGES; ++i) {
        std::memset(ts[i], 0, sizeof(uint32_t) * SYS_D3DTSS_COUNT);
        ts[i][SYS_D3DTSS_COLOROP] = i ? SYS_D3DTOP_DISABLE : SYS_D3DTOP_MODULATE;
        ts[i][SYS_D3DTSS_ALPHAOP] = i ? SYS_D3DTOP_DISABLE : SYS_D3DTOP_SELECTARG1;
        ts[i][SYS_D3DTSS_COLORARG1] = ts[i][SYS_D3DTSS_ALPHAARG1] = SYS_D3DTA_TEXTURE;
        ts[i][SYS_D3DTSS_COLORARG2] = ts[i][SYS_D3DTSS_ALPHAARG2] = SYS_D3DTA_CURRENT;
        ts[i][SYS_D3DTSS_COLORARG0] = ts[i][SYS_D3DTSS_ALPHAARG0] = SYS_D3DTA_CURRENT;
        ts[i][SYS_D3DTSS_RESULTARG] = SYS_D3DTA_CURRENT;
        // Each stage starts on the coordinate set of its own number, stage 3 on set 3, with the
        // upper half zero for no generated coordinates.
        ts[i][SYS_D3DTSS_TEXCOORDINDEX] = i;
    }
}

// Returns null when the pair is acceptable and otherwise a string literal, which the caller must
// not free. The bounds test has to come first, because RuleOf indexes its table with state
// unchecked.
const char* CheckRenderState(uint32_t state, uint32_t value) {
    if (state >= SYS_D3DRS_COUNT || !RuleOf(state).defined)
        return "no such render state";
    // A ranged state is decided here either way. With the range 1 to 8, 0 and 9 are refused and 8
    // passes.
    if (const RenderStateRule& r = RuleOf(state); r.ranged)
        return value < r.low || value > r.high ? "render-state value out of range" : nullptr;
    // The allowed values are 0 to 3 and 255, which a single low and high pair cannot express.
    if (state == SYS_D3DRS_VERTEXBLEND && value > 3 && value != 255)
        return "render-state value out of range";
    // What remains takes any 32 bits, as colours, masks and float patterns need.
    return nullptr;
}

const char* CheckSamplerState(uint32_t type, uint32_t value, uint32_t maxAnisotropy) {
    switch (type) {
    case SYS_D3DSAMP_ADDRESSU:
    case SYS_D3DSAMP_ADDRESSV:
    case SYS_D3DSAMP_ADDRESSW:
        return value >= 1 && value <= 5 ? nullptr : "address mode out of range";
    case SYS_D3DSAMP_MAGFILTER:
    case SYS_D3DSAMP_MINFILTER:
        // Zero means no filter, which is refused here but allowed for the mip filter below. The
        // values 4 and 5 are refused as well.
        return (value >= 1 && value <= 3) || value == 6 || value == 7 ? nullptr : "filter out of range";
    case SYS_D3DSAMP_MIPFILTER:
        return value <= 2 ? nullptr : "mip filter out of range";
    case SYS_D3DSAMP_MAXANISOTROPY:
        // A limit of zero counts as one, so the default of 1 passes even when the caps give no
        // anisotropy. With a limit of 16, 1 to 16 pass.
        return value >= 1 && value <= (maxAnisotropy ? maxAnisotropy : 1) ? nullptr : "anisotropy beyond the caps";
    case SYS_D3DSAMP_SRGBTEXTURE:
        return value <= 1 ? nullptr : "sRGB flag out of range";
    case SYS_D3DSAMP_BORDERCOLOR:
    case SYS_D3DSAMP_MIPMAPLODBIAS:
    case SYS_D3DSAMP_MAXMIPLEVEL:
    case 12:
    case 13:
        // Any bit pattern is a valid colour, and the level bias is a float stored as bits, so
        // there is no range to test.
        return nullptr;
    default:
        return "no such sampler state";
    }
}

const char* CheckStageState(uint32_t type, uint32_t value) {
    // The low four bits select the source, 0 to 6, and the two modifiers may be added alone or
    // together. With Direct3D's values 0x12 passes as source 2 complemented, 0x17 fails on its
    // source and 0x42 on a bit that belongs to neither part.
    auto argument = [](uint32_t v) {
        return (v & ~(SYS_D3DTA_COMPLEMENT | SYS_D3DTA_ALPHAREPLICATE | 0xFu)) == 0 && (v & 0xF) <= 6;
    };
    switch (type) {
    case SYS_D3DTSS_COLOROP:
    case SYS_D3DTSS_ALPHAOP:
        return value >= 1 && value <= SYS_D3DTOP_LERP ? nullptr : "stage operation out of range";
    case SYS_D3DTSS_COLORARG1:
    case SYS_D3DTSS_COLORARG2:
    case SYS_D3DTSS_ALPHAARG1:
    case SYS_D3DTSS_ALPHAARG2:
    case SYS_D3DTSS_COLORARG0:
    case SYS_D3DTSS_ALPHAARG0:
        return argument(value) ? nullptr : "stage argument out of range";
    case SYS_D3DTSS_RESULTARG:
        // The whole word is compared, so a modifier bit that a source argument may carry is
        // refused here.
        return value == SYS_D3DTA_CURRENT || value == 5 ? nullptr : "result argument out of range";
    case SYS_D3DTSS_TEXCOORDINDEX:
        // The two halves are judged apart: the low one is a coordinate set, 0 to 7, the high one a
        // generation mode, 0 to 4. 0x00020003 passes as mode 2 on set 3, while 0x00050000 is
        // refused.
        return (value & 0xFFFF) < 8 && (value >> 16) <= 4 ? nullptr : "coordinate index out of range";
    case SYS_D3DTSS_TEXTURETRANSFORMFLAGS:
        // The projection flag is taken off before the count is compared, so 3 passes with or
        // without it and 5 fails either way.
        return (value & ~SYS_D3DTTFF_PROJECTED) <= 4 ? nullptr : "transform flags out of range";
    case SYS_D3DTSS_BUMPENVMAT00:
    case SYS_D3DTSS_BUMPENVMAT01:
    case SYS_D3DTSS_BUMPENVMAT10:
    case SYS_D3DTSS_BUMPENVMAT11:
    case SYS_D3DTSS_BUMPENVLSCALE:
    case SYS_D3DTSS_BUMPENVLOFFSET:
    case SYS_D3DTSS_CONSTANT:
        return nullptr;
    default:
        return "no such stage state";
    }
}

}   // namespace d3d9
