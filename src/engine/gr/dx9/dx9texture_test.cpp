#include "engine/gr/dx9/dx9_scene_fixture.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9texture.h"

#include <cmath>

namespace {

// GR format numbers double as bit positions in the masks Dx9TextureSupported returns, so GR_RGB888
// = 4 is tested by bit 0x10.
constexpr uint32_t GR_ARGB8888 = 0, GR_RGB888 = 4, GR_RGB565 = 5, GR_AL8 = 10, GR_P8 = 13, GR_DXT1 = 15,
                   GR_DXT5 = 19, GR_DXTN = 22;

// Shared helpers for the tests below. They describe textures to the fake front end and reach the
// back end either through packets for context 1 or by direct calls on the context.
class TextureTest : public Dx9SceneTest {
protected:
    // Only the front end learns of the texture here. The back end holds nothing for the id until a
    // bind, a command or Dx9TextureGetOrCreate asks for it, which is why tests can still change
    // the device's caps or arm a fault after this call.
    static void AddTexture(uint32_t id, Dx9FakeTexture texture) { Dx9Scene().textures[id] = texture; }
    static Dx9FakeTexture Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t flags = 0,
                                  std::vector<uint32_t> formats = {GR_ARGB8888}) {
        Dx9FakeTexture t;
        t.width = width;
        t.height = height;
        t.levels = levels;
        t.flags = flags;
        t.formats = std::move(formats);
        return t;
    }
    // Goes through the packet path, so the returned value is what the command entry reports.
    // DDI_INVALID_ID as the id selects the back buffer again.
    static uint32_t SetTarget(uint32_t id, uint32_t useDepth = 1) {
        DdiCmdSetRenderTarget cmd{};
        cmd.textureId = id;
        cmd.useDepth = useDepth;
        return Dx9Packets().Add(cmd).Send(1);
    }
    // The position in ids is the sampler stage and the vector's size is the sampler count, so a
    // shorter list also unbinds the stages past its end.
    static void Bind(Dx9Context* context, std::vector<uint32_t> ids, float priority = 10) {
        Dx9TextureBind(context, uint32_t(ids.size()), ids.data(), priority);
    }
};

// The masks carry one bit per GR format. 0x6FDBEF has bits 4, 10 and 13 clear, so GR_RGB888,
// GR_AL8 and GR_P8 are refused as textures; the creation cases further down depend on exactly
// those refusals.
TEST_F(TextureTest, TheFormatCheckFillsTheMasksAndTheCapabilities) {
    Dx9Context* context = MakeDevice();
    // The stand-in's adapter: no 24-bit textures, no palettes, render
    // targets in 8888, 565, 555, 1555 and R32F.
    EXPECT_EQ(Dx9TextureSupported(context, false), 0x6FDBEFu);
    // 0xEB has bits 0, 1, 3, 5, 6 and 7 set: the five kinds named above take six GR formats. The
    // two caps checked next go with this mask, as both are off once it is 0.
    EXPECT_EQ(Dx9TextureSupported(context, true), 0xEBu);
    EXPECT_TRUE(context->desc.caps & DX9_CAPS_RENDER_TARGET);
    EXPECT_TRUE(context->desc.caps & DX9_CAPS_RENDER_TARGET_DEPTH);

    Destroy(1);
    // The compat flags are handed over when the device is made, so the first device has to go
    // before its successor can be checked with other flags.
    context = MakeDevice(COMPAT_NO_RENDER_TARGETS | COMPAT_NO_32BIT_TEXTURES);
    // Differs from the first mask by 0x3 alone: GR formats 0 and 1 are gone, and with them
    // GR_ARGB8888.
    EXPECT_EQ(Dx9TextureSupported(context, false), 0x6FDBECu);
    EXPECT_EQ(Dx9TextureSupported(context, true), 0u);
    EXPECT_FALSE(context->desc.caps & (DX9_CAPS_RENDER_TARGET | DX9_CAPS_RENDER_TARGET_DEPTH));
}

TEST_F(TextureTest, AnUnexpectedFormatAnswerIsFatal) {
    Dx9Context* context = MakeDevice();
    // Armed after MakeDevice, so that the explicit check below meets the failure. Just two answers
    // are accepted for a format, taken or not available; another one must stop the program and not
    // be read as a refusal.
    SysD3d9AddFault(SYS_D3D9_CALL_CheckDeviceFormat, SYS_D3DERR_INVALIDCALL);
    EXPECT_ASSERT(Dx9TextureCheckFormats(context), "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
}

// Walks the candidate list in order and checks which Direct3D format reaches CreateTexture. The
// format kept in the record is the GR one, so GR_DXTN stays GR_DXTN although the device is given
// DXT5. With DX9_TEX_ALPHA set, COMPAT_NO_DXT1_ALPHA makes the choice skip DXT1 and go on to DXT5;
// without the alpha flag DXT1 is still taken.
TEST_F(TextureTest, CreationTakesTheFirstCandidateTheAdapterTakes) {
    struct Case {
        const char* name;
        uint32_t compat;
        uint32_t flags;
        std::vector<uint32_t> candidates;
        uint32_t format;
        uint32_t d3dFormat;
    };
    const Case cases[] = {
        {"its own", 0, 0, {GR_DXT5}, GR_DXT5, SYS_D3DFMT_DXT5},
        {"24-bit falls back", 0, 0, {GR_RGB888, GR_RGB565}, GR_RGB565, SYS_D3DFMT_R5G6B5},
        {"DXTN goes as DXT5", 0, 0, {GR_DXTN}, GR_DXTN, SYS_D3DFMT_DXT5},
        {"DXT1 with alpha allowed", 0, DX9_TEX_ALPHA, {GR_DXT1, GR_DXT5}, GR_DXT1, SYS_D3DFMT_DXT1},
        {"DXT1 with alpha refused", COMPAT_NO_DXT1_ALPHA, DX9_TEX_ALPHA, {GR_DXT1, GR_DXT5}, GR_DXT5,
         SYS_D3DFMT_DXT5},
        {"DXT1 without alpha", COMPAT_NO_DXT1_ALPHA, 0, {GR_DXT1, GR_DXT5}, GR_DXT1, SYS_D3DFMT_DXT1},
        {"nothing usable: a placeholder", 0, 0, {GR_RGB888, GR_AL8, GR_P8}, DX9_GR_FORMAT_NONE,
         SYS_D3DFMT_A4R4G4B4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, because compat is fixed when the device is made. Destroy(1)
        // at the end of the pass frees the id for the next one.
        Dx9Context* context = MakeDevice(c.compat);
        AddTexture(3, Texture(64, 32, 3, c.flags, c.candidates));
        const size_t mark = Mark();
        Dx9TextureGetOrCreate(context, 3);
        const auto made = Calls({SYS_D3D9_CALL_CreateTexture}, mark);
        ASSERT_EQ(made.size(), 1u);
        const Dx9TextureInfo info = Dx9TextureGetInfo(context, 3);
        EXPECT_EQ(info.format, c.format);
        // The creation must be the very first call logged after the mark.
        EXPECT_EQ(SysD3d9GetLog()[mark + 0].call, uint32_t(SYS_D3D9_CALL_CreateTexture));
        const bool placeholder = c.format == DX9_GR_FORMAT_NONE;
        const std::string expected = placeholder ? "CreateTexture(4, 4, 1, 0x0, " : "CreateTexture(64, 32, 3, 0x0, ";
        // rfind from position 0 is a prefix test. The compared part ends with format and pool, the
        // 1 being the managed pool. A usable texture keeps its 64 x 32 size and 3 levels, while
        // the placeholder is 4 x 4 with a single level whatever the front end described.
        EXPECT_EQ(made[0].rfind(expected + std::to_string(c.d3dFormat) + ", 1,", 0), 0u) << made[0];
        // Three levels give three uploads. The placeholder takes none of the front end's bits, so
        // its count is 0.
        EXPECT_EQ(Dx9Scene().blts.size(), placeholder ? 0u : 3u) << "every level uploaded";
        EXPECT_EQ(Dx9Scene().dirty.back(), (std::pair<uint32_t, uint32_t>{DDI_ID_TEXTURE, 3}));
        // Infinity means not bound yet; whatever distance the first draw brings is smaller and
        // replaces it.
        EXPECT_TRUE(std::isinf(info.priority));
        Destroy(1);
        // The fake scene outlives the device, so the uploads are cleared here or the next case
        // would count these too.
        Dx9Scene().blts.clear();
    }
}

// Levels are decided at creation: without the cube mip cap the 3 levels shrink to 1, giving 6
// faces x 1 level = 6 uploads instead of 18. DX9_TEX_TRANSFER_DEVICE is what lets the front end's
// bits go once they are uploaded.
TEST_F(TextureTest, ACubeTextureUploadsEveryFaceAndDropsItsMipsWithoutCubeMipFiltering) {
    Dx9Context* context = MakeDevice();
    Dx9FakeTexture cube = Texture(16, 16, 3, DX9_TEX_TRANSFER_DEVICE);
    cube.type = 2;
    AddTexture(4, cube);
    // Must come before the texture is made, since the cap is read when the number of levels is
    // chosen.
    context->desc.caps &= ~DX9_CAPS_CUBE_MIP_FILTER;
    const size_t mark = Mark();
    Dx9TextureGetOrCreate(context, 4);
    const auto made = Calls({SYS_D3D9_CALL_CreateCubeTexture}, mark);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("CreateCubeTexture(16, 1, 0x0, 21, 1,", 0), 0u) << made[0];
    EXPECT_EQ(Dx9Scene().blts.size(), 6u);
    EXPECT_EQ(Dx9Scene().releasedBits, std::vector<uint32_t>{4}) << "the front end may drop its bits";
}

// Checks that a bind sends just the differences to the device, comparing with the ids remembered
// for each stage.
TEST_F(TextureTest, BindingFewerStagesUnbindsTheRest) {
    Dx9Context* context = MakeDevice();
    for (uint32_t id = 1; id <= 8; ++id)
        AddTexture(id, Texture(8, 8, 1));
    Bind(context, {1, 2, 3, 4, 5});
    const size_t mark = Mark();
    // Stages 0 and 2 keep their textures and cause no call. Stages 3 and 4 lie past the new count
    // of 3 and are cleared, and stage 1 changes from texture 2 to 7. The cleared stages come first
    // in the log, before the new texture is set.
    Bind(context, {1, 7, 3});
    EXPECT_EQ(Calls({SYS_D3D9_CALL_SetTexture}, mark),
              (std::vector<std::string>{"SetTexture(3, null)", "SetTexture(4, null)",
                                        "SetTexture(1, #" +
                                            std::to_string(SysD3d9ObjectId(static_cast<const SysD3d9Unknown*>(
                                                static_cast<const SysD3d9BaseTexture*>(
                                                    Dx9TextureGetInfo(context, 7).d3dTexture)))) +
                                            ")"}));
    EXPECT_EQ(Dx9TextureBoundId(context, 1), 7u);
    EXPECT_EQ(Dx9TextureBoundId(context, 3), DDI_INVALID_ID);

    const size_t unbind = Mark();
    // An invalid id inside the count clears its stage just like a stage past the count. Stage 1
    // still holds 7 and is left alone, so the calls are for stages 0 and 2.
    Bind(context, {DDI_INVALID_ID, 7});
    EXPECT_EQ(Calls({SYS_D3D9_CALL_SetTexture}, unbind), (std::vector<std::string>{"SetTexture(0, null)", "SetTexture(2, null)"}));
    Dx9TextureUnbindAll(context);
    EXPECT_EQ(Dx9TextureBoundId(context, 1), DDI_INVALID_ID);
    // Eight stages are more than SHADER_MAX_STAGES, which sizes the array of bound ids; the
    // assertion guards that array.
    EXPECT_ASSERT(Bind(context, std::vector<uint32_t>(8, 1)), "samplerCount <= SHADER_MAX_STAGES");
}

// Texture 1 is bound three times but adds its bytes once: 16384 for it and 21845 for texture 2
// with its mip chain, 38229 in all. Of the distances 30, 20 and 50 it keeps 20, the nearest.
TEST_F(TextureTest, ATextureCountsItsBytesOncePerFrameAndKeepsItsSmallestPriority) {
    Dx9Context* context = MakeDevice();
    AddTexture(1, Texture(64, 64, 1));
    AddTexture(2, Texture(64, 64, 2));
    Bind(context, {1}, 30);
    Bind(context, {2, 1}, 20);
    Bind(context, {1}, 50);
    EXPECT_EQ(context->resourceBytesThisFrame, 64u * 64 * 4 + 64u * 64 * 4 * 4 / 3);
    EXPECT_EQ(Dx9TextureGetInfo(context, 1).priority, 20.0f);
    Present();
    EXPECT_EQ(context->resourceBytesThisFrame, 0u);
    // 70 is larger than the 20 of the frame before, so a minimum carried over the present would
    // show up here.
    Bind(context, {2}, 70);
    EXPECT_EQ(Dx9TextureGetInfo(context, 2).priority, 70.0f) << "a new frame starts from the draw's priority";

    // Command 33 counts the named textures the same way, making them.
    AddTexture(33, Texture(8, 8, 1));
    DdiCmdPreloadTextures preload{};
    preload.wordCount = 2;
    std::vector<uint8_t> bytes(sizeof preload + 8);
    // The mask words follow the struct directly, so the header must give the size of both
    // together: the struct plus 8 bytes.
    preload.header = {uint32_t(bytes.size()), DDI_CMD_PRELOAD_TEXTURES};
    std::memcpy(bytes.data(), &preload, sizeof preload);
    // Bit b of word w names id 32 * w + b: 0x6 in word 0 gives ids 1 and 2, and 0x2 in word 1
    // gives 32 + 1 = 33.
    const uint32_t words[2] = {0x6, 0x2};   // ids 1, 2 and 33
    std::memcpy(bytes.data() + sizeof preload, words, 8);
    // Read after texture 2 was bound in this frame, so the difference holds only what the command
    // adds: 16384 for texture 1, which counts again in a new frame, and 256 for texture 33.
    const uint64_t before = context->resourceBytesThisFrame;
    EXPECT_EQ(Dx9DdiProcess(1, uint32_t(bytes.size()), bytes.data()), DDI_RESULT_OK);
    EXPECT_TRUE(Dx9TextureGetInfo(context, 33).exists);
    EXPECT_EQ(context->resourceBytesThisFrame - before, 64u * 64 * 4 + 8u * 8 * 4) << "texture 2 was counted";
}

// Fixes the arithmetic the budget rests on. 256 x 128 at 32 bits is 131072 bytes; a mip chain
// makes it 131072 * 4 / 3 = 174762, rounded down, and lod 1 starts from 128 x 64 for 43690. With a
// single level the lod is ignored. Sides do not shrink below one texel, so 1 x 1 at 8 bits stays 1
// byte, while one texel at 4 bits is half a byte and rounds to 0.
TEST_F(TextureTest, TextureBytesFollowTheLevelOfDetail) {
    struct Case {
        uint32_t width, height, bits, levels, lod;
        uint64_t bytes;
    };
    const Case cases[] = {
        {256, 128, 32, 1, 0, 131072},   {256, 128, 32, 1, 3, 131072},        {256, 128, 32, 9, 0, 174762},
        {256, 128, 32, 9, 1, 43690},    {256, 128, 4, 9, 8, 0},              {1, 1, 8, 2, 5, 1},
        {4096, 4096, 32, 13, 0, uint64_t(4096) * 4096 * 4 * 4 / 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dx9TextureBytes(c.width, c.height, c.bits, c.levels, c.lod), c.bytes)
            << c.width << "x" << c.height << " lod " << c.lod;
}

// The default depth buffer has the back buffer's size, 64 x 32, and cannot serve a larger target.
// Covers which depth buffer each target gets, and when a texture that is a target may be released.
TEST_F(TextureTest, ARenderTargetLargerThanTheBackBufferGetsThePrivateDepthBuffer) {
    Dx9Context* context = MakeDevice();   // 64 x 32
    AddTexture(1, Texture(128, 64, 1, DX9_TEX_RENDER_TARGET));
    AddTexture(2, Texture(96, 48, 1, DX9_TEX_RENDER_TARGET));
    AddTexture(3, Texture(32, 16, 1, DX9_TEX_RENDER_TARGET));
    const size_t mark = Mark();
    EXPECT_EQ(SetTarget(1), DDI_RESULT_OK);
    EXPECT_EQ(context->devRenderTarget, 1u);
    EXPECT_EQ(SetTarget(2), DDI_RESULT_OK);
    const auto depths = Calls({SYS_D3D9_CALL_CreateDepthStencilSurface}, mark);
    // The private buffer was made for 128 x 64, and 96 x 48 fits in it, so the second target needs
    // no creation.
    ASSERT_EQ(depths.size(), 1u) << "the second, smaller target reuses it";
    EXPECT_EQ(depths[0].rfind("CreateDepthStencilSurface(128, 64, 75, 0, 0,", 0), 0u) << depths[0];

    // A small target uses the default depth buffer; one without depth none.
    const size_t small = Mark();
    EXPECT_EQ(SetTarget(3), DDI_RESULT_OK);
    // The same target again, now without depth. The depth surface must still be changed to null,
    // so the target being unchanged may not skip this work.
    EXPECT_EQ(SetTarget(3, 0), DDI_RESULT_OK);
    EXPECT_EQ(context->depthDisabled, 1u);
    const auto bound = Calls({SYS_D3D9_CALL_SetDepthStencilSurface}, small);
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_NE(bound[0], "SetDepthStencilSurface(null)");
    EXPECT_EQ(bound[1], "SetDepthStencilSurface(null)");

    // A texture may not be released while it is the current target. Setting the back buffer first,
    // as the next line does, is the order that works: the same release then succeeds.
    EXPECT_ASSERT(Release(DDI_ID_TEXTURE, 3), "textureId != IDxDeviceGetRenderTarget(context)");
    EXPECT_EQ(SetTarget(DDI_INVALID_ID), DDI_RESULT_OK);
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    EXPECT_EQ(context->depthDisabled, 0u);
    EXPECT_EQ(Release(DDI_ID_TEXTURE, 3), DDI_RESULT_OK);
    EXPECT_FALSE(Dx9TextureGetInfo(context, 3).exists);

    // Not a render target: 7.
    AddTexture(4, Texture(8, 8, 1));
    EXPECT_EQ(SetTarget(4), DDI_RESULT_UNSUPPORTED);
}

// The viewport's fractions are of the bound target: a quarter of a 128 x 64
// texture is not a quarter of the 64 x 32 back buffer.
TEST_F(TextureTest, TheViewportIsAPartOfTheBoundRenderTarget) {
    Dx9Context* context = MakeDevice();   // 64 x 32
    AddTexture(1, Texture(128, 64, 1, DX9_TEX_RENDER_TARGET));
    DdiCmdSetViewport viewport{};
    viewport.x0 = 0.25f, viewport.y0 = 0, viewport.x1 = 0.5f, viewport.y1 = 0.5f;   // left, bottom, right, top
    viewport.applyNow = 1;
    SysD3d9Viewport set{};
    EXPECT_EQ(SetTarget(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9Packets().Add(viewport).Send(1), DDI_RESULT_OK);
    ASSERT_EQ(context->device->GetViewport(&set), SYS_D3D_OK);
    // x runs from 0.25 * 128 = 32 to 0.5 * 128 = 64, so the width is 32. y counts from the bottom
    // and Direct3D's rows from the top, so the upper edge 0.5 becomes row (1 - 0.5) * 64 = 32.
    EXPECT_EQ(set.X, 32u);
    EXPECT_EQ(set.Y, 32u) << "the bottom half, rows counted from the top";
    EXPECT_EQ(set.Width, 32u);
    EXPECT_EQ(set.Height, 32u);
    // Back on the back buffer the stored fractions are of it again.
    EXPECT_EQ(SetTarget(DDI_INVALID_ID), DDI_RESULT_OK);
    // No viewport packet was sent in between: changing the target alone has to apply the stored
    // fractions again. On 64 x 32 they give X = 0.25 * 64 = 16 and Y = 0.5 * 32 = 16.
    ASSERT_EQ(context->device->GetViewport(&set), SYS_D3D_OK);
    EXPECT_EQ(set.X, 16u);
    EXPECT_EQ(set.Y, 16u);
    EXPECT_EQ(set.Width, 16u);
    EXPECT_EQ(set.Height, 16u);
}

TEST_F(TextureTest, APrivateDepthBufferOutOfVideoMemoryAnswersEight) {
    MakeDevice();
    // The size must exceed the 64 x 32 back buffer. A smaller target would use the default depth
    // buffer and never reach the failing call.
    AddTexture(1, Texture(128, 64, 1, DX9_TEX_RENDER_TARGET));
    SysD3d9AddFault(SYS_D3D9_CALL_CreateDepthStencilSurface, SYS_D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(SetTarget(1), DDI_RESULT_OUT_OF_VIDMEM);
}

// Direct3D refuses a reset while default-pool objects are alive, so render targets are dropped
// before it and made again after it. Managed textures survive with the same object.
TEST_F(TextureTest, RenderTargetsAreMadeAgainAfterAResetAndManagedTexturesStay) {
    Dx9Context* context = MakeDevice();
    AddTexture(1, Texture(16, 16, 1, DX9_TEX_RENDER_TARGET));
    AddTexture(2, Texture(16, 16, 1));
    AddTexture(3, Texture(32, 32, 1, DX9_TEX_RENDER_TARGET));
    Dx9TextureGetOrCreate(context, 1);
    Dx9TextureGetOrCreate(context, 2);
    Dx9TextureGetOrCreate(context, 3);
    const void* managed = Dx9TextureGetInfo(context, 2).d3dTexture;
    EXPECT_EQ(Dx9TextureGetInfo(context, 1).pool, uint32_t(SYS_D3DPOOL_DEFAULT));
    // Makes texture 1 the current target, so the surfaces held for it must be let go as well
    // before the reset.
    EXPECT_EQ(SetTarget(1), DDI_RESULT_OK);
    const size_t mark = Mark();
    EXPECT_EQ(Dx9Packets().Add(DdiCmdResetDevice{}).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(SysD3d9MisuseCount(), 0u) << "no default-pool object outlived the reset";
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    EXPECT_EQ(Dx9TextureGetInfo(context, 2).d3dTexture, managed);
    EXPECT_TRUE(Dx9TextureGetInfo(context, 1).hasD3dTexture);
    const auto made = Calls({SYS_D3D9_CALL_CreateTexture}, mark);
    // Two creations for three textures: the managed one is not among them. Textures 1 and 3 come
    // back by size and not by id, 32 x 32 before 16 x 16.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].rfind("CreateTexture(32, 32,", 0), 0u) << "the larger first: " << made[0];
}

TEST_F(TextureTest, AFailingRenderTargetIsTriedAgainAfterEvictingAndReleasingBuffers) {
    Dx9Context* context = MakeDevice();
    // Gives the context a buffer allocator, so that its release during the second attempt can be
    // seen below.
    Dx9BufferAllocate(context, false, 12, 3, false);
    AddTexture(1, Texture(16, 16, 1, DX9_TEX_RENDER_TARGET));
    // The fault is used up by one call: the first attempt fails and the next one succeeds.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateTexture, SYS_D3DERR_OUTOFVIDEOMEMORY);
    const size_t mark = Mark();
    Dx9TextureGetOrCreate(context, 1);
    EXPECT_TRUE(Dx9TextureGetInfo(context, 1).hasD3dTexture);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_EvictManagedResources}, mark).size(), 1u);
    EXPECT_EQ(context->bufferAllocator, nullptr);

    // A managed texture that cannot be made stays without one, and binding
    // it leaves the stage alone.
    AddTexture(2, Texture(16, 16, 1));
    // The same single fault leaves a managed texture without a Direct3D object, so there is no
    // second attempt for this pool. The stage still remembers id 2.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateTexture, SYS_D3DERR_OUTOFVIDEOMEMORY);
    const size_t bind = Mark();
    Bind(context, {2});
    EXPECT_FALSE(Dx9TextureGetInfo(context, 2).hasD3dTexture);
    EXPECT_EQ(Dx9TextureBoundId(context, 0), 2u);
    EXPECT_TRUE(Calls({SYS_D3D9_CALL_SetTexture}, bind).empty());
}

TEST_F(TextureTest, ReadingARenderTargetBackGoesThroughASystemMemoryTwin) {
    Dx9Context* context = MakeDevice();
    AddTexture(1, Texture(16, 16, 1, DX9_TEX_RENDER_TARGET));
    AddTexture(2, Texture(16, 16, 1));
    uint32_t format = 0, width = 0, height = 0;
    SysD3d9Surface* surface = nullptr;
    // The two booleans are readBack and renderTargetOnly. The surface handed out belongs to the
    // twin and carries a reference that the caller has to release.
    EXPECT_EQ(Dx9TextureSurface(context, 1, true, true, &format, &width, &height, &surface), DDI_RESULT_OK);
    ASSERT_NE(surface, nullptr);
    SysD3d9SurfaceDesc desc{};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, uint32_t(SYS_D3DPOOL_SYSTEMMEM));
    surface->Release();
    // Texture 2 exists but is no render target, and one was asked for. The output must be
    // overwritten with null, since surface still holds the pointer released above.
    EXPECT_EQ(Dx9TextureSurface(context, 2, true, true, &format, &width, &height, &surface), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(surface, nullptr);

    struct Case {
        SysHResult failure;
        uint32_t result;
    };
    // Each way the copy can fail has its own result: a lost device gives LOST, not available gives
    // UNSUPPORTED, and other errors give REFUSED. None of them may leave a surface behind.
    for (const Case& c : {Case{SYS_D3DERR_DEVICELOST, DDI_RESULT_LOST}, Case{SYS_D3DERR_NOTAVAILABLE, DDI_RESULT_UNSUPPORTED},
                          Case{SYS_D3DERR_DRIVERINTERNALERROR, DDI_RESULT_REFUSED}}) {
        SysD3d9AddFault(SYS_D3D9_CALL_GetRenderTargetData, c.failure);
        EXPECT_EQ(Dx9TextureSurface(context, 1, true, true, &format, &width, &height, &surface), c.result);
        EXPECT_EQ(surface, nullptr);
    }
    // A driver failure is also noted on the context, besides being returned.
    EXPECT_EQ(context->driverError, 1u);
}

// The copy needs a render target texture of exactly the back buffer's size. It is one StretchRect
// on the device, and 32 x 32 against 64 x 32 is refused.
TEST_F(TextureTest, TheBackBufferIsCopiedIntoATextureOfItsSize) {
    MakeDevice();   // 64 x 32
    AddTexture(1, Texture(64, 32, 1, DX9_TEX_RENDER_TARGET));
    AddTexture(2, Texture(32, 32, 1, DX9_TEX_RENDER_TARGET));
    DdiCmdCopyToTexture copy{};
    copy.textureId = 1;
    const size_t mark = Mark();
    EXPECT_EQ(Dx9Packets().Add(copy).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_StretchRect}, mark).size(), 1u);
    copy.textureId = 2;
    EXPECT_EQ(Dx9Packets().Add(copy).Send(1), DDI_RESULT_UNSUPPORTED) << "another size";
    copy.textureId = 1;
    SysD3d9AddFault(SYS_D3D9_CALL_StretchRect, SYS_D3DERR_DEVICELOST);
    // The entry reports 2 as 0: the handler itself says it.
    copy.header = {uint32_t(sizeof copy), DDI_CMD_COPY_TO_TEXTURE};
    EXPECT_EQ(Dx9CmdCopyToTexture(1, Dx9ContextGet(1), reinterpret_cast<const uint8_t*>(&copy), sizeof copy),
              DDI_RESULT_LOST);
}

TEST_F(TextureTest, ARegionIsConvertedIntoEveryLevelAndMarkedDirty) {
    Dx9Context* context = MakeDevice();
    AddTexture(1, Texture(32, 16, 3));
    DdiCmdTextureRegion region{};
    region.textureId = 1;
    region.x0 = 4;
    region.y0 = 2;
    region.x1 = 100;
    region.y1 = 10;
    // The texture is known to the front end only. The command answers OK without converting
    // anything and does not create it.
    EXPECT_EQ(Dx9Packets().Add(region).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9Scene().regionBlts, 0u) << "a texture not held is uploaded whole when used";
    Dx9TextureGetOrCreate(context, 1);
    const size_t mark = Mark();
    EXPECT_EQ(Dx9Packets().Add(region).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9Scene().regionBlts, 1u);
    // The dirty rectangle carries the change into every level, so every
    // level gets the new pixels: one drawn from a lower level (far away, or
    // under the budget) would show the old ones.
    const auto calls = Calls({SYS_D3D9_CALL_TextureLockRect, SYS_D3D9_CALL_TextureUnlockRect,
                              SYS_D3D9_CALL_TextureAddDirtyRect},
                             mark);
    // Three locks, three unlocks and one dirty rectangle, in that order. All levels are locked at
    // once because a single conversion writes them together and needs the pointers of all three.
    ASSERT_EQ(calls.size(), 7u);
    for (uint32_t level = 0; level < 3; ++level) {
        const std::string texture = "Rect(0, " + std::to_string(level);
        EXPECT_EQ(calls[level].rfind("TextureLock" + texture + ", ", 0), 0u) << calls[level];
        // Each lock must carry the 0x8000 flag. The changed area is reported by the one
        // AddDirtyRect call after the unlocks.
        EXPECT_NE(calls[level].find("0x8000"), std::string::npos) << calls[level];
        EXPECT_EQ(calls[3 + level].rfind("TextureUnlock" + texture, 0), 0u) << calls[3 + level];
    }
    // x1 was 100 on a texture 32 wide, so it is cut to 32; the other edges lie inside and stay.
    EXPECT_NE(calls[6].find("(4, 2, 32, 10)"), std::string::npos) << "clamped: " << calls[6];
    ASSERT_EQ(Dx9Scene().regionLevels.size(), 3u);
    for (void* bits : Dx9Scene().regionLevels)
        EXPECT_NE(bits, nullptr);
    EXPECT_NE(Dx9Scene().regionLevels[0], Dx9Scene().regionLevels[1]);
    EXPECT_NE(Dx9Scene().regionLevels[1], Dx9Scene().regionLevels[2]);

    // x1 is cut to 32 and x0 is now at or past it, so no column is left. That is no error, just
    // nothing to convert, and the count stays at 1.
    region.x0 = 40;   // empty after clamping
    EXPECT_EQ(Dx9Packets().Add(region).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9Scene().regionBlts, 1u);

    // While the device is lost the copy goes.
    context->devLost = 1;
    // The pixels cannot be updated now, so the stale copy is dropped instead; the next use makes
    // the texture again from the front end's bits.
    EXPECT_EQ(Dx9Packets().Add(region).Send(1), DDI_RESULT_OK);
    EXPECT_FALSE(Dx9TextureGetInfo(context, 1).exists);
}

// Sets up textures of known size and distance, so that budgets can be stated to the byte. Levels
// of detail are changed by Present() alone here.
class BudgetTest : public TextureTest {
protected:
    // Textures 1..count of 256 x 256 ARGB with 9 levels, bound this frame
    // with priorities 1..count.
    Dx9Context* UseTextures(uint32_t count, uint32_t flags = 0) {
        Dx9Context* context = MakeDevice();
        for (uint32_t id = 1; id <= count; ++id) {
            AddTexture(id, Texture(256, 256, 9, flags));
            // One bind per texture gives each its own priority. They all pass through stage 0, but
            // being bound once is enough to count as used in this frame.
            Bind(context, {id}, float(id));
        }
        return context;
    }
    // 256 * 256 * 4 * 4 / 3 = 349525 bytes. One level lower it is 87381, so a single drop frees
    // 262144.
    static uint64_t Full() { return Dx9TextureBytes(256, 256, 32, 9, 0); }
    static uint64_t Surfaces(const Dx9Context* context) {
        // What present counts: the display mode and the back buffer.
        return uint64_t(context->displayMode.Width) * context->displayMode.Height * 4 + 64 * 32 * 4;
    }
    static std::vector<uint32_t> Lods(const Dx9Context* context, uint32_t count) {
        std::vector<uint32_t> lods;
        for (uint32_t id = 1; id <= count; ++id)
            lods.push_back(Dx9TextureGetInfo(context, id).lod);
        return lods;
    }
};

TEST_F(BudgetTest, OverBudgetByALittleOneTextureDropsALevel) {
    Dx9Context* context = UseTextures(6);
    // One byte too little. Dropping a single level frees far more than that, so a second texture
    // must not be touched.
    context->videoMemoryBudget = Surfaces(context) + 6 * Full() - 1;
    Present();
    // Equal levels: the highest priority value (the farthest) goes first.
    EXPECT_EQ(Lods(context, 6), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Dx9TextureAboveBase(context), 1u);
}

TEST_F(BudgetTest, OverBudgetByMuchAtMostFourDropPerFrame) {
    Dx9Context* context = UseTextures(6);
    // The surfaces stay below 7/8 of the budget; the textures are far over.
    context->videoMemoryBudget = Surfaces(context) * 8 / 7 + 65536;
    const size_t mark = Mark();
    Present();
    // The four farthest, with priorities 3 to 6, lose one level each. The two nearest keep theirs
    // although the textures may still be over the budget; further drops are left to later frames.
    EXPECT_EQ(Lods(context, 6), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(Calls({SYS_D3D9_CALL_TextureSetLOD}, mark).size(), 4u);
}

TEST_F(BudgetTest, TexturesOutsideTheBudgetOrUnusedKeepTheirLevel) {
    // The flag takes these textures out of the choice altogether, so being over the budget changes
    // nothing.
    Dx9Context* context = UseTextures(2, DX9_TEX_FULL_DETAIL);
    context->videoMemoryBudget = Surfaces(context) + 1;
    Present();
    EXPECT_EQ(Lods(context, 2), (std::vector<uint32_t>{0, 0}));
    context->videoMemoryBudget = Surfaces(context) / 8;   // the surfaces alone exceed 7/8: nothing to do
    Present();
    EXPECT_EQ(Lods(context, 2), (std::vector<uint32_t>{0, 0}));
}

TEST_F(BudgetTest, ALevelComesBackAfter600FramesWithRoomToSpare) {
    Dx9Context* context = UseTextures(2);
    // One byte short again, so the farther texture drops a level, which starts the wait that the
    // loop below runs through.
    context->videoMemoryBudget = Surfaces(context) + 2 * Full() - 1;
    Present();
    ASSERT_EQ(Lods(context, 2), (std::vector<uint32_t>{0, 1}));
    // Both textures at full size now fit with 2 MiB to spare, so from here on only the waiting
    // time holds the level back.
    context->videoMemoryBudget = Surfaces(context) + 2 * Full() + 2 * 1048576;
    // Each batch binds its textures afresh.
    for (uint32_t frame = 0; frame < 600; ++frame) {
        // Binding a texture a stage already holds is skipped, so the stages are emptied after each
        // use for the next frame to count as a use too.
        Bind(context, {1, 2});
        Dx9TextureUnbindAll(context);
        Present();
    }
    EXPECT_EQ(Lods(context, 2), (std::vector<uint32_t>{0, 1})) << "not yet";
    // The 601st frame after the reduction: more than 600 must have passed before a level is given
    // back.
    Bind(context, {1, 2});
    Present();
    EXPECT_EQ(Lods(context, 2), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(Dx9TextureAboveBase(context), 0u);
}

TEST_F(BudgetTest, TheBaseLevelOfDetailAppliesToEveryTexture) {
    Dx9Context* context = UseTextures(2);
    AddTexture(3, Texture(256, 256, 9, DX9_TEX_LOD_BIAS));
    AddTexture(4, Texture(4, 4, 3));
    Dx9TextureGetOrCreate(context, 3);
    Dx9TextureGetOrCreate(context, 4);
    // A new base reaches textures that already exist, after Update has passed the metric on. With
    // base 2, textures 1 and 2 get 2, the biased one 2 - 1 = 1, and the 4 x 4 one stays at 0
    // because levels of detail apply only above that size.
    Dx9FakeFrontEndSetMetric(13, 2);
    Update(0x8000);
    EXPECT_EQ(Lods(context, 4), (std::vector<uint32_t>{2, 2, 1, 0})) << "bias one less; 4x4 stays";
    // Made after the base moved, so this covers the level chosen at creation. Base 2 is past the
    // last of its two levels, so it gets 1.
    AddTexture(5, Texture(256, 256, 2));
    Dx9TextureGetOrCreate(context, 5);
    EXPECT_EQ(Dx9TextureGetInfo(context, 5).lod, 1u) << "capped at its last level";
}

}  // namespace

namespace {

// What the last capture callback received. It notes only whether there were bits and keeps no
// pointer to them.
struct Captured {
    uint32_t calls, format, width, height;
    bool bits;
};
// Static, because the callback is a plain function. A test has to clear it first, or calls from
// earlier would be counted.
Captured s_captured;

void OnTargetCapture(void*, uint32_t, uint32_t, uint32_t, const void* bits, uint32_t format, uint32_t width,
               uint32_t height, uint32_t) {
    s_captured = {s_captured.calls + 1, format, width, height, bits != nullptr};
}

// With a texture as the target, a capture must read that texture. 16 x 8 differs from the 64 x 32
// back buffer, so the size tells which of the two was read.
TEST_F(TextureTest, ACaptureReadsTheBoundRenderTarget) {
    MakeDevice();
    AddTexture(1, Texture(16, 8, 1, DX9_TEX_RENDER_TARGET));
    ASSERT_EQ(SetTarget(1), DDI_RESULT_OK);
    s_captured = {};
    DdiCmdCapture capture{};
    capture.callback.Set(&OnTargetCapture);
    EXPECT_EQ(Dx9Packets().Add(capture).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(s_captured.calls, 1u);
    EXPECT_EQ(s_captured.format, GR_ARGB8888);
    EXPECT_EQ(s_captured.width, 16u);
    EXPECT_EQ(s_captured.height, 8u);
    EXPECT_TRUE(s_captured.bits);
    SysD3d9AddFault(SYS_D3D9_CALL_GetRenderTargetData, SYS_D3DERR_NOTAVAILABLE);
    // The read-back fails before there are bits to show, so the command reports it by its result
    // and the callback count stays at 1.
    EXPECT_EQ(Dx9Packets().Add(capture).Send(1), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(s_captured.calls, 1u) << "a failed read calls nothing";
}

}  // namespace
