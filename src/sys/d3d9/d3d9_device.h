// The runtime core's device and object. Only this library includes it.
#pragma once

#include "sys/d3d9/d3d9_internal.h"

#include <memory>
#include <vector>

namespace d3d9 {

// Declares the two reference-counted objects at the centre of the core: Object answers questions
// about adapters and makes devices, while Device holds the drawing state, the list of its
// resources and the renderer. Both counts start at 1. A Device reads its configuration through its
// Object, so the Object has to outlive it. A Device is built in two steps, the constructor and
// then Start, whose result tells whether it can be used. Resources get limits, loss state and the
// renderer from the Device, and tell it when they are freed. The free functions turn interface
// pointers back into core classes and supply or check state values.
class Object final : public SysD3d9, public Identified {
public:
    explicit Object(const SysD3d9Backend* backend);
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetAdapterCount() override;
    SysHResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, SysD3d9AdapterIdentifier* id) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    // The mode argument indexes the list that GetAdapterModeCount counts for the same adapter and
    // format: with a count of 12, the valid values are 0 to 11.
    SysHResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, SysD3d9DisplayMode* out) override;
    SysHResult GetAdapterDisplayMode(uint32_t adapter, SysD3d9DisplayMode* mode) override;
    SysHResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, SysD3d9Caps* caps) override;
    SysHResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                 uint32_t resourceType, uint32_t format) override;
    SysHResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                          uint32_t type, uint32_t* qualityLevels) override;
    SysHResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t renderTargetFormat, uint32_t depthFormat) override;
    // The parameters are not const because Direct3D 9 writes to them: a windowed device asked for
    // a 0 by 0 back buffer gets the size of the window's client area, and the caller reads it back
    // here.
    SysHResult CreateDevice(uint32_t adapter, uint32_t deviceType, SysD3d9Window focusWindow, uint32_t behaviorFlags,
                            SysD3d9PresentParameters* params, SysD3d9Device** device) override;

    // The pointer carries no length, so the caller must pass the count that belongs to this very
    // list.
    bool Accepts(const uint32_t* list, uint32_t count, uint32_t format) const;
    const SysD3d9AdapterConfig* Adapter(uint32_t adapter) const;
    // Whether present parameters are ones the adapter takes (the reason
    // reported when not).
    SysHResult CheckPresent(uint32_t adapter, const SysD3d9PresentParameters& params);

    // A plain pointer in a class that declares no destructor, so destroying an Object leaves the
    // backend alone.
    const SysD3d9Backend* m_backend;
    SysD3d9Config m_config;
    // The creator already holds this first reference and owes one Release for it, without a call
    // to AddRef.
    uint32_t m_refs = 1;
};

// The steps of Direct3D 9's device loss: a device that is LOST cannot be reset yet, one that is
// NOT_RESET waits for Reset, and a successful Reset leads back to NONE.
enum class Loss { NONE, LOST, NOT_RESET };

// The renderer is held by a smart pointer, but the object, the two surfaces and the resource list
// are raw pointers that nothing releases by itself. Code that clears or overwrites one of them
// must settle its reference or link by hand.
class Device final : public SysD3d9Device, public Identified {
public:
    // A constructor cannot return an SysHResult, so the work that may fail is left to Start. Until
    // Start has run there is no renderer.
    Device(Object* object, uint32_t adapter, uint32_t behaviorFlags);
    ~Device() override;
    // Makes the swap chain and the renderer; the result of the first reset.
    SysHResult Start(const SysD3d9PresentParameters& params);

    uint32_t AddRef() override;
    // Dropping the last reference need not end the device. While resources are still alive it
    // stays in memory as a released device, because they point back to it, and ChildGone finishes
    // the job.
    uint32_t Release() override;

    SysHResult TestCooperativeLevel() override;
    // Direct3D 9 expects the application to let go of its default-pool resources before this call;
    // managed ones live through it.
    SysHResult Reset(SysD3d9PresentParameters* params) override;
    SysHResult SetDialogBoxMode(bool enable) override;
    SysHResult GetDisplayMode(uint32_t swapChain, SysD3d9DisplayMode* mode) override;
    SysHResult GetDeviceCaps(SysD3d9Caps* caps) override;
    SysHResult BeginScene() override;
    SysHResult EndScene() override;
    // By Direct3D 9's convention, a count of 0 with null rects clears the whole viewport, not
    // nothing.
    SysHResult Clear(uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) override;
    SysHResult Present(const SysD3d9Rect* source, const SysD3d9Rect* dest, SysD3d9Window window,
                       const void* dirtyRegion) override;
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const SysD3d9GammaRamp* ramp) override;
    void GetGammaRamp(uint32_t swapChain, SysD3d9GammaRamp* ramp) override;
    SysHResult EvictManagedResources() override;
    uint32_t GetAvailableTextureMem() override;
    // As with the other getters that hand out a surface, the caller receives a reference of its
    // own and must release it.
    SysHResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, SysD3d9Surface** surface) override;
    SysHResult GetDepthStencilSurface(SysD3d9Surface** surface) override;
    SysHResult GetRenderTarget(uint32_t index, SysD3d9Surface** surface) override;
    SysHResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, SysD3d9Texture** texture, void* sharedHandle) override;
    SysHResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                 SysD3d9CubeTexture** texture, void* sharedHandle) override;
    SysHResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                           SysD3d9Surface** surface, void* sharedHandle) override;
    SysHResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                  uint32_t quality, bool lockable, SysD3d9Surface** surface,
                                  void* sharedHandle) override;
    SysHResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         uint32_t quality, bool discard, SysD3d9Surface** surface,
                                         void* sharedHandle) override;
    SysHResult StretchRect(SysD3d9Surface* source, const SysD3d9Rect* sourceRect, SysD3d9Surface* dest,
                           const SysD3d9Rect* destRect, uint32_t filter) override;
    SysHResult GetRenderTargetData(SysD3d9Surface* renderTarget, SysD3d9Surface* dest) override;
    SysHResult UpdateTexture(SysD3d9BaseTexture* source, SysD3d9BaseTexture* dest) override;
    SysHResult SetRenderTarget(uint32_t index, SysD3d9Surface* surface) override;
    SysHResult SetDepthStencilSurface(SysD3d9Surface* surface) override;
    SysHResult SetTexture(uint32_t sampler, SysD3d9BaseTexture* texture) override;
    SysHResult SetViewport(const SysD3d9Viewport* viewport) override;
    SysHResult GetViewport(SysD3d9Viewport* viewport) override;
    // The plane points to four floats, the A, B, C and D of Ax + By + Cz + D.
    SysHResult SetClipPlane(uint32_t index, const float* plane) override;
    SysHResult SetRenderState(uint32_t state, uint32_t value) override;
    SysHResult GetRenderState(uint32_t state, uint32_t* value) override;
    SysHResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    SysHResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    SysHResult SetMaterial(const SysD3d9Material* material) override;
    SysHResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  SysD3d9VertexBuffer** buffer, void* sharedHandle) override;
    SysHResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 SysD3d9IndexBuffer** buffer, void* sharedHandle) override;
    SysHResult SetStreamSource(uint32_t stream, SysD3d9VertexBuffer* buffer, uint32_t offset,
                               uint32_t stride) override;
    SysHResult SetIndices(SysD3d9IndexBuffer* buffer) override;
    SysHResult SetFVF(uint32_t fvf) override;
    SysHResult CreateVertexDeclaration(const SysD3d9VertexElement* elements, SysD3d9VertexDecl** decl) override;
    SysHResult SetVertexDeclaration(SysD3d9VertexDecl* decl) override;
    SysHResult CreateVertexShader(const uint32_t* tokens, SysD3d9VertexShader** shader) override;
    SysHResult SetVertexShader(SysD3d9VertexShader* shader) override;
    SysHResult CreatePixelShader(const uint32_t* tokens, SysD3d9PixelShader** shader) override;
    SysHResult SetPixelShader(SysD3d9PixelShader* shader) override;
    // Both start and count are in registers of four floats, not in floats: start 10 with count 3
    // sets c10 to c12 and reads 12 floats from data.
    SysHResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    SysHResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    SysHResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    // The base is added to each index after it is fetched, and may be negative. The minimum is
    // relative to the base: baseVertex 100, minVertex 4 and vertexCount 10 cover vertices 104 to
    // 113.
    SysHResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertexCount,
                                    uint32_t startIndex, uint32_t primitiveCount) override;
    // The vertices come straight from the caller's memory, so the stride is passed here and not
    // taken from a bound stream. CheckStreams has its user and userStride arguments for such
    // draws.
    SysHResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;

    // ---- For the resources
    void Link(Resource* resource);
    // Has to happen before the resource's memory goes, or the list at m_resources would lead into
    // a freed object.
    void Unlink(Resource* resource);
    // A resource of the device was freed: a released device ends with its
    // last one.
    void ChildGone();
    // Counts default-pool bytes; false when video memory would overflow.
    bool ChargeVideoMemory(uint64_t bytes);
    // Hands out a reference into the Object, not a copy, so it is good only as long as the Object
    // lives.
    const SysD3d9Config& Config() const { return m_object->m_config; }
    const SysD3d9Caps& Caps() const { return m_caps; }
    // Null until the renderer has been made. The device keeps ownership, so callers must not
    // delete the pointer.
    CSysD3d9Renderer* Renderer() { return m_renderer.get(); }
    Loss LossState() const { return m_loss; }
    void Lose();

    // ---- Implementation helpers
    void ResetState();
    void ReleaseBindings();
    SysHResult MakeSwapChain(const SysD3d9PresentParameters& params);
    SysHResult CheckDraw(uint32_t call, const SysD3d9Draw& draw);
    SysHResult CheckStreams(uint32_t firstVertex, uint32_t vertexCount, bool user, uint32_t userStride);
    void FlushTextures();
    // The number of vertices or indices a draw reads depends on the primitive type: 10 triangles
    // take 30 as a list but 12 as a strip.
    SysHResult CheckRange(uint32_t call, uint32_t type, uint32_t primitiveCount);
    SysHResult CheckDepthSize();
    // CreateRenderTarget and CreateDepthStencilSurface (usage tells which;
    // flag is lockable or discard).
    SysHResult CreateTargetSurface(uint32_t call, uint32_t usage, uint32_t width, uint32_t height, uint32_t format,
                                   uint32_t multiSample, uint32_t quality, bool flag, SysD3d9Surface** surface,
                                   void* sharedHandle);
    void ClearImage(Image& image, uint32_t count, const SysD3d9ClearRect* rects, uint32_t value, bool depth,
                    uint32_t depthMask);
    // The slot is a reference to the pointer, so the device's own member is changed. As the
    // template is only declared here, a source file that uses it must also see its definition.
    template <typename T>
    void Replace(T*& slot, T* object);
    // SetVertexShader and SetPixelShader.
    template <typename T>
    SysHResult SetShader(uint32_t call, T*& slot, T* shader);

    Object* m_object;
    uint32_t m_adapter;
    uint32_t m_behavior;
    SysD3d9Caps m_caps;
    SysD3d9PresentParameters m_params = {};
    uint32_t m_refs = 1;
    bool m_released = false;
    bool m_tearingDown = false;
    Loss m_loss = Loss::NONE;
    uint32_t m_lostTests = 0;
    bool m_inScene = false;
    // Kept in 64 bits so that a sum of resource sizes does not wrap at 4 GB; ChargeVideoMemory
    // takes its argument in the same width.
    uint64_t m_videoUsed = 0;
    Resource* m_resources = nullptr;   // every live resource, declaration and shader
    uint32_t m_children = 0;
    Surface* m_backBuffer = nullptr;
    Surface* m_autoDepth = nullptr;
    // Members are destroyed after the destructor's body has run, so ~Device can still use the
    // renderer while it lets go of surfaces and resources.
    std::unique_ptr<CSysD3d9Renderer> m_renderer;
    std::vector<float> m_vsConstants;
    SysD3d9State m_state = {};
};

// Unchecked: the pointer must be null or really lead to a Device. With two base classes the cast
// may have to adjust the address, so a reinterpret_cast would not do in its place.
inline Device* DeviceOf(SysD3d9Device* device) { return static_cast<Device*>(device); }
Surface* SurfaceOf(SysD3d9Surface* surface);
// The core's own object behind an interface, or null for one the core did
// not make. Every class the core hands out is final, so its exact type
// decides: draws ask many times a frame, and a dynamic_cast across the two
// bases walks the class graph comparing names on every call.
TextureCore* TextureOf(const SysD3d9Unknown* texture);
BufferCore* BufferOf(const SysD3d9Unknown* buffer);
Resource* ResourceOf(const SysD3d9Unknown* resource);

// State tables (d3d9_state.cpp).
void DefaultRenderStates(uint32_t* states, bool autoDepth);
// Zeroed memory is no substitute for these tables, as Direct3D's starting values are not all 0:
// texture addressing starts at wrap, which is 1. The compiler does not check the first array size,
// so pass a full table.
void DefaultSamplerStates(uint32_t states[SYS_D3D9_SAMPLERS][SYS_D3DSAMP_COUNT]);
void DefaultStageStates(uint32_t states[SYS_D3D9_STAGES][SYS_D3DTSS_COUNT]);
// Null when the value is fine, else why not.
const char* CheckRenderState(uint32_t state, uint32_t value);
// The largest anisotropy differs between devices, so the caller passes it in and the check needs
// no device.
const char* CheckSamplerState(uint32_t type, uint32_t value, uint32_t maxAnisotropy);
const char* CheckStageState(uint32_t type, uint32_t value);

}   // namespace d3d9
