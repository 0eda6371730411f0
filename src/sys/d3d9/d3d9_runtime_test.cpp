/*
 * Exercises a Direct3D 9 style runtime that is steered by a configuration, a fault script and a
 * strict mode, and checks it by result codes, image contents, misuse counts and a call log. Tests
 * start from the fixture's runtime object m_d3d, and those that need a device make one with
 * MakeDevice or CreateDevice. A test that wants other capabilities, ids or memory calls Configure
 * first, since the runtime object reads its configuration when it is made. Calls expected to be
 * reported run while a ZvExpectUnexpected is in scope. Misuse counts add up until cleared, so
 * loops that check exact counts start each round from a clean count.
 */
#include "sys/d3d9/d3d9_test_util.h"

#include "sys/d3d9/d3d9_call.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Enumeration and checks from the profile

TEST_F(D3d9Test, AdaptersModesAndFormatsComeFromTheProfile) {
    EXPECT_EQ(m_d3d->GetAdapterCount(), 1u);
    SysD3d9AdapterIdentifier id;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &id), SYS_D3D_OK);
    EXPECT_STREQ(id.Description, "Zavrenne Test Adapter");
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(1, 0, &id), SYS_D3DERR_INVALIDCALL);
    // Six modes exist for this format, so the valid indexes are 0 to 5. Index 2 is the 1024 wide
    // mode, and index 6 is the first one refused below.
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, SYS_D3DFMT_X8R8G8B8), 6u);
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, SYS_D3DFMT_R5G6B5), 0u);
    SysD3d9DisplayMode mode;
    ASSERT_EQ(m_d3d->EnumAdapterModes(0, SYS_D3DFMT_X8R8G8B8, 2, &mode), SYS_D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, SYS_D3DFMT_X8R8G8B8, 6, &mode), SYS_D3DERR_INVALIDCALL);

    struct Case {
        uint32_t usage, type, format;
        SysHResult expect;
    } cases[] = {
        {0, SYS_D3DRTYPE_TEXTURE, SYS_D3DFMT_DXT5, SYS_D3D_OK},
        {0, SYS_D3DRTYPE_TEXTURE, SYS_D3DFMT_R8G8B8, SYS_D3DERR_NOTAVAILABLE},
        {SYS_D3DUSAGE_RENDERTARGET, SYS_D3DRTYPE_TEXTURE, SYS_D3DFMT_A8R8G8B8, SYS_D3D_OK},
        {SYS_D3DUSAGE_RENDERTARGET, SYS_D3DRTYPE_TEXTURE, SYS_D3DFMT_A4R4G4B4, SYS_D3DERR_NOTAVAILABLE},
        {SYS_D3DUSAGE_DEPTHSTENCIL, SYS_D3DRTYPE_SURFACE, SYS_D3DFMT_D16, SYS_D3D_OK},
        {SYS_D3DUSAGE_DEPTHSTENCIL, SYS_D3DRTYPE_SURFACE, SYS_D3DFMT_D32, SYS_D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_d3d->CheckDeviceFormat(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.expect)
            << c.format;

    // The start value 99 cannot be taken for an answer. It lets the refusal of 8 samples show that
    // the call writes 0 quality levels instead of leaving the variable alone.
    uint32_t qualities = 99;
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, false, 4, &qualities),
              SYS_D3D_OK);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, false, 8, &qualities),
              SYS_D3DERR_NOTAVAILABLE);
    EXPECT_EQ(qualities, 0u);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, false,
                                                SYS_D3DMULTISAMPLE_NONMASKABLE, &qualities),
              SYS_D3D_OK);
    // Two levels means that the quality values 0 and 1 may be asked for with this sample type.
    EXPECT_EQ(qualities, 2u);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, SYS_D3DFMT_A8R8G8B8,
                                            SYS_D3DFMT_D24S8),
              SYS_D3D_OK);
}

TEST_F(D3d9Test, TheAdapterIdsAreASetting) {
    // The runtime object takes the configuration as it is when made.
    SysD3d9SetAdapterIds(0x10DE, 0x402);
    Configure(SysD3d9GetConfig());
    SysD3d9AdapterIdentifier id;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &id), SYS_D3D_OK);
    EXPECT_EQ(id.VendorId, 0x10DEu);
    EXPECT_EQ(id.DeviceId, 0x402u);
    struct Case {
        const char* text;
        bool ok;
        uint32_t vendor, device;
    };
    // Accepted text is one to four hex digits of either case, one colon, and again one to four
    // digits. Five digits, a missing half, a letter past f or a second colon refuse the whole
    // text.
    const Case cases[] = {
        {"10de:0402", true, 0x10DE, 0x402}, {"8086:2A42", true, 0x8086, 0x2A42}, {"1:2", true, 1, 2},
        {"10de", false, 0, 0},              {":0402", false, 0, 0},              {"10de:", false, 0, 0},
        {"10de:04020", false, 0, 0},        {"10dg:0402", false, 0, 0},          {"10de:0402:1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The start value 7 shows that a refused text leaves both outputs untouched, even when its
        // first half could be read, as in "10de:".
        uint32_t vendor = 7, device = 7;
        EXPECT_EQ(SysD3d9ParseAdapterIds(c.text, &vendor, &device), c.ok) << c.text;
        EXPECT_EQ(vendor, c.ok ? c.vendor : 7u) << c.text;
        EXPECT_EQ(device, c.ok ? c.device : 7u) << c.text;
    }
    // Null text is refused before the outputs matter, so null outputs may go with it.
    EXPECT_FALSE(SysD3d9ParseAdapterIds(nullptr, nullptr, nullptr));
}

TEST_F(D3d9Test, DeviceCreationFollowsTheCapsAndTheRequest) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    // Both bits go, so the adapter can neither transform vertices in hardware nor offer a pure
    // device. Software processing, 0x20, is the one behaviour in the table that still works.
    config.adapters[0].caps.DevCaps &= ~(SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT | SYS_D3DDEVCAPS_PUREDEVICE);
    Configure(config);
    struct Case {
        uint32_t flags;
        SysHResult expect;
    } cases[] = {
        {0x50, SYS_D3DERR_NOTAVAILABLE},   // pure, hardware processing
        {0x40, SYS_D3DERR_NOTAVAILABLE},
        {0x30, SYS_D3DERR_NOTAVAILABLE},   // a pure device needs hardware processing
        {0x20, SYS_D3D_OK},
    };
    for (const Case& c : cases) {
        // CreateDevice writes its choices back into the parameters, as the end of this test shows,
        // so each attempt gets a new set and cannot inherit values from the one before.
        SysD3d9PresentParameters p = Windowed();
        SysD3d9Device* device = nullptr;
        EXPECT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, c.flags, &p, &device), c.expect) << c.flags;
        if (device)
            device->Release();
    }
    // A window of size 0 takes the desktop's size and format.
    SysD3d9PresentParameters p = Windowed(0, 0);
    p.BackBufferFormat = SYS_D3DFMT_UNKNOWN;
    ASSERT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, 0x20, &p, &m_device), SYS_D3D_OK);
    // The resolved size, format and buffer count come back through the caller's own struct. A
    // caller that asked for 0 or UNKNOWN reads here what it was given.
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferFormat, SYS_D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
}

// ---------------------------------------------------------------------------
// Pools and Reset

TEST_F(D3d9Test, ResetFailsWhileDefaultPoolObjectsLive) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    struct Case {
        const char* what;
        uint32_t pool, usage;
        bool blocks;
    } cases[] = {
        {"managed texture", SYS_D3DPOOL_MANAGED, 0, false},
        {"system-memory texture", SYS_D3DPOOL_SYSTEMMEM, 0, false},
        {"render-target texture", SYS_D3DPOOL_DEFAULT, SYS_D3DUSAGE_RENDERTARGET, true},
        {"dynamic texture", SYS_D3DPOOL_DEFAULT, SYS_D3DUSAGE_DYNAMIC, true},
    };
    for (const Case& c : cases) {
        SysD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(16, 16, 1, c.usage, SYS_D3DFMT_A8R8G8B8, c.pool, &texture, nullptr),
                  SYS_D3D_OK)
            << c.what;
        SysD3d9PresentParameters p = Windowed();
        // This stays in scope for the whole round, including the rounds where nothing is reported.
        // It allows reports without demanding one, so the number is checked through
        // SysD3d9MisuseCount.
        ZvExpectUnexpected expect;
        EXPECT_EQ(m_device->Reset(&p), c.blocks ? SYS_D3DERR_INVALIDCALL : SYS_D3D_OK) << c.what;
        EXPECT_EQ(SysD3d9MisuseCount(SYS_D3D9_MISUSE_RESET_ALIVE), c.blocks ? 1u : 0u) << c.what;
        if (c.blocks) {
            // The refused Reset leaves a mark: a device that was working before now has to be
            // reset successfully before it counts as usable again.
            EXPECT_EQ(m_device->TestCooperativeLevel(), SYS_D3DERR_DEVICENOTRESET) << c.what;
        }
        // This gives up the last reference to the texture, so the same Reset that was refused a
        // moment ago must now succeed and bring the device back to a usable state.
        texture->Release();
        EXPECT_EQ(m_device->Reset(&p), SYS_D3D_OK) << c.what;
        EXPECT_EQ(m_device->TestCooperativeLevel(), SYS_D3D_OK) << c.what;
        // Without this the report from the render-target round would still be counted in the
        // dynamic round, which expects exactly 1.
        SysD3d9ClearMisuse();
    }
    // A reference to the back buffer blocks Reset too; the new back buffer
    // has the new size.
    SysD3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &back), SYS_D3D_OK);
    SysD3d9PresentParameters p = Windowed(32, 16);
    {
        ZvExpectUnexpected expect;
        EXPECT_EQ(m_device->Reset(&p), SYS_D3DERR_INVALIDCALL);
    }
    // The reference has to go before the next Reset. The pointer is then filled again, because the
    // old surface belongs to the swap chain that Reset replaces.
    back->Release();
    ASSERT_EQ(m_device->Reset(&p), SYS_D3D_OK);
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &back), SYS_D3D_OK);
    SysD3d9SurfaceDesc desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    back->Release();
}

TEST_F(D3d9Test, ResetRestoresDefaultStates) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE), SYS_D3D_OK);
    SysD3d9PresentParameters p = Windowed();
    ASSERT_EQ(m_device->Reset(&p), SYS_D3D_OK);
    uint32_t value = 0;
    m_device->GetRenderState(SYS_D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, SYS_D3DCULL_CCW);
    // This state was not changed above; it is checked because its default is not fixed. Direct3D 9
    // starts with depth testing on when the device has an automatic depth buffer, and Reset has to
    // work that out again.
    m_device->GetRenderState(SYS_D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);
}

// ---------------------------------------------------------------------------
// Loss

TEST_F(D3d9Test, LossGoesFromLostToNotResetAndDrawsAreIgnored) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    // With no further arguments the fault fires once. The second Present below therefore fails
    // because of the device's own lost state and not because of the script.
    SysD3d9AddFault(SYS_D3D9_CALL_Present, SYS_D3DERR_DEVICELOST);
    ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3DERR_DEVICELOST);
    // Lost for good until Reset, not just for the call that failed.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3DERR_DEVICELOST);
    ASSERT_EQ(m_device->SetFVF(SYS_D3DFVF_XYZRHW), SYS_D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    // Three vertices of four floats, 16 bytes each as XYZRHW asks. The draw below passes a stride
    // of 4, which a working device in strict mode would refuse.
    const float quad[3][4] = {};
    // Outside the rules (a stride unlike the format's) and still fine: a
    // lost device ignores draws.
    EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, quad, 4), SYS_D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0), SYS_D3D_OK);
    ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);
    SysD3d9PresentParameters p = Windowed();
    EXPECT_EQ(m_device->Reset(&p), SYS_D3DERR_DEVICELOST);   // not yet
    // Polling is what moves the state on. The first poll still answers lost, the second answers
    // not reset, and only then does Reset work. The Reset tried before any poll fails and does not
    // advance anything, so the order of these lines matters.
    EXPECT_EQ(m_device->TestCooperativeLevel(), SYS_D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), SYS_D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&p), SYS_D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), SYS_D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3D_OK);
    // Neither the early Reset nor the draw with the odd stride counts as misuse, since the device
    // was lost when they were made.
    EXPECT_EQ(SysD3d9MisuseCount(), 0u);
}

// ---------------------------------------------------------------------------
// Locks, pitch, dirty regions

TEST_F(D3d9Test, LockPitchCarriesPaddingAndCatchesCodeThatIgnoresIt) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    struct Case {
        uint32_t format, width, pitch;
    } cases[] = {
        {SYS_D3DFMT_A8R8G8B8, 5, 36},    // 20 bytes + 16
        {SYS_D3DFMT_R5G6B5, 3, 24},      // 6 + 16, rounded to 4
        {SYS_D3DFMT_DXT1, 16, 48},       // 4 blocks of 8 + 16
        {SYS_D3DFMT_DXT5, 8, 48},        // 2 blocks of 16 + 16
    };
    for (const Case& c : cases) {
        SysD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(c.width, 8, 1, 0, c.format, SYS_D3DPOOL_MANAGED, &texture, nullptr),
                  SYS_D3D_OK);
        SysD3d9LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), SYS_D3D_OK);
        // Uncompressed formats count bytes per texel: 5 texels of 4 bytes are 20, and 36 with the
        // padding. The DXT formats count 4x4 blocks, so a width of 16 is 4 blocks in a row.
        EXPECT_EQ(locked.Pitch, int32_t(c.pitch)) << c.format;
        ASSERT_EQ(texture->UnlockRect(0), SYS_D3D_OK);
        texture->Release();
    }
    // Writing rows back to back runs into the padding: reported at unlock.
    SysD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr),
              SYS_D3D_OK);
    SysD3d9LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), SYS_D3D_OK);
    // The pitch of this texture is 4 * 4 + 16 = 32 bytes, but 64 bytes are written in one run.
    // Bytes 0 to 15 are row 0, 16 to 31 its padding, 32 to 47 row 1 and 48 to 63 the padding of
    // row 1. Rows 2 and 3 get nothing.
    std::memset(locked.pBits, 0x11, 4 * 4 * 4);
    {
        ZvExpectUnexpected expect;
        // The unlock itself succeeds even in strict mode, as the damage is already done. The
        // padding of two rows was overwritten, yet there is one report for the whole lock.
        EXPECT_EQ(texture->UnlockRect(0), SYS_D3D_OK);
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(SysD3d9MisuseCount(SYS_D3D9_MISUSE_LOCK_PADDING), 1u);
    texture->Release();
}

// Draws one triangle with texture bound, which is when a managed texture
// uploads its dirty regions.
void DrawWith(SysD3d9Device* device, SysD3d9BaseTexture* texture) {
    // A failed ASSERT leaves only this helper and not the test that called it, so the calling test
    // goes on and its own checks still run.
    ASSERT_EQ(device->SetTexture(0, texture), SYS_D3D_OK);
    ASSERT_EQ(device->SetFVF(SYS_D3DFVF_XYZRHW), SYS_D3D_OK);
    // The triangle has no area, as every coordinate is 0. The draw call alone is enough to start
    // the upload, so nothing has to be covered on screen.
    const float tri[3][4] = {};
    ASSERT_EQ(device->BeginScene(), SYS_D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, tri, 16), SYS_D3D_OK);
    ASSERT_EQ(device->EndScene(), SYS_D3D_OK);
    // Stage 0 is emptied again so that the device holds no binding to the texture when the test
    // changes or releases it.
    ASSERT_EQ(device->SetTexture(0, nullptr), SYS_D3D_OK);
}

// Reads one 32-bit texel from the image the runtime keeps for the device, not from the memory a
// lock hands out. For a managed texture the two differ until a draw uploads the dirty part.
// Coordinates are not checked against the level's size. EXPECT is used because ASSERT cannot stand
// in a function that returns a value.
uint32_t Texel(SysD3d9Resource* texture, uint32_t level, uint32_t x, uint32_t y) {
    SysD3d9Image image;
    EXPECT_TRUE(SysD3d9GetImage(texture, 0, level, &image));
    uint32_t v;
    std::memcpy(&v, image.bits + size_t(y) * image.pitch + x * 4, 4);
    return v;
}

// Writes one 32-bit value to each texel of a level or of a rectangle in it. The flags decide
// whether the lock marks the area dirty, which is what the callers vary. Only formats of 4 bytes
// per texel fit.
void Fill(SysD3d9Texture* texture, uint32_t level, uint32_t value, uint32_t flags, const SysD3d9Rect* rect = nullptr) {
    SysD3d9LockedRect locked;
    ASSERT_EQ(texture->LockRect(level, &locked, rect, flags), SYS_D3D_OK);
    SysD3d9SurfaceDesc desc;
    texture->GetLevelDesc(level, &desc);
    // The right and bottom edges are exclusive, so {6, 6, 8, 8} is 2 by 2 texels. The locked
    // pointer already stands at the rectangle's corner, which is why the loops count from 0 and
    // not from rect->left. Rows advance by the pitch, which keeps the writes out of the padding.
    const uint32_t w = rect ? rect->right - rect->left : desc.Width, h = rect ? rect->bottom - rect->top : desc.Height;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4, &value, 4);
    ASSERT_EQ(texture->UnlockRect(level), SYS_D3D_OK);
}

TEST_F(D3d9Test, ManagedTexturesChangeOnlyThroughDirtyRegions) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 2, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr),
              SYS_D3D_OK);
    // A new texture is dirty as a whole: its first use uploads everything.
    Fill(texture, 0, 0xFF0000FF, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    // Level 1 of an 8x8 texture is 4x4, so (3, 3) below is its last texel, as (7, 7) is the last
    // of level 0.
    Fill(texture, 1, 0xFF00FF00, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    DrawWith(m_device, texture);
    EXPECT_EQ(Texel(texture, 0, 7, 7), 0xFF0000FFu);
    EXPECT_EQ(Texel(texture, 1, 3, 3), 0xFF00FF00u);

    // A forgotten dirty rectangle shows, as on hardware.
    Fill(texture, 0, 0xFFFFFFFF, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    // The first draw used up the initial dirty state, so this one has nothing to upload. The white
    // texels stay in the lockable copy and the device keeps the old colour.
    DrawWith(m_device, texture);
    EXPECT_EQ(Texel(texture, 0, 0, 0), 0xFF0000FFu);
    // The named rectangle goes over, and its part of the smaller level.
    const SysD3d9Rect rect = {0, 0, 4, 2};
    // The rectangle is given in level 0 texels and halves for level 1: {0, 0, 4, 2} becomes {0, 0,
    // 2, 1}. Level 0 needs no new fill, because the white from the forgotten upload is still
    // waiting in the lockable copy.
    ASSERT_EQ(texture->AddDirtyRect(&rect), SYS_D3D_OK);
    Fill(texture, 1, 0xFF123456, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    DrawWith(m_device, texture);
    EXPECT_EQ(Texel(texture, 0, 3, 1), 0xFFFFFFFFu);
    // x = 4 and y = 2 are the exclusive edges, so (4, 1) and (3, 2) lie just outside while (3, 1)
    // is the last texel inside. On level 1 the same holds for (1, 0) inside and (2, 0) outside.
    EXPECT_EQ(Texel(texture, 0, 4, 1), 0xFF0000FFu);
    EXPECT_EQ(Texel(texture, 0, 3, 2), 0xFF0000FFu);
    EXPECT_EQ(Texel(texture, 1, 1, 0), 0xFF123456u);
    EXPECT_EQ(Texel(texture, 1, 2, 0), 0xFF00FF00u);
    // A lock without NO_DIRTY_UPDATE dirties what it locked.
    const SysD3d9Rect corner = {6, 6, 8, 8};
    Fill(texture, 0, 0xFFABCDEF, 0, &corner);
    DrawWith(m_device, texture);
    EXPECT_EQ(Texel(texture, 0, 7, 7), 0xFFABCDEFu);
    // The lockable copy has been white at (5, 5) since the second fill. The old colour here proves
    // that only the corner went over and not the whole level.
    EXPECT_EQ(Texel(texture, 0, 5, 5), 0xFF0000FFu);
    texture->Release();
}

TEST_F(D3d9Test, UpdateTextureCopiesDirtyRegionsOnly) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9Texture* staging = nullptr;
    SysD3d9Texture* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_SYSTEMMEM, &staging, nullptr),
              SYS_D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, SYS_D3DUSAGE_DYNAMIC, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_DEFAULT, &target,
                                      nullptr),
              SYS_D3D_OK);
    Fill(staging, 0, 0x01010101, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    ASSERT_EQ(m_device->UpdateTexture(staging, target), SYS_D3D_OK);   // new: all dirty
    EXPECT_EQ(Texel(target, 0, 7, 7), 0x01010101u);
    Fill(staging, 0, 0x02020202, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    // The region covers x and y from 2 to 3. Texel (3, 3) takes the new value and (4, 4), one past
    // the edge, keeps the first one.
    const SysD3d9Rect rect = {2, 2, 4, 4};
    ASSERT_EQ(staging->AddDirtyRect(&rect), SYS_D3D_OK);
    ASSERT_EQ(m_device->UpdateTexture(staging, target), SYS_D3D_OK);
    EXPECT_EQ(Texel(target, 0, 3, 3), 0x02020202u);
    EXPECT_EQ(Texel(target, 0, 4, 4), 0x01010101u);
    // Nothing dirty: nothing copied.
    Fill(staging, 0, 0x03030303, SYS_D3DLOCK_NO_DIRTY_UPDATE);
    // The copy before this used up the dirty region, and the fill above added none. The call still
    // succeeds and leaves the target as it was.
    ASSERT_EQ(m_device->UpdateTexture(staging, target), SYS_D3D_OK);
    EXPECT_EQ(Texel(target, 0, 3, 3), 0x02020202u);
    // Wrong pools are refused.
    {
        ZvExpectUnexpected expect;
        // The direction is fixed: the source must be in system memory and the destination in the
        // default pool. Here the two are swapped.
        EXPECT_EQ(m_device->UpdateTexture(target, staging), SYS_D3DERR_INVALIDCALL);
    }
    staging->Release();
    target->Release();
}

TEST_F(D3d9Test, DiscardHandsBackFreshMemoryAndNoOverwriteKeepsIt) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9VertexBuffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, SYS_D3DUSAGE_WRITEONLY | SYS_D3DUSAGE_DYNAMIC, 0, SYS_D3DPOOL_DEFAULT,
                                           &buffer, nullptr),
              SYS_D3D_OK);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, so all 64 bytes may be written.
    ASSERT_EQ(buffer->Lock(0, 0, &data, SYS_D3DLOCK_DISCARD | SYS_D3DLOCK_NOSYSLOCK), SYS_D3D_OK);
    std::memset(data, 0x42, 64);
    ASSERT_EQ(buffer->Unlock(), SYS_D3D_OK);
    ASSERT_EQ(buffer->Lock(32, 16, &data, SYS_D3DLOCK_NOOVERWRITE | SYS_D3DLOCK_NOSYSLOCK), SYS_D3D_OK);
    // The pointer stands at offset 32, inside the bytes set to 0x42 above. NOOVERWRITE hands back
    // the same memory, so they are still there.
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 0x42);
    ASSERT_EQ(buffer->Unlock(), SYS_D3D_OK);
    ASSERT_EQ(buffer->Lock(0, 0, &data, SYS_D3DLOCK_DISCARD), SYS_D3D_OK);
    // DISCARD fills the fresh memory with 0xCD, so byte 40 no longer holds 0x42. Code that
    // discards and then relies on old contents shows up at once.
    EXPECT_EQ(static_cast<uint8_t*>(data)[40], 0xCD);
    ASSERT_EQ(buffer->Unlock(), SYS_D3D_OK);
    {
        ZvExpectUnexpected expect;
        // 60 + 8 = 68 is more than the 64 bytes of the buffer. The pointer still holds the address
        // from the last lock, so the check for null proves that a refused lock clears it.
        EXPECT_EQ(buffer->Lock(60, 8, &data, 0), SYS_D3DERR_INVALIDCALL);   // past the end
        EXPECT_EQ(data, nullptr);
    }
    buffer->Release();
}

// ---------------------------------------------------------------------------
// Strict checks

struct StrictCase {
    // Labels the failure messages, as the loop in the test would otherwise not say which entry
    // failed.
    const char* name;
    // The misuse counter that has to stand at exactly 1 after the run, with no other kind counted
    // beside it.
    uint32_t kind;
    SysHResult expect;
    // Makes one mistake and returns the result of that call alone. Results of preparation and
    // cleanup are dropped. What it opens, binds or locks it must undo without a further misuse,
    // because the next case uses the same device.
    SysHResult (*run)(SysD3d9Device* device);
};

// The refused second BeginScene leaves the first scene open, so a single EndScene closes it. A
// second one would be reported as an end without a begin.
SysHResult NestedScene(SysD3d9Device* d) {
    d->BeginScene();
    const SysHResult r = d->BeginScene();
    d->EndScene();
    return r;
}
SysHResult EndWithoutBegin(SysD3d9Device* d) { return d->EndScene(); }
// The format and the stride of 16 agree, so the absence of a scene is the only thing left to
// report.
SysHResult DrawOutsideScene(SysD3d9Device* d) {
    const float tri[3][4] = {};
    d->SetFVF(SYS_D3DFVF_XYZRHW);
    return d->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, tri, 16);
}
SysHResult StrideMismatch(SysD3d9Device* d) {
    // Six floats make 24 bytes per vertex, while XYZRHW alone describes 16. The array is large
    // enough for the stride passed, so the mismatch is the only mistake.
    const float tri[3][6] = {};
    d->SetFVF(SYS_D3DFVF_XYZRHW);
    d->BeginScene();
    const SysHResult r = d->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, tri, 24);
    d->EndScene();
    return r;
}
SysHResult IndexOutsideRange(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    SysD3d9IndexBuffer* ib = nullptr;
    // The buffer holds 8 vertices, so index 5 is inside it. The draw declares only 4 vertices from
    // 0, and it is this declared range that index 5 breaks. IndexPastBuffer covers the end of the
    // buffer itself.
    d->CreateVertexBuffer(12 * 8, 0, 0, SYS_D3DPOOL_MANAGED, &vb, nullptr);
    d->CreateIndexBuffer(6, 0, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_MANAGED, &ib, nullptr);
    void* data;
    ib->Lock(0, 0, &data, 0);
    const uint16_t indices[3] = {0, 1, 5};
    std::memcpy(data, indices, 6);
    ib->Unlock();
    d->SetStreamSource(0, vb, 0, 12);
    d->SetIndices(ib);
    d->SetFVF(SYS_D3DFVF_XYZ);
    d->BeginScene();
    const SysHResult r = d->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1);   // 5 is past 0..3
    d->EndScene();
    // The device lets go of both buffers before they are released, so no later case draws from or
    // trips over a stale binding.
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    return r;
}
SysHResult IndexPastBuffer(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    SysD3d9IndexBuffer* ib = nullptr;
    // Four vertices of 12 bytes are 48 bytes, with vertex 3 as the last. A base of 4 plus index 0
    // asks for vertex 4, at bytes 48 to 59.
    d->CreateVertexBuffer(12 * 4, 0, 0, SYS_D3DPOOL_MANAGED, &vb, nullptr);
    d->CreateIndexBuffer(6, 0, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_MANAGED, &ib, nullptr);
    d->SetStreamSource(0, vb, 0, 12);
    d->SetIndices(ib);
    d->SetFVF(SYS_D3DFVF_XYZ);
    d->BeginScene();
    // Base vertex 3 takes index 0..0 to vertex 3, in range; base 4 is past.
    const SysHResult r = d->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, 4, 0, 1, 0, 1);
    d->EndScene();
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    return r;
}
SysHResult DepthSmallerThanTarget(SysD3d9Device* d) {
    SysD3d9Surface* target = nullptr;
    // The target is 128x128, while the device's own depth buffer keeps the size of the smaller
    // back buffer and stays attached. Setting the target is accepted; the draw is the call that
    // gets reported.
    d->CreateRenderTarget(128, 128, SYS_D3DFMT_A8R8G8B8, 0, 0, false, &target, nullptr);
    SysD3d9Surface* back = nullptr;
    // Takes a reference to the current target so that it can be put back after the draw. Without
    // that the later cases would draw to the large surface and fail for the wrong reason.
    d->GetRenderTarget(0, &back);
    d->SetRenderTarget(0, target);
    d->BeginScene();
    const float tri[3][4] = {};
    d->SetFVF(SYS_D3DFVF_XYZRHW);
    const SysHResult draw = d->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, tri, 16);
    d->EndScene();
    d->SetRenderTarget(0, back);
    back->Release();
    target->Release();
    return draw;
}
SysHResult ConstantsBeyondCaps(SysD3d9Device* d) {
    const float c[8] = {};
    // Eight floats are two registers, 255 and 256. The start is in range and the end is not, so a
    // check of the start register alone would miss this.
    return d->SetVertexShaderConstantF(255, c, 2);
}
SysHResult DoubleLock(SysD3d9Device* d) {
    SysD3d9Texture* t = nullptr;
    d->CreateTexture(4, 4, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &t, nullptr);
    SysD3d9LockedRect a, b;
    t->LockRect(0, &a, nullptr, 0);
    const SysHResult r = t->LockRect(0, &b, nullptr, 0);
    // The first lock survives the refused second one, so one unlock is due and is not itself a
    // misuse.
    t->UnlockRect(0);
    t->Release();
    return r;
}
SysHResult UnlockWithoutLock(SysD3d9Device* d) {
    SysD3d9IndexBuffer* ib = nullptr;
    d->CreateIndexBuffer(6, 0, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_MANAGED, &ib, nullptr);
    const SysHResult r = ib->Unlock();
    ib->Release();
    return r;
}
// The cull modes run from 1 to 3, so 4 is the first value past the end.
SysHResult RenderStateOutOfRange(SysD3d9Device* d) { return d->SetRenderState(SYS_D3DRS_CULLMODE, 4); }
// Number 10 falls in a gap of the render state numbering, so it is the state and not its value
// that is refused.
SysHResult NoSuchRenderState(SysD3d9Device* d) { return d->SetRenderState(10, 0); }
SysHResult SamplerValueOutOfRange(SysD3d9Device* d) {
    return d->SetSamplerState(0, SYS_D3DSAMP_MAXANISOTROPY, 32);
}
// The last texture operation is 26, so 27 is one past the end.
SysHResult StageValueOutOfRange(SysD3d9Device* d) { return d->SetTextureStageState(0, SYS_D3DTSS_COLOROP, 27); }
SysHResult DiscardOnStaticBuffer(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    d->CreateVertexBuffer(64, SYS_D3DUSAGE_WRITEONLY, 0, SYS_D3DPOOL_MANAGED, &vb, nullptr);
    void* data;
    const SysHResult r = vb->Lock(0, 0, &data, SYS_D3DLOCK_DISCARD);
    // The lock was refused, so there is nothing to unlock. An Unlock here would add a second
    // report and break the count of one.
    vb->Release();
    return r;
}
SysHResult DrawFromLockedBuffer(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    // 48 bytes are three vertices of 16, exactly one triangle, so the open lock is the only thing
    // wrong with the draw. The unlock has to come after the draw and before the release.
    d->CreateVertexBuffer(48, 0, 0, SYS_D3DPOOL_MANAGED, &vb, nullptr);
    void* data;
    vb->Lock(0, 0, &data, 0);
    d->SetStreamSource(0, vb, 0, 16);
    d->SetFVF(SYS_D3DFVF_XYZRHW);
    d->BeginScene();
    const SysHResult r = d->DrawPrimitive(SYS_D3DPT_TRIANGLELIST, 0, 1);
    d->EndScene();
    vb->Unlock();
    d->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    return r;
}
SysHResult PresentInsideScene(SysD3d9Device* d) {
    d->BeginScene();
    const SysHResult r = d->Present(nullptr, nullptr, nullptr, nullptr);
    // The refused Present leaves the scene open, so it still has to be ended here for the next
    // case to start outside a scene.
    d->EndScene();
    return r;
}

TEST_F(D3d9Test, StrictModeReportsMisuseAsADebugRuntime) {
    const StrictCase cases[] = {
        {"nested scene", SYS_D3D9_MISUSE_SCENE_NESTED, SYS_D3DERR_INVALIDCALL, NestedScene},
        {"end without begin", SYS_D3D9_MISUSE_NO_SCENE, SYS_D3DERR_INVALIDCALL, EndWithoutBegin},
        {"draw outside scene", SYS_D3D9_MISUSE_DRAW_OUTSIDE_SCENE, SYS_D3DERR_INVALIDCALL, DrawOutsideScene},
        {"stride mismatch", SYS_D3D9_MISUSE_STRIDE, SYS_D3DERR_INVALIDCALL, StrideMismatch},
        {"index outside range", SYS_D3D9_MISUSE_INDEX_RANGE, SYS_D3DERR_INVALIDCALL, IndexOutsideRange},
        {"index past buffer", SYS_D3D9_MISUSE_INDEX_RANGE, SYS_D3DERR_INVALIDCALL, IndexPastBuffer},
        {"depth smaller", SYS_D3D9_MISUSE_DEPTH_SMALL, SYS_D3DERR_INVALIDCALL, DepthSmallerThanTarget},
        {"constants beyond caps", SYS_D3D9_MISUSE_CONSTANT_RANGE, SYS_D3DERR_INVALIDCALL, ConstantsBeyondCaps},
        {"double lock", SYS_D3D9_MISUSE_DOUBLE_LOCK, SYS_D3DERR_INVALIDCALL, DoubleLock},
        {"unlock without lock", SYS_D3D9_MISUSE_NOT_LOCKED, SYS_D3DERR_INVALIDCALL, UnlockWithoutLock},
        {"render state value", SYS_D3D9_MISUSE_STATE_VALUE, SYS_D3DERR_INVALIDCALL, RenderStateOutOfRange},
        {"no such render state", SYS_D3D9_MISUSE_STATE_VALUE, SYS_D3DERR_INVALIDCALL, NoSuchRenderState},
        {"sampler value", SYS_D3D9_MISUSE_STATE_VALUE, SYS_D3DERR_INVALIDCALL, SamplerValueOutOfRange},
        {"stage value", SYS_D3D9_MISUSE_STATE_VALUE, SYS_D3DERR_INVALIDCALL, StageValueOutOfRange},
        {"discard on static buffer", SYS_D3D9_MISUSE_LOCK_FLAGS, SYS_D3DERR_INVALIDCALL, DiscardOnStaticBuffer},
        {"draw from locked buffer", SYS_D3D9_MISUSE_DRAW_LOCKED, SYS_D3DERR_INVALIDCALL, DrawFromLockedBuffer},
        {"present inside scene", SYS_D3D9_MISUSE_PRESENT_IN_SCENE, SYS_D3DERR_INVALIDCALL, PresentInsideScene},
    };
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    for (const StrictCase& c : cases) {
        // All cases share one device and one set of counters. Clearing here makes the exact count
        // of 1 below mean this case alone.
        SysD3d9ClearMisuse();
        ZvExpectUnexpected expect;
        EXPECT_EQ(c.run(m_device), c.expect) << c.name;
        EXPECT_EQ(SysD3d9MisuseCount(c.kind), 1u) << c.name << ": " << SysD3d9LastMisuse();
        // The total is checked beside the kind, so a case whose preparation or cleanup breaks
        // another rule fails too.
        EXPECT_EQ(SysD3d9MisuseCount(), 1u) << c.name << ": " << SysD3d9LastMisuse();
        EXPECT_EQ(expect.Count(), 1) << c.name;
    }
}

TEST_F(D3d9Test, WithoutStrictnessMisuseIsCountedAndTheCallGoesOn) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    config.strict = false;
    Configure(config);
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    EXPECT_EQ(m_device->SetRenderState(SYS_D3DRS_CULLMODE, 4), SYS_D3D_OK);
    // The same helper is refused in strict mode. Here its odd stride is counted and the draw goes
    // through, so a caller sees success and only the counter tells of it.
    EXPECT_EQ(StrideMismatch(m_device), SYS_D3D_OK);
    // Refused in every mode: what would read outside memory.
    EXPECT_EQ(IndexPastBuffer(m_device), SYS_D3DERR_INVALIDCALL);
    // One each for the cull mode, the stride and the index range. A refused call and a tolerated
    // one count alike.
    EXPECT_EQ(SysD3d9MisuseCount(), 3u);
}

TEST_F(D3d9Test, ReleasingTheDeviceReportsObjectsStillAlive) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9Texture* texture = nullptr;
    SysD3d9VertexBuffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr),
              SYS_D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, SYS_D3DPOOL_MANAGED, &buffer, nullptr), SYS_D3D_OK);
    m_device->SetTexture(0, texture);   // bound objects are the device's to drop
    {
        ZvExpectUnexpected expect;
        // The device's own count reaches 0 although two objects are still alive: they do not keep
        // it from going away, they are only reported. One report covers both.
        EXPECT_EQ(m_device->Release(), 0u);
        EXPECT_EQ(expect.Count(), 1);
    }
    // The device is gone, so the pointer is cleared to keep anything that runs afterwards from
    // releasing it again.
    m_device = nullptr;
    EXPECT_EQ(SysD3d9MisuseCount(SYS_D3D9_MISUSE_LEAK), 1u);
    // The two are the texture and the vertex buffer. That the texture is also bound to stage 0
    // does not make it count twice.
    EXPECT_NE(std::string(SysD3d9LastMisuse()).find("2 objects alive"), std::string::npos) << SysD3d9LastMisuse();
    // The leaked objects still work until released.
    SysD3d9SurfaceDesc desc;
    EXPECT_EQ(texture->GetLevelDesc(0, &desc), SYS_D3D_OK);
    texture->Release();
    buffer->Release();
}

TEST_F(D3d9Test, ReleasingEverythingInOrderReportsNothing) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr),
              SYS_D3D_OK);
    SysD3d9Surface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), SYS_D3D_OK);
    // The pointer is not used again after this. GetDesc on the surface shows that the level is
    // still valid, and releasing the surface then frees the texture, which the empty misuse count
    // at the end confirms.
    texture->Release();   // the level's surface keeps it alive
    SysD3d9SurfaceDesc desc;
    EXPECT_EQ(level->GetDesc(&desc), SYS_D3D_OK);
    level->Release();
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    EXPECT_EQ(SysD3d9MisuseCount(), 0u);
}

// ---------------------------------------------------------------------------
// Fault script

struct FaultCase {
    const char* name;
    uint32_t call;
    // Serves twice: as the result the script is told to inject and as the result the call must
    // hand back unchanged.
    SysHResult result;
    // Makes the scripted call with correct arguments, so that only the fault can make it fail. It
    // must work when called a second time, because the test repeats it to see the fault gone.
    SysHResult (*run)(SysD3d9Device* device);
};

SysHResult TryPresent(SysD3d9Device* d) { return d->Present(nullptr, nullptr, nullptr, nullptr); }
SysHResult TryCooperative(SysD3d9Device* d) { return d->TestCooperativeLevel(); }
SysHResult TryReset(SysD3d9Device* d) {
    SysD3d9PresentParameters p = D3d9Test::Windowed();
    return d->Reset(&p);
}
// The pointer stays null when creation is refused, so the release depends on the pointer and not
// on the result. The other creating helpers below work the same way.
SysHResult TryDepthSurface(SysD3d9Device* d) {
    SysD3d9Surface* s = nullptr;
    const SysHResult r = d->CreateDepthStencilSurface(256, 256, SYS_D3DFMT_D24S8, 0, 0, false, &s, nullptr);
    if (s)
        s->Release();
    return r;
}
SysHResult TryDraw(SysD3d9Device* d) {
    const float tri[3][4] = {};
    d->SetFVF(SYS_D3DFVF_XYZRHW);
    d->BeginScene();
    const SysHResult r = d->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, tri, 16);
    // The scene is closed whether or not the draw failed, otherwise the second run would be a
    // nested scene and spoil the check for zero misuse.
    d->EndScene();
    return r;
}
SysHResult TryLock(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    d->CreateVertexBuffer(64, SYS_D3DUSAGE_DYNAMIC, 0, SYS_D3DPOOL_DEFAULT, &vb, nullptr);
    // Starts as a non-null value that is no real address. If a failed Lock left the pointer alone,
    // it would still be non-null, and the helper would return a result that matches no case of the
    // test.
    void* data = reinterpret_cast<void*>(1);
    const SysHResult r = vb->Lock(0, 0, &data, SYS_D3DLOCK_DISCARD);
    if (!r)
        vb->Unlock();
    else if (data)
        return SYS_D3DERR_INVALIDDEVICE;   // a failed lock must hand back null
    vb->Release();
    return r;
}
SysHResult TryBuffer(SysD3d9Device* d) {
    SysD3d9VertexBuffer* vb = nullptr;
    const SysHResult r = d->CreateVertexBuffer(64, SYS_D3DUSAGE_DYNAMIC, 0, SYS_D3DPOOL_DEFAULT, &vb, nullptr);
    if (vb)
        vb->Release();
    return r;
}
SysHResult TryRenderTarget(SysD3d9Device* d) {
    SysD3d9Surface* back = nullptr;
    // Sets the back buffer as the target it already is, so the call is valid and leaves the device
    // unchanged for the second run.
    d->GetBackBuffer(0, 0, 0, &back);
    const SysHResult r = d->SetRenderTarget(0, back);
    back->Release();
    return r;
}
SysHResult TryReadBack(SysD3d9Device* d) {
    SysD3d9Surface* back = nullptr;
    SysD3d9Surface* copy = nullptr;
    d->GetBackBuffer(0, 0, 0, &back);
    // Same size and format as the back buffer, and in system memory, as GetRenderTargetData
    // demands. Any difference would fail the call for a reason other than the fault.
    d->CreateOffscreenPlainSurface(64, 32, SYS_D3DFMT_X8R8G8B8, SYS_D3DPOOL_SYSTEMMEM, &copy, nullptr);
    const SysHResult r = d->GetRenderTargetData(back, copy);
    back->Release();
    copy->Release();
    return r;
}
SysHResult TryRenderTargetTexture(SysD3d9Device* d) {
    SysD3d9Texture* t = nullptr;
    const SysHResult r =
        d->CreateTexture(64, 64, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_DEFAULT, &t, nullptr);
    if (t)
        t->Release();
    return r;
}

TEST_F(D3d9Test, EveryFaultOfTheScriptFailsItsCall) {
    const FaultCase cases[] = {
        {"present loses", SYS_D3D9_CALL_Present, SYS_D3DERR_DEVICELOST, TryPresent},
        {"cooperative level loses", SYS_D3D9_CALL_TestCooperativeLevel, SYS_D3DERR_DEVICELOST, TryCooperative},
        {"reset loses", SYS_D3D9_CALL_Reset, SYS_D3DERR_DEVICELOST, TryReset},
        {"depth out of memory", SYS_D3D9_CALL_CreateDepthStencilSurface, SYS_D3DERR_OUTOFVIDEOMEMORY, TryDepthSurface},
        {"draw internal error", SYS_D3D9_CALL_DrawPrimitiveUP, SYS_D3DERR_DRIVERINTERNALERROR, TryDraw},
        {"lock internal error", SYS_D3D9_CALL_VertexBufferLock, SYS_D3DERR_DRIVERINTERNALERROR, TryLock},
        {"buffer internal error", SYS_D3D9_CALL_CreateVertexBuffer, SYS_D3DERR_DRIVERINTERNALERROR, TryBuffer},
        {"buffer out of memory", SYS_D3D9_CALL_CreateVertexBuffer, SYS_D3D_E_OUTOFMEMORY, TryBuffer},
        {"render target internal error", SYS_D3D9_CALL_SetRenderTarget, SYS_D3DERR_DRIVERINTERNALERROR,
         TryRenderTarget},
        {"read-back not available", SYS_D3D9_CALL_GetRenderTargetData, SYS_D3DERR_NOTAVAILABLE, TryReadBack},
        {"read-back internal error", SYS_D3D9_CALL_GetRenderTargetData, SYS_D3DERR_DRIVERINTERNALERROR, TryReadBack},
        {"render-target texture", SYS_D3D9_CALL_CreateTexture, SYS_D3DERR_OUTOFVIDEOMEMORY, TryRenderTargetTexture},
    };
    for (const FaultCase& c : cases) {
        // Each case gets its own runtime and device, since a fault that loses the device would
        // otherwise make the next cases fail.
        SysD3d9Config config;
        SysD3d9DefaultConfig(&config);
        Configure(config);
        ASSERT_EQ(MakeDevice(), SYS_D3D_OK) << c.name;
        ASSERT_TRUE(SysD3d9AddFault(c.call, c.result));
        EXPECT_EQ(c.run(m_device), c.result) << c.name;
        // Once only (times 1): the next call goes through, unless the
        // fault lost the device.
        if (c.result != SYS_D3DERR_DEVICELOST)
            EXPECT_EQ(c.run(m_device), SYS_D3D_OK) << c.name;
        else
            EXPECT_NE(m_device->TestCooperativeLevel(), SYS_D3D_OK) << c.name;
        // An injected failure is the runtime's doing and not the caller's, so it must not show up
        // as misuse.
        EXPECT_EQ(SysD3d9MisuseCount(), 0u) << c.name << ": " << SysD3d9LastMisuse();
    }
}

TEST_F(D3d9Test, DeviceCreationCanBeRefusedByFlagsOrDepthFormat) {
    // Argument 2 of CreateDevice is the behaviour, 6 the depth format.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateDevice, SYS_D3DERR_NOTAVAILABLE, 2, 0x50, 0, 0);
    SysD3d9AddFault(SYS_D3D9_CALL_CreateDevice, SYS_D3DERR_INVALIDCALL, 6, SYS_D3DFMT_D24S8, 0, 0);
    SysD3d9PresentParameters p = Windowed();
    // This call fits both entries, as its depth format is D24S8 too; the result is that of the
    // entry added first. The next call has 0x40, which is not equal to 0x50, so only the depth
    // format stops it.
    EXPECT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, 0x50, &p, &m_device), SYS_D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, 0x40, &p, &m_device), SYS_D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device, nullptr);
    p.AutoDepthStencilFormat = SYS_D3DFMT_D16;
    EXPECT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, 0x40, &p, &m_device), SYS_D3D_OK);
    // Repeated for good (times 0).
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateDevice), 3u);
}

TEST_F(D3d9Test, SkipLetsCallsThroughBeforeTheFault) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    // Argument -1 matches the call whatever its arguments are. Skip 2 and times 1 let two calls
    // pass and fail the third.
    SysD3d9AddFault(SYS_D3D9_CALL_Present, SYS_D3DERR_DEVICELOST, -1, 0, 2, 1);
    EXPECT_EQ(TryPresent(m_device), SYS_D3D_OK);
    EXPECT_EQ(TryPresent(m_device), SYS_D3D_OK);
    EXPECT_EQ(TryPresent(m_device), SYS_D3DERR_DEVICELOST);
}

// ---------------------------------------------------------------------------
// The call log

TEST_F(D3d9Test, TheLogRecordsCallsWithObjectsAsIds) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    // Remembers the end of the log, so the calls made while creating the device stay out of the
    // comparison.
    const size_t mark = Mark();
    SysD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, SYS_D3DFMT_DXT1, SYS_D3DPOOL_MANAGED, &texture, nullptr),
              SYS_D3D_OK);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    m_device->SetTexture(0, texture);
    {
        ZvExpectUnexpected expect;
        m_device->SetRenderState(SYS_D3DRS_ZFUNC, 9);
    }
    // Objects are logged under a number and not an address, so the expected lines can be built as
    // text and do not change from run to run.
    const uint32_t id = SysD3d9ObjectId(texture);
    const std::string t = "#" + std::to_string(id);
    // Usage is written in hex and the other numbers in decimal. 827611204 is 0x31545844, the
    // characters DXT1 with the first in the lowest byte. A result is added only when the call
    // failed, and the refused call is still recorded.
    const std::vector<std::string> expected = {
        "CreateTexture(4, 4, 1, 0x0, 827611204, 1, " + t + ")",
        "SetRenderState(22, 1)",
        "SetTexture(0, " + t + ")",
        "SetRenderState(23, 9) = 0x8876086c",
    };
    EXPECT_EQ(Since(mark), expected);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetRenderState}, mark).size(), 2u);
    // Comes after the comparison, since this call would otherwise add a line to the log that the
    // expected list does not have.
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

}   // namespace

namespace {

// ---------------------------------------------------------------------------
// Clears, copies and read-back without a drawing back end

uint32_t Pixel(const SysD3d9LockedRect& locked, uint32_t x, uint32_t y, uint32_t bytes) {
    // Starts at 0 because the copy may fill fewer than four bytes. On a little-endian machine a
    // 2-byte texel then comes out as a plain number with its upper half clear.
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * bytes, bytes);
    return v;
}

TEST_F(D3d9Test, ClearedFramesReadBackThroughASystemMemorySurface) {
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0),
              SYS_D3D_OK);
    // On the 64x32 target this leaves x from 60 to 63 and y from 28 to 31. Below, (63, 31) is
    // inside and (59, 31) is the nearest column outside.
    const SysD3d9ClearRect corner = {60, 28, 100, 100};   // clipped to the target
    ASSERT_EQ(m_device->Clear(1, &corner, SYS_D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), SYS_D3D_OK);
    ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);

    SysD3d9Surface* back = nullptr;
    SysD3d9Surface* copy = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &back), SYS_D3D_OK);
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(64, 32, SYS_D3DFMT_X8R8G8B8, SYS_D3DPOOL_SYSTEMMEM, &copy, nullptr),
              SYS_D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(back, copy), SYS_D3D_OK);
    SysD3d9LockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, SYS_D3DLOCK_READONLY), SYS_D3D_OK);
    EXPECT_EQ(locked.Pitch, 64 * 4 + 16);
    // The top byte of X8R8G8B8 carries no meaning, so it is masked off and only the colour is
    // compared.
    EXPECT_EQ(Pixel(locked, 0, 0, 4) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(Pixel(locked, 63, 31, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Pixel(locked, 59, 31, 4) & 0xFFFFFF, 0x102030u);
    ASSERT_EQ(copy->UnlockRect(), SYS_D3D_OK);

    // The back buffer into a render-target texture of another format and
    // half the size: point sampled and converted.
    SysD3d9Texture* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(32, 16, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_R5G6B5, SYS_D3DPOOL_DEFAULT,
                                      &target, nullptr),
              SYS_D3D_OK);
    SysD3d9Surface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), SYS_D3D_OK);
    ASSERT_EQ(m_device->StretchRect(back, nullptr, level, nullptr, SYS_D3DTEXF_NONE), SYS_D3D_OK);
    SysD3d9Image image;
    ASSERT_TRUE(SysD3d9GetImage(target, 0, 0, &image));
    uint16_t texel;
    std::memcpy(&texel, image.bits, 2);
    // Each channel loses its low bits: 0x10 becomes 2, 0x20 becomes 8 and 0x30 becomes 6, which
    // packs to 0x1106.
    EXPECT_EQ(texel, uint16_t((0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3)));
    // The last texel of the 32x16 level samples the last 2x2 source pixels, x 62 to 63 and y 30 to
    // 31. Those lie in the white corner whichever of them is picked.
    std::memcpy(&texel, image.bits + size_t(15) * image.pitch + 31 * 2, 2);
    EXPECT_EQ(texel, 0xFFFF);
    // Read-back needs like sizes and formats, and a system-memory copy.
    {
        ZvExpectUnexpected expect;
        // The level is 32x16 in R5G6B5 and the copy 64x32 in X8R8G8B8, so both the size and the
        // format are wrong.
        EXPECT_EQ(m_device->GetRenderTargetData(level, copy), SYS_D3DERR_INVALIDCALL);
        EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), SYS_D3D_OK);
        EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), SYS_D3DERR_INVALIDCALL);   // twice
        copy->UnlockRect();
        EXPECT_EQ(back->LockRect(&locked, nullptr, 0), SYS_D3DERR_INVALIDCALL);   // not lockable
    }
    level->Release();
    target->Release();
    copy->Release();
    back->Release();
}

TEST_F(D3d9Test, FormatChecksCanBeMadeUnavailable) {
    // Argument 5 of CheckDeviceFormat is the format asked about.
    SysD3d9AddFault(SYS_D3D9_CALL_CheckDeviceFormat, SYS_D3DERR_NOTAVAILABLE, 5, SYS_D3DFMT_DXT1, 0, 0);
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, 0, SYS_D3DRTYPE_TEXTURE,
                                       SYS_D3DFMT_DXT1),
              SYS_D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, SYS_D3DDEVTYPE_HAL, SYS_D3DFMT_X8R8G8B8, 0, SYS_D3DRTYPE_TEXTURE,
                                       SYS_D3DFMT_DXT5),
              SYS_D3D_OK);
}

TEST_F(D3d9Test, VideoMemoryRunsOutForDefaultPoolObjects) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    // The swap chain takes two 64x32 surfaces of 4 bytes a texel, 16384 bytes, and the texture
    // another 16384. The first texture uses up the 32768 bytes exactly, so any further render
    // target must fail.
    config.adapters[0].videoMemory = 64 * 32 * 4 * 2 + 64 * 64 * 4;   // the swap chain and one 64x64 texture
    Configure(config);
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9Texture* first = nullptr;
    SysD3d9Texture* second = nullptr;
    ASSERT_EQ(m_device->CreateTexture(64, 64, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_DEFAULT,
                                      &first, nullptr),
              SYS_D3D_OK);
    EXPECT_EQ(m_device->CreateTexture(64, 64, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_DEFAULT,
                                      &second, nullptr),
              SYS_D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_device->CreateTexture(64, 64, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &second, nullptr),
              SYS_D3D_OK);   // managed textures are not counted
    second->Release();
    first->Release();
    // The same request that failed above now fits, which shows that releasing the first texture
    // gives its memory back to the budget.
    EXPECT_EQ(m_device->CreateTexture(64, 64, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_DEFAULT,
                                      &second, nullptr),
              SYS_D3D_OK);
    second->Release();
}

}   // namespace
