// The translator's test probe: a context of the renderer's kind, one
// program per draw, a 1x1 RGBA32F target.
#include "sys/d3d9/gl/d3d9_glsl_testing.h"

#include "sys/d3d9/gl/d3d9_gl_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Owns its context and the GL objects in it. The object names mean something only while that
// context is current, which is why the functions below switch to it first.
struct SysD3d9GlslProbe {
    d3d9gl::Context context;
    GLuint fbo = 0, target = 0, vao = 0, quad = 0;
    // Indexed by sampler kind: 2D, cube, volume. MakeTextures fills them and SysD3d9GlslProbeRun
    // binds them in this order.
    GLuint textures[3] = {};
};

namespace {

// Translated shaders only declare zv_VertexOut and zv_PixelOut and call them; these small objects
// supply the bodies at link time.
const char* const s_vertexOut = "#version 330 core\n"
                                "void zv_VertexOut(vec4 pos) { gl_Position = pos; }\n";
const char* const s_pixelOut = "#version 330 core\n"
                               "out vec4 zv_Frag;\n"
                               "void zv_PixelOut(vec4 color) { zv_Frag = color; }\n";
// Stands in when a draw brings no vertex shader: it hands the draw's colours and coordinates to
// the pixel stage unchanged, the same at all four corners, so interpolation cannot alter them.
const char* const s_probeVertex = "#version 330 core\n"
                                  "layout(location = 0) in vec4 zv_In0;\n"
                                  "out vec4 zv_Color0;\nout vec4 zv_Color1;\nout vec4 zv_Tex[8];\nout float zv_Fog;\n"
                                  "uniform vec4 probe_Color[2];\nuniform vec4 probe_Tex[8];\n"
                                  "void zv_VertexOut(vec4 pos);\n"
                                  "void main() {\n"
                                  "    zv_Color0 = probe_Color[0];\n    zv_Color1 = probe_Color[1];\n"
                                  "    for (int i = 0; i < 8; ++i) zv_Tex[i] = probe_Tex[i];\n"
                                  "    zv_Fog = 1.0;\n    zv_VertexOut(zv_In0);\n}\n";
// Stands in when a draw brings no pixel shader and writes the chosen varying to the target. Fog is
// the starting value, so it is what shows for a number that matches nothing else, such as 10.
const char* const s_probePixel = "#version 330 core\n"
                                 "in vec4 zv_Color0;\nin vec4 zv_Color1;\nin vec4 zv_Tex[8];\nin float zv_Fog;\n"
                                 "uniform int probe_Show;\nvoid zv_PixelOut(vec4 color);\n"
                                 "void main() {\n"
                                 "    vec4 v = vec4(zv_Fog);\n"
                                 "    if (probe_Show == 0) v = zv_Color0;\n"
                                 "    if (probe_Show == 1) v = zv_Color1;\n"
                                 "    for (int i = 0; i < 8; ++i) if (probe_Show == i + 2) v = zv_Tex[i];\n"
                                 "    zv_PixelOut(v);\n}\n";

// Fills one small texture per sampler kind from SysD3d9GlslProbeTexel. Needs the probe's context
// current and leaves its textures bound.
void MakeTextures(SysD3d9GlslProbe* p) {
    glGenTextures(3, p->textures);
    float texels[8][4];
    // x runs fastest, as GL expects its rows: index 2 is texel (0, 1). The volume below adds the
    // slice as the third bit, so index 6 is (0, 1, 1).
    for (uint32_t i = 0; i < 4; ++i)
        SysD3d9GlslProbeTexel(SYS_D3D9_GLSL_SAMPLER_2D, i & 1, i >> 1, 0, texels[i]);
    glBindTexture(GL_TEXTURE_2D, p->textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 2, 0, GL_RGBA, GL_FLOAT, texels);
    // The default minifying filter wants mipmaps; with this single level the texture would be
    // incomplete and not return its texels. Nearest filtering also returns them unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_CUBE_MAP, p->textures[1]);
    for (uint32_t face = 0; face < 6; ++face) {
        SysD3d9GlslProbeTexel(SYS_D3D9_GLSL_SAMPLER_CUBE, 0, 0, face, texels[0]);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texels[0]);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (uint32_t i = 0; i < 8; ++i)
        SysD3d9GlslProbeTexel(SYS_D3D9_GLSL_SAMPLER_VOLUME, i & 1, i >> 1 & 1, i >> 2, texels[i]);
    glBindTexture(GL_TEXTURE_3D, p->textures[2]);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 2, 2, 2, 0, GL_RGBA, GL_FLOAT, texels);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Sets n vec4s from 4 * n floats on the program in use. A name the program does not have, or that
// the linker dropped, is skipped, so each draw can offer every constant to every shader. GL
// ignores the array elements past those the shader uses.
void Uniform4f(GLuint program, const char* name, const float* v, GLsizei n) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0)
        glUniform4fv(at, n, v);
}

void Uniform4i(GLuint program, const char* name, const int32_t* v, GLsizei n) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0)
        glUniform4iv(at, n, v);
}

void Uniform1i(GLuint program, const char* name, const int32_t* v, GLsizei n) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0)
        glUniform1iv(at, n, v);
}

}   // namespace

// The one source of the probe's texel colours. For a cube, z is the face and x and y are ignored;
// otherwise x and y wrap to 0 or 1.
void SysD3d9GlslProbeTexel(uint32_t kind, uint32_t x, uint32_t y, uint32_t z, float rgba[4]) {
    // Values away from texel edges, so one texel's colour read as
    // coordinates picks another texel unambiguously.
    static const float s_plane[4][4] = {{0.25f, 0.25f, 0.75f, 0.75f}, {0.75f, 0.25f, 0.25f, 0.75f},
                                        {0.25f, 0.75f, 0.75f, 0.25f}, {0.75f, 0.75f, 0.25f, 0.25f}};
    // In GL's face order +x, -x, +y, -y, +z, -z, each with a colour of its own, so a result names
    // the face it came from.
    static const float s_faces[6][4] = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1},
                                        {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    const float* v = s_plane[(x & 1) + 2 * (y & 1)];
    if (kind == SYS_D3D9_GLSL_SAMPLER_CUBE)
        v = s_faces[z % 6];
    // Copied out before the halving, so the shared tables stay as they are.
    std::memcpy(rgba, v, 4 * sizeof(float));
    if (kind == SYS_D3D9_GLSL_SAMPLER_VOLUME && z)   // the back slice: the front one halved
        for (int i = 0; i < 4; ++i)
            rgba[i] *= 0.5f;
}

// Returns a probe the caller releases with SysD3d9GlslProbeDestroy, or null when no context can be
// opened. The GL calls after OpenContext rely on the new context being current.
SysD3d9GlslProbe* SysD3d9GlslProbeCreate(std::string* why) {
    SysD3d9GlslProbe* p = new SysD3d9GlslProbe;
    if (!d3d9gl::OpenContext(&p->context, why)) {
        delete p;
        return nullptr;
    }
    glGenFramebuffers(1, &p->fbo);
    glGenTextures(1, &p->target);
    glBindTexture(GL_TEXTURE_2D, p->target);
    // Float storage keeps results outside 0 to 1, such as -12 or the clear value -7, which a
    // normalized format would clamp.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, p->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->target, 0);
    glViewport(0, 0, 1, 1);
    glGenVertexArrays(1, &p->vao);
    glBindVertexArray(p->vao);
    // Four corners with x, y, z and w each, ordered for a triangle strip that covers the whole
    // viewport.
    static const float s_corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    glGenBuffers(1, &p->quad);
    glBindBuffer(GL_ARRAY_BUFFER, p->quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof(s_corners), s_corners, GL_STATIC_DRAW);
    MakeTextures(p);
    return p;
}

// Accepts null. The objects are deleted while their context is current, and the context is closed
// last.
void SysD3d9GlslProbeDestroy(SysD3d9GlslProbe* p) {
    if (!p)
        return;
    d3d9gl::MakeCurrent(p->context);
    glDeleteTextures(3, p->textures);
    glDeleteTextures(1, &p->target);
    glDeleteFramebuffers(1, &p->fbo);
    glDeleteBuffers(1, &p->quad);
    glDeleteVertexArrays(1, &p->vao);
    d3d9gl::CloseContext(&p->context);
    delete p;
}

// Draws once and reads the pixel back. Returns false with a message in log if compiling, linking
// or a GL call fails; pixel holds a result only when the function returns true and compileOnly is
// not set.
bool SysD3d9GlslProbeRun(SysD3d9GlslProbe* p, const SysD3d9GlslProbeDraw& d, float pixel[4], std::string* log) {
    log->clear();
    // The renderer's devices make their own contexts current on this thread.
    d3d9gl::MakeCurrent(p->context);
    glBindFramebuffer(GL_FRAMEBUFFER, p->fbo);
    glViewport(0, 0, 1, 1);
    glBindVertexArray(p->vao);
    // All four are compiled before any is checked, so the log can gather messages from more than
    // one stage.
    GLuint objects[4] = {d3d9gl::CompileShader(GL_VERTEX_SHADER, d.vertex ? d.vertex : s_probeVertex, log),
                         d3d9gl::CompileShader(GL_VERTEX_SHADER, s_vertexOut, log),
                         d3d9gl::CompileShader(GL_FRAGMENT_SHADER, d.pixel ? d.pixel : s_probePixel, log),
                         d3d9gl::CompileShader(GL_FRAGMENT_SHADER, s_pixelOut, log)};
    GLuint program = 0;
    if (objects[0] && objects[1] && objects[2] && objects[3])
        program = d3d9gl::LinkProgram(objects[0], objects[1], 0, objects[2], objects[3], log).name;
    // Runs on success and failure alike. A shader still attached to the program is only marked
    // here and goes away with it.
    for (GLuint object : objects)
        if (object)
            glDeleteShader(object);
    if (!program)
        return false;
    if (d.compileOnly) {
        glDeleteProgram(program);
        return true;
    }
    // The glUniform calls below act on the program in use, so this has to come first.
    glUseProgram(program);
    Uniform4f(program, "zv_VsC", &d.vsC[0][0], 256);
    Uniform4i(program, "zv_VsI", &d.vsI[0][0], 16);
    Uniform1i(program, "zv_VsB", d.vsB, 16);
    Uniform4f(program, "zv_PsC", &d.psC[0][0], 32);
    Uniform4i(program, "zv_PsI", &d.psI[0][0], 16);
    Uniform1i(program, "zv_PsB", d.psB, 16);
    Uniform4f(program, "zv_BumpMat", &d.bumpMat[0][0], 8);
    const GLint lum = glGetUniformLocation(program, "zv_BumpLum");
    if (lum >= 0)
        glUniform2fv(lum, 8, &d.bumpLum[0][0]);
    Uniform4f(program, "probe_Color", &d.color[0][0], 2);
    Uniform4f(program, "probe_Tex", &d.tex[0][0], 8);
    const int32_t show = int32_t(d.show);
    Uniform1i(program, "probe_Show", &show, 1);
    static const GLenum s_targets[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};
    // Gives each sampler the unit of its own number, because samplers of different types must not
    // share a unit in one draw. A kind of CUBE << 6, for example, is found at s = 3.
    for (int32_t s = 0; s < 16; ++s) {
        const std::string name = "zv_S" + std::to_string(s);
        const GLint at = glGetUniformLocation(program, name.c_str());
        if (at < 0)
            continue;
        uint32_t kind = d.samplerKinds >> (2 * s) & 3;
        // Two bits can also say 3, for which there is no texture; it falls back to 2D and keeps
        // the index within the three entries.
        kind = kind > 2 ? 0 : kind;
        glActiveTexture(GL_TEXTURE0 + GLenum(s));
        glBindTexture(s_targets[kind], p->textures[kind]);
        glUniform1i(at, s);
    }
    // Inputs: the quad's corners where position is declared (location 0
    // for the probe's own stage), constant attributes elsewhere.
    GLint locations = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &locations);
    // The vertex array object is kept between draws, so arrays enabled earlier are switched off. A
    // disabled array makes the shader read the constant attribute instead.
    for (GLint i = 0; i < locations; ++i)
        glDisableVertexAttribArray(GLuint(i));
    GLint position = 0;
    if (d.vertex) {
        // Starts at 1 because location 0 gets the quad's corners. Each value is the same for all
        // four vertices.
        for (GLuint at = 1; at < 16; ++at)
            glVertexAttrib4fv(at, d.attribute[at]);
        position = 0;
    }
    if (position >= 0) {
        glBindBuffer(GL_ARRAY_BUFFER, p->quad);
        glVertexAttribPointer(GLuint(position), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(GLuint(position));
    }
    glClearColor(-7, -7, -7, -7);   // a value no test expects: a discarded pixel shows
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Waits for the draw to finish. A pixel that was killed still holds the clear value.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    // A program in use would only be marked for deletion, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program);
    // GL holds an error until it is asked for, so one query here covers the calls above.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        *log = "GL error " + std::to_string(error);
        return false;
    }
    return true;
}
