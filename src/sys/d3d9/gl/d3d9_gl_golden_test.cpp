// Scenes drawn headless and compared with golden images (scripts/d3d9-golden
// makes them again and shows the differences).
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

#include <cmath>

namespace {

constexpr uint32_t FVF_SCREEN = SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT);

// Returns size * size texels row by row. The cell at the origin takes b and its neighbours a: with
// cells of 2, texel (2, 0) lies in cell (1, 0), an odd sum, so it is a. The cell size must not be
// zero.
std::vector<uint32_t> Checker(uint32_t size, uint32_t cell, uint32_t a, uint32_t b) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            texels[size_t(y) * size + x] = ((x / cell) + (y / cell)) % 2 ? a : b;
    return texels;
}

// Each test sets its state, calls Begin, draws, and calls End with the name of its golden image.
// State may also change between draws, since every draw uses what is set at that moment.
class D3d9GlGoldenTest : public D3d9GlTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    void Begin(uint32_t clear) {
        ASSERT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, clear, 1.0f, 0),
                  SYS_D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    }
    void End(const char* golden) {
        // The scene is closed before the target is compared.
        ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);
        GlExpectGolden(golden, Target());
    }
};

// ---------------------------------------------------------------------------
// A lit, textured, fogged box through the fixed-function vertex side: the
// positions come in clip space (the transforms are the identity), the light
// arrives as vertex colours used as the ambient material, and table fog
// runs on the eye distance.

struct BoxVertex {
    // The order of the fields has to follow the FVF set in the box test: position with w, normal,
    // diffuse colour, one pair of texture coordinates, 40 bytes in all.
    float x, y, z, w;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};

// Builds 36 vertices, two triangles for each of six faces, with the view, projection and lighting
// already worked out on the CPU.
std::vector<BoxVertex> Box() {
    const float yaw = 0.6f, pitch = 0.45f, distance = 4.2f;
    // Turns a point about y by yaw, then about x by pitch, and pushes it along +z. The viewer
    // stands at the origin looking down +z, so the z returned is the view depth.
    auto eye = [&](float x, float y, float z) {
        const float x1 = x * std::cos(yaw) + z * std::sin(yaw), z1 = -x * std::sin(yaw) + z * std::cos(yaw);
        const float y2 = y * std::cos(pitch) - z1 * std::sin(pitch), z2 = y * std::sin(pitch) + z1 * std::cos(pitch);
        return std::array<float, 3>{x1, y2, z2 + distance};
    };
    // f scales x and y for a half angle of 0.5 radians. q maps depth so that z / w is 0 at zn and
    // 1 at zf: at 10, (10 - 1) * 10 / 9 = 10, which equals w.
    const float f = 1.0f / std::tan(0.5f), zn = 1.0f, zf = 10.0f, q = zf / (zf - zn);
    static const float s_faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float light[3] = {-0.4f, 0.7f, -0.6f};
    std::vector<BoxVertex> out;
    for (const auto& n : s_faces) {
        // Two axes across the face.
        float a[3] = {n[1] != 0 ? 1.0f : 0.0f, n[1] != 0 ? 0.0f : 1.0f, 0};
        // The cross product of n and a, so n, a and b are perpendicular. The corners are then n
        // plus or minus a and b, which makes a cube of edge 2.
        float b[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
        std::array<float, 3> corner[4];
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const float sign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            corner[i] = eye(n[0] + sign[i][0] * a[0] + sign[i][1] * b[0], n[1] + sign[i][0] * a[1] + sign[i][1] * b[1],
                            n[2] + sign[i][0] * a[2] + sign[i][1] * b[2]);
        const auto ne = eye(n[0], n[1], n[2]);
        const auto origin = eye(0, 0, 0);
        // eye() also moves the point, so taking off the moved origin leaves just the rotated
        // normal.
        const float normal[3] = {ne[0] - origin[0], ne[1] - origin[1], ne[2] - origin[2]};
        float lit = normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2];
        // A face turned away from the light keeps a quarter of the brightness instead of going
        // black.
        lit = 0.25f + 0.75f * std::max(0.0f, lit);
        const uint32_t c = uint32_t(std::lround(lit * 255));
        // Green and blue use smaller scales, which warms the shade: lit = 0.25 gives 64, 58 and
        // 50, or 0xFF403A32.
        const uint32_t color = 0xFF000000u | c << 16 | uint32_t(std::lround(lit * 230)) << 8 | uint32_t(lit * 200);
        BoxVertex v[4];
        for (int i = 0; i < 4; ++i) {
            const auto& p = corner[i];
            // Clip-space position with the view depth as w, so the perspective divide is left to
            // the pipeline. The normal stays in eye space.
            v[i] = {p[0] * f, p[1] * f, p[2] * q - zn * q, p[2], normal[0], normal[1], normal[2], color, uv[i][0], uv[i][1]};
        }
        // Front faces clockwise on screen (y down), so that the default
        // cull mode removes the back ones.
        const float ax = v[1].x / v[1].w - v[0].x / v[0].w, ay = -(v[1].y / v[1].w - v[0].y / v[0].w);
        const float bx = v[2].x / v[2].w - v[0].x / v[0].w, by = -(v[2].y / v[2].w - v[0].y / v[0].w);
        // With y pointing down, a positive cross product means clockwise: an edge to the right
        // followed by one downwards gives 1.
        const bool clockwise = ax * by - ay * bx > 0;
        // The eye is at the origin, so the negated corner points towards it; a positive dot
        // product means the face is seen from outside.
        const bool facing = normal[0] * -corner[0][0] + normal[1] * -corner[0][1] + normal[2] * -corner[0][2] > 0;
        // Swapping corners 1 and 3 reverses the winding but keeps the 0-2 diagonal, and each
        // corner carries its texture coordinates along. A hidden face ends up counter-clockwise
        // and is culled.
        if (clockwise != facing)
            std::swap(v[1], v[3]);
        for (int i : {0, 1, 2, 0, 2, 3})
            out.push_back(v[i]);
    }
    return out;
}

TEST_F(D3d9GlGoldenTest, ALitTexturedFoggedBox) {
    const std::vector<uint32_t> texels = Checker(8, 2, 0xFFFFFFFF, 0xFF8090A0);
    SysD3d9Texture* texture = MakeTexture(8, 8, texels.data());
    const std::vector<BoxVertex> box = Box();
    SysD3d9VertexBuffer* vb = nullptr;
    // The buffer is created without an FVF; the layout comes from SetFVF before the draw.
    ASSERT_EQ(m_device->CreateVertexBuffer(uint32_t(box.size() * sizeof(BoxVertex)), SYS_D3DUSAGE_WRITEONLY, 0,
                                           SYS_D3DPOOL_MANAGED, &vb, nullptr),
              SYS_D3D_OK);
    void* data = nullptr;
    // Offset and size of zero lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), SYS_D3D_OK);
    std::memcpy(data, box.data(), box.size() * sizeof(BoxVertex));
    vb->Unlock();
    SysD3d9Material material = {};
    material.Emissive = {0.05f, 0.05f, 0.08f, 0};
    material.Diffuse = {1, 1, 1, 1};
    m_device->SetMaterial(&material);
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 1);
    // White ambient light leaves the vertex colour as Box() computed it, and the emissive term is
    // added on top.
    m_device->SetRenderState(SYS_D3DRS_AMBIENT, 0xFFFFFFFF);
    m_device->SetRenderState(147, 1);   // ambient material from vertex colour 1
    m_device->SetRenderState(SYS_D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(SYS_D3DRS_FOGTABLEMODE, 3);
    m_device->SetRenderState(SYS_D3DRS_FOGCOLOR, 0xFF405070);
    // The corners lie within 1.74 of the centre at depth 4.2, roughly 2.5 to 5.9, so the fog range
    // begins inside the box and ends behind it.
    const float start = 3.8f, end = 7.0f;
    uint32_t bits;
    // Render states are 32-bit integers, and fog distances travel as the bits of the float. A
    // plain conversion would turn 3.8 into 3.
    std::memcpy(&bits, &start, 4);
    m_device->SetRenderState(SYS_D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    m_device->SetRenderState(SYS_D3DRS_FOGEND, bits);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MAGFILTER, SYS_D3DTEXF_LINEAR);
    m_device->SetTexture(0, texture);
    // The background is cleared to the fog colour, so that fogged parts fade into it.
    Begin(0xFF405070);
    m_device->SetFVF(SYS_D3DFVF_XYZW | SYS_D3DFVF_NORMAL | SYS_D3DFVF_DIFFUSE | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT));
    m_device->SetStreamSource(0, vb, 0, sizeof(BoxVertex));
    ASSERT_EQ(m_device->DrawPrimitive(SYS_D3DPT_TRIANGLELIST, 0, uint32_t(box.size() / 3)), SYS_D3D_OK);
    End("box");
    // The device lets go of the buffer and the texture before the test drops its own references.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetTexture(0, nullptr);
    vb->Release();
    texture->Release();
}

// ---------------------------------------------------------------------------
// Alpha test functions, blend factors and operations, colour write masks

TEST_F(D3d9GlGoldenTest, AlphaTestAndBlendModes) {
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Argument 2 of stage 0 is by default the vertex colour, so the quads need no texture and
    // their alpha comes straight from the vertices.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_SELECTARG2);
    Begin(0xFF000000);
    // Stripes to blend over.
    static const uint32_t s_stripes[4] = {0xFFFF4020, 0xFF20C040, 0xFF3050FF, 0xFFE0E0E0};
    // Four colours of 4 pixels each repeat every 16 pixels, so each 16-pixel cell below shows its
    // blend over all four.
    for (uint32_t i = 0; i < 16; ++i)
        DrawRect(float(i * 4), 0, float(i * 4 + 4), 64, s_stripes[i % 4]);
    // A quad whose alpha runs from 0 at the left to 1 at the right.
    auto gradient = [&](float x0, float y0, float x1, float y1, uint32_t rgb) {
        // rgb has to arrive with a zero top byte: the left corners use it as it is, for alpha 0,
        // and the right ones add 0xFF. The half-pixel shift lines up the edges with Direct3D 9
        // pixel centres, which lie at whole coordinates.
        const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, rgb, 0, 0},
                                   {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, 0xFF000000u | rgb, 1, 0},
                                   {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, rgb, 0, 1},
                                   {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, 0xFF000000u | rgb, 1, 1}};
        DrawScreen(SYS_D3DPT_TRIANGLESTRIP, 2, v);
    };
    struct Blend {
        uint32_t src, dst, op;
    };
    // The order of the entries is the order of the cells in the golden image, four to a row, so
    // inserting one moves all that follow.
    static const Blend s_blends[] = {{5, 6, 1}, {2, 2, 1}, {9, 1, 1},  {1, 3, 1}, {2, 6, 1}, {10, 1, 1},
                                     {5, 2, 1}, {2, 2, 4}, {2, 2, 5},  {2, 2, 3}, {2, 2, 2}, {12, 1, 1},
                                     {13, 1, 1}, {7, 8, 1}, {11, 2, 1}, {4, 2, 1}};
    m_device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        m_device->SetRenderState(SYS_D3DRS_SRCBLEND, s_blends[i].src);
        m_device->SetRenderState(SYS_D3DRS_DESTBLEND, s_blends[i].dst);
        m_device->SetRenderState(SYS_D3DRS_BLENDOP, s_blends[i].op);
        // Cells are 16 by 8 pixels, and the quad stops short of the edges so that bare stripes
        // show between them. Entry 5 covers x 17 to 31 and y 8 to 15.
        gradient(float((i % 4) * 16 + 1), float((i / 4) * 8), float((i % 4) * 16 + 15), float((i / 4) * 8 + 7),
                 0x0080C0FF);
    }
    m_device->SetRenderState(SYS_D3DRS_BLENDOP, 1);
    // Blending goes off before the alpha tests, so a pixel that passes is written in full and one
    // that fails leaves the stripes.
    m_device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 0);
    // Alpha test: every compare function against 0x80.
    m_device->SetRenderState(SYS_D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(SYS_D3DRS_ALPHAREF, 0x80);
    // Two more rows of four below the blends, from y = 32. The ramp crosses the reference near the
    // middle of each quad, so the cut shows which side a function keeps.
    for (uint32_t func = 1; func <= 8; ++func) {
        m_device->SetRenderState(SYS_D3DRS_ALPHAFUNC, func);
        const uint32_t i = func - 1;
        gradient(float((i % 4) * 16 + 1), float(32 + (i / 4) * 8), float((i % 4) * 16 + 15), float(32 + (i / 4) * 8 + 7),
                 0x00FFFF00);
    }
    m_device->SetRenderState(SYS_D3DRS_ALPHATESTENABLE, 0);
    // Colour write masks: red only, green and blue, none.
    static const uint32_t s_masks[4] = {1, 6, 0, 15};
    for (uint32_t i = 0; i < 4; ++i) {
        m_device->SetRenderState(SYS_D3DRS_COLORWRITEENABLE, s_masks[i]);
        DrawRect(float(i * 16 + 2), 50, float(i * 16 + 14), 62, 0xFFFFFFFF);
    }
    m_device->SetRenderState(SYS_D3DRS_COLORWRITEENABLE, 15);
    End("blend");
}

// ---------------------------------------------------------------------------
// Block-compressed and cube textures

void Put565(std::vector<uint8_t>* out, uint32_t r, uint32_t g, uint32_t b) {
    // Each channel is scaled down and truncated: (255, 40, 20) becomes 31, 9, 2, packed as 0xF922
    // and stored as 22 F9.
    const uint32_t v = (r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255);
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

// One colour block: c0, c1 and the indices of texel i in bits 2i.
void ColorBlock(std::vector<uint8_t>* out, const uint8_t c0[3], const uint8_t c1[3], uint32_t indices) {
    // Eight bytes in all: two endpoints, then the indices low byte first, one byte for each row of
    // four texels.
    Put565(out, c0[0], c0[1], c0[2]);
    Put565(out, c1[0], c1[1], c1[2]);
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(indices >> (8 * i)));
}

SysD3d9Texture* MakeBlockTexture(SysD3d9Device* device, uint32_t format) {
    // 16x16: 4x4 blocks, each a gradient between two colours along x; the
    // last block column of DXT1 uses the 3-colour mode with transparency.
    std::vector<uint8_t> bytes;
    // A block ends on the colour its right neighbour starts with, because c1 here is c0 at bx + 1.
    static const uint8_t s_colors[4][3] = {{255, 40, 20}, {20, 200, 60}, {40, 80, 255}, {250, 230, 40}};
    for (uint32_t by = 0; by < 4; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx) {
            const uint8_t* c0 = s_colors[(bx + by) % 4];
            const uint8_t* c1 = s_colors[(bx + by + 1) % 4];
            uint32_t indices = 0;
            for (uint32_t i = 0; i < 16; ++i) {
                // Index values do not follow the ramp, since 0 and 1 are the two endpoints. A row
                // reads 0, 2, 3, 1 from the left, which packs into the byte 0x78.
                static const uint32_t s_ramp[4] = {0, 2, 3, 1};   // c0, 2/3 c0, 1/3 c0, c1
                indices |= s_ramp[i % 4] << (2 * i);
            }
            if (format == SYS_D3DFMT_DXT1) {
                // Black packs to 0, which is never above c1, so the three-colour mode holds
                // whatever c1 is.
                if (bx == 3) {
                    // c0 <= c1: three colours, index 3 transparent black.
                    const uint8_t dark[3] = {0, 0, 0};
                    // A one-texel checkerboard of index 2, halfway between black and c1, and index
                    // 3, the hole. Its rows alternate between the bytes 0xEE and 0xBB.
                    uint32_t holes = 0;
                    for (uint32_t i = 0; i < 16; ++i)
                        holes |= ((i / 4 + i % 4) % 2 ? 3u : 2u) << (2 * i);
                    ColorBlock(&bytes, dark, c1, holes);
                } else {
                    ColorBlock(&bytes, c0, c1, indices);
                }
            } else if (format == SYS_D3DFMT_DXT3) {
                // Two bytes per row with both nibbles equal, so the four rows hold 00, 55, AA and
                // FF.
                for (uint32_t i = 0; i < 8; ++i)   // alpha 4 bits per texel: rows fade in
                    bytes.push_back(uint8_t((i / 2) * 5 | ((i / 2) * 5) << 4));
                ColorBlock(&bytes, c0, c1, indices);
            } else {
                // Taken by every format but DXT1 and DXT3, with the DXT5 alpha layout: two
                // endpoints, then 48 bits of codes.
                bytes.push_back(255);   // alpha0 > alpha1: eight steps
                bytes.push_back(0);
                // Sixteen 3-bit codes fill six bytes, lowest first. Code 0 is 255, code 1 is 0 and
                // codes 2 to 7 step down between them, so the alpha is not a plain ramp along the
                // row.
                uint64_t alpha = 0;
                for (uint32_t i = 0; i < 16; ++i)
                    alpha |= uint64_t(i % 8) << (3 * i);
                for (int i = 0; i < 6; ++i)
                    bytes.push_back(uint8_t(alpha >> (8 * i)));
                ColorBlock(&bytes, c0, c1, indices);
            }
        }
    SysD3d9Texture* texture = nullptr;
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The caller
    // owns the texture returned and releases it.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, format, SYS_D3DPOOL_MANAGED, &texture, nullptr), SYS_D3D_OK);
    SysD3d9LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), SYS_D3D_OK);
    // Bytes in one row of four blocks: 32 for DXT1, 64 for the others.
    const uint32_t row = uint32_t(bytes.size() / 4);
    // For a compressed surface the pitch spans a row of blocks, not of texels, so 16 texel rows
    // take four copies.
    for (uint32_t y = 0; y < 4; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), &bytes[y * row], row);
    texture->UnlockRect(0);
    return texture;
}

TEST_F(D3d9GlGoldenTest, BlockCompressedAndCubeTextures) {
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Colour and alpha come from the texture alone, and blending then lets the grey background
    // show through holes and low alpha.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_SELECTARG1);
    m_device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(SYS_D3DRS_SRCBLEND, SYS_D3DBLEND_SRCALPHA);
    m_device->SetRenderState(SYS_D3DRS_DESTBLEND, SYS_D3DBLEND_INVSRCALPHA);
    Begin(0xFF606060);
    const uint32_t formats[3] = {SYS_D3DFMT_DXT1, SYS_D3DFMT_DXT3, SYS_D3DFMT_DXT5};
    for (uint32_t i = 0; i < 3; ++i) {
        SysD3d9Texture* texture = MakeBlockTexture(m_device, formats[i]);
        m_device->SetTexture(0, texture);
        // Each 16-texel texture is stretched over 20 pixels, at x 1, 22 and 43.
        DrawRect(float(i * 21 + 1), 1, float(i * 21 + 21), 21, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
    m_device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 0);
    // A cube map, one colour per face, looked up with directions sweeping
    // across two quads.
    SysD3d9CubeTexture* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, SYS_D3DFMT_X8R8G8B8, SYS_D3DPOOL_MANAGED, &cube, nullptr),
              SYS_D3D_OK);
    // In Direct3D face order: +X, -X, +Y, -Y, +Z, -Z, each pair of opposite faces in complementary
    // colours.
    static const uint32_t s_faces[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    for (uint32_t face = 0; face < 6; ++face) {
        SysD3d9LockedRect locked;
        ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, 0), SYS_D3D_OK);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // A dark corner texel shows each face's orientation.
                const uint32_t c = x == 0 && y == 0 ? s_faces[face] & 0xFF7F7F7F : s_faces[face];
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch) + x * 4, &c, 4);
            }
        cube->UnlockRect(face, 0);
    }
    m_device->SetTexture(0, cube);
    struct CubeVertex {
        float x, y, z, rhw, u, v, w;
    };
    // The direction runs from (-1, y, dz) at the left to (1, y, -dz) at the right, with y falling
    // from 1 to -1. Around the middle x and z near zero, so y picks the face: green above, magenta
    // below.
    auto sweep = [&](float y0, float y1, float dz) {
        const CubeVertex v[4] = {{-0.5f, y0 - 0.5f, 0.5f, 1, -1, 1, dz},
                                 {63.5f, y0 - 0.5f, 0.5f, 1, 1, 1, -dz},
                                 {-0.5f, y1 - 0.5f, 0.5f, 1, -1, -1, dz},
                                 {63.5f, y1 - 0.5f, 0.5f, 1, 1, -1, -dz}};
        // The bit at 16 gives the first coordinate set three components, to match u, v and w in
        // CubeVertex.
        m_device->SetFVF(SYS_D3DFVF_XYZRHW | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT) | (1u << 16));
        m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLESTRIP, 2, v, sizeof(CubeVertex));
    };
    sweep(24, 44, 1.0f);
    // The opposite sign of z sweeps the other diagonal of the cube.
    sweep(44, 64, -1.0f);
    m_device->SetTexture(0, nullptr);
    cube->Release();
    End("dxt_cube");
}

// ---------------------------------------------------------------------------
// Wireframe, lines and points

TEST_F(D3d9GlGoldenTest, WireframeLinesAndPoints) {
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Without culling, the winding of the fan does not matter.
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    Begin(0xFF000000);
    m_device->SetRenderState(SYS_D3DRS_FILLMODE, SYS_D3DFILL_WIREFRAME);
    // A centre and seven rim points make six triangles. The rim steps by 0.9 radians and stops at
    // 5.4, short of a full turn, so the fan stays open.
    ScreenVertex fan[8];
    fan[0] = {16, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    for (int i = 0; i < 7; ++i) {
        const float a = float(i) * 0.9f;
        // Red climbs by 36 per point from 0 to 216 over full green, which makes interpolation
        // along the edges visible.
        fan[i + 1] = {16 + 13 * std::cos(a), 16 + 13 * std::sin(a), 0.5f, 1, 0xFF000000u | uint32_t(i * 36) << 16 | 0xFF00, 0, 0};
    }
    DrawScreen(SYS_D3DPT_TRIANGLEFAN, 6, fan);
    m_device->SetRenderState(SYS_D3DRS_FILLMODE, SYS_D3DFILL_SOLID);
    ScreenVertex star[16];
    for (int i = 0; i < 8; ++i) {
        // An eighth of a turn per spoke. A line list shares no vertices, so the centre is repeated
        // for every spoke.
        const float a = float(i) * 0.785398f;
        star[2 * i] = {48, 16, 0.5f, 1, 0xFFFF8040, 0, 0};
        star[2 * i + 1] = {48 + 14 * std::cos(a), 16 + 14 * std::sin(a), 0.5f, 1, 0xFF4080FF, 0, 0};
    }
    DrawScreen(SYS_D3DPT_LINELIST, 8, star);
    // Nine points joined into eight segments, starting low at y = 46 and alternating with 36.
    ScreenVertex zigzag[9];
    for (int i = 0; i < 9; ++i)
        zigzag[i] = {float(2 + i * 7), i % 2 ? 36.0f : 46.0f, 0.5f, 1, 0xFF00FF80, 0, 0};
    DrawScreen(SYS_D3DPT_LINESTRIP, 8, zigzag);
    ScreenVertex dots[16];
    // Whole coordinates without the half-pixel shift put each point on a pixel centre.
    for (int i = 0; i < 16; ++i)
        dots[i] = {float(4 + i * 4), 56, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    DrawScreen(SYS_D3DPT_POINTLIST, 16, dots);
    End("wire_lines");
}

// ---------------------------------------------------------------------------
// Pre-transformed overlay quads, as the interface draws them: textured,
// tinted by the texture factor, alpha blended over each other and a scene.

TEST_F(D3d9GlGoldenTest, PreTransformedOverlayQuads) {
    std::vector<uint32_t> glyphs(16 * 16);
    // A white cross, columns 3 to 5 and rows 10 to 12, opaque over a faint alpha of 0x20. White
    // texels let the tint alone decide the colour.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            glyphs[y * 16 + x] = ((x > 2 && x < 6) || (y > 9 && y < 13) ? 0xFF000000u : 0x20000000u) | 0xFFFFFF;
    SysD3d9Texture* font = MakeTexture(16, 16, glyphs.data());
    const std::vector<uint32_t> checker = Checker(16, 4, 0xFF3060C0, 0xFFC0D0E0);
    SysD3d9Texture* panel = MakeTexture(16, 16, checker.data());
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    m_device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(SYS_D3DRS_SRCBLEND, SYS_D3DBLEND_SRCALPHA);
    m_device->SetRenderState(SYS_D3DRS_DESTBLEND, SYS_D3DBLEND_INVSRCALPHA);
    m_device->SetSamplerState(0, SYS_D3DSAMP_ADDRESSU, 3);
    m_device->SetSamplerState(0, SYS_D3DSAMP_ADDRESSV, 3);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MAGFILTER, SYS_D3DTEXF_LINEAR);
    Begin(0xFF204020);
    m_device->SetTexture(0, panel);
    // The texture is multiplied by the vertex colour, so the alpha given to DrawRect sets how
    // strongly each panel covers what is below it.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAARG2, SYS_D3DTA_DIFFUSE);
    DrawRect(4, 4, 44, 40, 0xE0FFFFFF);
    // Overlaps the first panel from (20, 20) to (44, 40) at about half strength, so the order of
    // the two draws matters.
    DrawRect(20, 20, 60, 60, 0x80FFC080);
    // Text: the glyph texture tinted by the texture factor.
    m_device->SetTexture(0, font);
    m_device->SetRenderState(SYS_D3DRS_TEXTUREFACTOR, 0xFFFFE040);
    // The factor takes the place of the vertex colour in both colour and alpha, so the white
    // passed to DrawRect below has no effect. Its own alpha is 255, which leaves the glyph's alpha
    // as it is.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLORARG2, SYS_D3DTA_TFACTOR);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAARG2, SYS_D3DTA_TFACTOR);
    // Four glyphs 10 pixels wide, 12 apart, the first covering x 8 to 18, drawn last so that they
    // blend over the second panel.
    for (int i = 0; i < 4; ++i)
        DrawRect(float(8 + i * 12), 44, float(18 + i * 12), 56, 0xFFFFFFFF);
    m_device->SetTexture(0, nullptr);
    End("overlay");
    font->Release();
    panel->Release();
}

}   // namespace
