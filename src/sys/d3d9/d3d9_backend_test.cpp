/*
 * Tests how a back end is found and chosen, and what the core then does with it. The choice is not
 * tied to an object and applies to those made afterwards, so tests that depend on it select the
 * back end first and then create the interface and device. Misuse is checked under the null back
 * end, and drawing through a renderer whose static counters record the calls it receives.
 */
#include "sys/d3d9/d3d9_test_util.h"

#include "sys/dl/dl.h"

namespace {

TEST_F(D3d9Test, TheLibraryLoadsByNameAndCanBeAbsent) {
    SysD3d9RegisterLibrary();
    SysModule module = SysLoadLibrary("d3d9.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<SysDirect3DCreate9Proc>(SysGetProcAddress(module, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    // Creation refuses an SDK version it does not know by returning null, which callers have to
    // check.
    EXPECT_EQ(create(31), nullptr);   // another SDK version
    SysD3d9* d3d = create(SYS_D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    SysFreeLibrary(module);
    ASSERT_TRUE(SysDlSetPresent("d3d9.dll", false));
    EXPECT_EQ(SysLoadLibrary("d3d9.dll"), nullptr);
    // Presence is shared state, so it is restored for whatever loads the library next.
    SysDlSetPresent("d3d9.dll", true);
}

TEST_F(D3d9Test, BackEndsAreChosenByName) {
    EXPECT_FALSE(SysD3d9UseBackend("nothing"));
    // The failed choice above must leave the current back end as it was.
    EXPECT_STREQ(SysD3d9GetBackend().name, "record");
    ASSERT_TRUE(SysD3d9UseBackend("null"));
    EXPECT_STREQ(SysD3d9GetBackend().name, "null");
    // The null back end keeps no log.
    const size_t before = SysD3d9GetLog().size();
    SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d3d->GetAdapterCount();
    EXPECT_EQ(SysD3d9GetLog().size(), before);
    d3d->Release();
}

TEST_F(D3d9Test, TheNullBackEndAssertsCorrectUse) {
    ASSERT_TRUE(SysD3d9UseBackend("null"));
    SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    SysD3d9PresentParameters p = Windowed();
    SysD3d9Device* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, 0x40, &p, &device), SYS_D3D_OK);
    EXPECT_EQ(device->BeginScene(), SYS_D3D_OK);
    EXPECT_ASSERT(device->BeginScene(), "BeginScene inside a scene");
    // The refused BeginScene must not have opened a second level: one EndScene still closes the
    // scene.
    EXPECT_EQ(device->EndScene(), SYS_D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
}

// A renderer that counts what the core tells it, as a drawing back end
// sees it.
class CountingRenderer : public CSysD3d9Renderer {
public:
    // Static because the core makes the renderer through the factory and the test never holds the
    // instance. Nothing sets them back to zero, so the exact counts expected below rely on a
    // single device using this class.
    static inline int s_resets, s_clears, s_draws, s_presents, s_readBacks, s_changes, s_released;
    SysHResult Reset(const SysD3d9PresentParameters&) override {
        ++s_resets;
        return SYS_D3D_OK;
    }
    void Clear(const SysD3d9State&, uint32_t, const SysD3d9ClearRect*, uint32_t, uint32_t, float, uint32_t) override {
        ++s_clears;
    }
    void Draw(const SysD3d9State& state, const SysD3d9Draw& draw) override {
        ++s_draws;
        EXPECT_EQ(draw.primitiveCount, 1u);
        EXPECT_EQ(state.fvf, SYS_D3DFVF_XYZRHW);
    }
    void Present(const SysD3d9State&, SysD3d9Surface* backBuffer) override {
        ++s_presents;
        EXPECT_NE(backBuffer, nullptr);
    }
    void ReadBack(SysD3d9Surface*) override { ++s_readBacks; }
    void ResourceChanged(SysD3d9Resource*, uint32_t, uint32_t) override { ++s_changes; }
    void ResourceReleased(SysD3d9Resource*) override { ++s_released; }
};

CSysD3d9Renderer* MakeCounting(SysD3d9Device*) { return new CountingRenderer; }

TEST_F(D3d9Test, ADrawingBackEndHearsWhatReachesTheScreen) {
    // Static storage keeps the struct alive after the test returns, since it is registered by
    // pointer.
    static const SysD3d9Backend s_counting = {"counting", true, false, MakeCounting};
    SysD3d9RegisterBackend(&s_counting);
    ASSERT_TRUE(SysD3d9UseBackend("counting"));
    // The fixture's interface was made under the earlier back end, so it is replaced before the
    // device is created.
    m_d3d->Release();
    m_d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    EXPECT_EQ(CountingRenderer::s_resets, 1);
    SysD3d9VertexBuffer* vb = nullptr;
    // Room for one triangle: 3 vertices of 16 bytes, each four floats as SYS_D3DFVF_XYZRHW lays
    // them out.
    ASSERT_EQ(m_device->CreateVertexBuffer(48, 0, 0, SYS_D3DPOOL_MANAGED, &vb, nullptr), SYS_D3D_OK);
    void* data;
    vb->Lock(0, 0, &data, 0);
    vb->Unlock();
    EXPECT_EQ(CountingRenderer::s_changes, 1);
    m_device->SetStreamSource(0, vb, 0, 16);
    m_device->SetFVF(SYS_D3DFVF_XYZRHW);
    m_device->BeginScene();
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    EXPECT_EQ(m_device->DrawPrimitive(SYS_D3DPT_TRIANGLELIST, 0, 1), SYS_D3D_OK);
    m_device->EndScene();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    // Unbinding first lets the Release below drop the last reference, which the renderer must hear
    // about exactly once.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    EXPECT_EQ(CountingRenderer::s_clears, 1);
    EXPECT_EQ(CountingRenderer::s_draws, 1);
    EXPECT_EQ(CountingRenderer::s_presents, 1);
    EXPECT_EQ(CountingRenderer::s_released, 1);
}

}   // namespace
