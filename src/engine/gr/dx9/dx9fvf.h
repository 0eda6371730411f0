// Vertex formats as Direct3D 9 sees them.
//
// The front end describes every vertex stream by its GR_FVF word; the back
// end turns it into a Direct3D vertex format, extended by three bits of its
// own for the tangent vectors and the packed tangent frame, which Direct3D's
// fixed formats cannot express. A format with any of those is drawn through
// a vertex declaration, made on first use and cached per context.
//
// The vertices in a buffer are the front end's: each element in ascending
// GR_FVF bit order, tightly packed (grfvf.h). Every offset the back end
// gives Direct3D follows that order, from the one element table in
// dx9fvf.cpp; its tests hold it to GrFvfGetElementOffset.
#pragma once

#include "engine/gr/models/grfvf.h"
#include "sys/d3d9/d3d9.h"

#include <cstdint>

struct Dx9Context;

// The back end's bits beyond Direct3D's own formats.
constexpr uint32_t D3DFVF_TANGENT = 0x10000;
constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;
constexpr uint32_t DX9_FVF_EXTENDED = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;

// Position with the group index as the last blend value, a D3DCOLOR.
constexpr uint32_t DX9_FVF_XYZ_GROUP = SYS_D3DFVF_XYZB1 | SYS_D3DFVF_LASTBETA_D3DCOLOR;

// The Direct3D format of a GR_FVF word. Texture coordinate sets count up to
// the highest set bit. A group without a position, or the packed frame
// beside a separate normal, tangent or bitangent, is fatal.
uint32_t Dx9FvfFromGr(uint32_t grFvf);

// Bytes of one vertex of a (possibly extended) Direct3D format the back end
// made.
uint32_t Dx9FvfVertexSize(uint32_t d3dFvf);

constexpr uint32_t DX9_DECL_MAX_ELEMENTS = 20;   // 9 elements and 8 sets, with room for the end marker
// The declaration of an extended format: its elements, then the end marker;
// returns the element count, end marker excluded.
uint32_t Dx9FvfDeclElements(uint32_t d3dFvf, SysD3d9VertexElement* elements);

// Binds the vertex format on the context's device: SetFVF for Direct3D's
// own formats, else the cached declaration (made on a miss). False when
// the declaration could not be made: nothing is bound or cached then.
bool Dx9FvfSet(Dx9Context* context, uint32_t d3dFvf);
// Releases the context's declarations (at every reset, and at the end).
void Dx9FvfReleaseDecls(Dx9Context* context);
