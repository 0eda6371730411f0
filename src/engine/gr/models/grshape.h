// Ready-made shapes and solid colours: a box, a disc, a closed cylinder and
// a quad, and textures of one colour, for the interface, the map and the
// model engine. The vertex tables are fixed (every caller's uv mapping
// depends on them); the public builders are in gr.h.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

class CIGrTexture;

// Shape vertices: position, normal, one texture-coordinate set.
struct GrShapeVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr uint32_t GR_SHAPE_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
static_assert(GR_SHAPE_FVF == 0x105);

// 2 pi and pi as the shapes use them.
constexpr float GR_SHAPE_TWO_PI = 6.2831855f;
constexpr float GR_SHAPE_PI = 3.1415927f;

struct GrShapeMesh {
    TArray<GrShapeVertex> vertices{64};
    TArray<uint16_t> indices{64};
};

// The vertex tables (26 vertices and 48 indices for a box; rings + 1 and
// 3 rings for a disc; 4 rings + 6 and 12 rings for a cylinder; 4 and 6 for
// a quad). The callers check the arguments (max >= min, rings >= 3).
void IGrShapeBox(GrShapeMesh* mesh, const GrVector3* min, const GrVector3* max);
void IGrShapeDisc(GrShapeMesh* mesh, const GrVector3* center, float radius, uint32_t rings, uint32_t uvMode);
void IGrShapeCylinder(GrShapeMesh* mesh, const float center[2], float radius, const float z[2], uint32_t rings);
void IGrShapeQuad(GrShapeMesh* mesh, const GrRectF* rect, float z, uint32_t uvMode);

// One 4 x 4 block of the colour (ARGB): "DXT1" when alpha is 0 (fully
// transparent) or 255, else "DXT5" with the alpha in both ends. Returns the
// format; block receives 8 or 16 bytes.
uint32_t GrSolidBlockEncode(uint32_t color, uint8_t block[16]);
// A 4 x 4 texture of three levels, every level that one block; one
// reference for the caller.
CIGrTexture* IGrTextureCreateSolid(uint32_t color, uint32_t flags);
