// A probe for tests of the shader translator: a headless OpenGL 3.3 core
// context made as the renderer makes its own that compiles and links translated stages with stand-ins for the
// renderer's finishing hooks, draws one full-screen quad into a 1x1 float
// target and reads the pixel back, so tests compare exact values, including
// ones outside 0..1.
#pragma once

#include "sys/d3d9/gl/d3d9_glsl.h"

#include <cstdint>
#include <string>

struct SysD3d9GlslProbe;

// Null, with the reason, when this machine cannot make a context.
SysD3d9GlslProbe* SysD3d9GlslProbeCreate(std::string* why);
void SysD3d9GlslProbeDestroy(SysD3d9GlslProbe* probe);

// What one draw feeds the stages. A pixel shader alone is drawn after a
// probe vertex stage that writes color and tex as given; a vertex shader
// alone before a probe pixel stage that outputs the varying picked by show.
// A translated vertex stage takes the quad's corners at location 0 (its
// first dcl, which tests make the position); every other location reads
// the constant attribute of that location.
struct SysD3d9GlslProbeDraw {
    const char* vertex = nullptr;   // translated sources, or null for the probe's stage
    const char* pixel = nullptr;
    float vsC[256][4] = {};
    int32_t vsI[16][4] = {};
    int32_t vsB[16] = {};
    float psC[32][4] = {};
    int32_t psI[16][4] = {};
    int32_t psB[16] = {};
    float bumpMat[8][4] = {};
    float bumpLum[8][2] = {};
    float attribute[16][4] = {};   // by input location
    float color[2][4] = {};
    float tex[8][4] = {};
    uint32_t samplerKinds = 0;     // as in SysD3d9GlslKey
    uint32_t show = 0;             // 0-1 zv_Color, 2-9 zv_Tex, 10 zv_Fog
    bool compileOnly = false;      // stop once the program links
};

// Compiles, links and draws; false with the compiler's log.
bool SysD3d9GlslProbeRun(SysD3d9GlslProbe* probe, const SysD3d9GlslProbeDraw& draw, float pixel[4], std::string* log);

// The texels the probe's textures hold (nearest filtering, 2x2 for 2-D and
// 2x2x2 for volumes, one colour per cube face in +x -x +y -y +z -z order).
void SysD3d9GlslProbeTexel(uint32_t kind, uint32_t x, uint32_t y, uint32_t z, float rgba[4]);
