// Draws: the device state as GL state, the generated or translated
// programs, vertex input and the draw call.
#include "sys/d3d9/gl/d3d9_gl_renderer.h"

#include "sys/d3d9/d3d9_record.h"
#include "sys/d3d9/gl/d3d9_glsl.h"

#include <algorithm>
#include <cmath>

namespace d3d9gl {

namespace {

// Turns one recorded device draw into OpenGL calls. Draw binds the target, reads the vertex
// layout, picks shader objects from caches keyed by the state they depend on, links them into a
// program, then sets raster state, uniforms, textures and vertex input before drawing. The small
// helpers turn Direct3D numbers into GL ones, with a fallback for numbers they do not know.
// Members such as m_raster, m_program, m_bound and m_inputs remember what GL was last told, so
// unchanged state is skipped; GL state changed elsewhere has to be reflected in them. The program
// must be in use before SetUniforms, and m_depthBits set before ApplyRaster.
GLenum Compare(uint32_t func) { return func >= 1 && func <= 8 ? GLenum(GL_NEVER + func - 1) : GLenum(GL_ALWAYS); }

// Factors 12 and 13 have no case because BlendPair handles them as sources before calling this; as
// a destination they fall to GL_ONE like other unknown numbers.
GLenum BlendFactor(uint32_t blend) {
    switch (blend) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set the destination factor too.
void BlendPair(uint32_t src, uint32_t dst, GLenum* s, GLenum* d) {
    // The caller's destination factor is ignored for these two sources. Source 13 with destination
    // 2, for example, gives GL_ONE_MINUS_SRC_ALPHA and GL_SRC_ALPHA, not GL_ONE.
    if (src == 12) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == 13) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = BlendFactor(src);
        *d = BlendFactor(dst);
    }
}

// Operation 1 and numbers out of range both mean plain addition, so an unset state still blends in
// a defined way.
GLenum BlendOp(uint32_t op) {
    switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Operation 1 and numbers out of range keep the stored stencil value.
GLenum StencilOp(uint32_t op) {
    switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Mode 1 and numbers out of range repeat the texture.
GLenum Address(uint32_t mode) {
    switch (mode) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

GLenum Mode(uint32_t type) {
    switch (type) {
    case SYS_D3DPT_POINTLIST: return GL_POINTS;
    case SYS_D3DPT_LINELIST: return GL_LINES;
    case SYS_D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case SYS_D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case SYS_D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Stages the pixel side runs: up to the first disabled one.
uint32_t StageCount(const SysD3d9State& state) {
    // The bound on n is tested first, so no stage past the last is read. An operation above
    // TOP_LAST ends the chain like a disabled one. With stages 0 and 1 active, 2 disabled and 3
    // active, the result is 2 and stage 3 has no effect.
    uint32_t n = 0;
    while (n < SYS_D3D9_STAGES && state.stageStates[n][SYS_D3DTSS_COLOROP] != TOP_DISABLE &&
           state.stageStates[n][SYS_D3DTSS_COLOROP] <= TOP_LAST)
        ++n;
    return n;
}

// Gives 0 for no texture, 2 for a cube and 1 for the other types. Draw compares with 2 for the
// sampler kinds and stores the number in the pixel key, so changing the numbers means changing
// both.
uint8_t TextureKind(SysD3d9BaseTexture* texture) {
    if (!texture)
        return 0;
    return texture->GetType() == SYS_D3DRTYPE_CUBETEXTURE ? 2 : 1;
}

}   // namespace

// Builds a key of all the inputs first and returns when it equals the last one, so a run of draws
// with the same state costs one comparison. Past that point the whole state is set again, not just
// the part that differs.
void Renderer::ApplyRaster(const SysD3d9State& state, bool pretransformed) {
    const uint32_t* rs = state.renderStates;
    const SysD3d9Viewport& v = state.viewport;
    // Every render state read further down must be listed here. One that is read but not listed
    // would keep its old GL setting when it alone changes, because the key would still match.
    static const uint32_t s_used[] = {
        SYS_D3DRS_ZENABLE, SYS_D3DRS_ZFUNC, SYS_D3DRS_ZWRITEENABLE, SYS_D3DRS_DEPTHBIAS,
        SYS_D3DRS_SLOPESCALEDEPTHBIAS, SYS_D3DRS_STENCILENABLE, SYS_D3DRS_STENCILFAIL, SYS_D3DRS_STENCILZFAIL,
        SYS_D3DRS_STENCILPASS, SYS_D3DRS_STENCILFUNC, SYS_D3DRS_STENCILREF, SYS_D3DRS_STENCILMASK,
        SYS_D3DRS_STENCILWRITEMASK, SYS_D3DRS_CULLMODE, SYS_D3DRS_FILLMODE, SYS_D3DRS_ALPHABLENDENABLE,
        SYS_D3DRS_SRCBLEND, SYS_D3DRS_DESTBLEND, SYS_D3DRS_BLENDOP, RS_SEPARATEALPHABLENDENABLE, RS_SRCBLENDALPHA,
        RS_DESTBLENDALPHA, RS_BLENDOPALPHA, SYS_D3DRS_COLORWRITEENABLE, SYS_D3DRS_CLIPPLANEENABLE, RS_POINTSIZE,
        SYS_D3DRS_SHADEMODE};
    // The nine extra slots hold four viewport integers, two depth limits, the pretransformed flag,
    // whether there is a depth surface, and the depth bits. A new input needs its slot counted
    // here, or the writes run past the array.
    uint32_t key[std::size(s_used) + 9];
    uint32_t n = 0;
    for (uint32_t state : s_used)
        key[n++] = rs[state];
    key[n++] = v.X;
    key[n++] = v.Y;
    key[n++] = v.Width;
    key[n++] = v.Height;
    // The floats go in as their bits, so the comparison is exact and needs no conversion.
    std::memcpy(&key[n++], &v.MinZ, 4);
    std::memcpy(&key[n++], &v.MaxZ, 4);
    key[n++] = pretransformed;
    key[n++] = state.depthStencil != nullptr;
    // The depth bits belong in the key because the depth bias below is scaled by them: the same
    // render states on a surface of another depth need another offset.
    key[n++] = m_depthBits;
    // The size test also covers the first call, when nothing has been stored, and lets an emptied
    // m_raster force everything to be set again.
    if (m_raster.size() == n && std::equal(key, key + n, m_raster.begin()))
        return;
    m_raster.assign(key, key + n);
    // Y goes to GL without being turned over, although GL counts from the bottom, because the
    // image is drawn upside down.
    glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
    // Pretransformed vertices carry their final depth already; applying the viewport's MinZ and
    // MaxZ would scale it a second time.
    if (pretransformed)
        glDepthRange(0.0, 1.0);
    else
        glDepthRange(v.MinZ, v.MaxZ);
    glDisable(GL_SCISSOR_TEST);

    const bool depth = state.depthStencil && rs[SYS_D3DRS_ZENABLE];
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        // GL's eight comparisons are consecutive from GL_NEVER in the same order as Direct3D's, so
        // function 4 becomes GL_NEVER + 3, which is GL_LEQUAL. A number outside 1 to 8 lets
        // everything pass.
        glDepthFunc(Compare(rs[SYS_D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // With the depth test disabled GL writes no depth whatever this mask says, so it can be set in
    // both cases.
    glDepthMask(rs[SYS_D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

    // Render states are 32-bit integers; float states such as this one hold the bits of a float,
    // which AsFloat reads back.
    const float bias = AsFloat(rs[SYS_D3DRS_DEPTHBIAS]);
    const float slope = AsFloat(rs[SYS_D3DRS_SLOPESCALEDEPTHBIAS]);
    // The three enables cover filled, line and point polygon modes, so the bias survives a change
    // of fill mode. A bias of 0.0001 becomes about 1678 steps with 24 depth bits, but about 6.6
    // with 16.
    if (bias != 0.0f || slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        // Direct3D adds a fraction of the depth range; GL counts steps.
        glPolygonOffset(slope, bias * float(1u << m_depthBits));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }

    if (state.depthStencil && rs[SYS_D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        // The reference is cut to eight bits, so 0x1FF compares as 0xFF. The read mask is passed
        // whole.
        glStencilFunc(Compare(rs[SYS_D3DRS_STENCILFUNC]), GLint(rs[SYS_D3DRS_STENCILREF] & 0xFF),
                      rs[SYS_D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs[SYS_D3DRS_STENCILFAIL]), StencilOp(rs[SYS_D3DRS_STENCILZFAIL]),
                    StencilOp(rs[SYS_D3DRS_STENCILPASS]));
        glStencilMask(rs[SYS_D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    // Front faces are clockwise on screen; drawing upside down makes them
    // counter-clockwise to GL.
    glFrontFace(GL_CCW);
    // As clockwise faces are GL's front faces here, culling clockwise means culling GL_FRONT.
    // Values other than the two cases switch culling off.
    switch (rs[SYS_D3DRS_CULLMODE]) {
    case SYS_D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case SYS_D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    // A flat-shaded primitive takes the colours of its first vertex. Only
    // then: the software rasteriser sets up interpolation from the
    // provoking vertex, and smooth shading keeps GL's own rounding.
    glProvokingVertex(rs[SYS_D3DRS_SHADEMODE] == SHADE_FLAT ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
    const uint32_t fill = rs[SYS_D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : fill == SYS_D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);

    if (rs[SYS_D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        // The alpha factors sa and da get values, and are used, only when alpha blends separately;
        // otherwise the colour factors and equation serve alpha as well.
        GLenum s, d, sa, da;
        BlendPair(rs[SYS_D3DRS_SRCBLEND], rs[SYS_D3DRS_DESTBLEND], &s, &d);
        if (rs[RS_SEPARATEALPHABLENDENABLE]) {
            BlendPair(rs[RS_SRCBLENDALPHA], rs[RS_DESTBLENDALPHA], &sa, &da);
            glBlendFuncSeparate(s, d, sa, da);
            glBlendEquationSeparate(BlendOp(rs[SYS_D3DRS_BLENDOP]), BlendOp(rs[RS_BLENDOPALPHA]));
        } else {
            glBlendFunc(s, d);
            glBlendEquation(BlendOp(rs[SYS_D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    // Bits 0 to 3 are red, green, blue and alpha. A mask of 7 writes the colour and leaves the
    // target's alpha alone.
    const uint32_t mask = rs[SYS_D3DRS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);

    // Planes do not apply to pretransformed vertices, which have already left clip space.
    // SetUniforms makes the same choice for the plane values, and the two must agree.
    const uint32_t planes = pretransformed ? 0 : rs[SYS_D3DRS_CLIPPLANEENABLE];
    for (uint32_t i = 0; i < SYS_D3D9_CLIP_PLANES; ++i) {
        if (planes & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    // A size outside 1 to 64 becomes 1 and is not clamped: 100 gives 1, not 64. A NaN fails both
    // comparisons and gives 1 too.
    const float pointSize = AsFloat(rs[RS_POINTSIZE]);
    glPointSize(pointSize >= 1.0f && pointSize <= 64.0f ? pointSize : 1.0f);
}

// Each unit has its own sampler object, and the last state sent to it is kept beside it. The key
// also holds the level of detail and the level count, since the filter settings below depend on
// the texture as well as on the sampler states.
void Renderer::ApplySampler(uint32_t unit, const SysD3d9State& state, const Texture& texture, uint32_t lod) {
    const uint32_t* ss = state.samplerStates[unit];
    uint32_t key[SYS_D3DSAMP_COUNT + 2];
    std::memcpy(key, ss, sizeof(uint32_t) * SYS_D3DSAMP_COUNT);
    key[SYS_D3DSAMP_COUNT] = lod;
    key[SYS_D3DSAMP_COUNT + 1] = texture.levels;
    // m_samplerKnown guards the first use, when the stored key has not been filled from a real
    // state and could match by chance.
    if (m_samplerKnown[unit] && !std::memcmp(key, m_samplerState[unit], sizeof(key)))
        return;
    m_samplerKnown[unit] = true;
    std::memcpy(m_samplerState[unit], key, sizeof(key));
    const GLuint s = m_samplers[unit];
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(Address(ss[SYS_D3DSAMP_ADDRESSU])));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(Address(ss[SYS_D3DSAMP_ADDRESSV])));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(Address(ss[SYS_D3DSAMP_ADDRESSW])));
    float border[4];
    ColorOf(ss[SYS_D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    // Filters numbered above linear, such as the anisotropic one, count as linear here; anisotropy
    // itself is set further down.
    const bool magLinear = ss[SYS_D3DSAMP_MAGFILTER] >= SYS_D3DTEXF_LINEAR;
    const bool minLinear = ss[SYS_D3DSAMP_MINFILTER] >= SYS_D3DTEXF_LINEAR;
    // A texture with one level gets no mipmap filter, whatever the state asks. With more levels,
    // linear minification and a point mip filter give GL_LINEAR_MIPMAP_NEAREST: the first word
    // filters within a level, the last picks between levels.
    const uint32_t mip = texture.levels > 1 ? ss[SYS_D3DSAMP_MIPFILTER] : SYS_D3DTEXF_NONE;
    GLenum min = minLinear ? GL_LINEAR : GL_NEAREST;
    if (mip == SYS_D3DTEXF_POINT)
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip >= SYS_D3DTEXF_LINEAR)
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ss[SYS_D3DSAMP_MIPMAPLODBIAS]));
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(std::max(ss[SYS_D3DSAMP_MAXMIPLEVEL], lod)));
    // The amount is also sent when anisotropy is off, as 1, because the sampler may still hold a
    // larger one from before. With a maximum of 8, a request for 16 becomes 8 and a request for 0
    // becomes 1.
    if (m_anisotropyMax > 0) {
        const bool aniso = ss[SYS_D3DSAMP_MINFILTER] == 3;
        const float amount = aniso ? std::clamp(float(ss[SYS_D3DSAMP_MAXANISOTROPY]), 1.0f, m_anisotropyMax) : 1.0f;
        glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, amount);
    }
}

GLuint Renderer::VertexObject(const VsKey& key) {
    auto it = m_vertexObjects.find(key);
    if (it != m_vertexObjects.end())
        return it->second;
    std::string why;
    const GLuint shader = CompileShader(GL_VERTEX_SHADER, FfVertexSource(key), &why);
    if (!shader)
        std::fprintf(stderr, "sys/d3d9/gl: fixed-function vertex shader: %s\n", why.c_str());
    // A failed compile is stored as 0 too, so the same key is neither compiled nor reported again.
    // Draw checks for 0 and drops the draw.
    m_vertexObjects.emplace(key, shader);
    return shader;
}

// Draw asks for this stage only when a texture coordinate wraps. It caches failures like
// VertexObject, so such draws are dropped with a single message for each key.
GLuint Renderer::GeometryObject(const GsKey& key) {
    auto it = m_geometryObjects.find(key);
    if (it != m_geometryObjects.end())
        return it->second;
    std::string why;
    const GLuint shader = CompileShader(GL_GEOMETRY_SHADER, WrapGeometrySource(key), &why);
    if (!shader)
        std::fprintf(stderr, "sys/d3d9/gl: texture wrapping geometry shader: %s\n", why.c_str());
    m_geometryObjects.emplace(key, shader);
    return shader;
}

// The fixed-function pixel stages, compiled once for each key. The key should hold just what
// changes the source: an extra field would multiply the shaders compiled.
GLuint Renderer::PixelObject(const PsKey& key) {
    auto it = m_pixelObjects.find(key);
    if (it != m_pixelObjects.end())
        return it->second;
    std::string why;
    const GLuint shader = CompileShader(GL_FRAGMENT_SHADER, FfPixelSource(key), &why);
    if (!shader)
        std::fprintf(stderr, "sys/d3d9/gl: fixed-function pixel shader: %s\n", why.c_str());
    m_pixelObjects.emplace(key, shader);
    return shader;
}

// The result is a reference into the cache. Draw keeps a pointer to the vertex translation while
// the pixel side may add another entry, so m_translated must be a container that does not move its
// elements.
const Translated& Renderer::TranslatedFor(SysD3d9Unknown* shader, GLenum stage, uint32_t samplerKinds,
                                          uint32_t projected, uint32_t varyings) {
    // Object ids are never reused, so a shader made at a freed one's
    // address cannot meet the old translation.
    const std::array<uintptr_t, 4> key = {SysD3d9ObjectId(shader), samplerKinds, projected, varyings};
    auto it = m_translated.find(key);
    if (it != m_translated.end())
        return it->second;
    // This entry is stored whether or not translation and compiling succeed, so a shader that
    // fails is not tried again on the next draw.
    Translated t;
    uint32_t count = 0;
    const uint32_t* tokens = SysD3d9GetShaderTokens(shader, &count);
    SysD3d9GlslShader out;
    const SysD3d9GlslKey glslKey = {samplerKinds, projected, varyings};
    if (tokens && SysD3d9GlslTranslate(tokens, count, glslKey, &out)) {
        std::string why;
        t.shader = CompileShader(stage, out.source, &why);
        if (!t.shader)
            std::fprintf(stderr, "sys/d3d9/gl: translated shader does not compile: %s\n", why.c_str());
        // Inputs are flattened in threes: usage, usage index, location. Draw walks them with the
        // same step, so the order and the count must match there.
        for (const SysD3d9GlslInput& in : out.inputs) {
            t.inputs.push_back(in.usage);
            t.inputs.push_back(in.usageIndex);
            t.inputs.push_back(in.location);
        }
        t.samplersUsed = out.samplersUsed;
    }
    return m_translated.emplace(key, std::move(t)).first->second;
}

GLuint Renderer::PixelTail(uint32_t tail) {
    // A reference, so that the compiled object lands in the table. Zero means not made yet, so
    // unlike the caches above a failed compile is tried and reported again on the next call.
    GLuint& object = m_pixelTails[tail];
    if (!object) {
        std::string why;
        object = CompileShader(GL_FRAGMENT_SHADER, PixelTailSource(tail), &why);
        if (!object)
            std::fprintf(stderr, "sys/d3d9/gl: pixel finishing shader: %s\n", why.c_str());
    }
    return object;
}

// Returns a pointer into the cache, not a copy, because the program carries the record of its
// uploaded uniforms from draw to draw. The vertex tail is linked into every program and so is not
// part of the key; gs is 0 when there is no geometry stage.
Program* Renderer::ProgramFor(GLuint vs, GLuint gs, GLuint fs, GLuint fsTail) {
    const std::array<GLuint, 4> key = {vs, gs, fs, fsTail};
    auto it = m_programs.find(key);
    if (it == m_programs.end()) {
        std::string why;
        Program p = LinkProgram(vs, m_vertexTail, gs, fs, fsTail, &why);
        if (!p.name)
            std::fprintf(stderr, "sys/d3d9/gl: program does not link: %s\n", why.c_str());
        it = m_programs.emplace(key, p).first;
    }
    // A program that failed to link stays cached with name 0, so it is reported once and yields
    // null each time.
    return it->second.name ? &it->second : nullptr;
}

namespace {

// Uploads count floats at offset of the cache when they differ from what
// the program last got.
bool Changed(Program& p, size_t offset, const float* values, size_t count) {
    // The record grows as far as the highest block asked for, and the new part is zeros.
    if (p.uploaded.size() < offset + count)
        p.uploaded.resize(offset + count);
    // While the program is fresh each block counts as changed, even if its values equal those
    // initial zeros. The comparison is by bits, so a NaN equals itself and is not sent on every
    // draw.
    if (!p.fresh && !std::memcmp(&p.uploaded[offset], values, count * sizeof(float)))
        return false;
    // The values are recorded before they are sent, so a caller that gets true must upload them;
    // otherwise later draws would take them for already sent.
    std::memcpy(&p.uploaded[offset], values, count * sizeof(float));
    return true;
}

// Where each uniform's last values sit in Program::uploaded.
enum : size_t {
    // Offsets are in floats, and each block must end before the next begins: the clip planes take
    // 24 floats from 8, so the material starts at 32. Enlarging a block means moving those after
    // it, or two uniforms would overwrite each other's record.
    U_FIX = 0, U_VIEWPORT = 4, U_CLIP = 8, U_MATERIAL = 32, U_AMBIENT = 48, U_VERTEXFOG = 52, U_TFACTOR = 56,
    U_STAGECONST = 60, U_BUMPMAT = 92, U_BUMPLUM = 124, U_FOGCOLOR = 140, U_FOGTABLE = 144, U_ALPHATEST = 148,
    U_COLOROP = 150, U_PSC = 158, U_VSC = U_PSC + SYS_D3D9_PS_CONSTS * 4, U_END = U_VSC + 256 * 4
};

}   // namespace

// Writes to the program in use, which must be p. A negative location means the program lacks that
// uniform, and its block is skipped along with the work of gathering it.
void Renderer::SetUniforms(Program& p, const SysD3d9State& state, bool pretransformed) {
    const uint32_t* rs = state.renderStates;
    const SysD3d9Viewport& v = state.viewport;
    // A viewport without width or height counts as 1, which keeps the divisions below finite.
    const float w = float(std::max(v.Width, 1u)), h = float(std::max(v.Height, 1u));
    float c[4];
    if (p.fix >= 0) {
        // Clip space is 2 wide across w pixels, so 1 / w is half a pixel. A viewport 640 wide
        // gives 0.0015625.
        const float fix[4] = {1.0f / w, 1.0f / h, 0.0f, 0.0f};
        if (Changed(p, U_FIX, fix, 4))
            glUniform4fv(p.fix, 1, fix);
    }
    if (p.viewport >= 0) {
        const float viewport[4] = {float(v.X), float(v.Y), w, h};
        if (Changed(p, U_VIEWPORT, viewport, 4))
            glUniform4fv(p.viewport, 1, viewport);
    }
    if (p.clipPlanes >= 0) {
        // A plane switched off must not clip even where the driver keeps
        // clipping by the distances a shader writes: its distance is 0.
        const uint32_t enabled = pretransformed ? 0 : rs[SYS_D3DRS_CLIPPLANEENABLE];
        float planes[SYS_D3D9_CLIP_PLANES][4] = {};
        for (uint32_t i = 0; i < SYS_D3D9_CLIP_PLANES; ++i)
            if (enabled & (1u << i))
                std::memcpy(planes[i], state.clipPlanes[i], sizeof planes[i]);
        if (Changed(p, U_CLIP, &planes[0][0], 24))
            glUniform4fv(p.clipPlanes, SYS_D3D9_CLIP_PLANES, &planes[0][0]);
    }
    // Sends 16 floats as four vectors starting at Diffuse.r, so it relies on the material's four
    // colours lying one after another.
    if (p.material >= 0 && Changed(p, U_MATERIAL, &state.material.Diffuse.r, 16))
        glUniform4fv(p.material, 4, &state.material.Diffuse.r);
    if (p.ambient >= 0) {
        ColorOf(rs[SYS_D3DRS_AMBIENT], c);
        if (Changed(p, U_AMBIENT, c, 4))
            glUniform4fv(p.ambient, 1, c);
    }
    if (p.vertexFog >= 0) {
        const float fog[4] = {AsFloat(rs[SYS_D3DRS_FOGSTART]), AsFloat(rs[SYS_D3DRS_FOGEND]),
                              AsFloat(rs[SYS_D3DRS_FOGDENSITY]), 0.0f};
        if (Changed(p, U_VERTEXFOG, fog, 4))
            glUniform4fv(p.vertexFog, 1, fog);
    }
    if (p.tfactor >= 0) {
        ColorOf(rs[SYS_D3DRS_TEXTUREFACTOR], c);
        if (Changed(p, U_TFACTOR, c, 4))
            glUniform4fv(p.tfactor, 1, c);
    }
    if (p.stageConst >= 0) {
        float k[SYS_D3D9_STAGES][4];
        for (uint32_t i = 0; i < SYS_D3D9_STAGES; ++i)
            ColorOf(state.stageStates[i][SYS_D3DTSS_CONSTANT], k[i]);
        if (Changed(p, U_STAGECONST, &k[0][0], 32))
            glUniform4fv(p.stageConst, SYS_D3D9_STAGES, &k[0][0]);
    }
    // The two uniforms are gathered in one loop but checked separately, since a program may have
    // just one of them.
    if (p.bumpMat >= 0 || p.bumpLum >= 0) {
        float m[SYS_D3D9_STAGES][4], l[SYS_D3D9_STAGES][2];
        for (uint32_t i = 0; i < SYS_D3D9_STAGES; ++i) {
            const uint32_t* st = state.stageStates[i];
            m[i][0] = AsFloat(st[SYS_D3DTSS_BUMPENVMAT00]);
            m[i][1] = AsFloat(st[SYS_D3DTSS_BUMPENVMAT01]);
            m[i][2] = AsFloat(st[SYS_D3DTSS_BUMPENVMAT10]);
            m[i][3] = AsFloat(st[SYS_D3DTSS_BUMPENVMAT11]);
            l[i][0] = AsFloat(st[SYS_D3DTSS_BUMPENVLSCALE]);
            l[i][1] = AsFloat(st[SYS_D3DTSS_BUMPENVLOFFSET]);
        }
        if (p.bumpMat >= 0 && Changed(p, U_BUMPMAT, &m[0][0], 32))
            glUniform4fv(p.bumpMat, SYS_D3D9_STAGES, &m[0][0]);
        if (p.bumpLum >= 0 && Changed(p, U_BUMPLUM, &l[0][0], 16))
            glUniform2fv(p.bumpLum, SYS_D3D9_STAGES, &l[0][0]);
    }
    if (p.fogColor >= 0) {
        ColorOf(rs[SYS_D3DRS_FOGCOLOR], c);
        if (Changed(p, U_FOGCOLOR, c, 4))
            glUniform4fv(p.fogColor, 1, c);
    }
    if (p.fogTable >= 0) {
        // Mode 0 is no fog. With fog on, a table mode in range sends its number plus one; no table
        // mode, or pretransformed vertices, sends 1. The shift by one keeps these cases apart.
        float mode = 0.0f;
        if (rs[SYS_D3DRS_FOGENABLE]) {
            const uint32_t table = rs[SYS_D3DRS_FOGTABLEMODE];
            mode = table >= FOG_EXP && table <= FOG_LINEAR && !pretransformed ? float(table + 1) : 1.0f;
        }
        const float fog[4] = {mode, AsFloat(rs[SYS_D3DRS_FOGSTART]), AsFloat(rs[SYS_D3DRS_FOGEND]),
                              AsFloat(rs[SYS_D3DRS_FOGDENSITY])};
        if (Changed(p, U_FOGTABLE, fog, 4))
            glUniform4fv(p.fogTable, 1, fog);
    }
    if (p.alphaTest >= 0) {
        // Function 0 stands for a test that is off, and functions above 8 count as 8. Both values
        // are small whole numbers, so holding them as floats for the record and turning them back
        // into integers loses nothing.
        const float test[2] = {rs[SYS_D3DRS_ALPHATESTENABLE] ? float(std::min(rs[SYS_D3DRS_ALPHAFUNC], 8u)) : 0.0f,
                               float(rs[SYS_D3DRS_ALPHAREF] & 0xFF)};
        if (Changed(p, U_ALPHATEST, test, 2))
            glUniform2i(p.alphaTest, GLint(test[0]), GLint(test[1]));
    }
    // Color operations that Draw replaces by TOP_PICKED in the pixel key are not in the shader
    // source, so the real number has to arrive here. Changing such an operation then costs a
    // uniform and not a new program.
    if (p.colorOp >= 0) {
        float ops[SYS_D3D9_STAGES];
        for (uint32_t i = 0; i < SYS_D3D9_STAGES; ++i)
            ops[i] = float(state.stageStates[i][SYS_D3DTSS_COLOROP] & 0xFF);
        if (Changed(p, U_COLOROP, ops, SYS_D3D9_STAGES)) {
            GLint op[SYS_D3D9_STAGES];
            for (uint32_t i = 0; i < SYS_D3D9_STAGES; ++i)
                op[i] = GLint(ops[i]);
            glUniform1iv(p.colorOp, SYS_D3D9_STAGES, op);
        }
    }
    if (p.psC >= 0 && Changed(p, U_PSC, state.psConstants, SYS_D3D9_PS_CONSTS * 4))
        glUniform4fv(p.psC, SYS_D3D9_PS_CONSTS, state.psConstants);
    // The vertex constants may be absent, in which case the program keeps what it had.
    if (p.vsC >= 0 && state.vsConstants && Changed(p, U_VSC, state.vsConstants, 256 * 4))
        glUniform4fv(p.vsC, 256, state.vsConstants);
    // Cleared after the last block, so that the first call sends every block the program has.
    p.fresh = false;
}

// Runs one draw from the recorded state. Each early return drops the draw without an error to the
// caller, and MarkDrawn is reached only after a GL draw call has been issued.
void Renderer::Draw(const SysD3d9State& state, const SysD3d9Draw& draw) {
    MakeCurrent(m_context);
    uint32_t targetWidth = 0, targetHeight = 0;
    if (!BindTarget(state, &targetWidth, &targetHeight))
        return;
    const Depth* depth = state.depthStencil ? DepthFor(state.depthStencil) : nullptr;
    // A depth surface without stencil counts as 16 bits; one with stencil, or none at all, as 24.
    // ApplyRaster scales the depth bias by this.
    m_depthBits = depth && !depth->stencil ? 16 : 24;
    const uint32_t vertices = SysD3d9PrimitiveVertices(draw.type, draw.primitiveCount);
    const uint32_t indexCount = vertices;
    if (!vertices)
        return;

    // ---- What the vertices hold
    Attribute attributes[LOC_COUNT];
    uint8_t texSize[8];
    bool pretransformed = false;
    uint32_t declCount = 0;
    const SysD3d9VertexElement* decl = state.decl ? SysD3d9GetDeclElements(state.decl, &declCount) : nullptr;
    // A vertex format wins over a declaration when both are set. With neither, nothing says how to
    // read the vertices and the draw is dropped.
    if (state.fvf) {
        FvfAttributes(state.fvf, attributes, texSize);
        pretransformed = (state.fvf & SYS_D3DFVF_POSITION_MASK) == SYS_D3DFVF_XYZRHW;
    } else if (decl) {
        DeclAttributes(decl, declCount, attributes, texSize, &pretransformed);
    } else {
        return;
    }
    const uint32_t stages = StageCount(state);
    uint32_t samplerKinds = 0, projected = 0;
    for (uint32_t i = 0; i < SYS_D3D9_SAMPLERS; ++i) {
        // Each sampler takes two bits, so a cube texture on sampler 3 sets its kind in bits 6 and
        // 7.
        samplerKinds |= uint32_t(TextureKind(state.textures[i]) == 2 ? SYS_D3D9_GLSL_SAMPLER_CUBE : 0) << (2 * i);
        if (state.stageStates[i][SYS_D3DTSS_TEXTURETRANSFORMFLAGS] & SYS_D3DTTFF_PROJECTED)
            projected |= 1u << i;
    }

    // ---- How the varyings pass: colours flat or interpolated, and through
    // a geometry stage where texture coordinates wrap. The vertex side's
    // outputs are its texture coordinate sets, or the stages' under fixed
    // function (each reading the set its TEXCOORDINDEX names).
    const uint32_t* rs = state.renderStates;
    // Pretransformed vertices go through the fixed-function side even when a vertex shader is set,
    // since they are already placed.
    const bool ffVertex = !state.vertexShader || pretransformed;
    GsKey gsKey = {};
    gsKey.lines = draw.type == SYS_D3DPT_LINELIST || draw.type == SYS_D3DPT_LINESTRIP;
    gsKey.varyings = rs[SYS_D3DRS_SHADEMODE] == SHADE_FLAT ? SYS_D3D9_GLSL_FLAT_COLORS : 0;
    bool wrapped = false;
    if (draw.type != SYS_D3DPT_POINTLIST) {
        for (uint32_t i = 0; i < 8; ++i) {
            // Under fixed function the stages past the active ones have no coordinates to wrap.
            // Leaving their entries at 0 also keeps the geometry key from varying with states that
            // do not matter.
            if (ffVertex && i >= stages)
                break;
            // If stage 0 has a TEXCOORDINDEX of 1, it takes its wrap flags from SYS_D3DRS_WRAP0 +
            // 1. The mask drops the generation bits above the set number.
            const uint32_t set = ffVertex ? state.stageStates[i][SYS_D3DTSS_TEXCOORDINDEX] & 7 : i;
            gsKey.wrap[i] = uint8_t(rs[SYS_D3DRS_WRAP0 + set] & 15);
            wrapped |= gsKey.wrap[i] != 0;
        }
    }
    // Only the vertex side learns of the geometry stage. The pixel side is keyed by gsKey.varyings
    // without this flag, so the same pixel objects serve wrapped and plain draws.
    const uint32_t vsVaryings = gsKey.varyings | (wrapped ? SYS_D3D9_GLSL_VERTEX_BLOCK : 0);
    const GLuint gs = wrapped ? GeometryObject(gsKey) : 0;
    if (wrapped && !gs)
        return;

    // ---- The vertex side: translated, or fixed function
    GLuint vs = 0;
    const Translated* vsTranslated = nullptr;
    if (!ffVertex) {
        vsTranslated = &TranslatedFor(state.vertexShader, GL_VERTEX_SHADER, 0, 0, vsVaryings);
        vs = vsTranslated->shader;
        if (!vs)
            return;   // nothing else can place these vertices
    } else {
        // Fields that do not apply stay 0, such as the material sources while lighting is off. Two
        // draws that differ only in ignored states then share one shader.
        VsKey k = {};
        k.position = pretransformed ? 2 : ((state.fvf & SYS_D3DFVF_POSITION_MASK) == SYS_D3DFVF_XYZW ? 1 : 0);
        k.normal = attributes[LOC_NORMAL].stream >= 0;
        k.color0 = attributes[LOC_COLOR0].stream >= 0;
        k.color1 = attributes[LOC_COLOR1].stream >= 0;
        k.psize = attributes[LOC_PSIZE].stream >= 0;
        if (!pretransformed) {
            k.lighting = rs[SYS_D3DRS_LIGHTING] != 0;
            k.colorVertex = rs[SYS_D3DRS_COLORVERTEX] != 0;
            if (k.lighting) {
                k.diffuseSource = uint8_t(std::min(rs[RS_DIFFUSEMATERIALSOURCE], 2u));
                k.ambientSource = uint8_t(std::min(rs[RS_AMBIENTMATERIALSOURCE], 2u));
                k.specularSource = uint8_t(std::min(rs[RS_SPECULARMATERIALSOURCE], 2u));
                k.emissiveSource = uint8_t(std::min(rs[RS_EMISSIVEMATERIALSOURCE], 2u));
            }
            // Vertex fog is computed only when no table mode is set, as table fog is worked out
            // for each pixel.
            if (rs[SYS_D3DRS_FOGENABLE] && rs[SYS_D3DRS_FOGTABLEMODE] == FOG_NONE &&
                rs[SYS_D3DRS_FOGVERTEXMODE] <= FOG_LINEAR) {
                k.fog = uint8_t(rs[SYS_D3DRS_FOGVERTEXMODE]);
                k.rangeFog = k.fog && rs[SYS_D3DRS_RANGEFOGENABLE];
            }
        }
        std::memcpy(k.texSize, texSize, 8);
        k.stageCount = uint8_t(stages);
        for (uint32_t i = 0; i < stages; ++i) {
            // The low bits name the coordinate set and the high bits how coordinates are
            // generated. With a shift of 16, 0x20001 is set 1 with generation 2. Pretransformed
            // vertices generate none.
            const uint32_t tci = state.stageStates[i][SYS_D3DTSS_TEXCOORDINDEX];
            k.stageSet[i] = uint8_t(tci & 7);
            k.stageGen[i] = pretransformed ? 0 : uint8_t(std::min(tci >> TSS_TCI_SHIFT, 4u));
        }
        k.varyings = uint8_t(vsVaryings);
        vs = VertexObject(k);
    }

    // ---- The pixel side
    GLuint fs = 0;
    if (state.pixelShader) {
        uint32_t count = 0;
        const uint32_t* tokens = SysD3d9GetShaderTokens(state.pixelShader, &count);
        // The version's major number is in bits 8 to 15: 0xFFFF0104 gives 0x100 and passes,
        // 0xFFFF0200 does not. Later versions get 0 for the projection flags, so changing those
        // flags does not translate them again.
        const bool oneX = tokens && count && (tokens[0] & 0xFF00) == 0x100;   // ps 1.x reads projection flags
        fs = TranslatedFor(state.pixelShader, GL_FRAGMENT_SHADER, samplerKinds, oneX ? projected : 0, gsKey.varyings)
                 .shader;
    }
    // Reached with no pixel shader, and also when one could not be translated or compiled: the
    // fixed-function stages stand in, whereas a failed vertex shader drops the draw.
    if (!fs) {
        PsKey k = {};
        k.count = uint8_t(stages);
        k.specular = rs[SYS_D3DRS_SPECULARENABLE] != 0;
        k.varyings = gsKey.varyings;
        for (uint32_t i = 0; i < stages; ++i) {
            const uint32_t* st = state.stageStates[i];
            StageKey& s = k.stage[i];
            s.colorOp = TopPicked(st[SYS_D3DTSS_COLOROP]) ? TOP_PICKED : uint8_t(st[SYS_D3DTSS_COLOROP]);
            s.colorArg[0] = uint8_t(st[SYS_D3DTSS_COLORARG1]);
            s.colorArg[1] = uint8_t(st[SYS_D3DTSS_COLORARG2]);
            s.colorArg[2] = uint8_t(st[SYS_D3DTSS_COLORARG0]);
            // StageCount has already bounded the color operation of these stages but not the alpha
            // one, so it is clamped here before it is cut to a byte.
            s.alphaOp = uint8_t(std::min(st[SYS_D3DTSS_ALPHAOP], uint32_t(TOP_LAST)));
            s.alphaArg[0] = uint8_t(st[SYS_D3DTSS_ALPHAARG1]);
            s.alphaArg[1] = uint8_t(st[SYS_D3DTSS_ALPHAARG2]);
            s.alphaArg[2] = uint8_t(st[SYS_D3DTSS_ALPHAARG0]);
            s.result = st[SYS_D3DTSS_RESULTARG] == TA_TEMP;
            s.texture = TextureKind(state.textures[i]);
            const uint32_t ttff = st[SYS_D3DTSS_TEXTURETRANSFORMFLAGS];
            if (ttff & SYS_D3DTTFF_PROJECTED) {
                // The low byte is the coordinate count, which picks the component to divide by. A
                // count of 3 divides by the third; 0, 1 or more than 4 falls back to the fourth.
                const uint32_t n = ttff & 0xFF;
                s.projected = uint8_t(n >= 2 && n <= 4 ? n : 4);
            }
        }
        fs = PixelObject(k);
    }
    // The alpha test and the fog are in the program only while they are on
    // (off, their uniforms would make the same pixels).
    const GLuint fsTail = PixelTail((rs[SYS_D3DRS_ALPHATESTENABLE] ? uint32_t(TAIL_ALPHA_TEST) : 0u) |
                                    (rs[SYS_D3DRS_FOGENABLE] ? uint32_t(TAIL_FOG) : 0u));
    if (!vs || !fs || !fsTail)
        return;
    Program* program = ProgramFor(vs, gs, fs, fsTail);
    if (!program)
        return;
    // m_program must match GL's program in use: if other code switched programs without updating
    // it, the uniforms below would go to the wrong one.
    if (m_program != program->name) {
        glUseProgram(program->name);
        m_program = program->name;
    }
    ApplyRaster(state, pretransformed);
    SetUniforms(*program, state, pretransformed);

    // ---- Textures
    for (uint32_t i = 0; i < SYS_D3D9_SAMPLERS; ++i) {
        SysD3d9BaseTexture* texture = state.textures[i];
        Texture* t = texture ? TextureFor(texture) : nullptr;
        if (!t) {
            // With nothing to sample, the unit is emptied once, so that a texture from an earlier
            // draw is not read; later draws skip the calls.
            if (m_bound[i]) {
                glActiveTexture(GL_TEXTURE0 + i);
                glBindTexture(m_boundTarget[i], 0);
                m_bound[i] = 0;
            }
            continue;
        }
        // The unit is selected even when the binding is unchanged, because glTexParameteri below
        // acts on the texture bound to the active unit.
        glActiveTexture(GL_TEXTURE0 + i);
        if (m_bound[i] != t->name || m_boundTarget[i] != t->target) {
            // A unit has separate bindings for each target, so going from a 2D texture to a cube
            // would leave the 2D one bound unless it is cleared here.
            if (m_bound[i] && m_boundTarget[i] != t->target)
                glBindTexture(m_boundTarget[i], 0);
            glBindTexture(t->target, t->name);
            m_bound[i] = t->name;
            m_boundTarget[i] = t->target;
        }
        const uint32_t lod = texture->GetLOD();
        if (lod != t->baseLevel) {
            // A level past the last is held to the last: 5 on a texture of 4 levels becomes 3. The
            // sampler then gets the clamped level.
            t->baseLevel = std::min(lod, t->levels - 1);
            glTexParameteri(t->target, GL_TEXTURE_BASE_LEVEL, GLint(t->baseLevel));
        }
        ApplySampler(i, state, *t, t->baseLevel);
    }
    // Leaves unit 0 active whichever unit the loop ended on.
    glActiveTexture(GL_TEXTURE0);

    // ---- Vertices
    glBindVertexArray(m_vao);
    Attribute wanted[16];
    uint32_t wantedCount = 0;
    if (vsTranslated) {
        // The translated shader's inputs by their declared usage.
        for (size_t i = 0; i + 2 < vsTranslated->inputs.size(); i += 3) {
            const uint8_t usage = vsTranslated->inputs[i], index = vsTranslated->inputs[i + 1];
            const uint8_t location = vsTranslated->inputs[i + 2];
            // The tables below have 16 locations; a higher one would write past them.
            if (location >= 16)
                continue;
            // An input the vertices do not have keeps this default, whose location then reads a
            // constant and no buffer.
            Attribute a;
            if (decl) {
                if (const SysD3d9VertexElement* e = FindElement(decl, declCount, usage, index))
                    a = {int8_t(e->Stream), e->Type, e->Offset};
            } else {
                // A vertex format's parts by their usage.
                uint32_t fixed = LOC_COUNT;
                switch (usage) {
                case SYS_D3DDECLUSAGE_POSITION: fixed = index ? LOC_COUNT : LOC_POSITION; break;
                case SYS_D3DDECLUSAGE_BLENDWEIGHT: fixed = LOC_BLENDWEIGHT; break;
                case SYS_D3DDECLUSAGE_BLENDINDICES: fixed = LOC_BLENDINDICES; break;
                case SYS_D3DDECLUSAGE_NORMAL: fixed = LOC_NORMAL; break;
                case SYS_D3DDECLUSAGE_PSIZE: fixed = LOC_PSIZE; break;
                case SYS_D3DDECLUSAGE_COLOR: fixed = index == 0 ? LOC_COLOR0 : index == 1 ? LOC_COLOR1 : LOC_COUNT; break;
                case SYS_D3DDECLUSAGE_TEXCOORD: fixed = index < 8 ? LOC_TEXCOORD0 + index : LOC_COUNT; break;
                default: break;
                }
                if (fixed < LOC_COUNT)
                    a = attributes[fixed];
            }
            wanted[location] = a;
            wantedCount = std::max<uint32_t>(wantedCount, location + 1u);
        }
    } else {
        for (uint32_t i = 0; i < LOC_COUNT; ++i)
            wanted[i] = attributes[i];
        // LOC_COUNT must not exceed the 16 entries of wanted.
        wantedCount = LOC_COUNT;
    }

    const int32_t baseVertex = draw.indexed ? draw.baseVertex : 0;
    // Where each location reads: (buffer, type, stride, offset); buffer 0
    // for a location that reads its default.
    uintptr_t inputs[16][4] = {};
    for (uint32_t location = 0; location < 16; ++location) {
        const Attribute& a = location < wantedCount ? wanted[location] : Attribute{};
        // Vertices passed with the draw are a single block, so attributes of streams other than 0
        // have no data and read the default.
        if (a.stream < 0 || (draw.userVertices && a.stream != 0))
            continue;
        if (draw.userVertices) {
            inputs[location][0] = m_userVertices;
            inputs[location][2] = draw.userStride;
            inputs[location][3] = a.offset;
        } else {
            const SysD3d9Stream& stream = state.streams[a.stream];
            Buffer* b = BufferFor(stream.buffer);
            if (!b)
                continue;
            inputs[location][0] = b->name;
            inputs[location][2] = stream.stride;
            // The start of the stream and the place inside the vertex add up: a stream offset of
            // 64 and an attribute at 12 read from byte 76.
            inputs[location][3] = uintptr_t(stream.offset) + a.offset;
        }
        inputs[location][1] = a.type;
    }
    // The 64 values are 16 locations of four each. The comparison can stand in for GL's state
    // because the pointers live in m_vao, which is bound above.
    if (m_inputs.size() != 64 || !std::equal(&inputs[0][0], &inputs[0][0] + 64, m_inputs.begin())) {
        m_inputs.assign(&inputs[0][0], &inputs[0][0] + 64);
        for (GLuint location = 0; location < 16; ++location) {
            const uintptr_t* in = inputs[location];
            if (!in[0]) {
                glDisableVertexAttribArray(location);
                // The constant a location without a buffer reads: zeros with a fourth component of
                // 1.
                glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
                continue;
            }
            // GL takes a vertex pointer's buffer from the one bound at that moment, so this must
            // come before PointAttribute.
            glBindBuffer(GL_ARRAY_BUFFER, GLuint(in[0]));
            PointAttribute(location, uint8_t(in[1]), GLsizei(in[2]), in[3]);
        }
    }
    if (draw.userVertices) {
        // The same buffer made anew: the pointers set above stay valid.
        glBindBuffer(GL_ARRAY_BUFFER, m_userVertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertices) * draw.userStride), draw.userVertices,
                     GL_STREAM_DRAW);
    }

    const GLenum mode = Mode(draw.type);
    if (draw.indexed) {
        Buffer* ib = BufferFor(state.indices);
        if (!ib)
            return;
        const bool wide = ib->wideIndices;
        // The index buffer binding is part of the vertex array object, so m_elementsBound
        // describes m_vao and holds only while that is the one bound.
        if (m_elementsBound != ib->name) {
            // Binding it again, even the same one, makes GL check the
            // vertex arrays anew.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name);
            m_elementsBound = ib->name;
        }
        // GL takes the start as a byte offset: start 6 is byte 12 with 16-bit indices and byte 24
        // with 32-bit ones. The base vertex is added to each index after it is read.
        glDrawElementsBaseVertex(mode, GLsizei(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(draw.start) * (wide ? 4 : 2)), baseVertex);
    } else {
        // Vertices passed with the draw were copied to the beginning of their buffer, so they
        // start at 0 whatever draw.start says.
        glDrawArrays(mode, draw.userVertices ? 0 : GLint(draw.start), GLsizei(vertices));
    }
    MarkDrawn();
}

}   // namespace d3d9gl
