// The renderer one device of the "gl" back end draws through. Only this
// library includes it.
#pragma once

#include "sys/d3d9/gl/d3d9_gl_internal.h"
#include "sys/d3d9/gl/d3d9_gl_window.h"

#include <array>
#include <map>

namespace d3d9gl {

// A translated shader of one stage and what it needs.
struct Translated {
    GLuint shader = 0;            // 0: it could not be translated (the draw falls back or is skipped)
    std::vector<uint8_t> inputs;  // vertex shaders: (usage, index, location) triples
    uint32_t samplersUsed = 0;
};

class Renderer final : public CSysD3d9Renderer {
public:
    explicit Renderer(SysD3d9Device* device) : m_device(device) {}
    ~Renderer() override;
    bool Open(std::string* why);

    SysHResult Reset(const SysD3d9PresentParameters& params) override;
    void Clear(const SysD3d9State& state, uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags,
               uint32_t color, float z, uint32_t stencil) override;
    void Draw(const SysD3d9State& state, const SysD3d9Draw& draw) override;
    void Present(const SysD3d9State& state, SysD3d9Surface* backBuffer) override;
    void ReadBack(SysD3d9Surface* surface) override;
    bool Copy(SysD3d9Surface* from, const SysD3d9Rect& fromRect, SysD3d9Surface* to, const SysD3d9Rect& toRect,
              uint32_t filter) override;
    void ResourceChanged(SysD3d9Resource* resource, uint32_t face, uint32_t level) override;
    void ResourceReleased(SysD3d9Resource* resource) override;

    SysD3d9Device* m_device;
    // Headless, the last presented frame with the gamma ramp applied (a
    // device with a window on a display keeps none).
    std::vector<uint32_t> m_frame;
    uint32_t m_frameWidth = 0, m_frameHeight = 0;
    bool m_hasFrame = false;
    // The device's window, when it is on a display: frames are shown there.
    SysD3d9Window m_deviceWindow = nullptr;
    bool m_vsync = false;
    WindowTarget m_window;

private:
    // ---- Presentation into the window (d3d9_gl_window.cpp)
    // Draws the back buffer into the window through the gamma ramp and
    // swaps; false when it cannot (nothing is shown then).
    bool PresentToWindow(const SysD3d9State& state, SysD3d9Surface* backBuffer);
    GLuint m_presentProgram = 0, m_presentVao = 0, m_presentSampler = 0, m_gammaTexture = 0;
    SysD3d9GammaRamp m_gammaShown{};
    bool m_gammaKnown = false;
    bool m_gammaIdentity = false;   // the ramp shown changes no 8-bit value

    // ---- Resources (d3d9_gl_resource.cpp)
    // The GL copy of a texture, brought up to date.
    Texture* TextureFor(SysD3d9Resource* resource);
    // The colour image a surface is: a render target texture's level or a
    // surface of its own. Null for what cannot be a colour target.
    Texture* ImageOf(SysD3d9Surface* surface, uint32_t* face, uint32_t* level, SysD3d9Resource** key);
    Depth* DepthFor(SysD3d9Surface* surface);
    Buffer* BufferFor(SysD3d9Resource* resource);
    void Upload(Texture& texture, SysD3d9Resource* resource);
    void Attach(GLenum target, const Texture& texture, uint32_t face, uint32_t level);
    GLuint FramebufferFor(const Texture& color, uint32_t face, uint32_t level, const Depth* depth);
    // Binds the state's render target for drawing; false when there is none.
    bool BindTarget(const SysD3d9State& state, uint32_t* width, uint32_t* height);
    // The image BindTarget bound now holds what GL drew.
    void MarkDrawn();
    void ForgetFramebuffers(GLuint texture, GLuint renderbuffer);

    // ---- Drawing (d3d9_gl_draw.cpp)
    void ApplyRaster(const SysD3d9State& state, bool pretransformed);
    void ApplySampler(uint32_t unit, const SysD3d9State& state, const Texture& texture, uint32_t lod);
    GLuint VertexObject(const VsKey& key);
    GLuint PixelObject(const PsKey& key);
    GLuint GeometryObject(const GsKey& key);
    const Translated& TranslatedFor(SysD3d9Unknown* shader, GLenum stage, uint32_t samplerKinds, uint32_t projected,
                                    uint32_t varyings);
    Program* ProgramFor(GLuint vs, GLuint gs, GLuint fs, GLuint fsTail);
    // The finishing pixel object for TAIL_* bits; 0 when it does not compile.
    GLuint PixelTail(uint32_t tail);
    void SetUniforms(Program& program, const SysD3d9State& state, bool pretransformed);

    // The surface ImageOf resolved last (forgotten on every release) and
    // the image the draw in progress goes to.
    struct LastImage {
        SysD3d9Surface* surface = nullptr;
        SysD3d9Resource* key = nullptr;
        uint32_t face = 0, level = 0;
    };
    LastImage m_lastImage;
    Texture* m_boundImage = nullptr;
    uint32_t m_boundImageIndex = 0;

    Context m_context;
    std::unordered_map<SysD3d9Resource*, Texture> m_textures;
    std::unordered_map<SysD3d9Resource*, Depth> m_depths;
    std::unordered_map<SysD3d9Resource*, Buffer> m_buffers;
    std::map<std::array<GLuint, 4>, GLuint> m_framebuffers;   // (texture, face, level, depth)
    GLuint m_readFramebuffer = 0, m_drawFramebuffer = 0;
    std::vector<uint8_t> m_readRows;   // read-back rows of a surface whose pitch has padding
    GLuint m_vao = 0, m_userVertices = 0;
    GLuint m_samplers[SYS_D3D9_SAMPLERS] = {};
    uint32_t m_samplerState[SYS_D3D9_SAMPLERS][SYS_D3DSAMP_COUNT + 2] = {};
    bool m_samplerKnown[SYS_D3D9_SAMPLERS] = {};
    GLuint m_vertexTail = 0;
    GLuint m_pixelTails[TAIL_VARIANTS] = {};
    std::unordered_map<VsKey, GLuint, KeyHash<VsKey>, KeyEq<VsKey>> m_vertexObjects;
    std::unordered_map<PsKey, GLuint, KeyHash<PsKey>, KeyEq<PsKey>> m_pixelObjects;
    std::unordered_map<GsKey, GLuint, KeyHash<GsKey>, KeyEq<GsKey>> m_geometryObjects;
    std::map<std::array<uintptr_t, 4>, Translated> m_translated;   // (shader, sampler kinds, projected, varyings)
    std::map<std::array<GLuint, 4>, Program> m_programs;           // (vertex, geometry, pixel, pixel tail object)
    // GL state as last set, so that draws skip what did not change; a
    // clear or copy that touches it forgets it.
    std::vector<uint32_t> m_raster;
    GLuint m_program = 0;
    GLuint m_drawFramebufferBound = 0;
    GLuint m_elementsBound = 0;
    GLuint m_bound[SYS_D3D9_SAMPLERS] = {};
    GLenum m_boundTarget[SYS_D3D9_SAMPLERS] = {};
    std::vector<uintptr_t> m_inputs;
    void ForgetRaster() { m_raster.clear(); }
    float m_anisotropyMax = 0;
    uint32_t m_depthBits = 24;
};

}   // namespace d3d9gl
