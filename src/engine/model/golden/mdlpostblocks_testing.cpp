/*
 * Builds the material blocks of the post-processing passes and of the impostor pictures, byte for
 * byte, from the assembler listings held here. For a pass id, PostDef picks the two listings with
 * their named constants and samplers, and BlockOf assembles them and packs a header, a plain layer
 * and the shader chunk into one block. The impostor's block takes a shorter way with no programs
 * at all. MdlPostBlocksSource prints the bytes of these same writers as C++ source, so the
 * generated file and the test's comparison share one origin. No call leaves state behind for the
 * next, so they can be made in any order.
 */
#include "engine/model/golden/mdlpostblocks_testing.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shader_testing.h"
#include "engine/gr/materials/grmatblock_fixture.h"
#include "engine/model/post/mdlpostpass.h"
#include "sys/d3d9/d3d9.h"

#include <cstdio>

namespace {

// The quad's corner (0..1) mapped to the whole target: x to -1..1, y to
// 1..-1, at depth 0.
#define POST_POSITION                  \
    "def c8, 2, -2, -1, 1\n"           \
    "def c9, 0, 1, 0.5, 0.125\n"       \
    "mad oPos.xy, v0.xy, c8.xy, c8.zw\n" \
    "mov oPos.zw, c9.xy\n"

// Every coordinate moves by half a source texel (c0, the source's texel
// size) so that samples hit texel centres.
constexpr const char* VS_COPY = "vs_1_1\n"
                                "dcl_position v0\n" POST_POSITION
                                "mov r2, c9\n"
                                "mad oT0.xy, c0.xy, r2.z, v0.xy\n";

// Four bilinear samples at the centres of the 2 x 2 groups of the 4 x 4
// source pixels under each quarter pixel.
constexpr const char* VS_DOWNSAMPLE = "vs_1_1\n"
                                      "dcl_position v0\n" POST_POSITION
                                      "def c10, 1, 3, 0, 0\n"
                                      "mov r1, c10\n"
                                      "mul r0, c0.xyxy, r1.xxyy\n"
                                      "add oT0.xy, v0.xy, r0.xy\n"
                                      "add oT1.xy, v0.xy, r0.zy\n"
                                      "add oT2.xy, v0.xy, r0.xw\n"
                                      "add oT3.xy, v0.xy, r0.zw\n";

// The three halving additions give the mean of the four samples, which is then multiplied by its
// own luminance. The weights in c4 add up to 1, so white stays 1 while a grey of 0.5 falls to
// 0.25: bright parts carry on into the bloom and dark ones fade out of it.
constexpr const char* PS_DOWNSAMPLE = "ps_1_1\n"
                                      "def c4, 0.2125, 0.7154, 0.0721, 0\n"
                                      "tex t0\n"
                                      "tex t1\n"
                                      "tex t2\n"
                                      "tex t3\n"
                                      "add_d2 r0, t0, t1\n"
                                      "add_d2 r1, t2, t3\n"
                                      "add_d2 r0, r0, r1\n"
                                      "dp3 r1, r0, c4\n"
                                      "mul r0, r0, r1\n";

// c0 = "BlurParams" (texel size, 0, scale). Four samples at -2.24766,
// -0.444672, +1.33924 and +3.0 texels times the scale from the texel
// centre (the offsets here are half a texel more).
#define BLUR_VS(along, across)                                     \
    "vs_1_1\n"                                                     \
    "dcl_position v0\n" POST_POSITION                              \
    "def c10, -1.74766, 0.055328, 1.83924, 3.5\n"                  \
    "mul r0.x, c0." along ", c0.w\n"                               \
    "mov r2, c10\n"                                                \
    "mul r1, r2, r0.x\n"                                           \
    "mov r2, c9\n"                                                 \
    "mad r3." across ", c0." across ", r2.z, v0." across "\n"      \
    "add r3." along ", v0." along ", r1.x\n"                       \
    "mov oT0.xy, r3.xy\n"                                          \
    "add r3." along ", v0." along ", r1.y\n"                       \
    "mov oT1.xy, r3.xy\n"                                          \
    "add r3." along ", v0." along ", r1.z\n"                       \
    "mov oT2.xy, r3.xy\n"                                          \
    "add r3." along ", v0." along ", r1.w\n"                       \
    "mov oT3.xy, r3.xy\n"

// Both directions come from one listing with the axes swapped. The four samples spread along the
// first axis, and the second gets just the half texel that hits the texel centres, so a full blur
// takes both passes, one after the other.
constexpr const char* VS_BLUR_X = BLUR_VS("x", "y");
constexpr const char* VS_BLUR_Y = BLUR_VS("y", "x");

// The weights add up to 1, so a flat colour keeps its brightness. At scale 1 each of the first
// three samples lies between two texels and lets the bilinear filter weigh both: the second, at
// -0.444672, gives 0.487427 * 0.444672 = 0.2167 to texel -1 and 0.2707 to texel 0. Together they
// make a symmetric kernel of seven texels, 0.0366, 0.1113, 0.2167, 0.2707 and back down. Offsets
// and weights belong together: changing one without the other shifts the picture or makes the
// kernel uneven.
constexpr const char* PS_BLUR = "ps_1_1\n"
                                "def c4, 0.147914, 0.147914, 0.147914, 0.147914\n"
                                "def c5, 0.487427, 0.487427, 0.487427, 0.487427\n"
                                "def c6, 0.328026, 0.328026, 0.328026, 0.328026\n"
                                "def c7, 0.0366328, 0.0366328, 0.0366328, 0.0366328\n"
                                "tex t0\n"
                                "tex t1\n"
                                "tex t2\n"
                                "tex t3\n"
                                "mul r0, t0, c4\n"
                                "mad r0, t1, c5, r0\n"
                                "mad r0, t2, c6, r0\n"
                                "mad r0, t3, c7, r0\n";

// Alpha is copied along with the colour. The program reads no constants, so its definition names
// none for the pixel side.
constexpr const char* PS_COPY = "ps_1_1\n"
                                "tex t0\n"
                                "mov r0, t0\n";

// c1 = "MotionBlur" ((s - 1) / 2, 2 - s, 0, amount): the previous frame
// zoomed about the centre.
constexpr const char* VS_MOTION = "vs_1_1\n"
                                  "dcl_position v0\n" POST_POSITION
                                  "mov r2, c9\n"
                                  "mad r0.xy, c0.xy, r2.z, v0.xy\n"
                                  "mov r1, c1\n"
                                  "mad oT0.xy, r0.xy, r1.y, r1.x\n";

// Drawn with the amount as its opacity.
constexpr const char* PS_MOTION = "ps_1_1\n"
                                  "tex t0\n"
                                  "mov r0.xyz, t0\n"
                                  "mov r0.w, c0.w\n";

// The combines: the scene (target 3) at uv + T / 2, the bloom (target 1)
// at uv + T / 8.
constexpr const char* VS_COMBINE = "vs_1_1\n"
                                   "dcl_position v0\n" POST_POSITION
                                   "mov r2, c9\n"
                                   "mad oT0.xy, c0.xy, r2.z, v0.xy\n"
                                   "mad oT1.xy, c0.xy, r2.w, v0.xy\n";

// c0 = "BloomAmount" B: scene + 2 B bloom.
constexpr const char* PS_ADD = "ps_1_1\n"
                               "tex t0\n"
                               "tex t1\n"
                               "mul_x2 r1, t1, c0\n"
                               "add r0, t0, r1\n";

// 1 - (1 - scene)(1 - 2 B bloom) = scene + b (1 - scene).
constexpr const char* PS_SCREEN = "ps_1_1\n"
                                  "tex t0\n"
                                  "tex t1\n"
                                  "mul_x2 r1, t1, c0\n"
                                  "mad r1, -t0, r1, r1\n"
                                  "add r0, t0, r1\n";

// c1 = "PostProcSaturation" q: lerp(luminance, scene, q) + 2 B bloom.
constexpr const char* PS_SATURATION = "ps_1_1\n"
                                      "def c4, 0.2125, 0.7154, 0.0721, 0\n"
                                      "tex t0\n"
                                      "tex t1\n"
                                      "dp3 r0, t0, c4\n"
                                      "mov_sat r1, c1\n"
                                      "lrp r0, r1, t0, r0\n"
                                      "mul_x2 r1, t1, c0\n"
                                      "add r0, r0, r1\n";

// c2 = "PostProcTintColor" (colour c, amount a): the desaturated scene d,
// dark parts multiplied by the colour and bright parts screened with it
// (weighted by the squared luminance), mixed in by a.
constexpr const char* PS_TINT = "ps_1_1\n"
                                "def c4, 0.2125, 0.7154, 0.0721, 0\n"
                                "tex t0\n"
                                "tex t1\n"
                                "dp3 r0, t0, c4\n"
                                "mov_sat r1, c1\n"
                                "lrp r1, r1, t0, r0\n"
                                "mul r0, r0, r0\n"
                                "mul t2, r1, c2\n"
                                "mad t3, -r1, c2, c2\n"
                                "add t3, t3, r1\n"
                                "lrp t3, r0, t3, t2\n"
                                "lrp r0, c2.w, t3, r1\n"
                                "mul_x2 r1, t1, c0\n"
                                "add r0, r0, r1\n";

// The grid warped by three travelling sine waves, c1 = "DistortAFT"
// (amplitude A, frequency F pi, time T, 0), faded out towards the edges;
// the coordinates stay those of the unwarped vertex. The sines are a
// parabola fit refined once (error about 0.001) on the argument brought
// into -pi..pi.
constexpr const char* VS_DISTORT = "vs_1_1\n"
                                   "dcl_position v0\n"
                                   "def c8, 2, -2, -1, 1\n"
                                   "def c9, 0, 1, 0.5, 0.125\n"
                                   "def c10, 0.15915494, 0.5, 6.2831853, -3.1415927\n"
                                   "def c11, 1.2732395, -0.40528473, 0.225, 1.4142136\n"
                                   "def c12, 10, 1, 0.001, 0.33333333\n"
                                   "mov r2, c9\n"
                                   "mad oT0.xy, c0.xy, r2.z, v0.xy\n"
                                   "mad oT1.xy, c0.xy, r2.w, v0.xy\n"
                                   "add r0.xy, v0.xy, -r2.zz\n"
                                   "mul r1.x, r0.x, r0.x\n"
                                   "mad r1.x, r0.y, r0.y, r1.x\n"
                                   "rsq r1.y, r1.x\n"
                                   "mul r1.z, r1.x, r1.y\n"
                                   "mov r3, c11\n"
                                   "add r4.y, r0.x, r0.y\n"
                                   "add r4.z, r0.y, -r0.x\n"
                                   "mul r4.yz, r4.yz, r3.w\n"
                                   "mov r4.x, r1.z\n"
                                   "mov r5, c1\n"
                                   "mad r4.xyz, r4.xyz, r5.y, r5.z\n"
                                   "mov r6, c10\n"
                                   "mad r4.xyz, r4.xyz, r6.x, r6.y\n"
                                   "frc r7.xy, r4.xy\n"
                                   "frc r8.xy, r4.zz\n"
                                   "mov r7.z, r8.x\n"
                                   "mad r4.xyz, r7.xyz, r6.z, r6.w\n"
                                   "max r5.xyz, r4.xyz, -r4.xyz\n"
                                   "mul r5.xyz, r5.xyz, r3.y\n"
                                   "add r5.xyz, r5.xyz, r3.x\n"
                                   "mul r4.xyz, r4.xyz, r5.xyz\n"
                                   "max r5.xyz, r4.xyz, -r4.xyz\n"
                                   "mad r5.xyz, r4.xyz, r5.xyz, -r4.xyz\n"
                                   "mad r4.xyz, r5.xyz, r3.z, r4.xyz\n"
                                   "mul r5.xy, r0.xy, r1.y\n"
                                   "mul r5.xy, r5.xy, r4.x\n"
                                   "mul r4.yz, r4.yz, r3.w\n"
                                   "add r5.x, r5.x, r4.y\n"
                                   "add r5.x, r5.x, -r4.z\n"
                                   "add r5.y, r5.y, r4.y\n"
                                   "add r5.y, r5.y, r4.z\n"
                                   "mov r6, c1\n"
                                   "mul r5.xy, r5.xy, r6.x\n"
                                   "mov r6, c12\n"
                                   "add r7.xy, -v0.xy, r2.yy\n"
                                   "min r7.xy, r7.xy, v0.xy\n"
                                   "mul r7.xy, r7.xy, r6.x\n"
                                   "min r7.xy, r7.xy, r6.y\n"
                                   "mul r7.x, r7.x, r7.y\n"
                                   "sge r7.y, r7.x, r6.z\n"
                                   "mul r7.x, r7.x, r7.y\n"
                                   "mul r7.x, r7.x, r6.w\n"
                                   "mad r0.xy, r5.xy, r7.x, v0.xy\n"
                                   "mad oPos.xy, r0.xy, c8.xy, c8.zw\n"
                                   "mov oPos.zw, r2.xy\n";

// Direct3D's texture address mode that clamps at the edges.
constexpr uint32_t ADDRESS_CLAMP = 3;

// What sets one pass apart from the others; BlockOf adds what they share. The constants pair a
// parameter's name with the register its listing reads it from, and the two must be changed
// together.
struct CBlockDef {
    const char* vs;
    std::vector<std::pair<std::string, uint32_t>> vsConstants;
    const char* ps;
    std::vector<std::pair<std::string, uint32_t>> psConstants;
    // Goes into the block's header as the number of textures; the entries of samplerLayers must
    // stay below it.
    uint32_t textures;
    // In ps_1_1 "tex tN" reads sampler N at coordinate N, so a program that takes four samples of
    // one texture needs four samplers. That is why the downsample and blur passes list {0, 0, 0,
    // 0} although they have a single texture.
    std::vector<uint32_t> samplerLayers;   // texture of each sampler
    bool blend;                            // by the pixel's opacity
};

// The constant indexes the name table unchecked, so it must be one of the MDL_POST_CONST ids. The
// register is the N of the listing's cN: the bloom amount goes with 0 because the pixel programs
// read it as c0.
std::pair<std::string, uint32_t> Named(uint32_t constant, uint32_t reg) {
    return {g_mdlPostConstNames[constant], ShaderRegisterWord(reg, 1)};
}

// Vertex and pixel programs have separate constant registers, so the texel size in c0 of the one
// and the bloom amount in c0 of the other do not clash. Named parameters have to stay clear of the
// constants the listings define for themselves, which start at c8 in the vertex programs and at c4
// in the pixel programs.
CBlockDef PostDef(uint32_t id) {
    const auto dims = Named(MDL_POST_CONST_SCREEN_DIMS_INV, 0);
    const auto blur = Named(MDL_POST_CONST_BLUR_PARAMS, 0);
    const auto bloom = Named(MDL_POST_CONST_BLOOM_AMOUNT, 0);
    // The programs clamp this to 0..1 before use: 1 leaves the scene's colours as they are and 0
    // leaves its luminance alone.
    const auto saturation = Named(MDL_POST_CONST_SATURATION, 1);
    const auto tint = Named(MDL_POST_CONST_TINT_COLOR, 2);
    const auto comp = Named(MDL_POST_CONST_TINT_COLOR_COMP, 3);
    switch (id) {
    case MDL_POST_BLOCK_DOWNSAMPLE: return {VS_DOWNSAMPLE, {dims}, PS_DOWNSAMPLE, {}, 1, {0, 0, 0, 0}, false};
    // The blur's vertex programs take their texel size from the blur parameters instead of the
    // screen's constant, as they also need the scale in the w of the same register.
    case MDL_POST_BLOCK_BLUR_X: return {VS_BLUR_X, {blur}, PS_BLUR, {}, 1, {0, 0, 0, 0}, false};
    case MDL_POST_BLOCK_BLUR_Y: return {VS_BLUR_Y, {blur}, PS_BLUR, {}, 1, {0, 0, 0, 0}, false};
    case MDL_POST_BLOCK_COPY: return {VS_COPY, {dims}, PS_COPY, {}, 1, {0}, false};
    // One parameter is bound twice, to c1 of the vertex program for the zoom and to c0 of the
    // pixel program for the opacity in its w. With s = 1.1 the coordinates become uv * 0.9 + 0.05:
    // the centre 0.5 stays where it is and the edges 0 and 1 read from 0.05 and 0.95, so the
    // previous frame looks enlarged.
    case MDL_POST_BLOCK_MOTION:
        return {VS_MOTION, {dims, Named(MDL_POST_CONST_MOTION_BLUR, 1)}, PS_MOTION,
                {Named(MDL_POST_CONST_MOTION_BLUR, 0)}, 1, {0}, true};
    // From here on texture 0 is the scene and texture 1 the bloom, in the order in which the
    // vertex programs write their two coordinates. Swapping the sampler entries would sample each
    // picture with the other's texel offset.
    case MDL_POST_BLOCK_ADD: return {VS_COMBINE, {dims}, PS_ADD, {bloom}, 2, {0, 1}, false};
    // Unlike the plain sum, this cannot push a channel past 1 while both inputs are within 0..1.
    // With a bloom amount of 0.5, scene 0.6 and bloom 0.3 give 0.6 + 0.3 * 0.4 = 0.72, where the
    // sum gives 0.9.
    case MDL_POST_BLOCK_SCREEN: return {VS_COMBINE, {dims}, PS_SCREEN, {bloom}, 2, {0, 1}, false};
    case MDL_POST_BLOCK_SATURATION:
        return {VS_COMBINE, {dims}, PS_SATURATION, {bloom, saturation}, 2, {0, 1}, false};
    case MDL_POST_BLOCK_TINT: return {VS_COMBINE, {dims}, PS_TINT, {bloom, saturation, tint, comp}, 2, {0, 1}, false};
    // Just the vertex program differs from the tint pass. It writes the same two coordinates as
    // the other combines and moves the position alone, so the tint's pixel program serves
    // unchanged.
    case MDL_POST_BLOCK_DISTORT:
        return {VS_DISTORT, {dims, Named(MDL_POST_CONST_DISTORT_AFT, 1)}, PS_TINT, {bloom, saturation, tint, comp},
                2, {0, 1}, false};
    // Leaves both listings null, which BlockOf is not written to take; MdlPostBlockWrite turns
    // such ids away first.
    default: return {};
    }
}

// Returns an empty vector if either program fails to assemble, which the test reports with the
// block's id. No half-built block is ever returned.
std::vector<uint8_t> BlockOf(const CBlockDef& def, const char* technique) {
    const std::vector<uint32_t> vs = Dx9TestAssemble(def.vs), ps = Dx9TestAssemble(def.ps);
    if (vs.empty() || ps.empty())
        return {};
    Dx9TestChunk chunk;
    // Bilinear, clamped at the edges.
    const uint32_t samplerMask = 1u << SYS_D3DSAMP_ADDRESSU | 1u << SYS_D3DSAMP_ADDRESSV |
                                 1u << SYS_D3DSAMP_MAGFILTER | 1u << SYS_D3DSAMP_MINFILTER;
    Dx9TestPass pass;
    // Sampler i of the pass is record i of the chunk, so the records and the pass's indices are
    // added in step.
    for (uint32_t i = 0; i < def.samplerLayers.size(); ++i) {
        // The mask has one bit for each state set, and the values follow in rising order of the
        // states' Direct3D numbers: address U (1), address V (2), magnification (5), minification
        // (6). A state added to the mask needs its value at the matching place, or the later
        // values land on the wrong states.
        chunk.samplers.push_back({def.samplerLayers[i],
                                  {samplerMask, ADDRESS_CLAMP, ADDRESS_CLAMP, SYS_D3DTEXF_LINEAR,
                                   SYS_D3DTEXF_LINEAR}});
        pass.samplers.push_back(i);
    }
    // The pass refers to its programs by their place in this list, pixel program 0 and vertex
    // program 1, so the order of these two additions and the indices below must change together.
    chunk.shaders.push_back(Dx9TestShaderRecord(ps, def.psConstants));
    chunk.shaders.push_back(Dx9TestShaderRecord(vs, def.vsConstants));
    pass.pixelShader = 0;
    pass.vertexShader = 1;
    // Mixes the pixel into the target as source * alpha + target * (1 - alpha): a motion blur
    // amount of 0.25 keeps three quarters of what was drawn before. The values again follow the
    // order of the states' numbers. The other passes leave these states out of their record.
    if (def.blend)
        pass.renderStates = {1u << SYS_D3DRS_SRCBLEND | 1u << SYS_D3DRS_DESTBLEND | 1u << SYS_D3DRS_ALPHABLENDENABLE,
                             0, SYS_D3DBLEND_SRCALPHA, SYS_D3DBLEND_INVSRCALPHA, 1};
    chunk.techniques.push_back({technique, 0x0101, 0x0101, {pass}});

    GrMmatHeader header;
    // The header holds the count in a single byte, hence the cast; the passes here use one or two
    // textures.
    header.textureCount = uint8_t(def.textures);
    GrMmatBytes block = GrMmatBlock();
    GrMmatChunk(&block, "GRMT", GrMmatHeaderData(header));
    // Without shaders the pass draws its first source.
    GrMmatChunk(&block, "GRSN", GrMmatLayers(1, {0}));
    // These bytes are appended as they are, not wrapped by GrMmatChunk like the two chunks before
    // them. The test then looks the shader chunk up in the finished block.
    const std::vector<uint8_t> dx9s = Dx9TestChunkBytes(chunk);
    block.insert(block.end(), dx9s.begin(), dx9s.end());
    return block;
}

// Writes sixteen bytes to a row, so 18 bytes give one full row and one of two. The layout is
// fixed, so making the file again from unchanged listings gives the same text.
void AppendArray(std::string* out, const char* name, const std::vector<uint8_t>& bytes) {
    *out += "constexpr uint8_t ";
    *out += name;
    *out += "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            *out += "\n    ";
        // A byte takes five characters, as in "0x0A,", and the terminating null makes six, so the
        // buffer has room to spare.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
        *out += hex;
        *out += i % 16 == 15 || i + 1 == bytes.size() ? "" : " ";
    }
    *out += "\n};\n";
}

}  // namespace

// The impostor's picture: the sheet texture through the quad's texture
// transform (slot 0), blended by the picture's alpha times the quad's
// colour, whose alpha the cross-fade sets. A layer program the back end
// draws with its fixed-function stages on every device, which honour the
// model's texture transform.
std::vector<uint8_t> MdlImpostorBlockWrite() {
    constexpr uint32_t FILE_OP_BLEND = 6;                // texture operation 7
    constexpr uint32_t FILE_FLAGS_TIMES_VERTEX = 0x32;   // modulated by the vertex colour and alpha
    GrMmatHeader header;
    header.textureCount = 1;
    // Gives the block its one texture transform, slot 0, through which the quad picks its part of
    // the sheet.
    header.texTransformRange = 1;
    GrMmatBytes block = GrMmatBlock();
    GrMmatChunk(&block, "GRMT", GrMmatHeaderData(header));
    // The block ends with this chunk. BlockOf goes on to append programs, but here the single
    // layer is the whole description of how the picture is drawn.
    GrMmatChunk(&block, "GRSN", GrMmatLayers(1, {FILE_OP_BLEND}, {FILE_FLAGS_TIMES_VERTEX}, {0}, {0}, {0}));
    return block;
}

std::vector<uint8_t> MdlPostBlockWrite(uint32_t id) {
    // An id past the last pass gives an empty block, the same answer as a listing that does not
    // assemble.
    if (id >= MDL_POST_BLOCKS)
        return {};
    return BlockOf(PostDef(id), "high");
}

// Returns the complete text of the generated source: the opening comment, an array for each block,
// then the tables that point at them. The caller writes it out as it stands.
std::string MdlPostBlocksSource() {
    // Indexed by block id. A new pass needs its name here as well: C++ fills a missing entry with
    // null, and a null pointer must not be appended to a std::string. Names must also differ,
    // since each becomes an array in the same namespace.
    static const char* const s_names[MDL_POST_BLOCKS] = {"s_downsample", "s_blurX",      "s_blurY", "s_copy",
                                                         "s_motion",     "s_add",        "s_screen",
                                                         "s_saturation", "s_tint",       "s_distort"};
    std::string out =
        "// The material blocks the model engine holds as data: the post-processing\n"
        "// passes' (each one technique of a vertex and a pixel program, shader\n"
        "// model 1.1) and the impostor pictures'.\n"
        "// Generated by the blocks' writer (golden/mdlpostblocks_testing.cpp, which\n"
        "// holds the listings); a test keeps the two equal. Made again by running\n"
        "// build/debug/bin/engine_model_golden_test --gtest_filter=MdlPostBlocks.* with\n"
        "// ZV_MDL_BLOCKS_WRITE=<checkout>/src/engine/model/post/mdlpostblocks.cpp.\n"
        "#include \"engine/model/post/mdlpostpass.h\"\n\n"
        "namespace {\n\n";
    // The arrays are all written before the table, because the generated C++ can refer to a name
    // only after its declaration.
    for (uint32_t id = 0; id < MDL_POST_BLOCKS; ++id) {
        AppendArray(&out, s_names[id], MdlPostBlockWrite(id));
        out += "\n";
    }
    AppendArray(&out, "s_impostor", MdlImpostorBlockWrite());
    out += "\n}  // namespace\n\nconst MdlPostBlock g_mdlPostBlocks[MDL_POST_BLOCKS] = {\n";
    // Rows go out in id order, since the engine's table is indexed by id. The size is written as a
    // sizeof expression, so the compiler takes it from the array itself, and it comes before the
    // pointer to match the fields of MdlPostBlock.
    for (uint32_t id = 0; id < MDL_POST_BLOCKS; ++id) {
        out += "    {sizeof ";
        out += s_names[id];
        out += ", ";
        out += s_names[id];
        out += "},\n";
    }
    // The impostor's block gets a variable of its own: it is not a pass and has no id in the
    // table.
    out += "};\n\nconst MdlPostBlock g_mdlImpostorBlock = {sizeof s_impostor, s_impostor};\n";
    return out;
}
