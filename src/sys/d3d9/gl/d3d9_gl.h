// The graphics stand-in's drawing back end "gl": the runtime core with a
// renderer on OpenGL 3.3 core. On a player's machine it runs on the GPU; in
// tests and CI on Mesa's software rasteriser, headless (EGL without a
// window). Each device gets a context of its own, current on the device's
// thread while a call draws. Nothing outside src/sys sees OpenGL.
//
// How Direct3D 9's conventions are kept:
// - Pixel centres lie on integer screen coordinates: positions move by half
//   a pixel before the rasteriser, so texels map 1:1 onto pixels exactly as
//   the content expects. Clip-space z runs 0..w and maps onto the viewport's
//   MinZ..MaxZ.
// - Images are stored top row first on both sides: drawing is flipped in y,
//   so render-target textures, locks and read-backs need no flip; winding and
//   cull modes are judged as seen on screen.
// - Texture formats keep their channel layout through swizzles (X8 and X1
//   formats read alpha 1, L8 as (L, L, L, 1), A8 as (0, 0, 0, A), V8U8 as
//   signed (U, V, 1, 1), R32F as (R, 1, 1, 1)); DXT2 and DXT4 are sampled as
//   stored, like DXT3 and DXT5.
// - The fixed-function pipeline is generated as shaders per state
//   combination: vertex colours, material and ambient light, texture
//   coordinate sets, generation and projection, vertex and table fog on the
//   vertex side; texture stages 0-7 with every operation, argument and
//   modifier, bump mapping, TFACTOR and per-stage constants, the TEMP
//   register, specular add, fog and alpha test on the pixel side.
// - SHADEMODE FLAT gives a primitive the diffuse and specular colours of its
//   first vertex (pixel shaders' colour inputs too); fog and texture
//   coordinates are still interpolated.
// - WRAP0-7 wrap the named components of a texture coordinate set (under
//   fixed function, of the stages that read that set): a generated geometry
//   stage, used only while some wrap state is on, moves each vertex's
//   coordinates by whole units so that the primitive spans the shortest way
//   round, as from 0.9 to 1.1 rather than back across to 0.1.
// - Present shows the back buffer in the device's window on the GPU when
//   the window is on a display, stretched to the window and through the
//   gamma ramp in a shader (a copy while the ramp changes nothing); nothing
//   is read back for it. Headless it keeps
//   the frame in memory with the gamma ramp applied (SysD3d9GlFrame);
//   other read-backs are not gamma corrected.
//
// What cannot match:
// - The interface has no transform or light calls (the back end draws
//   through vertex shaders), so the fixed-function vertex side uses the
//   identity transforms Direct3D starts with and lights only with the
//   ambient colour and the material.
// - Multisampled surfaces are accepted and rendered single-sampled.
// - Depth bias is in units of the depth buffer's resolution, converted from
//   Direct3D's depth fractions; rounding at the last bit may differ.
// - Under WRAP0-7 a triangle or line takes the shortest way round from its
//   first vertex's coordinates (each other vertex within half a unit of
//   it), not along each edge on its own: a triangle whose three corners lie
//   more than half a unit apart pairwise still has one edge the long way.
// - Lines are one pixel wide and points as large as POINTSIZE says, without
//   point sprites; the rasteriser's own rules decide the last pixel of a
//   line.
// - A texture stage with no texture reads opaque white; PREMODULATE acts as
//   MODULATE.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

// Registers the back end "gl" (SysD3d9UseBackend chooses it). keepLog: it
// also keeps the call log as "record" does (tests compare the two).
void SysD3d9GlRegister(bool keepLog = false);

// Whether this machine can make an OpenGL 3.3 context without a window; the
// reason when not. Devices of the back end fail with NOTAVAILABLE then.
bool SysD3d9GlAvailable(const char** why = nullptr);

// On a display (sys/user's "sdl" back end), every adapter's desktop mode and
// full-screen modes become the screen's, so that a full-screen device fills
// it; the next Direct3D object made sees them. False headless, where the
// configuration keeps its fixed list.
bool SysD3d9GlAdoptDisplayModes();

// The last frame a device of the back end presented headless, as
// 0xAARRGGBB words top row first, with the gamma ramp applied; false before
// the first Present, for a device that presented into a window on a display
// (the screen shows that frame), or for a device of another back end.
bool SysD3d9GlFrame(SysD3d9Device* device, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
