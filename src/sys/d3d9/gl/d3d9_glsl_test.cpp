/*
 * Tests the translator from Direct3D 9 shader tokens to GLSL, mostly by drawing a single pixel
 * with the result and comparing it with values worked out by hand. A case's text becomes tokens in
 * Assemble; Check then fills a draw from Defaults, lets the case's setup change the draw and the
 * key, translates, and runs the result on the shared probe. Where no GL context can be made the
 * draws are skipped, but the translation is still tested. Other tests look at the generated source
 * text, at the iteration budget of loops, and at token streams that must be refused.
 */
#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/gl/d3d9_glsl.h"
#include "sys/d3d9/gl/d3d9_glsl_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Named, not anonymous: the test program compiles several test files as
// one unit, and the other files have helpers of these names.
namespace glsl_eval {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. A text that
// does not assemble therefore marks the test failed, and the caller still goes on with whatever
// tokens came back.
std::vector<uint32_t> Assemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(SysD3d9Assemble(text.c_str(), &tokens, &error)) << error << "\n" << text;
    return tokens;
}

// The lambda runs on the first call only, so all tests share one context and one set of textures.
// A null result is kept as well: creation is not tried again, and callers read null as "no
// context" and leave out their draws.
SysD3d9GlslProbe* Probe() {
    static SysD3d9GlslProbe* s_probe = [] {
        // Has to be set before the context is created, since the software rasterizer reads it when
        // it starts. The last argument 0 keeps a value the environment already has.
        setenv("LP_NUM_THREADS", "2", 0);   // many test programs share few cores
        std::string why;
        return SysD3d9GlslProbeCreate(&why);
    }();
    return s_probe;
}

// v must have room for four floats; rows of the two-dimensional arrays in the draw are passed
// here.
void Set(float* v, float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

// The constants and varyings every case starts from; the hand-computed
// expectations below refer to them.
void Defaults(SysD3d9GlslProbeDraw* d) {
    // Many expectations use c0 and c1 together: c1 has a fraction, two negative components and a
    // value above 1, so floors, signs and clamps all show. Example: dp4 gives 0.5 - 0.5 + 6 - 12 =
    // -6.
    Set(d->vsC[0], 1, 2, 3, 4);
    Set(d->vsC[1], 0.5f, -0.25f, 2, -3);
    // 2.7 tells the two address moves apart. With c[a0.x + 8], flooring gives 2 and reads c10,
    // while rounding gives 3 and reads c11.
    Set(d->vsC[2], 2.7f, 0, 0, 0);
    // c4 to c7 are the rows of the matrix cases. With c0 = (1, 2, 3, 4) the four dot products are
    // 1 + 4 = 5, 2 * 2 = 4, 3 * 3 = 9 and 1 + 2 + 3 + 4 = 10. The rows with a w part, c4 and c7,
    // make the m3 forms differ from the m4 forms: 1 and 6 in place of 5 and 10.
    Set(d->vsC[4], 1, 0, 0, 1);
    Set(d->vsC[5], 0, 2, 0, 0);
    Set(d->vsC[6], 0, 0, 3, 0);
    Set(d->vsC[7], 1, 1, 1, 1);
    // Input of lit: x = 0.5 is the diffuse part, and y = 0.5 raised to w = 2 gives the specular
    // 0.25.
    Set(d->vsC[8], 0.5f, 0.5f, 0, 2);
    // For expp in 1.1, x = 2.5 splits into 2^2 = 4, the fraction 0.5 and the full 2^2.5 =
    // 5.656854. For logp, y = 4 splits into exponent 2 and mantissa 1.
    Set(d->vsC[9], 2.5f, 4, 0, 0);
    // c10 to c13 each hold one distinct power of ten, so a sum over relative reads tells which
    // registers were visited. Three steps from c10 give (1, 10, 100, 0); a fourth would add 1000
    // to x.
    Set(d->vsC[10], 1, 0, 0, 0);
    Set(d->vsC[11], 0, 10, 0, 0);
    Set(d->vsC[12], 0, 0, 100, 0);
    Set(d->vsC[13], 1000, 0, 0, 0);
    d->vsI[0][0] = 3;
    d->vsI[0][2] = 1;
    // The count for the breakc case, which does not define i1 itself. There r0.x grows by 1 per
    // pass and reaches 3 >= 2.7 on the third, so the result is 3; a break that did nothing would
    // give 10.
    d->vsI[1][0] = 10;
    d->vsB[0] = 1;
    Set(d->psC[0], 0.1f, 0.2f, 0.3f, 0.4f);
    Set(d->psC[1], 0.5f, 0.6f, 0.7f, 0.8f);
    // One negative component, two within range and one above 1, so that each clamp gives its own
    // answer: 1.x constants turn w = 3 into 1, _sat also turns x = -0.5 into 0, and 2.0 leaves all
    // four alone.
    Set(d->psC[2], -0.5f, 0.25f, 0.75f, 3);
    // The eye vector of texm3x3spec, and the operand 1 in z for the 2.0 scalar functions.
    Set(d->psC[3], 0, 0, 1, 0);
    Set(d->color[0], 0.2f, 0.4f, 0.6f, 0.8f);
    Set(d->color[1], 1, 0.5f, 0.25f, 0);
    // (0.25, 0.25) is the centre of texel (0, 0) in the probe's 2x2 texture, so nearest filtering
    // cannot fall on a neighbour.
    Set(d->tex[0], 0.25f, 0.25f, 0, 1);
    Set(d->tex[1], 0.25f, 0.25f, 0, 1);
    // Picks texel (0, 1) in 2D. As a volume coordinate, z = 0.75 lies in the back slice, whose
    // colours are halved: (0.25, 0.75, 0.75, 0.25) becomes (0.125, 0.375, 0.375, 0.125).
    Set(d->tex[2], 0.25f, 0.75f, 0.75f, 1);
    Set(d->tex[3], 0, 0, 1, 1);
    // Meant to be divided by w: 1.5 / 2 and 0.5 / 2 give (0.75, 0.25), the centre of texel (1, 0).
    Set(d->tex[5], 1.5f, 0.5f, 0, 2);
    // The matrix of stage 1, where the bump cases write. The red 0.25 read at stage 0 moves u from
    // 0.25 to 0.25 + 2 * 0.25 = 0.75, which lands on texel (1, 0).
    Set(d->bumpMat[1], 2, 0, 0, 0);
    // Scale and offset of the luminance in texbeml: the blue 0.75 gives 0.75 * 2 + 0.5 = 2. That
    // doubles T10's colour to (1.5, 0.5, 0.5), the red is clamped to 1, and the alpha stays 0.75.
    d->bumpLum[1][0] = 2;
    d->bumpLum[1][1] = 0.5f;
}

// Rows of the texm3x2/texm3x3 cases: coordinate sets 1-3 pick b, r and g of
// the normal read at stage 0; set 3's w makes the vspec eye (0, 0, 1).
void MatrixRows(SysD3d9GlslProbeDraw* d, SysD3d9GlslKey* key) {
    // The texel read at stage 0 is (0.25, 0.25, 0.75), so the three rows give the vector (0.75,
    // 0.25, 0.25). Its largest part is +x, which selects the first cube face. Reflecting the eye
    // (0, 0, 1) about it gives about (0.55, 0.18, -0.82), so the spec cases read the -z face, (1,
    // 1, 0, 1).
    Set(d->tex[1], 0, 0, 1, 0);
    Set(d->tex[2], 1, 0, 0, 0);
    Set(d->tex[3], 0, 1, 0, 1);
    // Sampler kinds take two bits per sampler, hence the shift by 6 for sampler 3. The key makes
    // the translator declare a cube sampler and the draw makes the probe bind a cube texture; the
    // two must agree.
    d->samplerKinds = key->samplerKinds = SYS_D3D9_GLSL_SAMPLER_CUBE << 6;
}

// One row of the tables below. Check reads all fields but text, which the tests assemble
// beforehand, so a case built from edited tokens can leave the text empty.
struct Case {
    const char* name;
    const char* text;
    float expect[4];
    // 0 and 1 are the colours, 2 to 9 are texture coordinate sets 0 to 7, and 10 falls through to
    // fog.
    uint32_t show;   // vertex cases: the varying the probe shows
    // Runs after Defaults and before the translation, so it can change both the inputs of the draw
    // and the key the shader is translated with. Null keeps the defaults.
    void (*setup)(SysD3d9GlslProbeDraw*, SysD3d9GlslKey*);
};

// Colours of the 2D texels, named by x then y. They repeat the table in SysD3d9GlslProbeTexel and
// must change with it. Parts of one colour serve as coordinates of another texel: T00's alpha and
// red (0.75, 0.25) pick T10, and its green and blue (0.25, 0.75) pick T01.
constexpr float T00[4] = {0.25f, 0.25f, 0.75f, 0.75f};
constexpr float T10[4] = {0.75f, 0.25f, 0.25f, 0.75f};
constexpr float T01[4] = {0.25f, 0.75f, 0.75f, 0.25f};

// Passes the position through so that the probe's quad covers the pixel. Position is declared
// first and takes location 0, where the probe feeds its corners; a case that declares another
// input gets location 1.
const char* const s_vsHead = "dcl_position v0\nmov oPos, v0\n";

// Vertex cases: the version line, then the head above, then the text; the
// result is read from oT0 unless show says otherwise.
const Case s_vertex[] = {
    {"swizzle and negate", "vs_1_1\nmov oT0, -c0.wzyx", {-4, -3, -2, -1}, 2, nullptr},
    {"add", "vs_1_1\nadd oT0, c0, c1", {1.5f, 1.75f, 5, 1}, 2, nullptr},
    {"sub", "vs_1_1\nsub oT0, c0, c1", {0.5f, 2.25f, 1, 7}, 2, nullptr},
    {"mul", "vs_1_1\nmul oT0, c0, c1", {0.5f, -0.5f, 6, -12}, 2, nullptr},
    {"mad", "vs_2_0\nmad oT0, c0, c1, c0", {1.5f, 1.5f, 9, -8}, 2, nullptr},
    {"write mask", "vs_2_0\nmov oT0, c0\nmov oT0.yw, c1", {1, -0.25f, 3, -3}, 2, nullptr},
    {"rcp takes the replicated component", "vs_1_1\nrcp oT0.xy, c1.y\nmov oT0.zw, c0", {-4, -4, 3, 4}, 2, nullptr},
    {"rsq of the absolute value", "vs_1_1\nrsq oT0, c1.y", {2, 2, 2, 2}, 2, nullptr},
    {"dp3", "vs_1_1\ndp3 oT0, c0, c1", {6, 6, 6, 6}, 2, nullptr},
    {"dp4", "vs_1_1\ndp4 oT0, c0, c1", {-6, -6, -6, -6}, 2, nullptr},
    {"min", "vs_1_1\nmin oT0, c0, c1", {0.5f, -0.25f, 2, -3}, 2, nullptr},
    {"max", "vs_1_1\nmax oT0, c0, c1", {1, 2, 3, 4}, 2, nullptr},
    {"slt", "vs_1_1\nslt oT0, c1, c0.y", {1, 1, 0, 1}, 2, nullptr},
    {"sge", "vs_1_1\nsge oT0, c1, c1.z", {0, 0, 1, 0}, 2, nullptr},
    {"exp", "vs_1_1\nexp oT0, c0.z", {8, 8, 8, 8}, 2, nullptr},
    {"log of the absolute value", "vs_1_1\nlog oT0, -c0.w", {2, 2, 2, 2}, 2, nullptr},
    {"expp in 1.1 gives its four parts", "vs_1_1\nexpp oT0, c9.x", {4, 0.5f, 5.656854f, 1}, 2, nullptr},
    {"logp in 1.1 gives its four parts", "vs_1_1\nlogp oT0, c9.y", {2, 1, 2, 1}, 2, nullptr},
    {"lit", "vs_1_1\nlit oT0, c8", {1, 0.5f, 0.25f, 1}, 2, nullptr},
    {"dst", "vs_1_1\ndst oT0, c0, c1", {1, -0.5f, 3, -3}, 2, nullptr},
    {"frc", "vs_2_0\nfrc oT0, c1", {0.5f, 0.75f, 0, 0}, 2, nullptr},
    {"lrp", "vs_2_0\nlrp oT0, c1.x, c0, c1", {0.75f, 0.875f, 2.5f, 0.5f}, 2, nullptr},
    {"m4x4", "vs_1_1\nm4x4 oT0, c0, c4", {5, 4, 9, 10}, 2, nullptr},
    {"m4x3", "vs_1_1\nmov oT0, c1\nm4x3 oT0.xyz, c0, c4", {5, 4, 9, -3}, 2, nullptr},
    {"m3x3", "vs_1_1\nmov oT0, c1\nm3x3 oT0.xyz, c0, c4", {1, 4, 9, -3}, 2, nullptr},
    {"m3x2", "vs_1_1\nmov oT0, c1\nm3x2 oT0.xy, c0, c4", {1, 4, 2, -3}, 2, nullptr},
    {"m3x4", "vs_1_1\nm3x4 oT0, c0, c4", {1, 4, 9, 6}, 2, nullptr},
    {"vs 1.1 mov to a0 floors", "vs_1_1\nmov a0.x, c2.x\nmov oT0, c[a0.x + 8]", {1, 0, 0, 0}, 2, nullptr},
    {"mova rounds to the nearest", "vs_2_0\nmova a0.x, c2.x\nmov oT0, c[a0.x + 8]", {0, 10, 0, 0}, 2, nullptr},
    {"relative read past the file gives 0", "vs_2_0\nmova a0.x, c2.x\nmov oT0, c[a0.x + 300]", {0, 0, 0, 0}, 2, nullptr},
    {"relative read of a def'd constant", "vs_2_0\ndef c20, 7, 8, 9, 10\nmova a0.x, c2.x\nmov oT0, c[a0.x + 17]",
     {7, 8, 9, 10}, 2, nullptr},
    {"relative matrix rows", "vs_2_0\nmova a0.x, c2.x\nm4x4 oT0, c0, c[a0.x + 1]", {5, 4, 9, 10}, 2, nullptr},
    {"loop with aL addressing", "vs_2_x\ndefi i0, 3, 0, 1, 0\ndef c30, 0, 0, 0, 0\nmov r0, c30\nloop aL, i0\n"
     "add r0, r0, c[aL.x + 10]\nendloop\nmov oT0, r0", {1, 10, 100, 0}, 2, nullptr},
    {"nested loops give aL back", "vs_2_x\ndefi i0, 2, 10, 1, 0\ndefi i1, 1, 0, 0, 0\ndef c30, 0, 0, 0, 0\n"
     "mov r0, c30\nloop aL, i0\nloop aL, i1\nendloop\nadd r0, r0, c[aL.x]\nendloop\nmov oT0, r0", {1, 10, 0, 0}, 2, nullptr},
    {"rep", "vs_2_0\ndefi i1, 4, 0, 0, 0\ndef c30, 0, 0, 0, 0\nmov r0, c30\nrep i1\nadd r0, r0, c10\nendrep\n"
     "mov oT0, r0", {4, 0, 0, 0}, 2, nullptr},
    {"if on a true boolean", "vs_2_0\nif b0\nmov oT0, c0\nelse\nmov oT0, c1\nendif", {1, 2, 3, 4}, 2, nullptr},
    {"if on a false boolean", "vs_2_0\nif b1\nmov oT0, c0\nelse\nmov oT0, c1\nendif", {0.5f, -0.25f, 2, -3}, 2, nullptr},
    {"ifc", "vs_2_x\nifc_lt c1.y, c0.x\nmov oT0, c0\nelse\nmov oT0, c1\nendif", {1, 2, 3, 4}, 2, nullptr},
    {"breakc leaves the loop", "vs_2_x\ndef c30, 0, 0, 0, 0\nmov r0, c30\nrep i1\nadd r0, r0, c10\n"
     "breakc_ge r0.x, c2.x\nendrep\nmov oT0, r0", {3, 0, 0, 0}, 2, nullptr},
    {"call and ret", "vs_2_0\ncall l1\nmov oT0, r0\nret\nlabel l1\nmov r0, c0\nret", {1, 2, 3, 4}, 2, nullptr},
    {"callnz on a false boolean", "vs_2_0\nmov r0, c1\ncallnz l1, b1\nmov oT0, r0\nret\nlabel l1\nmov r0, c0\nret",
     {0.5f, -0.25f, 2, -3}, 2, nullptr},
    {"sincos", "vs_2_0\ndef c30, 0, 0, 0, 0\nmov oT0, c0\nsincos r0.xy, c30.x, c30, c30\nmov oT0.xy, r0",
     {1, 0, 3, 4}, 2, nullptr},
    {"pow", "vs_2_0\npow oT0, c0.y, c0.z", {8, 8, 8, 8}, 2, nullptr},
    {"crs", "vs_2_0\nmov oT0, c0\ncrs oT0.xyz, c4, c5", {0, 0, 2, 4}, 2, nullptr},
    {"sgn", "vs_2_0\nsgn oT0, c1, r0, r1", {1, -1, 1, -1}, 2, nullptr},
    {"abs", "vs_2_0\nabs oT0, c1", {0.5f, 0.25f, 2, 3}, 2, nullptr},
    {"nrm", "vs_2_0\nnrm oT0, c5", {0, 1, 0, 0}, 2, nullptr},
    {"saturate", "vs_2_0\nmov_sat oT0, c1", {0.5f, 0, 1, 0}, 2, nullptr},
    {"colour outputs are saturated", "vs_1_1\nmov oD0, c1", {0.5f, 0, 1, 0}, 0, nullptr},
    {"unwritten colour is 0", "vs_1_1\nmov oD0, c1", {0, 0, 0, 0}, 1, nullptr},
    {"fog takes x", "vs_1_1\nmov oFog, c1.x", {0.5f, 0.5f, 0.5f, 0.5f}, 10, nullptr},
    {"unwritten fog is 1", "vs_1_1\nmov oT0, c0", {1, 1, 1, 1}, 10, nullptr},
    {"input attributes by dcl order", "vs_1_1\ndcl_texcoord0 v3\nmov oT1, v3", {9, 8, 7, 6}, 3,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { Set(d->attribute[1], 9, 8, 7, 6); }},
};

// Pixel cases: the text is the whole shader.
const Case s_pixel[] = {
    {"colour input", "ps_1_1\nmov r0, v0", {0.2f, 0.4f, 0.6f, 0.8f}, 0, nullptr},
    {"1.1 results clamp to 1", "ps_1_1\nadd r0, c0, c1", {0.6f, 0.8f, 1, 1}, 0, nullptr},
    {"_x2", "ps_1_1\nmul_x2 r0, c0, c1", {0.1f, 0.24f, 0.42f, 0.64f}, 0, nullptr},
    {"_d2", "ps_1_1\nadd_d2 r0, c0, c1", {0.3f, 0.4f, 0.5f, 0.6f}, 0, nullptr},
    {"1.x constants clamp to [-1, 1]", "ps_1_1\nmov r0, c2", {-0.5f, 0.25f, 0.75f, 1}, 0, nullptr},
    {"negative results", "ps_1_1\nsub r0, c0, c1", {-0.4f, -0.4f, -0.4f, -0.4f}, 0, nullptr},
    {"_sat", "ps_1_1\nmov_sat r0, c2", {0, 0.25f, 0.75f, 1}, 0, nullptr},
    {"_bx2", "ps_1_1\nmov r0, c1_bx2", {0, 0.2f, 0.4f, 0.6f}, 0, nullptr},
    {"_bias", "ps_1_1\nmov r0, c1_bias", {0, 0.1f, 0.2f, 0.3f}, 0, nullptr},
    {"complement", "ps_1_1\nmov r0, 1-c1", {0.5f, 0.4f, 0.3f, 0.2f}, 0, nullptr},
    {"negate", "ps_1_1\nmov r0, -c1", {-0.5f, -0.6f, -0.7f, -0.8f}, 0, nullptr},
    {"tex", "ps_1_1\ntex t0\nmov r0, t0", {T00[0], T00[1], T00[2], T00[3]}, 0, nullptr},
    {"tex projected", "ps_1_1\ntex t0\nmov r0, t0", {T10[0], T10[1], T10[2], T10[3]}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey* key) {
         // 1.5 / 2 and 0.5 / 2 give (0.75, 0.25), which is T10. A ps 1.1 tex instruction cannot
         // ask for the division itself, so the key has to.
         Set(d->tex[0], 1.5f, 0.5f, 0, 2);
         key->projected = 1;
     }},
    {"texcoord clamps", "ps_1_1\ntexcoord t3\nmov r0, t3", {0, 1, 0.5f, 1}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { Set(d->tex[3], -0.5f, 1.5f, 0.5f, 7); }},
    {"texkill keeps", "ps_1_1\ntexkill t3\nmov r0, c0", {0.1f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"texkill kills", "ps_1_1\ntexkill t3\nmov r0, c0", {-7, -7, -7, -7}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { d->tex[3][1] = -0.1f; }},
    {"cnd on r0.a", "ps_1_1\nmov r0, c1\ncnd r0, r0.a, c0, c1", {0.1f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"cmp", "ps_1_2\ncmp r0, c2, c0, c1", {0.5f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"lrp", "ps_1_1\nlrp r0, c0, c1, v0", {0.23f, 0.44f, 0.63f, 0.8f}, 0, nullptr},
    {"dp3", "ps_1_1\ndp3 r0, c0, c1", {0.38f, 0.38f, 0.38f, 0.38f}, 0, nullptr},
    {"dp4", "ps_1_2\ndp4 r0, c0, c1", {0.7f, 0.7f, 0.7f, 0.7f}, 0, nullptr},
    {"mad", "ps_1_1\nmad r0, c0, c1, c0", {0.15f, 0.32f, 0.51f, 0.72f}, 0, nullptr},
    {"co-issue reads before either writes", "ps_1_1\nmov r0, c0\nmov r0.rgb, c1\n+mov r0.a, r0.b",
     {0.5f, 0.6f, 0.7f, 0.3f}, 0, nullptr},
    {"texbem", "ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1", {T10[0], T10[1], T10[2], T10[3]}, 0, nullptr},
    {"texbeml", "ps_1_1\ntex t0\ntexbeml t1, t0\nmov r0, t1", {1, 0.5f, 0.5f, 0.75f}, 0, nullptr},
    {"texreg2ar", "ps_1_1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1", {T10[0], T10[1], T10[2], T10[3]}, 0, nullptr},
    {"texreg2gb", "ps_1_1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1", {T01[0], T01[1], T01[2], T01[3]}, 0, nullptr},
    {"texm3x2tex", "ps_1_1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2", {T01[0], T01[1], T01[2], T01[3]},
     0, [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) {
         // The two rows pick red 0.25 as u and blue 0.75 as v from the texel of stage 0, which
         // leads to T01.
         Set(d->tex[1], 1, 0, 0, 0);
         Set(d->tex[2], 0, 0, 1, 0);
     }},
    {"texm3x3tex", "ps_1_1\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3tex t3, t0\nmov r0, t3",
     {1, 0, 0, 1}, 0, MatrixRows},
    {"texm3x3", "ps_1_2\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3 t3, t0\nmov r0, t3",
     {0.75f, 0.25f, 0.25f, 1}, 0, MatrixRows},
    {"texm3x3spec", "ps_1_1\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3spec t3, t0, c3\nmov r0, t3",
     {1, 1, 0, 1}, 0, MatrixRows},
    {"texm3x3vspec", "ps_1_1\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3vspec t3, t0\nmov r0, t3",
     {1, 1, 0, 1}, 0, MatrixRows},
    {"texdp3", "ps_1_2\ntex t0\ntexdp3 t1, t0\nmov r0, t1", {0.25f, 0.25f, 0.25f, 0.25f}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { Set(d->tex[1], 1, 0, 0, 0); }},
    {"1.4 dependent read across the phase", "ps_1_4\ntexcrd r1.rgb, t2\nphase\ntexld r2, r1\nmov r0, r2",
     {T01[0], T01[1], T01[2], T01[3]}, 0, nullptr},
    {"1.4 range is [-8, 8]", "ps_1_4\nadd_x4 r0, c1, c1", {4, 4.8f, 5.6f, 6.4f}, 0, nullptr},
    {"1.4 clamps at 8", "ps_1_4\nadd_x8 r0, c1, c1", {8, 8, 8, 8}, 0, nullptr},
    {"1.4 _x2 source", "ps_1_4\nmov r0, c1_x2", {1, 1.2f, 1.4f, 1.6f}, 0, nullptr},
    {"1.4 texld _dw", "ps_1_4\ntexld r0, t5.xyw_dw", {T10[0], T10[1], T10[2], T10[3]}, 0, nullptr},
    {"1.4 bem", "ps_1_4\ndef c4, 0.25, 0.25, 0, 0\ndef c5, 0.25, 0, 0, 0\nbem r1.rg, c4, c5\nphase\ntexld r0, r1",
     {T10[0], T10[1], T10[2], T10[3]}, 0, nullptr},
    {"1.4 cnd per component", "ps_1_4\ncnd r0, c1, c0, c2", {-0.5f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"2.0 texld", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0", {T00[0], T00[1], T00[2], T00[3]}, 0,
     nullptr},
    {"2.0 texldp", "ps_2_0\ndcl t5\ndcl_2d s0\ntexldp r0, t5, s0\nmov oC0, r0", {T10[0], T10[1], T10[2], T10[3]}, 0,
     nullptr},
    {"2.0 texldb", "ps_2_0\ndcl t0\ndcl_2d s0\ntexldb r0, t0, s0\nmov oC0, r0", {T00[0], T00[1], T00[2], T00[3]}, 0,
     nullptr},
    {"2.0 cube", "ps_2_0\ndcl t3\ndcl_cube s1\ntexld r0, t3, s1\nmov oC0, r0", {0, 0, 1, 1}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { d->samplerKinds = SYS_D3D9_GLSL_SAMPLER_CUBE << 2; }},
    {"2.0 volume", "ps_2_0\ndcl t2\ndcl_volume s2\ntexld r0, t2, s2\nmov oC0, r0", {0.125f, 0.375f, 0.375f, 0.125f}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { d->samplerKinds = SYS_D3D9_GLSL_SAMPLER_VOLUME << 4; }},
    {"2.0 scalar functions", "ps_2_0\nrcp r0.x, c2.w\nrsq r0.y, c3.z\nexp r0.z, c3.z\nlog r0.w, c2.w\nmov oC0, r0",
     {1.0f / 3, 1, 2, 1.5849625f}, 0, nullptr},
    {"2.0 pow", "ps_2_0\npow r0, c2.w, c1.x\nmov oC0, r0", {1.7320508f, 1.7320508f, 1.7320508f, 1.7320508f}, 0, nullptr},
    {"2.0 nrm", "ps_2_0\nnrm r0, c2\nmov oC0, r0", {-0.5345225f, 0.2672612f, 0.8017837f, 3.2071349f}, 0, nullptr},
    {"2.0 cmp", "ps_2_0\ncmp r0, c2, c0, c1\nmov oC0, r0", {0.5f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"2.0 dp2add", "ps_2_0\ndp2add r0, c0, c1, c2.w\nmov oC0, r0", {3.17f, 3.17f, 3.17f, 3.17f}, 0, nullptr},
    {"2.0 abs and frc", "ps_2_0\nabs r0, c2\nfrc r1, c2\nadd r0, r0, r1\nmov oC0, r0", {1, 0.5f, 1.5f, 3}, 0, nullptr},
    {"2.0 sincos", "ps_2_0\nsincos r0.xy, c3.z, c4, c5\nmov oC0, r0", {0.5403023f, 0.84147098f, 0, 0}, 0, nullptr},
    {"2.0 texkill keeps", "ps_2_0\ndcl t3\ntexkill t3\nmov oC0, c0", {0.1f, 0.2f, 0.3f, 0.4f}, 0, nullptr},
    {"2.0 texkill looks at w too", "ps_2_0\ndcl t3\ntexkill t3\nmov oC0, c0", {-7, -7, -7, -7}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { d->tex[3][3] = -1; }},
    {"2.0 texkill of one component", "ps_2_0\ndcl t3\ntexkill t3.y\nmov oC0, c0", {-7, -7, -7, -7}, 0,
     [](SysD3d9GlslProbeDraw* d, SysD3d9GlslKey*) { d->tex[3][1] = -0.1f; }},
    {"2.0 colour input", "ps_2_0\ndcl v1\nmov oC0, v1", {1, 0.5f, 0.25f, 0}, 0, nullptr},
    {"2.0 no clamp", "ps_2_0\nadd r0, c2, c2\nmov oC0, r0", {-1, 0.5f, 1.5f, 6}, 0, nullptr},
    {"2.0 saturate", "ps_2_0\nmov_sat oC0, c2", {0, 0.25f, 0.75f, 1}, 0, nullptr},
};

// Runs one case from tokens to pixel. The ASSERTs leave only this function, so a case that does
// not translate or draw is reported and the caller's loop goes on with the next one.
void Check(const Case& c, bool pixel, const std::vector<uint32_t>& tokens) {
    SCOPED_TRACE(c.name);
    SysD3d9GlslProbeDraw draw;
    Defaults(&draw);
    SysD3d9GlslKey key = {};
    if (c.setup)
        c.setup(&draw, &key);
    // The draw keeps a bare pointer into this object's source, so the shader has to live until the
    // probe has run.
    SysD3d9GlslShader shader;
    // Comes before the test for a probe, so that every case is at least translated on machines
    // without a context.
    ASSERT_TRUE(SysD3d9GlslTranslate(tokens.data(), uint32_t(tokens.size()), key, &shader)) << shader.error;
    if (!Probe())
        return;   // no context here: the translation alone is checked
    (pixel ? draw.pixel : draw.vertex) = shader.source.c_str();
    // Read only by the probe's own pixel stage, so it matters for vertex cases; a pixel case
    // writes its result to the target directly.
    draw.show = c.show;
    float got[4];
    std::string log;
    ASSERT_TRUE(SysD3d9GlslProbeRun(Probe(), draw, got, &log)) << log << "\n" << shader.source;
    // The allowed error has a fixed part, which is all there is when 0 is expected, and a part
    // that grows with the value: for 5.656854 it comes to about 0.00016.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], c.expect[i], 1e-4f + std::fabs(c.expect[i]) * 1e-5f)
            << "component " << i << "\n" << shader.source;
}

TEST(D3d9Glsl, VertexInstructionsEvaluateAsHandComputed) {
    for (const Case& c : s_vertex) {
        std::string text = c.text;
        // The version line must stay first, so the head goes in right behind its newline. Every
        // text in the table therefore needs a newline after the version; without one, find gives
        // npos, line + 1 wraps to 0 and the head would land in front of the version.
        const size_t line = text.find('\n');
        text.insert(line + 1, s_vsHead);
        Check(c, false, Assemble(text));
    }
}

TEST(D3d9Glsl, PixelInstructionsEvaluateAsHandComputed) {
    for (const Case& c : s_pixel)
        Check(c, true, Assemble(c.text));
}

// The assembler has no predicate syntax: the instruction is marked and the
// p0 token appended by hand, as the token format lays them out.
TEST(D3d9Glsl, PredicatedWritesKeepTheOtherComponents) {
    // c1 = (0.5, -0.25, 2, -3) compared with 0 sets p0 to (true, false, true, false). The second
    // mov may then replace only x and z of c0's copy in r0, which gives (0.5, 2, 2, 4).
    std::vector<uint32_t> tokens = Assemble("vs_2_x\ndcl_position v0\nmov oPos, v0\ndef c30, 0, 0, 0, 0\n"
                                            "setp_gt p0, c1, c30\nmov r0, c0\nmov r0, c1\nmov oT0, r0\n");
    const uint32_t mov[] = {0x02000001, 0x800F0000, 0xA0E40001};   // mov r0, c1
    // The search needs all three tokens: the mov before it has the same opcode and destination and
    // differs only in the source register.
    auto at = std::search(tokens.begin(), tokens.end(), std::begin(mov), std::end(mov));
    ASSERT_NE(at, tokens.end());
    *at = 0x03000001 | 0x10000000;
    // Done after the opcode is patched, since inserting can move the vector's storage and leaves
    // the iterator invalid. Offset 3 is just behind the source token; the patched length of 3
    // counts the new token.
    tokens.insert(at + 3, 0xB0E41000);   // p0.xyzw
    // Only the name, the expectation and the varying matter here, because the tokens are passed on
    // ready-made.
    const Case c = {"predicated mov", "", {0.5f, 2, 2, 4}, 2, nullptr};
    Check(c, false, tokens);
}

// 255 x 255 x 255 iterations would hold the GPU for seconds per vertex;
// the shader's iteration budget ends all its loops after 65536.
TEST(D3d9Glsl, NestedLoopsEndWithinTheBudget) {
    // The innermost body adds c10 = (1, 0, 0, 0), so r0.x ends up as the number of times it ran.
    const std::vector<uint32_t> tokens =
        Assemble("vs_2_x\ndcl_position v0\nmov oPos, v0\ndefi i2, 255, 0, 0, 0\ndef c30, 0, 0, 0, 0\nmov r0, c30\n"
                 "rep i2\nrep i2\nrep i2\nadd r0, r0, c10\nendrep\nendrep\nendrep\nmov oT0, r0\n");
    SysD3d9GlslShader shader;
    ASSERT_TRUE(SysD3d9GlslTranslate(tokens.data(), uint32_t(tokens.size()), {}, &shader)) << shader.error;
    if (!Probe())
        return;
    SysD3d9GlslProbeDraw draw;
    Defaults(&draw);
    draw.vertex = shader.source.c_str();
    draw.show = 2;
    float got[4];
    std::string log;
    ASSERT_TRUE(SysD3d9GlslProbeRun(Probe(), draw, got, &log)) << log;
    // One full pass of the outer loop costs 1 + 255 + 255 * 255 = 65281 iterations over the three
    // levels, which fits the budget, so the body must have run at least 65025 times.
    EXPECT_GE(got[0], 255.0f * 255.0f);
    // The body cannot run more often than the whole budget allows. Both bounds and every count
    // between them are exact in a float.
    EXPECT_LE(got[0], 65536.0f);
}

// Stages are linked with separately compiled objects that know them by name and type only, so the
// exact declarations are compared. They are expected even where the shader does not use them: this
// vertex shader writes oT2, yet must declare the colours, fog and all eight coordinate sets.
TEST(D3d9Glsl, SharedNamesAreDeclaredInBothStages) {
    SysD3d9GlslShader vs, ps;
    const std::vector<uint32_t> v = Assemble("vs_2_0\ndcl_position v0\ndcl_normal v2\ndcl_texcoord3 v9\n"
                                             "mov oPos, v0\nadd oT2, v2, v9\n");
    ASSERT_TRUE(SysD3d9GlslTranslate(v.data(), uint32_t(v.size()), {}, &vs)) << vs.error;
    // rfind with position 0 can match at the very start only, so this checks that the source
    // begins with the version line.
    EXPECT_EQ(vs.source.rfind("#version 330 core\n", 0), 0u);
    for (const char* name : {"out vec4 zv_Color0;", "out vec4 zv_Color1;", "out vec4 zv_Tex[8];", "out float zv_Fog;",
                             "uniform vec4 zv_VsC[256];", "uniform ivec4 zv_VsI[16];", "uniform int zv_VsB[16];",
                             "void zv_VertexOut(vec4 pos);", "zv_VertexOut(zv_oPos);",
                             "layout(location = 2) in vec4 zv_In2;"})
        EXPECT_NE(vs.source.find(name), std::string::npos) << name;
    ASSERT_EQ(vs.inputs.size(), 3u);
    EXPECT_EQ(vs.inputs[1].usage, 3);   // normal
    EXPECT_EQ(vs.inputs[2].usage, 5);   // texcoord
    EXPECT_EQ(vs.inputs[2].usageIndex, 3);
    // Locations follow the order of the declarations, not the register numbers: v9 is declared
    // third and gets 2.
    EXPECT_EQ(vs.inputs[2].location, 2);
    EXPECT_EQ(vs.samplersUsed, 0u);

    const std::vector<uint32_t> p = Assemble("ps_1_1\ntex t0\ntex t3\nmul r0, t0, t3\n");
    // Makes stage 3 a cube sampler while stage 0 stays 2D, so one shader shows both sampler
    // declarations.
    SysD3d9GlslKey key = {SYS_D3D9_GLSL_SAMPLER_CUBE << 6, 0, 0};
    ASSERT_TRUE(SysD3d9GlslTranslate(p.data(), uint32_t(p.size()), key, &ps)) << ps.error;
    for (const char* name : {"in vec4 zv_Color0;", "in vec4 zv_Color1;", "in vec4 zv_Tex[8];", "in float zv_Fog;",
                             "uniform vec4 zv_PsC[32];", "uniform vec4 zv_BumpMat[8];", "uniform vec2 zv_BumpLum[8];",
                             "uniform sampler2D zv_S0;", "uniform samplerCube zv_S3;", "zv_PixelOut(r0);"})
        EXPECT_NE(ps.source.find(name), std::string::npos) << name;
    // A sampler is declared only for a stage that is read. The text is also a prefix of zv_S10 to
    // zv_S15, so those are ruled out too.
    EXPECT_EQ(ps.source.find("zv_S1"), std::string::npos);
    // Bits 0 and 3, for the stages of the two tex instructions.
    EXPECT_EQ(ps.samplersUsed, 0x9u);
    EXPECT_TRUE(ps.inputs.empty());
}

// Content brings the bytecode: whatever it holds is refused with a reason,
// never a crash and never a shader that breaks the compiler.
TEST(D3d9Glsl, RefusesWhatItCannotExpress) {
    // A text the assembler accepts, with an optional change to one token for encodings that its
    // syntax cannot produce. Index 0 can stand for "none" because that token is the version.
    struct Bad {
        const char* name;
        const char* text;
        uint32_t patchAt;     // token to change (0: none)
        uint32_t patchOr;
        uint32_t patchClear;
    };
    // Each of the 24 labels calls the next one twice. There is no recursion and the text is short,
    // but following every call reaches l24 2^24 = 16777216 times, so the refusal has to come from
    // a bound on the expansion.
    std::string fanOut = "vs_2_0\ndcl_position v0\nmov oPos, v0\ncall l0\nret\n";
    for (int i = 0; i < 24; ++i)
        fanOut += "label l" + std::to_string(i) + "\ncall l" + std::to_string(i + 1) + "\ncall l" + std::to_string(i + 1) +
                  "\nret\n";
    fanOut += "label l24\nret\n";
    // Nine nested loops, all closed properly, so that the depth is the only thing to refuse.
    std::string deep = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
    for (int i = 0; i < 9; ++i)
        deep += "rep i0\n";
    for (int i = 0; i < 9; ++i)
        deep += "endrep\n";
    // Patch indices count from the version token. In the vs_1_1 texts the position declaration
    // takes tokens 1 to 3 and the mov takes 4 to 6, so 5 is its destination and 6 its source; in
    // the ps_1_1 texts the destination is token 2.
    const Bad bad[] = {
        {"shader model 3", "vs_3_0\ndcl_position v0\nmov o0, v0", 0, 0, 0},
        {"unclosed if", "vs_2_0\ndcl_position v0\nif b0\nmov oPos, v0", 0, 0, 0},
        {"else without if", "vs_2_0\ndcl_position v0\nelse\nmov oPos, v0", 0, 0, 0},
        {"endloop without loop", "vs_2_0\ndcl_position v0\nendloop", 0, 0, 0},
        {"break outside a loop", "vs_2_x\ndcl_position v0\nbreak", 0, 0, 0},
        {"recursion", "vs_2_0\ndcl_position v0\ncall l1\nret\nlabel l1\ncall l1\nret", 0, 0, 0},
        {"call of a missing label", "vs_2_0\ndcl_position v0\ncall l5\nret", 0, 0, 0},
        {"label twice", "vs_2_0\ndcl_position v0\nret\nlabel l1\nret\nlabel l1\nret", 0, 0, 0},
        {"calls that expand without bound", fanOut.c_str(), 0, 0, 0},
        {"loops nested too deep", deep.c_str(), 0, 0, 0},
        {"constant beyond the vertex file", "vs_1_1\ndcl_position v0\nmov oPos, c300", 0, 0, 0},
        {"constant beyond the pixel file", "ps_2_0\nmov oC0, c40", 0, 0, 0},
        {"source modifier 14", "vs_1_1\ndcl_position v0\nmov oPos, v0", 6, 0x0E000000, 0},
        {"result shift in a vertex shader", "vs_1_1\ndcl_position v0\nmov oPos, v0", 5, 0x01000000, 0},
        {"reserved result modifier", "ps_1_1\nmov r0, c0", 2, 0x00800000, 0},
        {"result shift 5", "ps_1_1\nmov r0, c0", 2, 0x05000000, 0},
        {"comparison 0", "vs_2_x\ndcl_position v0\nifc_gt c0.x, c1.x\nendif", 4, 0, 0x00FF0000},
        {"texture register written in ps 2.0", "ps_2_0\nmov t0, c0", 0, 0, 0},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<uint32_t> tokens;
        std::string error;
        // A text that does not even assemble must not pass for one the translator refused, so it
        // counts as a failure and the loop moves on.
        if (!SysD3d9Assemble(b.text, &tokens, &error)) {
            ADD_FAILURE() << error;
            continue;
        }
        if (b.patchAt) {
            ASSERT_LT(b.patchAt, tokens.size());
            // Sets bits first and clears them second. Clearing 0x00FF0000 in the ifc token takes
            // the comparison out and leaves opcode and length as they were.
            tokens[b.patchAt] = (tokens[b.patchAt] | b.patchOr) & ~b.patchClear;
        }
        SysD3d9GlslShader shader;
        // Leftovers from an earlier use: a refusal has to empty the source and the sampler mask,
        // not merely leave them untouched.
        shader.source = "stale";
        shader.samplersUsed = 7;
        EXPECT_FALSE(SysD3d9GlslTranslate(tokens.data(), uint32_t(tokens.size()), {}, &shader));
        EXPECT_FALSE(shader.error.empty());
        EXPECT_TRUE(shader.source.empty());
        EXPECT_EQ(shader.samplersUsed, 0u);
    }
    SysD3d9GlslShader shader;
    EXPECT_FALSE(SysD3d9GlslTranslate(nullptr, 0, {}, &shader));
    EXPECT_NE(shader.error.find("checker"), std::string::npos) << shader.error;
    // A proper version and end token around an opcode that does not exist.
    const uint32_t garbage[] = {0xFFFE0101, 0x12345678, 0x0000FFFF};
    EXPECT_FALSE(SysD3d9GlslTranslate(garbage, 3, {}, &shader));
    // A complete mov with no end token behind it, so the translator has to respect the count it is
    // given.
    const uint32_t noEnd[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000};
    EXPECT_FALSE(SysD3d9GlslTranslate(noEnd, 4, {}, &shader));
}

}   // namespace glsl_eval
