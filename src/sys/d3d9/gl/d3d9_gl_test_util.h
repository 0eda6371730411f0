// The fixture of the drawing back end's tests: a windowed device on "gl"
// (skipped with the reason where no headless OpenGL context can be made),
// helpers that draw, and golden images compared with a tolerance.
//
// Golden images are binary PPM files in testdata/ ($ZV_GL_GOLDEN, set by the
// build). A compare that fails writes the image it rendered and the
// differences, 8 times brighter, into $ZV_GL_GOLDEN_DIFF (the test's own
// folder when unset) and names them. With ZV_GL_GOLDEN_UPDATE=1 a run
// writes the images it rendered there instead of failing, and prints how far
// each is from the old one and where its differences went
// (scripts/d3d9-golden does that).
#pragma once

#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/d3d9_testing.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// An RGB image, top row first.
struct GlImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

inline bool GlReadPpm(const std::string& path, GlImage* image) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned w = 0, h = 0, max = 0;
    const bool ok = std::fscanf(f, "P6 %u %u %u", &w, &h, &max) == 3 && max == 255 && w && h && w <= 4096 &&
                    h <= 4096 && std::fgetc(f) != EOF;
    if (ok) {
        image->width = w;
        image->height = h;
        image->rgb.resize(size_t(w) * h * 3);
    }
    const bool read = ok && std::fread(image->rgb.data(), 1, image->rgb.size(), f) == image->rgb.size();
    std::fclose(f);
    return read;
}

inline bool GlWritePpm(const std::string& path, const GlImage& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%u %u\n255\n", image.width, image.height);
    const bool ok = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    return std::fclose(f) == 0 && ok;
}

struct GlDifference {
    int maxChannel = 0;
    double psnr = 0;   // dB; 99 for equal images
};

inline GlDifference GlCompare(const GlImage& a, const GlImage& b, GlImage* diff = nullptr) {
    GlDifference d;
    double sum = 0;
    if (diff) {
        *diff = a;
    }
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int e = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        d.maxChannel = std::max(d.maxChannel, e);
        sum += double(e) * e;
        if (diff)
            diff->rgb[i] = uint8_t(std::min(255, e * 8));
    }
    const double mse = a.rgb.empty() ? 0 : sum / double(a.rgb.size());
    d.psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// Checks an image against the golden one of that name: at most maxChannel
// apart in any channel, and at least minPsnr dB alike.
inline void GlExpectGolden(const std::string& name, const GlImage& image, int maxChannel = 12,
                           double minPsnr = 40.0) {
    const char* dir = std::getenv("ZV_GL_GOLDEN");
    ASSERT_NE(dir, nullptr) << "ZV_GL_GOLDEN names the golden images' folder";
    const std::string path = std::string(dir) + "/" + name + ".ppm";
    GlImage golden;
    const bool have = GlReadPpm(path, &golden) && golden.width == image.width && golden.height == image.height;
    // Where the differences, 8 times brighter, and a failed image go.
    std::string folder;
    const auto keep = [&](const std::string& suffix, const GlImage& picture) {
        if (folder.empty()) {
            const char* set = std::getenv("ZV_GL_GOLDEN_DIFF");
            folder = set ? std::string(set) : ZvTestTempDir();
        }
        const std::string out = folder + "/" + name + suffix + ".ppm";
        GlWritePpm(out, picture);
        return out;
    };
    const char* update = std::getenv("ZV_GL_GOLDEN_UPDATE");
    if (update && *update == '1') {
        if (have) {
            GlImage diff;
            const GlDifference d = GlCompare(image, golden, &diff);
            std::printf("golden %s: largest channel difference %d, PSNR %.1f dB\n", name.c_str(), d.maxChannel,
                        d.psnr);
            if (d.maxChannel)
                std::printf("golden %s: difference x8 in %s\n", name.c_str(), keep("-diff", diff).c_str());
        } else {
            std::printf("golden %s: new\n", name.c_str());
        }
        EXPECT_TRUE(GlWritePpm(path, image)) << path;
        return;
    }
    ASSERT_TRUE(have) << "no golden image " << path << " of " << image.width << "x" << image.height
                      << " (scripts/d3d9-golden makes it)";
    GlImage diff;
    const GlDifference d = GlCompare(image, golden, &diff);
    if (d.maxChannel <= maxChannel && d.psnr >= minPsnr)
        return;
    ADD_FAILURE() << name << ": largest channel difference " << d.maxChannel << " (at most " << maxChannel
                  << "), PSNR " << d.psnr << " dB (at least " << minPsnr << "); the image is in "
                  << keep("-failed", image) << ", the difference x8 in " << keep("-diff", diff);
}

class D3d9GlTest : public ::testing::Test {
public:
    static SysD3d9PresentParameters Windowed(uint32_t width, uint32_t height) {
        SysD3d9PresentParameters p = {};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
        p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
        p.Windowed = true;
        p.EnableAutoDepthStencil = true;
        p.AutoDepthStencilFormat = SYS_D3DFMT_D24S8;
        return p;
    }

protected:
    static void SetUpTestSuite() {
        // Many test programs run at once on few cores: the software
        // rasteriser gets few threads.
        setenv("LP_NUM_THREADS", "2", 0);
    }
    void SetUp() override {
        const char* why = "";
        if (!SysD3d9GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL context without a window on this machine: " << why;
        SysD3d9TestingStart(nullptr);
        SysD3d9GlRegister(false);
        ASSERT_TRUE(SysD3d9UseBackend("gl"));
        m_d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        SysD3d9PresentParameters p = Windowed(m_width, m_height);
        ASSERT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                      &m_device),
                  SYS_D3D_OK);
    }
    void TearDown() override {
        if (m_device) {
            EXPECT_EQ(m_device->Release(), 0u);
        }
        if (m_d3d)
            m_d3d->Release();
        m_device = nullptr;
        m_d3d = nullptr;
        SysD3d9UseBackend("null");
    }

    // The render target's pixels through GetRenderTargetData.
    GlImage Target(SysD3d9Surface* target = nullptr) {
        GlImage image;
        SysD3d9Surface* rt = target;
        if (!rt)
            m_device->GetRenderTarget(0, &rt);
        else
            rt->AddRef();
        SysD3d9SurfaceDesc desc;
        rt->GetDesc(&desc);
        SysD3d9Surface* copy = nullptr;
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, SYS_D3DPOOL_SYSTEMMEM,
                                                        &copy, nullptr),
                  SYS_D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(rt, copy), SYS_D3D_OK);
        SysD3d9LockedRect locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, SYS_D3DLOCK_READONLY), SYS_D3D_OK);
        image.width = desc.Width;
        image.height = desc.Height;
        image.rgb.resize(size_t(desc.Width) * desc.Height * 3);
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch) + x * 4;
                uint8_t* o = &image.rgb[(size_t(y) * desc.Width + x) * 3];
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
        copy->UnlockRect();
        copy->Release();
        rt->Release();
        return image;
    }

    // The pixels of a render target as 0xAARRGGBB, top row first.
    std::vector<uint32_t> TargetArgb(SysD3d9Surface* rt) {
        SysD3d9SurfaceDesc desc;
        rt->GetDesc(&desc);
        SysD3d9Surface* copy = nullptr;
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, SYS_D3DPOOL_SYSTEMMEM,
                                                        &copy, nullptr),
                  SYS_D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(rt, copy), SYS_D3D_OK);
        SysD3d9LockedRect locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, SYS_D3DLOCK_READONLY), SYS_D3D_OK);
        std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
            std::memcpy(&out[size_t(y) * desc.Width],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        return out;
    }

    // The tokens of an assembler listing.
    static std::vector<uint32_t> Assembled(const char* listing) {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_TRUE(SysD3d9Assemble(listing, &tokens, &error)) << error;
        return tokens;
    }
    // The shaders of assembler listings and a declaration of the elements
    // (SYS_D3DDECL_END added), made on the device; null after a failed
    // expectation.
    SysD3d9VertexShader* VertexShader(const char* listing) {
        const std::vector<uint32_t> tokens = Assembled(listing);
        SysD3d9VertexShader* shader = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), SYS_D3D_OK) << listing;
        return shader;
    }
    SysD3d9PixelShader* PixelShader(const char* listing) {
        const std::vector<uint32_t> tokens = Assembled(listing);
        SysD3d9PixelShader* shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), SYS_D3D_OK) << listing;
        return shader;
    }
    SysD3d9VertexDecl* Declaration(std::initializer_list<SysD3d9VertexElement> elements) {
        std::vector<SysD3d9VertexElement> all(elements);
        all.push_back(SYS_D3DDECL_END);
        SysD3d9VertexDecl* decl = nullptr;
        EXPECT_EQ(m_device->CreateVertexDeclaration(all.data(), &decl), SYS_D3D_OK);
        return decl;
    }

    // Draws XYZRHW | DIFFUSE | TEX1 vertices as a triangle list from user memory.
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    void DrawScreen(uint32_t type, uint32_t primitives, const ScreenVertex* vertices) {
        EXPECT_EQ(m_device->SetFVF(SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT)),
                  SYS_D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(type, primitives, vertices, sizeof(ScreenVertex)), SYS_D3D_OK);
    }
    // A screen rectangle covering pixels [x0, x1) x [y0, y1), texture 0..1.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        const ScreenVertex v[6] = {
            {x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0}, {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
            {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1}, {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
            {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1}, {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1}};
        DrawScreen(SYS_D3DPT_TRIANGLELIST, 2, v);
    }
    // A 2-D texture in A8R8G8B8 from 0xAARRGGBB texels, managed.
    SysD3d9Texture* MakeTexture(uint32_t width, uint32_t height, const uint32_t* texels,
                                uint32_t format = SYS_D3DFMT_A8R8G8B8) {
        SysD3d9Texture* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, SYS_D3DPOOL_MANAGED, &texture, nullptr),
                  SYS_D3D_OK);
        SysD3d9LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), SYS_D3D_OK);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), texels + y * width,
                        width * 4);
        texture->UnlockRect(0);
        return texture;
    }

    uint32_t m_width = 64, m_height = 64;
    SysD3d9* m_d3d = nullptr;
    SysD3d9Device* m_device = nullptr;
};
