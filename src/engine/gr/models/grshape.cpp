// The shape vertex tables, the shape geosets, and solid-colour textures.
#include "engine/gr/models/grshape.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgdxt.h"

#include <cmath>

namespace {

// Fills vertex and index tables for simple shapes, wraps them in geosets and models, and makes
// textures and materials of one colour. Each shape function clears the mesh, appends its vertices
// in a fixed order and then writes triangles by vertex number, so moving one vertex call breaks
// the index arithmetic further down. Solid colours are encoded as a single compressed block that
// serves every mip level and cube face. Functions that build on a temporary geoset or texture
// close its handle once the next object has been made.
void Put(GrShapeMesh* mesh, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    mesh->vertices.Add({x, y, z, nx, ny, nz, u, v});
}

// Vertex numbers are cut to 16 bits and so must stay within 65535. A cylinder's highest is 4 *
// rings + 5, which allows up to 16382 rings.
void Tri(GrShapeMesh* mesh, uint32_t a, uint32_t b, uint32_t c) {
    mesh->indices.Add(uint16_t(a));
    mesh->indices.Add(uint16_t(b));
    mesh->indices.Add(uint16_t(c));
}

// Lets one mesh be filled again and again; without it a second shape would be appended after the
// first, and its indices would point at the old vertices.
void Clear(GrShapeMesh* mesh) {
    mesh->vertices.SetCount(0);
    mesh->indices.SetCount(0);
}

// The ring's angles, summed in floating point from 0 as every shape sums
// them, so that all of them land on the same rim points.
void RingAngles(TArray<float>* angles, uint32_t count, uint32_t rings) {
    // The step depends on rings, not on count, so a caller can ask for one angle more than the
    // ring has, as the cylinder does for its seam.
    const float step = GR_SHAPE_TWO_PI / float(rings);
    float a = 0;
    angles->SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        angles->Add(a);
        a += step;
    }
}

HGrGeoset MakeGeoset(const GrShapeMesh& mesh) {
    return GrGeosetCreateEx(mesh.vertices.Count(), GR_SHAPE_FVF, mesh.vertices.Ptr(), mesh.indices.Count(),
                            mesh.indices.Ptr(), 1, nullptr, 0, nullptr, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Vertex tables

void IGrShapeBox(GrShapeMesh* mesh, const GrVector3* min, const GrVector3* max) {
    Clear(mesh);
    const float cx = (min->x + max->x) / 2, cy = (min->y + max->y) / 2;
    const float x0 = min->x, y0 = min->y, z0 = min->z, x1 = max->x, y1 = max->y, z1 = max->z;
    // The caps: a centre and the four corners, fanned.
    Put(mesh, cx, cy, z0, 0, 0, -1, 0, 0);
    // Corners are vertices 1 to 4, going round from (x0, y0); the top cap repeats the same order
    // as 6 to 9 about centre 5.
    Put(mesh, x0, y0, z0, 0, 0, -1, 0, 0.25f);
    Put(mesh, x1, y0, z0, 0, 0, -1, 0.25f, 0.25f);
    Put(mesh, x1, y1, z0, 0, 0, -1, 0.5f, 0.25f);
    Put(mesh, x0, y1, z0, 0, 0, -1, 0.75f, 0.25f);
    Put(mesh, cx, cy, z1, 0, 0, 1, 0, 1);
    Put(mesh, x0, y0, z1, 0, 0, 1, 0, 0.75f);
    Put(mesh, x1, y0, z1, 0, 0, 1, 0.25f, 0.75f);
    Put(mesh, x1, y1, z1, 0, 0, 1, 0.5f, 0.75f);
    Put(mesh, x0, y1, z1, 0, 0, 1, 0.75f, 0.75f);
    // The sides, u once around the box.
    Put(mesh, x0, y0, z0, 0, -1, 0, 0, 0.25f);
    // Corners are repeated for the sides because normal and uv differ from the caps'. Each side
    // takes four vertices, the two at z0 and then the two at z1, starting at 10, 14, 18 and 22.
    Put(mesh, x1, y0, z0, 0, -1, 0, 0.25f, 0.25f);
    Put(mesh, x0, y0, z1, 0, -1, 0, 0, 0.75f);
    Put(mesh, x1, y0, z1, 0, -1, 0, 0.25f, 0.75f);
    Put(mesh, x1, y0, z0, 1, 0, 0, 0.25f, 0.25f);
    Put(mesh, x1, y1, z0, 1, 0, 0, 0.5f, 0.25f);
    Put(mesh, x1, y0, z1, 1, 0, 0, 0.25f, 0.75f);
    Put(mesh, x1, y1, z1, 1, 0, 0, 0.5f, 0.75f);
    Put(mesh, x1, y1, z0, 0, 1, 0, 0.5f, 0.25f);
    Put(mesh, x0, y1, z0, 0, 1, 0, 0.75f, 0.25f);
    Put(mesh, x1, y1, z1, 0, 1, 0, 0.5f, 0.75f);
    Put(mesh, x0, y1, z1, 0, 1, 0, 0.75f, 0.75f);
    Put(mesh, x0, y1, z0, -1, 0, 0, 0.75f, 0.25f);
    // The first corner again, but with u = 1 instead of 0, so that the last side runs from 0.75 to
    // 1 and not backwards across the texture.
    Put(mesh, x0, y0, z0, -1, 0, 0, 1, 0.25f);
    Put(mesh, x0, y1, z1, -1, 0, 0, 0.75f, 0.75f);
    Put(mesh, x0, y0, z1, -1, 0, 0, 1, 0.75f);

    // The bottom cap faces -z, so its fan runs the opposite way to the top one. The modulo closes
    // it: k = 4 gives (0, 1, 4).
    for (uint32_t k = 1; k <= 4; ++k)
        Tri(mesh, 0, k % 4 + 1, k);
    for (uint32_t k = 6; k <= 9; ++k)
        Tri(mesh, 5, k, k == 9 ? 6 : k + 1);
    // Two triangles per side, sharing the diagonal: k = 10 gives (10, 11, 12) and (12, 11, 13).
    for (uint32_t k = 10; k <= 22; k += 4) {
        Tri(mesh, k, k + 1, k + 2);
        Tri(mesh, k + 2, k + 1, k + 3);
    }
}

void IGrShapeDisc(GrShapeMesh* mesh, const GrVector3* center, float radius, uint32_t rings, uint32_t uvMode) {
    Clear(mesh);
    // Mode 1 maps the disc into 0..1 with the centre at 0.5; any other value gives -1..1 about 0.
    const bool unit = uvMode == 1;
    Put(mesh, center->x, center->y, center->z, 0, 0, -1, unit ? 0.5f : 0, unit ? 0.5f : 0);
    TArray<float> angles;
    RingAngles(&angles, rings, rings);
    for (uint32_t i = 0; i < rings; ++i) {
        const float c = std::cos(angles[i]), s = std::sin(angles[i]);
        // In mode 1 v is flipped: the point at the greatest y has s = 1 and gets v = 0. The uv
        // follows the cosine and sine, so it is continuous round the rim and no doubled seam
        // vertex is needed.
        Put(mesh, center->x + radius * c, center->y + radius * s, center->z, 0, 0, -1, unit ? 0.5f + c / 2 : c,
            unit ? 0.5f - s / 2 : s);
    }
    for (uint32_t k = 1; k < rings; ++k)
        Tri(mesh, 0, k + 1, k);
    // Closes the fan from the last rim point to the first; with 3 rings the triangles are (0, 2,
    // 1), (0, 3, 2) and (0, 1, 3).
    Tri(mesh, 0, 1, rings);
}

void IGrShapeCylinder(GrShapeMesh* mesh, const float center[2], float radius, const float z[2], uint32_t rings) {
    Clear(mesh);
    const float h = std::fabs(z[1] - z[0]);
    // Angle of the rim above the middle plane, seen from the cylinder's centre, as a fraction of
    // pi. When half the height equals the radius it is 0.25, so the sides cover v from 0.25 to
    // 0.75 and the caps take the rest up to 0 and 1.
    const float l = std::atan2(h / 2, radius) / GR_SHAPE_PI;
    const float vTop = 0.5f + l, vBottom = 0.5f - l;
    // Rim point i; the last one is the first again, exactly, so the seam
    // closes.
    TArray<float> angles;
    RingAngles(&angles, rings + 1, rings);
    // The summed steps miss a full turn by a rounding error, so the last angle is set to 0
    // outright.
    angles[rings] = 0;
    TArray<float> cosines, sines;
    // Computed once and shared by caps and sides, which therefore meet at identical positions.
    for (uint32_t i = 0; i <= rings; ++i) {
        cosines.Add(std::cos(angles[i]));
        sines.Add(std::sin(angles[i]));
    }
    auto rimX = [&](uint32_t i) { return center[0] + radius * cosines[i]; };
    auto rimY = [&](uint32_t i) { return center[1] + radius * sines[i]; };
    // Runs from 0 to 1 over rings + 1 points. The first and last share a position but not a u,
    // which is why the rim needs the extra point.
    auto u = [rings](uint32_t i) { return float(i) / float(rings); };

    Put(mesh, center[0], center[1], z[1], 0, 0, 1, 0.5f, 1);
    for (uint32_t i = 0; i <= rings; ++i)
        Put(mesh, rimX(i), rimY(i), z[1], 0, 0, 1, u(i), vTop);
    // Vertex rings + 2: the top centre and its rings + 1 rim points come before it.
    Put(mesh, center[0], center[1], z[0], 0, 0, -1, 0.5f, 0);
    for (uint32_t i = 0; i <= rings; ++i)
        Put(mesh, rimX(i), rimY(i), z[0], 0, 0, -1, u(i), vBottom);
    // Top and bottom points alternate, so pair i starts at 2 * rings + 4 + 2 * i. The normals
    // point straight out from the axis, which shades the side as round.
    for (uint32_t i = 0; i <= rings; ++i) {
        Put(mesh, rimX(i), rimY(i), z[1], cosines[i], sines[i], 0, u(i), vTop);
        Put(mesh, rimX(i), rimY(i), z[0], cosines[i], sines[i], 0, u(i), vBottom);
    }

    // No wrap is needed here or below, since the last rim point already lies on the first.
    for (uint32_t j = 0; j < rings; ++j)
        Tri(mesh, 0, j + 1, j + 2);
    for (uint32_t k = 0; k < rings; ++k)
        Tri(mesh, rings + 2, rings + k + 4, rings + k + 3);
    for (uint32_t k = 0; k < rings; ++k) {
        // With 5 rings the first side piece starts at 14 and gives (14, 15, 16) and (16, 15, 17).
        const uint32_t s = 2 * rings + 4 + 2 * k;
        Tri(mesh, s, s + 1, s + 2);
        Tri(mesh, s + 2, s + 1, s + 3);
    }
}

void IGrShapeQuad(GrShapeMesh* mesh, const GrRectF* rect, float z, uint32_t uvMode) {
    Clear(mesh);
    const bool unit = uvMode == 1;
    // In mode 1 the bottom edge has v = 1 and the top edge 0; otherwise v rises from -1 at the
    // bottom to 1 at the top.
    Put(mesh, rect->left, rect->bottom, z, 0, 0, -1, unit ? 0 : -1, unit ? 1 : -1);
    Put(mesh, rect->left, rect->top, z, 0, 0, -1, unit ? 0 : -1, unit ? 0 : 1);
    Put(mesh, rect->right, rect->bottom, z, 0, 0, -1, 1, unit ? 1 : -1);
    Put(mesh, rect->right, rect->top, z, 0, 0, -1, 1, unit ? 0 : 1);
    Tri(mesh, 0, 1, 2);
    Tri(mesh, 2, 1, 3);
}

// ---------------------------------------------------------------------------
// Geosets

HGrGeoset GrGeosetCreateBox(const GrVector3* minPoint, const GrVector3* maxPoint) {
    ASSERT_MSG(minPoint && maxPoint, "point");
    // Equal coordinates pass, so a flat box or one shrunk to a point is allowed.
    ASSERT_MSG(maxPoint->x >= minPoint->x, "maxPoint.x >= minPoint.x");
    ASSERT_MSG(maxPoint->y >= minPoint->y, "maxPoint.y >= minPoint.y");
    ASSERT_MSG(maxPoint->z >= minPoint->z, "maxPoint.z >= minPoint.z");
    GrShapeMesh mesh;
    IGrShapeBox(&mesh, minPoint, maxPoint);
    return MakeGeoset(mesh);
}

HGrGeoset GrGeosetCreateCylinder(const float center[2], float radius, const float z[2], uint32_t rings) {
    ASSERT_MSG(center && z, "center");
    // Three rim points are the fewest that enclose an area, and the angle step and u both divide
    // by rings.
    ASSERT_MSG(rings >= 3, "rings >= 3");
    GrShapeMesh mesh;
    IGrShapeCylinder(&mesh, center, radius, z, rings);
    return MakeGeoset(mesh);
}

HGrGeoset GrGeosetCreateQuad(const GrRectF* rect, float z, uint32_t uvMode) {
    ASSERT_MSG(rect, "rect");
    GrShapeMesh mesh;
    IGrShapeQuad(&mesh, rect, z, uvMode);
    return MakeGeoset(mesh);
}

// ---------------------------------------------------------------------------
// Solid colours

uint32_t GrSolidBlockEncode(uint32_t color, uint8_t block[16]) {
    const uint32_t alpha = color >> 24;
    uint32_t words[4];
    if (alpha == 0) {
        // Both end colours 0xFFFF and every index 3: transparent black.
        words[0] = words[1] = 0xFFFFFFFFu;
        // Equal end colours put DXT1 in its three-colour mode, where index 3 is transparent. The
        // RGB part is dropped: 0x00123456 gives the same eight 0xFF bytes as any other colour with
        // alpha 0. Only 8 bytes of the block are written.
        ImgDxtStoreWords(block, words, 2);
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtEncodeSolidBlock(words, color, false);
        ImgDxtStoreWords(block, words, 2);
        return GR_FORMAT_DXT1;
    }
    // DXT5 stores the alpha half first, so the colour goes two words further on: 0x80FF0000 has
    // 0x80 in bytes 0 and 1, and its red from byte 8.
    ImgDxtEncodeSolidAlpha(words, alpha);
    ImgDxtEncodeSolidBlock(words + 2, color, true);
    ImgDxtStoreWords(block, words, 4);
    return GR_FORMAT_DXT5;
}

CIGrTexture* IGrTextureCreateSolid(uint32_t color, uint32_t flags) {
    uint8_t block[16];
    const uint32_t format = GrSolidBlockEncode(color, block);
    // Every level of the 4 x 4 chain is the one block.
    void* const levels[3] = {block, block, block};
    // The levels are 4 x 4, 2 x 2 and 1 x 1, and in these formats even the smallest takes a whole
    // block.
    CIGrTexture* texture = IGrTextureCreate(levels, format, {4, 4}, 3, flags);
    texture->m_data->m_solid = true;
    // Keeps the full 8-bit channels, which the block's 565 end colours cannot always hold.
    texture->m_data->m_solidArgb = color;
    return texture;
}

HGrTextureCube GrTextureCubeCreateSolid(const uint32_t* color, uint32_t flags) {
    ASSERT_MSG(color, "color");
    uint8_t block[16];
    const uint32_t format = GrSolidBlockEncode(*color, block);
    void* const levels[3] = {block, block, block};
    // The six faces share one level array, and its three levels share one block.
    void* const* const faces[6] = {levels, levels, levels, levels, levels, levels};
    const GrDims dims{4, 4};
    return GrTextureCubeCreate(faces, format, &dims, 3, flags);
}

HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t flags) {
    ASSERT_MSG(argb, "color");
    CIGrTexture* texture = IGrTextureCreateSolid(*argb, flags);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();   // the handle holds it now
    return handle;
}

HGrTexture GrTextureCreateSolid(const uint32_t* argb) { return GrTextureCreateSolidEx(argb, 0); }

// Translucent colours blend (texOp 7); opaque ones replace (texOp 0).
HGrMaterial GrMaterialCreateSolid(const uint32_t* argb, uint32_t materialFlags, uint32_t textureFlags) {
    ASSERT_MSG(argb, "color");
    HGrTexture texture = GrTextureCreateSolidEx(argb, textureFlags);
    // Alpha 0 counts as translucent here: only 0xFF selects 0.
    const uint32_t texOp = (*argb >> 24) == 0xFF ? 0 : 7;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, nullptr, nullptr, nullptr, materialFlags, 0);
    // The texture handle was needed only to build the material, so it does not outlive this call.
    HandleClose(texture);
    return material;
}

// ---------------------------------------------------------------------------
// Models and materials of shapes and solid colours

namespace {

// The model holds the only reference to its geoset.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Closed only after the model has been created from it. The material handle is left open, as
    // it belongs to the caller.
    HandleClose(geoset);
    return model;
}

}  // namespace

HGrModel GrModelCreateDisc(const GrVector3* center, float radius, uint32_t rings, uint32_t uvMode,
                           HGrMaterial material) {
    // The disc has no geoset function of its own to check its arguments, so the checks stand here.
    ASSERT_MSG(center, "center");
    ASSERT_MSG(rings >= 3, "rings >= 3");
    ASSERT_MSG(material, "materialPtr");
    GrShapeMesh mesh;
    IGrShapeDisc(&mesh, center, radius, rings, uvMode);
    return ModelOf(MakeGeoset(mesh), material);
}

HGrModel GrModelCreateShape(const float center[2], float radius, const float z[2], uint32_t rings,
                            HGrMaterial material) {
    // The shape is a closed cylinder; its arguments are checked by the geoset function.
    return ModelOf(GrGeosetCreateCylinder(center, radius, z, rings), material);
}

HGrModel GrModelCreateQuad(const GrRectF* rect, float z, uint32_t uvMode, HGrMaterial material) {
    return ModelOf(GrGeosetCreateQuad(rect, z, uvMode), material);
}

HGrMaterial GrMaterialCreateSolidPlain(const uint32_t* argb) { return GrMaterialCreateSolid(argb, 0, 0); }
