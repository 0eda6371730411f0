// The OpenGL renderer's own parts. Only this library includes it.
#pragma once

#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/gl/d3d9_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3d9gl {

// ---------------------------------------------------------------------------
// Published numbers the stand-in's header leaves out (only this back end
// interprets them).

enum : uint32_t {
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_POINTSIZE = 154,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
    RS_SCISSOR_UNUSED = 0,
};

enum : uint32_t {
    TOP_DISABLE = 1, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X, TOP_MODULATE4X, TOP_ADD,
    TOP_ADDSIGNED, TOP_ADDSIGNED2X, TOP_SUBTRACT, TOP_ADDSMOOTH, TOP_BLENDDIFFUSEALPHA, TOP_BLENDTEXTUREALPHA,
    TOP_BLENDFACTORALPHA, TOP_BLENDTEXTUREALPHAPM, TOP_BLENDCURRENTALPHA, TOP_PREMODULATE,
    TOP_MODULATEALPHA_ADDCOLOR, TOP_MODULATECOLOR_ADDALPHA, TOP_MODULATEINVALPHA_ADDCOLOR,
    TOP_MODULATEINVCOLOR_ADDALPHA, TOP_BUMPENVMAP, TOP_BUMPENVMAPLUMINANCE, TOP_DOTPRODUCT3, TOP_MULTIPLYADD,
    TOP_LERP, TOP_LAST = TOP_LERP
};

// A pixel-side key's colour op for a stage that selects argument 1 or 2 or
// modulates them: the program reads which from zv_ColorOp. Interfaces
// switch among these three from one batch to the next, and a program each
// would make every such switch a program switch.
constexpr uint8_t TOP_PICKED = 0xFF;
inline bool TopPicked(uint32_t op) { return op == TOP_SELECTARG1 || op == TOP_SELECTARG2 || op == TOP_MODULATE; }

enum : uint32_t {
    TA_DIFFUSE = 0, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, TA_SPECULAR, TA_TEMP, TA_CONSTANT,
    TA_SELECTMASK = 0xF, TA_COMPLEMENT = 0x10, TA_ALPHAREPLICATE = 0x20
};

enum : uint32_t { FOG_NONE = 0, FOG_EXP, FOG_EXP2, FOG_LINEAR };
enum : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD, SHADE_PHONG };
enum : uint32_t { TSS_TCI_SHIFT = 16 };
enum : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1, MCS_COLOR2 };

// Where the fixed-function vertex shader finds its inputs.
enum : uint32_t {
    LOC_POSITION = 0, LOC_BLENDWEIGHT, LOC_BLENDINDICES, LOC_NORMAL, LOC_PSIZE, LOC_COLOR0, LOC_COLOR1,
    LOC_TEXCOORD0, LOC_COUNT = LOC_TEXCOORD0 + 8
};

// ---------------------------------------------------------------------------
// The context

struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // Made on the X display, with a configuration a window surface shares:
    // the context can draw into the device's window as well.
    bool onDisplay = false;
    EGLConfig config = nullptr;
};
// onDisplay: make it on the X display ($DISPLAY) when that works, so that it
// can present into windows; headless otherwise (*displayWhy says why, when
// given and onDisplay was asked).
bool OpenContext(Context* context, std::string* why, bool onDisplay = false, std::string* displayWhy = nullptr);
void CloseContext(Context* context);
void MakeCurrent(const Context& context);
// Terminates the EGL displays no open context uses, which ends their
// drivers' threads; the next context makes its display again. Run at exit
// once a display was made.
void EndDisplays();
// LP_NUM_THREADS and the like are read when the first context is made.

// ---------------------------------------------------------------------------
// Formats

struct Format {
    GLenum internal = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    uint32_t bytes = 0;        // per texel (per block when compressed)
    bool compressed = false;
    bool expand = false;       // converted to 8-bit RGBA on the way (no GL layout for it)
};
// False for a format the renderer cannot hold.
bool FormatOf(uint32_t d3dFormat, bool renderTarget, Format* out);
// Expands one row of a format without a GL layout into RGBA bytes.
void ExpandRow(uint32_t d3dFormat, const uint8_t* in, uint32_t width, uint8_t* out);

// ---------------------------------------------------------------------------
// Resources on the GL side

struct Texture {
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    uint32_t format = 0, width = 0, height = 0, levels = 1, faces = 1;
    bool renderTarget = false;
    bool anyStale = true;
    std::vector<uint8_t> stale;      // per image (face * levels + level): memory newer than GL
    std::vector<uint8_t> gpuNewer;   // render targets: GL newer than memory
    uint32_t baseLevel = 0;          // SetLOD as applied
    Format fmt;
    uint32_t Index(uint32_t face, uint32_t level) const { return face * levels + level; }
};

struct Depth {
    GLuint renderbuffer = 0;
    uint32_t format = 0, width = 0, height = 0;
    bool stencil = false;
};

struct Buffer {
    GLuint name = 0;
    uint32_t size = 0;
    uint32_t dirtyLo = 0, dirtyHi = 0;   // bytes the GL copy lacks
    GLenum usage = GL_STATIC_DRAW;
    bool wideIndices = false;            // an index buffer of 32-bit indices
};

// ---------------------------------------------------------------------------
// Generated shaders

struct VsKey {   // the fixed-function vertex side
    uint8_t position;          // 0 xyz, 1 xyzw, 2 xyzrhw
    uint8_t normal, color0, color1, psize;
    uint8_t lighting, colorVertex;
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t fog, rangeFog;     // vertex fog formula (0: specular alpha)
    uint8_t texSize[8];        // components of each coordinate set (0: absent)
    uint8_t stageSet[8];       // set a stage reads
    uint8_t stageGen[8];       // its generation mode (TCI >> 16)
    uint8_t stageCount;        // stages the pixel side runs
    uint8_t varyings;          // SYS_D3D9_GLSL_FLAT_COLORS | SYS_D3D9_GLSL_VERTEX_BLOCK
};

struct StageKey {
    uint8_t colorOp, colorArg[3];   // arg1, arg2, arg0
    uint8_t alphaOp, alphaArg[3];
    uint8_t result;                 // 0 current, 1 temp
    uint8_t texture;                // 0 none, 1 2-D, 2 cube
    uint8_t projected;              // components of the projected coordinates (0: not projected)
};

struct PsKey {   // the fixed-function pixel side
    StageKey stage[8];
    uint8_t count;
    uint8_t specular;
    uint8_t varyings;          // SYS_D3D9_GLSL_FLAT_COLORS
};

// The geometry stage that sits between the two sides only for texture
// wrapping: it moves each vertex's wrapped coordinates by whole units so
// that the primitive spans the shortest way round.
struct GsKey {
    uint8_t lines;             // 0 triangles, 1 lines
    uint8_t varyings;          // SYS_D3D9_GLSL_FLAT_COLORS
    uint8_t wrap[8];           // per zv_Tex: components wrapped (bit 0 u ... bit 3 q)
};

std::string FfVertexSource(const VsKey& key);
std::string FfPixelSource(const PsKey& key);
std::string WrapGeometrySource(const GsKey& key);
extern const char* const g_vertexTail;
// The pixel side's finishing function (zv_PixelOut) with the parts a draw's
// state turns on.
enum : uint32_t { TAIL_ALPHA_TEST = 1, TAIL_FOG = 2, TAIL_VARIANTS = 4 };
std::string PixelTailSource(uint32_t tail);

// Every draw looks its keys up: eight bytes a step, then the rest.
template <typename T>
struct KeyHash {
    size_t operator()(const T& k) const {
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        uint64_t h = 1469598103934665603ull;
        size_t i = 0;
        for (; i + 8 <= sizeof(T); i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
        for (; i < sizeof(T); ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return size_t(h ^ (h >> 32));
    }
};
template <typename T>
struct KeyEq {
    bool operator()(const T& a, const T& b) const { return !std::memcmp(&a, &b, sizeof(T)); }
};

// A linked program and where its uniforms are.
struct Program {
    GLuint name = 0;
    GLint fix = -1, viewport = -1, clipPlanes = -1;
    GLint material = -1, ambient = -1, vertexFog = -1, pointSize = -1;
    GLint tfactor = -1, stageConst = -1, bumpMat = -1, bumpLum = -1;
    GLint fogColor = -1, fogTable = -1, alphaTest = -1, colorOp = -1;
    GLint vsC = -1, psC = -1;
    // What was last uploaded, so that a draw sends only what changed.
    std::vector<float> uploaded;
    bool fresh = true;
};

// Compiles one shader object; 0 (and the log in why) on failure.
GLuint CompileShader(GLenum stage, const std::string& source, std::string* why);
// Links the objects (gs 0: no geometry stage); a program with name 0 on
// failure.
Program LinkProgram(GLuint vs, GLuint vsTail, GLuint gs, GLuint fs, GLuint fsTail, std::string* why);

// ---------------------------------------------------------------------------
// Vertex input: where each attribute location reads from.

struct Attribute {
    int8_t stream = -1;      // -1: absent (reads the default)
    uint8_t type = 0;        // declaration type
    uint16_t offset = 0;
};
// The fixed-function locations for an FVF word or a declaration.
void FvfAttributes(uint32_t fvf, Attribute* attributes, uint8_t* texSize);
void DeclAttributes(const SysD3d9VertexElement* elements, uint32_t count, Attribute* attributes, uint8_t* texSize,
                    bool* pretransformed);
// A declaration element for usage/index; null when absent.
const SysD3d9VertexElement* FindElement(const SysD3d9VertexElement* elements, uint32_t count, uint8_t usage,
                                        uint8_t index);
// Sets up one attribute location from a bound buffer at base (bytes).
void PointAttribute(GLuint location, uint8_t type, GLsizei stride, uintptr_t base);

inline float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void ColorOf(uint32_t argb, float* out) {
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

}   // namespace d3d9gl
