// Image lists: page geometry, index reuse, materials made on demand and
// the pixels that copies, blits and compositions leave.
#include "base/rtl/log/log_testing.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"
#include "engine/gr/readback/grreadback_testing.h"
#include "testing/zv_test.h"

namespace {

// Runs image lists against the graphics readback, so that the tests can look at the materials,
// textures and pixels that result. SetUp resets the readback, tests pass handles to Keep, and
// TearDown closes those and expects no live graphics object, which turns a reference leaked by the
// list into a failure. Source makes textures whose pixels encode their own position, so a value
// found on a page tells where it was copied from. The last test goes through a frame instead and
// checks the quad drawn from a list's image.
class FrameImageListTest : public ::testing::Test {
protected:
    void SetUp() override { GrReadbackReset(); }
    void TearDown() override {
        // Closes in the order kept, so a list may go before materials obtained from it; each
        // handle is a reference of its own.
        for (HHandle handle : m_handles)
            HandleCloseSafe(handle);
        EXPECT_EQ(GrReadbackLiveObjects(), 0u) << GrReadbackDescribeLive();
    }
    // Returns its argument so that a creation call can be wrapped in place. A handle kept here
    // must not be closed by the test as well.
    HHandle Keep(HHandle handle) {
        m_handles.push_back(handle);
        return handle;
    }
    // An ARGB source texture whose pixel (x, y) is 0xff000000 | y << 8 | x.
    HGrTexture Source(uint32_t side) {
        GrDims dims{side, side};
        HGrTexture texture = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0));
        // Pixel (8, 4) becomes 0xff000408. Sides up to 256 keep x and y in separate bytes.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                GrReadbackTextureSetPixel(texture, x, y, 0xff000000u | y << 8 | x);
        return texture;
    }
    // The page texture of layer under the image's material.
    const void* PageOf(HFrameImageList list, uint32_t index, uint32_t layer = 0) {
        FramePoint dims, pos;
        HGrMaterial material = FrameImageListGetImage(list, index, &dims, &pos);
        // The number counts the textures in the material, not the list's layers, since the list
        // leaves out layers without a page; at() throws when there is no such texture. The pointer
        // holds no reference and stays good after the close below only because the list keeps its
        // page.
        const void* texture = GrReadbackMaterial(material).textures.at(layer);
        HandleClose(material);
        return texture;
    }
    std::vector<HHandle> m_handles;
    LogCapture m_log;
};

// Expected values follow one pattern: texDims is (image side - 1) / page side, and texPos is (cell
// corner + 0.5) / page side. The art lists are created with 24 images, so their index has to be
// below 24.
struct GeometryCase {
    const char* name;
    bool empty;          // an empty list, else one loaded from art of artDims
    GrDims imgDims;
    GrDims artDims;
    uint32_t index;
    FramePoint texDims, texPos;
};

// In the last row 2 x 3 images sit two to a 4 x 4 page, so image 5 is the second image of page 2
// and starts at x = 2.
const GeometryCase s_geometry[] = {
    // 24 x 24 images on 32 x 32 pages, one each: image 5 is on page 5 at (0, 0).
    {"empty 24", true, {24, 24}, {}, 5, {23.0f / 32, 23.0f / 32}, {0.5f / 32, 0.5f / 32}},
    // Eight per row on a 256 x 128 page: image 9 is in column 1, row 1.
    {"art 256x128", false, {32, 32}, {256, 128}, 9, {31.0f / 256, 31.0f / 128},
     {32.5f / 256, 32.5f / 128}},
    {"art 256x256", false, {32, 32}, {256, 256}, 1, {31.0f / 256, 31.0f / 256}, {32.5f / 256, 0.5f / 256}},
    // Small images still get a page the front end can make.
    {"empty 2", true, {2, 3}, {}, 5, {1.0f / 4, 2.0f / 4}, {2.5f / 4, 0.5f / 4}},
};

TEST_F(FrameImageListTest, PageGeometry) {
    for (const GeometryCase& c : s_geometry) {
        SCOPED_TRACE(c.name);
        HFrameImageList list = c.empty ? FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 2, 0, c.imgDims)
                                       : FrameImageListCreate(GR_FORMAT_ARGB8888, 2, 0, c.imgDims, c.artDims,
                                                              "ui\\icons.tex", 24);
        ASSERT_TRUE(list);
        // An empty list has no valid index yet. Allocation returns 0, 1, 2 and so on, and the loop
        // stops once it has returned c.index itself: six calls for index 5.
        while (c.empty && FrameImageListAllocIndex(list) < c.index) {
        }
        FramePoint dims, pos;
        HGrMaterial material = FrameImageListGetImage(list, c.index, &dims, &pos);
        EXPECT_FLOAT_EQ(dims.x, c.texDims.x);
        EXPECT_FLOAT_EQ(dims.y, c.texDims.y);
        EXPECT_FLOAT_EQ(pos.x, c.texPos.x);
        EXPECT_FLOAT_EQ(pos.y, c.texPos.y);
        GrReadbackMaterialInfo info = GrReadbackMaterial(material);
        // No material flags were set on the list, so it passes FRAME_MATERIAL_FLAGS alone.
        EXPECT_EQ(info.flags, 0x3e0u);
        // The list was created with layer flags 0; what is seen here is the part it adds itself.
        EXPECT_EQ(info.layerFlags, std::vector<uint32_t>{0x180});
        EXPECT_EQ(info.texOps, std::vector<uint32_t>{2});
        if (c.empty) {
            EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u);   // only the image's page was made
        }
        // Both handles are closed inside the loop rather than kept, because the live texture count
        // above must start from zero for each row.
        HandleClose(material);
        EXPECT_EQ(FrameImageListGetDims(list).x, float(c.imgDims.x));
        HandleClose(list);
    }
}

TEST_F(FrameImageListTest, IndicesAreReusedNewestFirst) {
    HFrameImageList list = Keep(FrameImageListCreate(0, 2, 0, {32, 32}, {256, 128}, "ui\\icons.tex", 24));
    // The art's 24 images occupy indices 0 to 23.
    EXPECT_EQ(FrameImageListAllocIndex(list), 24u);
    FrameImageListFreeIndex(list, 3);
    FrameImageListFreeIndex(list, 7);
    // 7 was freed last and so comes back first, then 3; with the free list empty again the counter
    // goes on at 25.
    EXPECT_EQ(FrameImageListAllocIndex(list), 7u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 3u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 25u);
    FramePoint dims, pos;
    // The counter now stands at 26, which makes 26 the first index out of range.
    EXPECT_ASSERT(FrameImageListGetImage(list, 26, &dims, &pos), "index < m_nextIndex");
    FrameImageListFreeIndex(list, 5);
    EXPECT_ASSERT(FrameImageListGetImage(list, 5, &dims, &pos), "index != *ptr");
    // Index 4 is valid, so only the null texDims can raise this assert.
    EXPECT_ASSERT(FrameImageListGetImage(list, 4, nullptr, &pos), "texDims");
    EXPECT_ASSERT(FrameImageListAllocIndex(nullptr), "imgList");
}

TEST_F(FrameImageListTest, ListsWithoutRoomForAnImageAreRefused) {
    // One side well over the limit, one over by a single pixel, and a zero on each axis.
    for (GrDims dims : {GrDims{600, 32}, GrDims{32, 513}, GrDims{0, 16}, GrDims{16, 0}}) {
        // Without this, the message logged for an earlier size would satisfy the check for a later
        // one.
        m_log.Clear();
        EXPECT_EQ(FrameImageListCreateEmpty(0, 2, 0, dims), nullptr);
        EXPECT_TRUE(m_log.Saw(u"image list of")) << dims.x << "x" << dims.y;
    }
    // The limit itself is accepted.
    HFrameImageList largest = FrameImageListCreateEmpty(0, 2, 0, {512, 512});
    EXPECT_NE(largest, nullptr);
    HandleCloseSafe(largest);
}

TEST_F(FrameImageListTest, BlitsAndDrawsLandAtTheImagesPlace) {
    HFrameImageList list = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 2, 0, {16, 16}));
    HGrTexture source = Source(64);
    // Makes indices 0 to 2 valid. Each 16 x 16 page holds one image, so image 2 starts at (0, 0)
    // of its own page and page pixels equal image pixels below.
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(list);
    // Image 2: the 16 x 16 region of the source that starts at (8, 4).
    FrameImageListDraw(list, 2, source, {8, 4}, 0, 0);
    const void* page = PageOf(list, 2);
    EXPECT_EQ(GrReadbackTextureObjectPixel(page, 0, 0), 0xff000408u);
    // The image's last pixel comes from source (8 + 15, 4 + 15) = (23, 19), which is 0x17 and
    // 0x13.
    EXPECT_EQ(GrReadbackTextureObjectPixel(page, 15, 15), 0xff001317u);
    // A blit at an offset inside the image.
    GrRect rect{0, 0, 2, 2};
    FrameImageListBlt(list, 2, {5, 6}, source, &rect, 0, 0);
    // The rectangle's corner (0, 0) lands at (5, 6), so its pixel (1, 1) is found at (6, 7).
    EXPECT_EQ(GrReadbackTextureObjectPixel(page, 5, 6), 0xff000000u);
    EXPECT_EQ(GrReadbackTextureObjectPixel(page, 6, 7), 0xff000101u);
    // Blending draws over what is there.
    GrDims one{4, 4};
    HGrTexture half = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &one, 0, 0));
    GrReadbackTextureSetPixel(half, 0, 0, 0x80ffffffu);
    GrRect pixel{0, 0, 1, 1};
    FrameImageListBlt(list, 2, {0, 0}, half, &pixel, 0, 1);
    uint32_t blended = GrReadbackTextureObjectPixel(page, 0, 0);
    EXPECT_EQ(blended >> 24, 0xffu);
    // Half-transparent white over a blue of 0x08 must end strictly between the two; the loose
    // bounds leave the exact rounding open.
    EXPECT_GT(blended & 0xff, 0x08u);
    EXPECT_LT(blended & 0xff, 0xffu);
    // Copies between lists of one image size.
    HFrameImageList other = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 2, 0, {16, 16}));
    FrameImageListAllocIndex(other);
    FrameImageListCopy(other, 0, list, 2, 0);
    // The blits above touched only the pixels near (0, 0) and (5, 6), so the far corner still
    // holds the value drawn first.
    EXPECT_EQ(GrReadbackTextureObjectPixel(PageOf(other, 0), 15, 15), 0xff001317u);
    // Differs from the other list in width alone, which is enough to be refused.
    HFrameImageList wider = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 2, 0, {32, 16}));
    FrameImageListAllocIndex(wider);
    EXPECT_ASSERT(FrameImageListCopy(wider, 0, list, 2, 0), "m_imgDims == srcList.m_imgDims");
}

TEST_F(FrameImageListTest, WritingANewLayerPageMakesTheMaterialAgain) {
    HFrameImageList list = Keep(FrameImageListCreate(0, 2, 0, {32, 32}, {256, 128}, "ui\\icons.tex", 24));
    FramePoint dims, pos;
    HGrMaterial first = Keep(FrameImageListGetImage(list, 9, &dims, &pos));
    HGrMaterial again = Keep(FrameImageListGetImage(list, 9, &dims, &pos));
    // The two handles are separate duplicates, so it is the objects behind them that are compared
    // to show the material was reused.
    EXPECT_EQ(GrReadbackMaterial(first).object, GrReadbackMaterial(again).object);
    // Op argument 0x1 with the argument it reads (0x10): the shader builder
    // refuses an op argument alone.
    FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 5, 0x11);
    // A list starts with one layer, so the push above filled the second and last place.
    EXPECT_ASSERT(FrameImageListPushLayer(list, 0, 5, 0), "layer < LAYERS");
    HGrTexture source = Source(64);
    FrameImageListDraw(list, 9, source, {0, 0}, 0, 2);   // into layer 1
    HGrMaterial rebuilt = Keep(FrameImageListGetImage(list, 9, &dims, &pos));
    GrReadbackMaterialInfo info = GrReadbackMaterial(rebuilt);
    // The comparison means something because first is still held: its object is alive, so the new
    // one cannot have taken its address.
    EXPECT_NE(info.object, GrReadbackMaterial(first).object);
    EXPECT_EQ(info.textures.size(), 2u);
    EXPECT_EQ(info.texOps, (std::vector<uint32_t>{2, 5}));
    // The pushed 0x11 joined with the list's own 0x180 gives 0x191.
    EXPECT_EQ(info.layerFlags, (std::vector<uint32_t>{0x180, 0x191}));
    FrameImageListSetMaterialFlags(list, 0x4, 3);
    EXPECT_ASSERT(FrameImageListSetMaterialFlags(list, 0, 17), "sortOrder < GR_SORTS");
}

TEST_F(FrameImageListTest, ArgbComposesTheLayers) {
    HFrameImageList list = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 2, 0, {12, 12}));
    FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 2, 0);
    FrameImageListAllocIndex(list);
    GrDims dims{4, 4};
    HGrTexture red = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0));
    HGrTexture blue = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0));
    GrReadbackTextureSetPixel(red, 0, 0, 0xffff0000u);
    GrReadbackTextureSetPixel(blue, 0, 0, 0x800000ffu);
    GrRect pixel{0, 0, 1, 1};
    // (11, 11) is the last pixel of a 12 x 12 image, still inside its cell on the 16 x 16 page.
    FrameImageListBlt(list, 0, {11, 11}, red, &pixel, 0, 0);
    // Flags 2 selects layer 1 without blending, so the half-transparent blue is stored as it is,
    // and the mixing is left to FrameImageListGetArgb.
    FrameImageListBlt(list, 0, {11, 11}, blue, &pixel, 0, 2);
    FramePoint imgDims, imgPos;
    HGrTexture argb = Keep(FrameImageListGetArgb(list, 0, &imgDims, &imgPos));
    EXPECT_EQ(GrReadbackTextureDims(argb).x, 16u);
    // 12 rounds up to a 16-pixel texture, and the region spans 12 - 1 pixels of it.
    EXPECT_FLOAT_EQ(imgDims.x, 11.0f / 16);
    EXPECT_FLOAT_EQ(imgPos.y, 0.5f / 16);
    uint32_t pixelOut = GrReadbackTexturePixel(argb, 11, 11);
    EXPECT_EQ(pixelOut >> 24, 0xffu);
    // Alpha 0x80 splits the result about evenly, so blue and red should each be near 0x80; 0x70
    // leaves room for rounding.
    EXPECT_GT(pixelOut & 0xff, 0x70u);          // blue drawn over
    EXPECT_GT(pixelOut >> 16 & 0xff, 0x70u);    // red shows through
    // A pixel written in neither layer stays fully clear after the composition.
    EXPECT_EQ(GrReadbackTexturePixel(argb, 0, 0), 0u);
}

// An image in a content layer: a quad over the page material's region.
class FrameContentImageTest : public frametest::FrameTest {};

TEST_F(FrameContentImageTest, ContentImageQuadUsesTheImagesTextureRegion) {
    // Not passed to Keep, since the test closes it midway to see what outlives it.
    HFrameImageList list = FrameImageListCreate(0, 2, 0, {32, 32}, {256, 128}, "ui\\icons.tex", 24);
    HGrModel model = nullptr;
    frametest::RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameRect rect{0, 0, 32, 32};
        FrameSetContentImage(hdr->frameId, &rect, list, 9, 2, &model);
        return 0;
    });
    FrameId frame = frametest::MakeFrame(0);
    FrameSetRect(frame, {100, 100}, {32, 32});
    Step();
    // Set only if the paint handler ran during Step, so this also shows that the frame was asked
    // to paint.
    ASSERT_NE(model, nullptr);
    std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    EXPECT_FLOAT_EQ(v[0].u, 32.5f / 256);                 // bottom-left: start u, end v
    EXPECT_FLOAT_EQ(v[0].v, 32.5f / 128 + 31.0f / 128);
    EXPECT_FLOAT_EQ(v[3].u, 32.5f / 256 + 31.0f / 256);   // top-right: end u, start v
    EXPECT_FLOAT_EQ(v[3].v, 32.5f / 128);
    // The frame sits at (100, 100) and is 32 on each side, so it covers 100 to 132 on both axes.
    EXPECT_EQ(*DrawnRect(frame), (GrReadbackRect{100, 100, 132, 132}));
    HandleClose(model);
    HandleClose(list);   // the frame's model keeps the page material
    Step();
    EXPECT_EQ(*DrawnRect(frame), (GrReadbackRect{100, 100, 132, 132}));
}

}  // namespace
