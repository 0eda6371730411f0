/*
 * Exercises textures from creation to release, against a back end that records what it is sent. A
 * typical test makes a texture through the handle calls, passes the handle to Keep and looks at
 * the shared pixel data behind it through Data. Upload or a device flush then drives the commands
 * out, and the test reads them back with GrRecordUploads and GrRecordPacketsOf. The recorder
 * accumulates, so a test that counts packets after an earlier upload clears its log first. The
 * format tests at the top need no device and pin the numbering the others rely on.
 */
#include "engine/gr/textures/grtexture_fixture.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "testing/zv_test.h"

namespace {

// gr.h takes the formats from the image library: one set of numbers.
TEST(GrTextureFormats, TheFrontEndNamesTheImageLibrarysFormats) {
    // Literal numbers on purpose: comparing one constant with another would still pass if both
    // moved together.
    EXPECT_EQ(GR_FORMATS, 23u);
    EXPECT_EQ(GR_FORMAT_DXT1, 15u);
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_DXT1)), u"DXT1");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_ARGB8888)), u"ARGB 8888");
    EXPECT_EQ(std::u16string(ImgFmtGetName(10)), u"AL 8");
}

// Slot 35's fallback lists, format by format.
TEST(GrTextureFormats, FallbackCandidatesFollowTheTable) {
    // The order is the format numbering itself: A8888 is 0, AL8 is 10, D1 (DXT1) is 15 and DN is
    // 22, which makes 23. The rows of the table below are indexed by it, so a row out of place
    // would test the wrong format.
    enum : uint32_t { A8888, X8888, A4444, A1555, R888, R565, R555, R32F, AL88, AL44, AL8, L8, A8, P8, VU88,
                      D1, D2, D3, D4, D5, DA, DL, DN };
    const std::vector<std::vector<uint32_t>> table = {
        {A8888, A4444},
        {X8888, R565, R555, A1555, A4444, R888, A8888},
        {A4444, A8888},
        {A1555, A4444, A8888},
        {R888, A8888, R565, R555, A1555, A4444},
        {R565, R555, A1555, A4444, R888, X8888, A8888},
        {R555, A1555, R565, A4444, R888, X8888, A8888},
        {R32F, R565, R555, A1555, A4444, R888, X8888, A8888},
        {AL88, AL88, A4444, A8888},
        {AL44, AL88, A4444, A8888},
        {AL8, AL88, A4444, A8888},
        {L8, AL88, R565, R555, A1555, A4444, R888, X8888, A8888},
        {A8, A4444, A8888},
        {P8, A1555, A4444, A8888},
        {VU88},
        {D1, D3, A1555, A4444, A8888},
        {D2, A4444, A8888},
        {D3, A4444, A8888},
        {D4, A4444, A8888},
        {D5, A4444, A8888},
        {DA, D5, A4444, A8888},
        {DL, R565, R555, A1555, A4444, R888, X8888, A8888},
        {DN, R565, R555, A1555, A4444, R888, X8888, A8888},
    };
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        std::vector<uint32_t> got;
        // Candidates are asked for by rising index until GR_FORMAT_NONE ends the list, so the
        // comparison covers length and order as well as content. For VU88 the list is the format
        // itself and index 1 already ends it.
        for (uint32_t k = 0; IGrTextureFormatCandidate(format, k) != GR_FORMAT_NONE; ++k)
            got.push_back(IGrTextureFormatCandidate(format, k));
        EXPECT_EQ(got, table[format]) << "format " << format;
    }
}

using GrTexture2d = GrTextureTest;

// A level table of one level: what GrTextureCreate takes.
void* const* Levels(std::vector<uint32_t>& pixels) {
    // One static slot serves each call, so the returned table is good only until the next call,
    // and the pixels vector must outlive its use. The tests pass the result straight into a create
    // call.
    static void* s_table[1];
    s_table[0] = pixels.data();
    return s_table;
}

TEST_F(GrTexture2d, CreationChecksDimsAndLevels) {
    std::vector<uint32_t> pixels(16 * 16, 0xFF102030);
    // 2x8 has a side below the 4 that passes further down, and 12 is not a power of two. The
    // buffer holds 16 x 16 pixels, enough for either size.
    for (GrDims bad : {GrDims{2, 8}, GrDims{12, 16}})
        EXPECT_ASSERT(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &bad, 1, 0), "CheckDimsError");
    GrDims four{4, 4};
    HGrTexture ok = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &four, 1, 0));
    // One level was supplied, yet the data counts the whole chain: 4x4, 2x2, 1x1.
    EXPECT_EQ(Data(ok)->m_levels, 3u);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(ok)));

    GrDims eight{8, 8};
    // A full chain for 8x8 has 4 levels (8, 4, 2, 1), so asking for 3 is a truncated chain and
    // needs the force flag.
    EXPECT_ASSERT(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &eight, 3, 0), "GR_TEXTURE_FORCE_MIP_LEVELS");
    HGrTexture forced = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &eight, 3, GR_TEXTURE_FORCE_MIP_LEVELS));
    EXPECT_EQ(Data(forced)->m_levels, 3u);
    EXPECT_TRUE(Data(forced)->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    // An empty texture has no pixel memory yet, though it already counts its levels and may be
    // modified.
    EXPECT_FALSE(Data(forced)->m_bits);
}

// Shows what is left of the caller's flags once they are stored. The ownership flag concerns the
// create call alone and vanishes; cursors and render targets both gain 0x30.
TEST_F(GrTexture2d, FlagsAreNormalised) {
    EXPECT_EQ(IGrTextureNormalizeFlags(GR_TEXTURE_TRANSFER_OWNERSHIP), 0u);
    EXPECT_EQ(IGrTextureNormalizeFlags(GR_TEXTURE_CURSOR), GR_TEXTURE_CURSOR | 0x30u);
    EXPECT_EQ(IGrTextureNormalizeFlags(DDI_TEXTURE_RENDER_TARGET), DDI_TEXTURE_RENDER_TARGET | 0x30u);
    EXPECT_EQ(IGrTextureNormalizeFlags(GR_TEXTURE_ENABLE_MODIFICATION), 0x42u);
}

TEST_F(GrTexture2d, ACursorOfTheWrongSizeIsLoggedAndNotReady) {
    LogCapture log;
    std::vector<uint32_t> pixels(16 * 16);
    GrDims dims{16, 16};
    // The wrong size does not fail the call: a handle still comes back, and the error shows in the
    // log and in the texture never being ready. The capture has to exist before this line to see
    // the message.
    HGrTexture cursor = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_CURSOR));
    EXPECT_TRUE(log.Saw(u"Cursor dimensions must be 32x32"));
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(cursor)));
}

// Every level goes up, level by level, the missing ones built as mips.
TEST_F(GrTexture2d, TheBackEndUploadsEveryLevel) {
    std::vector<uint32_t> pixels(8 * 8, 0xFF336699);
    GrDims dims{8, 8};
    HGrTexture texture = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &dims, 1, 0));
    Upload(texture);
    const std::vector<GrRecordUpload>& uploads = GrRecordUploads();
    // An ASSERT, since the loop below indexes four entries and must not run on fewer. 8x8 halves
    // to 4, 2 and 1.
    ASSERT_EQ(uploads.size(), 4u) << GrRecordLog();
    for (uint32_t level = 0; level < 4; ++level) {
        EXPECT_EQ(uploads[level].level, level);
        EXPECT_EQ(uploads[level].width, 8u >> level);
        EXPECT_EQ(uploads[level].format, GR_FORMAT_ARGB8888);
        uint32_t first;
        std::memcpy(&first, uploads[level].bytes.data(), 4);
        // The source is one flat colour, so averaging cannot change it and the first pixel of each
        // built mip can be compared exactly.
        EXPECT_EQ(first, 0xFF336699u) << "level " << level;
    }
    // Held now: a second preload uploads nothing; the texture's end drops
    // the device's copy.
    Upload(texture);
    EXPECT_EQ(GrRecordUploads().size(), 4u);
    // The id is read before Close, because the handle may not be used afterwards. The release
    // packet shows up once the device is flushed.
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
    Close(texture);
    m_device->Flush();
    auto releases = GrRecordPacketsOf(DDI_CMD_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].As<DdiCmdRelease>().id, id);
    EXPECT_EQ(releases[0].As<DdiCmdRelease>().idType, DDI_ID_TEXTURE);
}

TEST_F(GrTexture2d, ATextureWithoutPixelsUploadsThePlaceholder) {
    GrDims dims{64, 64};
    HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0));
    uint32_t width, height, levels, flags, format, bits;
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(empty));
    IGrTextureGetDesc(id, &width, &height, &levels, &flags);
    // The description is that of the placeholder, 4x4 with one level, and not the 64x64 the
    // texture was created with.
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(levels, 1u);
    ASSERT_EQ(IGrTextureGetFormat(id, 0, &format, &bits), 1u);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    Upload(empty);
    ASSERT_EQ(GrRecordUploads().size(), 1u);
    // A 4x4 DXT1 image is a single block of 8 bytes, which is why exactly 8 are expected.
    EXPECT_EQ(GrRecordUploads()[0].bytes, std::vector<uint8_t>(8, 0xFF));

    HGrTexture target = Keep(GrTextureCreateRenderTarget(&dims, 1));
    EXPECT_EQ(Data(target)->m_format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(Data(target)->GetFlags(), 0x10130u);
    std::vector<uint8_t> out(64);
    EXPECT_ASSERT(DdiTextureBlt(IGrTextureGetId(IGrTextureFromHandle(target)), out.data(), 0, 16, 0),
                  "DDI_TEXTURE_RENDER_TARGET");
}

// Changed regions reach the back end as one union rectangle per flush, and
// not at all while the whole copy is to be dropped.
TEST_F(GrTexture2d, DirtyRectanglesMergeUntilTheFlush) {
    std::vector<uint32_t> pixels(32 * 32, 0xFF000000);
    GrDims dims{32, 32};
    HGrTexture texture = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &dims, 1, 0));
    CIGrTexture2dData* data = Data(texture);
    Upload(texture);   // the device re-reads the description: regions count again
    // Drops the records of the first upload, so that the packets counted below come from the two
    // rectangles.
    GrRecordClearLog();
    const uint32_t a[4] = {0, 0, 8, 8}, b[4] = {16, 4, 32, 12};
    data->AddDirtyRect(a);
    data->AddDirtyRect(b);
    m_device->Flush();
    auto regions = GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u) << GrRecordLog();
    const auto region = regions[0].As<DdiCmdTextureRegion>();
    // The union takes the smaller of the starts and the larger of the ends: x from min(0, 16) = 0
    // to max(8, 32) = 32, y from min(0, 4) = 0 to max(8, 12) = 12. It also covers pixels that
    // neither rectangle touched.
    EXPECT_EQ(region.x0, 0u);
    EXPECT_EQ(region.y0, 0u);
    EXPECT_EQ(region.x1, 32u);
    EXPECT_EQ(region.y1, 12u);
    EXPECT_EQ(GrRecordUploads().back().rect[2], 32u);

    // Invalidate comes first, so the rectangle added after it has nothing left to update and no
    // region packet may follow.
    data->Invalidate();
    data->AddDirtyRect(a);
    GrRecordClearLog();
    m_device->Flush();
    EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION).empty());
}

// Sharing works at two depths. A fixed texture is shared as the same object, while a modifiable
// one gets a second texture object over the same data, which is split when one side is written.
TEST_F(GrTexture2d, SharingAndCopyOnWrite) {
    std::vector<uint32_t> pixels(8 * 8, 0xFF0000FF);
    GrDims dims{8, 8};
    HGrTexture fixed = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &dims, 1, 0));
    HGrTexture second = Keep(GrTextureCreateShared(fixed));
    EXPECT_EQ(IGrTextureFromHandle(second), IGrTextureFromHandle(fixed));

    HGrTexture mine =
        Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture theirs = Keep(GrTextureCreateShared(mine));
    EXPECT_NE(IGrTextureFromHandle(theirs), IGrTextureFromHandle(mine));
    EXPECT_EQ(Data(theirs), Data(mine));

    // Changing one gives it data of its own; the other keeps the old pixels.
    const uint32_t clones = IGrTextureGetCloneCount();
    std::vector<uint32_t> red(8 * 8, 0xFFFF0000);
    HGrTexture source = Keep(GrTextureCreate(Levels(red), GR_FORMAT_ARGB8888, &dims, 1, 0));
    GrPoint at{0, 0};
    GrTextureBltWhole(mine, &at, source, 0);
    // The counter is compared with its value just before the blit, as other tests may have cloned
    // too. Exactly one more means that only the written side was copied.
    EXPECT_EQ(IGrTextureGetCloneCount(), clones + 1);
    ASSERT_NE(Data(theirs), Data(mine));
    EXPECT_EQ(static_cast<uint32_t*>(Data(mine)->m_bits[0])[0], 0xFFFF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(Data(theirs)->m_bits[0])[0], 0xFF0000FFu);
}

TEST_F(GrTexture2d, TheDestroyCallbackRunsOnceBeforeTheDataLosesTheOwner) {
    GrDims dims{4, 4};
    // Made through the internal call and not given to Keep: the test holds the sole reference, so
    // Release below ends the texture and runs the callback.
    CIGrTexture* texture = IGrTextureCreateEmpty(GR_FORMAT_ARGB8888, {4, 4}, 0, 0);
    static uint32_t s_calls, s_ownersSeen;
    // The callback is a plain function pointer and cannot capture, hence the statics. They are
    // reset because they would keep their values if the test ran again in the same process.
    s_calls = 0;
    IGrTextureSetDestroyCallback(
        texture,
        [](CIGrTexture* t, void*) {
            ++s_calls;
            // Reading the count through m_data works only while the texture is still attached. An
            // owner count of 1 shows the data has not yet been let go.
            s_ownersSeen = t->m_data->m_ownerCount;
        },
        nullptr);
    texture->Release();
    EXPECT_EQ(s_calls, 1u);
    EXPECT_EQ(s_ownersSeen, 1u);
    (void)dims;
}

TEST_F(GrTexture2d, TransferredBlocksAreAdoptedOrCopiedAndFreed) {
    void** own = ImgMemAlloc(GR_FORMAT_ARGB8888, {8, 8}, 0, nullptr);
    GrDims dims{8, 8};
    HGrTexture adopted = Keep(GrTextureCreate(own, GR_FORMAT_ARGB8888, &dims, 4, GR_TEXTURE_TRANSFER_OWNERSHIP));
    // The same pointer proves adoption without a copy. From here on the texture owns the block, so
    // the test must not free it.
    EXPECT_EQ(Data(adopted)->m_bits, own);

    // A block of another layout is copied and freed (the heap checker
    // catches a leak or a second free).
    void** other = ImgMemAlloc(GR_FORMAT_ARGB8888, {8, 8}, 1, nullptr);
    std::fill_n(static_cast<uint32_t*>(other[0]), 64, 0xFF00FF00u);
    HGrTexture copied = Keep(GrTextureCreate(other, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_NE(Data(copied)->m_bits, other);
    // Level 3 is the 1x1 end of the chain. The block supplied only level 0, so this pixel was
    // built from it, and the flat fill makes its value predictable.
    EXPECT_EQ(static_cast<uint32_t*>(Data(copied)->m_bits[3])[0], 0xFF00FF00u);
}

// The device's frame end reaches the texture layer: the budget starts
// again and the pending files are polled.
TEST_F(GrTexture2d, TheFrameEndResetsTheBudgetAndPolls) {
    GrDims dims{4, 4};
    HGrTexture texture = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0));
    (void)texture;
    GrDeviceHookProc budget = IGrDeviceGetHook(GR_HOOK_TEXTURE_BUDGET);
    GrDeviceHookProc poll = IGrDeviceGetHook(GR_HOOK_POLL_TEXTURE_FILES);
    // Both hooks are called directly below, so a missing one has to stop the test here.
    ASSERT_TRUE(budget && poll);
    std::vector<uint32_t> pixels(16 * 16, 0x80FFFFFF);
    GrDims side{16, 16};
    HGrTexture from = Keep(GrTextureCreate(Levels(pixels), GR_FORMAT_ARGB8888, &side, 1, 0));
    HGrTexture into = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &side, 0, 0));
    GrPoint at{0, 0};
    GrTextureBltWhole(into, &at, from, GR_BLT_BLEND);
    // One blended blit counts as one modification. Expecting exactly 1 also means the counter
    // stands at 0 beforehand and that creating the textures does not raise it.
    EXPECT_EQ(IGrTextureGetModCounter(), 1u);
    budget(m_device->Id());
    EXPECT_EQ(IGrTextureGetModCounter(), 0u);
    // The frame number runs on across tests, so only its step is checked.
    const uint32_t frame = IGrTextureFileFrame();
    poll(m_device->Id());
    EXPECT_EQ(IGrTextureFileFrame(), frame + 1);
}

TEST_F(GrTexture2d, RenderTargetDimsChangeAndTheDeviceDropsItsCopy) {
    GrDims dims{64, 64};
    HGrTexture target = Keep(GrTextureCreateRenderTargetEx(&dims, GR_FORMAT_RGB565, 1));
    EXPECT_EQ(Data(target)->GetFlags(), 0x10330u);
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(target));
    // Nothing is uploaded in this test, so the id is marked on the device by hand before the
    // dimensions change.
    IGrIdSetDirty(m_device->Id(), DDI_ID_TEXTURE, id);
    GrDims bigger{128, 32};
    GrTextureSetRenderTargetDims(target, &bigger, GR_FORMAT_ARGB8888);
    m_device->Flush();
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_RELEASE).size(), 1u);
    uint32_t width, height, levels, flags;
    // The id taken before the change is used again here: new dimensions and format replace the
    // description but keep the texture's identity.
    IGrTextureGetDesc(id, &width, &height, &levels, &flags);
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 32u);
    EXPECT_EQ(levels, 1u);
}

}  // namespace
