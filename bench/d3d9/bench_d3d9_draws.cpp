// 2,000 small textured batches with state changes between them, drawn into a
// 256x256 frame that is then read back with the gamma ramp applied.
//
// ours: through the graphics stand-in's calls on its back end "gl": a
// texture, the blend switch, the texture factor and the stage operation
// change between batches; each batch is an indexed quad from one static
// buffer; Present reads the frame back.
// peer: the same scene written straight in OpenGL 3.3 in the same process:
// one program whose operation is a uniform, the same buffers and textures,
// glDrawElementsBaseVertex per batch, glReadPixels and the ramp at the end.
// Items are draws.
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>

// Must come before the GL header, which declares callable prototypes only when this is defined and
// otherwise gives just the function pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The peer's vertex shader has half of this, 128.0, written into it, so the two must change
// together.
constexpr uint32_t SIZE = 256;
constexpr uint32_t BATCHES = 2000;
constexpr uint32_t TEXTURES = 8;
constexpr uint32_t TEXTURE_SIZE = 16;

// 28 bytes with no padding: position at 0, colour at 16, texture coordinates at 20. The vertex
// format set in MakeOurs and the attribute offsets in MakePeer both depend on this order.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Lays the quads out on a 5-pixel grid, 51 to a row, four vertices each, so batch i starts at
// vertex i * 4. Batch 52 is column 1 of row 1 and starts at (4.5, 4.5). Being 4 pixels wide, the
// quads never overlap, and the last row starts at 195, so they all stay inside the frame.
std::vector<Vertex> Quads() {
    std::vector<Vertex> v;
    for (uint32_t i = 0; i < BATCHES; ++i) {
        // Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 3.5 covers
        // exactly pixels 0 to 3 and its texels don't fall between pixels.
        const float x = float((i % 51) * 5) - 0.5f, y = float((i / 51) * 5 % SIZE) - 0.5f;
        const uint32_t color = 0xFF000000u | (i * 37 % 255) << 16 | (i * 91 % 255) << 8 | (i * 13 % 255);
        v.push_back({x, y, 0.5f, 1, color, 0, 0});
        v.push_back({x + 4, y, 0.5f, 1, color, 1, 0});
        v.push_back({x, y + 4, 0.5f, 1, color, 0, 1});
        v.push_back({x + 4, y + 4, 0.5f, 1, color, 1, 1});
    }
    return v;
}

// Both triangles wind clockwise on the screen, which Direct3D's default culling keeps. The indices
// stay at 0 to 3, and the base vertex of each draw moves them to its own quad.
const uint16_t INDICES[6] = {0, 1, 2, 1, 3, 2};

// A checkerboard of white and a colour derived from t, which is black for texture 0 and 0x1F3A57
// for texture 1. The alpha of 0x80 makes the blended batches differ visibly from the opaque ones.
uint32_t Texel(uint32_t t, uint32_t x, uint32_t y) {
    return 0x80000000u | ((x + y + t) % 2 ? 0xFFFFFF : (t * 0x1F3A57) & 0xFFFFFF);
}

// The multiplier is odd, so no two batches share a factor and the state really changes at each
// draw: batch 1 gets 0xFF010307, batch 2 gets 0xFF02060E.
uint32_t Factor(uint32_t i) { return 0xFF000000u | ((i * 0x010307) & 0xFFFFFF); }

// ---------------------------------------------------------------------------
// Ours

struct Ours {
    SysD3d9* d3d = nullptr;
    SysD3d9Device* device = nullptr;
    SysD3d9Texture* textures[TEXTURES] = {};
    SysD3d9VertexBuffer* vb = nullptr;
    SysD3d9IndexBuffer* ib = nullptr;
};

Ours* MakeOurs() {
    // Mesa's software rasteriser reads its thread count from here, so it has to be set before a
    // driver starts. The last argument, 0, keeps a value the user has already set.
    setenv("LP_NUM_THREADS", "2", 0);
    if (!SysD3d9GlAvailable())
        return nullptr;
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    config.strict = false;
    SysD3d9SetConfig(config);
    // The back end is registered before it is picked by name, and both happen before the Direct3D
    // object is created.
    SysD3d9GlRegister();
    SysD3d9UseBackend("gl");
    auto* o = new Ours;
    o->d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    SysD3d9PresentParameters p = {};
    p.BackBufferWidth = p.BackBufferHeight = SIZE;
    p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
    p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
    p.Windowed = true;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = SYS_D3DFMT_D24S8;
    // CreateDevice returns zero on success, so a nonzero result ends here with null, which Draws2k
    // turns into a skipped run.
    if (!o->d3d || o->d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                        &o->device))
        return nullptr;
    for (uint32_t t = 0; t < TEXTURES; ++t) {
        o->device->CreateTexture(TEXTURE_SIZE, TEXTURE_SIZE, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED,
                                 &o->textures[t], nullptr);
        SysD3d9LockedRect locked;
        o->textures[t]->LockRect(0, &locked, nullptr, 0);
        for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
            for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
                const uint32_t c = Texel(t, x, y);
                // Rows are placed by the pitch the lock returned, which may be larger than the 64
                // bytes a row of 16 texels fills.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch) + x * 4, &c, 4);
            }
        o->textures[t]->UnlockRect(0);
    }
    const std::vector<Vertex> quads = Quads();
    o->device->CreateVertexBuffer(uint32_t(quads.size() * sizeof(Vertex)), SYS_D3DUSAGE_WRITEONLY, 0,
                                  SYS_D3DPOOL_MANAGED, &o->vb, nullptr);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    o->vb->Lock(0, 0, &data, 0);
    std::memcpy(data, quads.data(), quads.size() * sizeof(Vertex));
    o->vb->Unlock();
    o->device->CreateIndexBuffer(sizeof(INDICES), SYS_D3DUSAGE_WRITEONLY, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_MANAGED,
                                 &o->ib, nullptr);
    o->ib->Lock(0, 0, &data, 0);
    std::memcpy(data, INDICES, sizeof(INDICES));
    o->ib->Unlock();
    SysD3d9Device* d = o->device;
    d->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    // The peer's framebuffer has no depth attachment, so depth testing is off here to keep the
    // work alike.
    d->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    d->SetRenderState(SYS_D3DRS_SRCBLEND, SYS_D3DBLEND_SRCALPHA);
    d->SetRenderState(SYS_D3DRS_DESTBLEND, SYS_D3DBLEND_INVSRCALPHA);
    // The first colour argument stays at its default, the texture, so MODULATE gives texture times
    // factor and SELECTARG1 the texture alone, the two cases of the peer's fragment shader.
    d->SetTextureStageState(0, SYS_D3DTSS_COLORARG2, SYS_D3DTA_TFACTOR);
    d->SetFVF(SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT));
    d->SetStreamSource(0, o->vb, 0, sizeof(Vertex));
    d->SetIndices(o->ib);
    return o;
}

// Sets all four states for each batch even when a value repeats, so the cost of handling repeated
// state counts for this side, whereas PeerFrame skips the repeats itself.
void OursFrame(Ours& o) {
    SysD3d9Device* d = o.device;
    d->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    d->BeginScene();
    for (uint32_t i = 0; i < BATCHES; ++i) {
        d->SetTexture(0, o.textures[i % TEXTURES]);
        // Blending flips every eight batches: 0 to 7 are opaque, 8 to 15 are blended, and so on.
        d->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, (i / 8) % 2);
        d->SetRenderState(SYS_D3DRS_TEXTUREFACTOR, Factor(i));
        // Batches 0, 3, 6 and so on show the texture alone; the two after each of them multiply it
        // by the factor.
        d->SetTextureStageState(0, SYS_D3DTSS_COLOROP, i % 3 ? SYS_D3DTOP_MODULATE : SYS_D3DTOP_SELECTARG1);
        d->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, int32_t(i * 4), 0, 4, 0, 2);
    }
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// The peer: straight OpenGL

const char* const PEER_VS = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = color;
    vUv = uv;
    gl_Position = vec4((pos.x + 0.5) / 128.0 - 1.0, (pos.y + 0.5) / 128.0 - 1.0, pos.z * 2.0 - 1.0, 1.0);
}
)";
// The vertex colour contributes only its alpha, which Quads sets to 255, so the output alpha is
// the texture's own.
const char* const PEER_FS = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D tex;
uniform vec4 factor;
uniform int modulate;
out vec4 outColor;
void main() {
    vec4 t = texture(tex, vUv);
    outColor = vec4(modulate != 0 ? t.rgb * factor.rgb : t.rgb, t.a * vColor.a);
}
)";

struct Peer {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint fbo = 0, color = 0, program = 0, vao = 0, vb = 0, ib = 0;
    GLuint textures[TEXTURES] = {};
    GLint factor = -1, modulate = -1;
    // `frame` receives the raw BGRA bytes and `out` the packed pixels after the ramp. Both are
    // sized once in MakePeer, so no frame pays for an allocation.
    std::vector<uint8_t> frame;
    std::vector<uint32_t> out;
    uint16_t ramp[3][256];
};

GLuint Compile(GLenum stage, const char* source) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

Peer* MakePeer() {
    auto* p = new Peer;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The surfaceless platform needs no window system; the default display is the fallback when
    // the entry point can't be found.
    p->display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                    : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major, minor;
    // EGL starts out bound to OpenGL ES, so desktop OpenGL has to be bound before the context is
    // created.
    if (p->display == EGL_NO_DISPLAY || !eglInitialize(p->display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Created without a config and made current without a surface, so the framebuffer object below
    // is the only place to draw.
    p->context = eglCreateContext(p->display, nullptr, EGL_NO_CONTEXT, attributes);
    if (p->context == EGL_NO_CONTEXT || !eglMakeCurrent(p->display, EGL_NO_SURFACE, EGL_NO_SURFACE, p->context))
        return nullptr;
    glGenTextures(1, &p->color);
    glBindTexture(GL_TEXTURE_2D, p->color);
    // No alpha is stored, like the X8R8G8B8 back buffer on our side.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, SIZE, SIZE, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &p->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, p->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->color, 0);
    p->program = glCreateProgram();
    glAttachShader(p->program, Compile(GL_VERTEX_SHADER, PEER_VS));
    glAttachShader(p->program, Compile(GL_FRAGMENT_SHADER, PEER_FS));
    glLinkProgram(p->program);
    glUseProgram(p->program);
    // Uniform calls act on the program in use, so this has to follow glUseProgram.
    glUniform1i(glGetUniformLocation(p->program, "tex"), 0);
    p->factor = glGetUniformLocation(p->program, "factor");
    p->modulate = glGetUniformLocation(p->program, "modulate");
    std::vector<uint32_t> texels(TEXTURE_SIZE * TEXTURE_SIZE);
    for (uint32_t t = 0; t < TEXTURES; ++t) {
        for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
            for (uint32_t x = 0; x < TEXTURE_SIZE; ++x)
                texels[y * TEXTURE_SIZE + x] = Texel(t, x, y);
        glGenTextures(1, &p->textures[t]);
        glBindTexture(GL_TEXTURE_2D, p->textures[t]);
        // BGRA bytes match the 0xAARRGGBB words of Texel on a little-endian machine.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEXTURE_SIZE, TEXTURE_SIZE, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     texels.data());
        // The default minifying filter expects mipmaps, and with a single level the texture would
        // be incomplete and not sample its texels. Nearest also matches Direct3D's default point
        // sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    const std::vector<Vertex> quads = Quads();
    glGenVertexArrays(1, &p->vao);
    // Bound before the buffers and attributes because it records the index buffer and the
    // attribute layout; PeerFrame then gets them all back with one bind.
    glBindVertexArray(p->vao);
    glGenBuffers(1, &p->vb);
    glBindBuffer(GL_ARRAY_BUFFER, p->vb);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(Vertex)), quads.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &p->ib);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p->ib);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(INDICES), INDICES, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // GL_BGRA in place of a component count swaps red and blue back from the packed colour; GL
    // accepts it only with normalized values.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
    for (GLuint i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, SIZE, SIZE);
    p->frame.resize(SIZE * SIZE * 4);
    p->out.resize(SIZE * SIZE);
    // An identity ramp: 255 * 257 is 65535, and i * 257 shifted right by 8 gives i again. The
    // lookup is still done for each pixel, so its cost is counted without altering the picture.
    for (uint32_t i = 0; i < 256; ++i)
        p->ramp[0][i] = p->ramp[1][i] = p->ramp[2][i] = uint16_t(i * 257);
    return p;
}

void PeerFrame(Peer& p) {
    // Both sides draw on the same thread, and the current context belongs to the thread, so it is
    // taken back if a different one was left current.
    if (eglGetCurrentContext() != p.context)
        eglMakeCurrent(p.display, EGL_NO_SURFACE, EGL_NO_SURFACE, p.context);
    glBindFramebuffer(GL_FRAMEBUFFER, p.fbo);
    glUseProgram(p.program);
    glBindVertexArray(p.vao);
    glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // State is set only where it changes, as a program written for GL would.
    int blend = -1, modulate = -1;
    for (uint32_t i = 0; i < BATCHES; ++i) {
        glBindTexture(GL_TEXTURE_2D, p.textures[i % TEXTURES]);
        // Starting from -1 matches neither value, so the first batch sets both blending and the
        // operation whatever the previous frame left behind.
        if (int((i / 8) % 2) != blend) {
            blend = int((i / 8) % 2);
            if (blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        const uint32_t f = Factor(i);
        glUniform4f(p.factor, float((f >> 16) & 255) / 255.0f, float((f >> 8) & 255) / 255.0f,
                    float(f & 255) / 255.0f, 1.0f);
        if (int(i % 3 ? 1 : 0) != modulate) {
            modulate = i % 3 ? 1 : 0;
            glUniform1i(p.modulate, modulate);
        }
        // The null pointer is offset 0 in the bound index buffer; the base vertex i * 4 selects
        // the batch's quad.
        glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, GLint(i * 4));
    }
    // Waits until the drawing is finished. The vertex shader doesn't flip y, so Direct3D's top row
    // is GL's row 0 and comes first in the buffer.
    glReadPixels(0, 0, SIZE, SIZE, GL_BGRA, GL_UNSIGNED_BYTE, p.frame.data());
    for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
        const uint8_t* px = &p.frame[i * 4];
        // Bytes arrive as blue, green, red, so px[2] goes through the red ramp. The high byte of
        // each 16-bit entry is kept.
        p.out[i] = 0xFF000000u | uint32_t(p.ramp[0][px[2]] >> 8) << 16 | uint32_t(p.ramp[1][px[1]] >> 8) << 8 |
                   uint32_t(p.ramp[2][px[0]] >> 8);
    }
}

// Frames of a pass: each ends with its frame read back, so the rendering
// the threads behind the driver do is inside the timed region on both
// sides.
constexpr uint32_t FRAMES_PER_PASS = 1;

// Both scenes are built on the first call and reused by the second benchmark. Ours is built first,
// so its thread setting also holds for the peer. Each run needs both sides, so if either can't be
// made, both benchmarks are skipped.
void Draws2k(benchmark::State& state, bool ours) {
    static Ours* s_ours = MakeOurs();
    static Peer* s_peer = MakePeer();
    if (!s_ours || !s_peer) {
        state.SkipWithError("no OpenGL context without a window on this machine");
        return;
    }
    // The first frames make the programs, their compiled variants and the
    // uploads; they are not measured.
    for (int i = 0; i < 10; ++i) {
        // Done on each call of the function, so a benchmark that runs second warms up again too.
        OursFrame(*s_ours);
        PeerFrame(*s_peer);
    }
    // By turns (see ZvTakeTurns), on the processor time of the whole
    // process: the rasteriser's threads do part of the work, so the
    // calling thread's time would leave it out, and on the wall clock
    // each pass also waited for whatever the machine's other programs
    // ran (three runs under load read 0.34, 0.71 and 1.91; the passes'
    // spread reached 700 %).
    ZvTakeTurns(
        state, "draws_2k", ours, double(BATCHES) * FRAMES_PER_PASS, ZvClock::Process,
        [&] {
            for (uint32_t f = 0; f < FRAMES_PER_PASS; ++f)
                OursFrame(*s_ours);
        },
        [&] {
            for (uint32_t f = 0; f < FRAMES_PER_PASS; ++f)
                PeerFrame(*s_peer);
        });
}

// Manual time makes the library use the times reported to it instead of its own clock, and the
// fixed 25 iterations keep it from choosing a count for each side.
BENCHMARK_CAPTURE(Draws2k, ours, true)->Name("draws_2k/ours")->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draws2k, peer, false)->Name("draws_2k/peer")->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

}   // namespace
