// Composite textures on the real graphics front end over the recording
// back end: the piece cache (half resolution under bit 31, the placeholder
// scaled up from the companion and replaced once the file arrives), the
// blit textures' sizes, the masked tinted blit against a reference made in
// the test, the components' flags, and the tabard's patterns.
#include "engine/composite/compcomponent.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptabard.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compgear.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "game/const/composite.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A texture file of one colour per level (level l: argb + l), ARGB, with
// its full chain.
std::vector<uint8_t> TexFile(uint32_t w, uint32_t h, uint32_t argb) {
    // The allocator hands back an array of level pointers. They stay valid until GrImageFree
    // below, so the file's bytes must be written before it.
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u{w, h}, 0, nullptr);
    uint32_t levels = 0;
    // Each side halves but stops at 1, so 16x8 runs 16x8, 8x4, 4x2, 2x1, 1x1. The break at 1x1 is
    // needed because the sizes no longer change there and the loop would otherwise read the
    // pointer after the last level.
    for (uint32_t x = w, y = h; bits[levels]; x = std::max(1u, x / 2), y = std::max(1u, y / 2)) {
        auto* p = static_cast<uint32_t*>(bits[levels]);
        // Adding the level number makes each level recognisable in a pixel check: 0xFF00FF00
        // becomes 0xFF00FF01 at level 1. It is plain integer addition, so a blue byte of 0xFF
        // carries into green.
        std::fill(p, p + size_t(x) * y, argb + levels);
        ++levels;
        if (x == 1 && y == 1)
            break;
    }
    TArray<uint8_t> data;
    // EXPECT, not ASSERT, because the function returns a value and ASSERT can only return from a
    // void one. A failed write marks the test and the code still runs on to free the levels.
    EXPECT_TRUE(GrImageWrite(&data, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{w, h}, 0));
    GrImageFree(bits);
    return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

CIGrTexture2dData* TexData(HGrTexture texture) { return IGrTexture2dGetData(IGrTextureFromHandle(texture)); }

// Reads one texel of a level. The texture must be ARGB8888, and x and y must lie inside that
// level, not just inside level 0, because nothing checks them. A level without pixels reads as 0.
uint32_t TexPixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t level = 0) {
    void* pixels = nullptr;
    uint32_t format = 0;
    Coord2u dims{0, 0};
    // GetLevel gives the dimensions of the level asked for, and their x is the row length for the
    // index below. Level 2 of a 32x16 texture has rows of 8 texels.
    TexData(texture)->GetLevel(level, &pixels, &format, &dims);
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    return pixels ? static_cast<const uint32_t*>(pixels)[size_t(y) * dims.x + x] : 0;
}

HGrTexture SolidTexture(uint32_t w, uint32_t h, uint32_t argb, uint32_t format = GR_FORMAT_ARGB8888) {
    // The pixels are always built as ARGB. Any other format is reached by blitting that texture
    // into an empty one, which leaves the conversion to the engine's own blitter.
    std::vector<uint32_t> pixels(size_t(w) * h, argb);
    const void* levels[1] = {pixels.data()};
    const GrDims dims{w, h};
    HGrTexture argbTex = GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    if (format == GR_FORMAT_ARGB8888)
        return argbTex;
    HGrTexture other = GrTextureCreateEmpty(format, &dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    const GrPoint at{0, 0};
    GrTextureBltWhole(other, &at, argbTex, 0);
    // Only the converted texture goes back to the caller, so the ARGB intermediate has to be
    // closed here.
    HandleClose(argbTex);
    return other;
}

class CompositeTextureTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        GrTextureLimitModifications(0);
    }
    void TearDown() override {
        // The list can hold a null, because Keep records a handle before the test has checked it.
        for (HGrTexture texture : m_textures)
            HandleCloseSafe(texture);
        for (HModel model : m_models)
            HandleClose(model);
        // The piece cache and the loaded records outlive a test. Tests here expect exact entry
        // counts, so an entry left behind by one would make the next one fail.
        CompositeCacheClear();
        CompositeDataClear();
        MdlModelFixture::TearDown();
    }
    // Hands the handle to the fixture, which closes it in TearDown even when an ASSERT leaves the
    // test early. Pass each handle once and don't close it in the test, or it is closed twice.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }
    // Stores the file in stream 0. The ASSERT only returns from this helper, so after a failed Put
    // the test is marked failed but carries on.
    void Put(uint32_t fileId, uint32_t w, uint32_t h, uint32_t argb) {
        ASSERT_TRUE(m_archive.Put(fileId, 0, TexFile(w, h, argb)));
    }
    // A model whose skin and armour pages are the given textures.
    HModel PagedModel(HGrTexture skin, HGrTexture armor) {
        Cache(u"paged.mdl", MinimalSkeleton());
        // The array is indexed by blit id: skin is 0, armour is 1, and the remaining entries are
        // null. A null argument therefore gives a model without that page.
        HGrTexture pages[MODEL_NUM_TEX_BLITIDS] = {skin, armor};
        const GrVector3 at{0, 0, 0};
        m_models.push_back(ModelCreate(u"paged.mdl", &at, 0, pages));
        return m_models.back();
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    std::vector<HGrTexture> m_textures;
    std::vector<HModel> m_models;
};

TEST_F(CompositeTextureTest, HalfResolutionLoadsTheCompanionUnderBit31) {
    // The companion's id is the file id plus one, and it has half the size: 501 at 32x32 belongs
    // to 500 at 64x64.
    Put(500, 64, 64, 0xFF102030);
    Put(501, 32, 32, 0xFF405060);
    // The flag starts at the opposite of the expected answer, so the check below also fails if the
    // call never writes it. Other tests here use the same trick.
    bool placeholder = true;
    HGrTexture half = Keep(CompositeTextureGet(500, COMPOSITE_TEX_HALF, &placeholder));
    EXPECT_FALSE(placeholder);
    EXPECT_TRUE(CompositeCacheFind(500 | COMPOSITE_CACHE_HALF_KEY, nullptr));
    EXPECT_FALSE(CompositeCacheFind(500, nullptr));
    // Flags 3 for the same file: the same entry.
    HGrTexture again = Keep(CompositeTextureGet(500, COMPOSITE_TEX_HALF | COMPOSITE_TEX_PLACEHOLDER, &placeholder));
    // Only the half-resolution flag is part of the key, not the placeholder flag, so flags 1 and 3
    // both lead to 0x800001F4 (500 with bit 31).
    EXPECT_EQ(CompositeCacheCount(), 1u);
    // Each call returns a handle of its own, so sharing is tested on the textures behind the
    // handles.
    EXPECT_EQ(IGrTextureFromHandle(again), IGrTextureFromHandle(half));
    // Full resolution is an entry of its own.
    HGrTexture full = Keep(CompositeTextureGet(500, 0, &placeholder));
    EXPECT_EQ(CompositeCacheCount(), 2u);
    EXPECT_NE(IGrTextureFromHandle(full), IGrTextureFromHandle(half));
}

TEST_F(CompositeTextureTest, APlaceholderIsScaledUpFromTheCompanionUntilTheFileArrives) {
    // Only the companion is stored. File 600 stays missing until the later Put, and that is what
    // makes the first request a placeholder.
    Put(601, 16, 8, 0xFF00FF00);
    bool placeholder = false;
    HGrTexture first = Keep(CompositeTextureGet(600, COMPOSITE_TEX_PLACEHOLDER, &placeholder));
    EXPECT_TRUE(placeholder);
    // Twice the companion, one level more: the companion's levels below.
    EXPECT_EQ(TexData(first)->m_dims.x, 32u);
    EXPECT_EQ(TexData(first)->m_dims.y, 16u);
    EXPECT_EQ(TexPixel(first, 5, 5, 0), 0xFF00FF00u);
    EXPECT_EQ(TexPixel(first, 3, 3, 1), 0xFF00FF00u);
    // Level 2 of the placeholder is the companion's level 1, whose colour TexFile raised by one.
    // Levels 0 and 1 both show the companion's level 0, once scaled up and once as it is.
    EXPECT_EQ(TexPixel(first, 1, 1, 2), 0xFF00FF01u);

    HGrTexture second = Keep(CompositeTextureGet(600, COMPOSITE_TEX_PLACEHOLDER, &placeholder));
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(IGrTextureFromHandle(second), IGrTextureFromHandle(first));

    Put(600, 32, 16, 0xFFFF0000);
    // The cached placeholder doesn't satisfy this request now that the file exists. The real
    // texture takes over the same key, so the count below stays at 1 instead of growing to 2.
    HGrTexture real = Keep(CompositeTextureGet(600, 0, &placeholder));
    EXPECT_FALSE(placeholder);
    EXPECT_NE(IGrTextureFromHandle(real), IGrTextureFromHandle(first));
    bool cachedPlaceholder = true;
    ASSERT_TRUE(CompositeCacheFind(600, &cachedPlaceholder));
    EXPECT_FALSE(cachedPlaceholder);
    EXPECT_EQ(CompositeCacheCount(), 1u);
}

TEST_F(CompositeTextureTest, AMissingFileIsLoggedAndStillMade) {
    // The capture has to exist before the request, or the message is missed. Neither 700 nor its
    // companion 701 is stored, so there is nothing to scale up and the result isn't reported as a
    // placeholder.
    LogCapture log;
    bool placeholder = true;
    HGrTexture texture = Keep(CompositeTextureGet(700, COMPOSITE_TEX_PLACEHOLDER, &placeholder));
    EXPECT_NE(texture, nullptr);
    EXPECT_FALSE(placeholder);
    EXPECT_TRUE(log.Saw(u"Composite texture file 700 missing."));
}

TEST_F(CompositeTextureTest, BlitTexturesTakeThePagesSizesAtEachResolution) {
    const struct {
        uint32_t blit, resolution, x, y;
    } cases[] = {{0, 0, 512, 256}, {0, 1, 256, 128}, {1, 0, 512, 512}, {1, 1, 256, 256}, {2, 0, 256, 128},
                 {2, 1, 128, 64}};
    for (const auto& c : cases) {
        HGrTexture texture = Keep(CompositeBlitTextureCreate(c.blit, c.resolution, COMPOSITE_TEXTURE_FLAGS));
        EXPECT_EQ(TexData(texture)->m_dims.x, c.x) << c.blit << " " << c.resolution;
        EXPECT_EQ(TexData(texture)->m_dims.y, c.y) << c.blit << " " << c.resolution;
        // The format depends on the blit id alone; only the size changes with the resolution.
        EXPECT_EQ(TexData(texture)->m_format, ConstCompositeGetFormat(c.blit));
    }
    EXPECT_EQ(CompositeMaskedTempDims(200, 100).x, 256u);
    EXPECT_EQ(CompositeMaskedTempDims(200, 100).y, 128u);
    // Sides go up to powers of two, as 200x100 to 256x128 shows. Bounds taller than wide also get
    // their width raised to the height: 100x200 gives 256x256, not 128x256.
    EXPECT_EQ(CompositeMaskedTempDims(100, 200).x, 256u);
    EXPECT_EQ(CompositeMaskedTempDims(100, 200).y, 256u);
    EXPECT_EQ(CompositeMaskedTempDims(64, 64).x, 64u);
}

// A piece's skin texture (the bounds' size, one colour) tinted through a
// mask that covers its left half: inside the regions the masked half shows
// the tinted colour, the rest the untinted one; outside the regions the page
// keeps its colour. The tinted colour is the adjust service's on a copy.
TEST_F(CompositeTextureTest, AMaskedTintPaintsOnlyWhereTheMaskLets) {
    constexpr uint32_t PROFESSION = 1, SEX = 0, COMPONENT = 0;
    const GrRect bounds = CompositeRegionBounds(PROFESSION, SEX, COMPOSITE_BLIT_SKIN, COMPONENT);
    // Inverted bounds mean the component paints nothing on this page. The test must stop here,
    // because the unsigned casts below would turn a negative width into a huge one.
    ASSERT_LT(bounds.left, bounds.right) << "the layout paints component 0 on the skin page";
    const uint32_t w = uint32_t(bounds.right - bounds.left), h = uint32_t(bounds.bottom - bounds.top);
    const GrDims page = ConstCompositeGetDims(COMPOSITE_BLIT_SKIN);

    // The page is made in ARGB so that TexPixel can read it, and in opaque black so that untouched
    // texels stand out from both the source colour and the tinted one.
    HGrTexture skinPage = Keep(SolidTexture(page.x, page.y, 0xFF000000));
    HModel model = PagedModel(skinPage, nullptr);
    HGrTexture target = nullptr;
    ModelGetTexture(model, COMPOSITE_BLIT_SKIN, &target, nullptr);
    ASSERT_NE(target, nullptr);
    Keep(target);

    constexpr uint32_t SOURCE = 0xFFC08040;
    HGrTexture source = Keep(SolidTexture(w, h, SOURCE));
    std::vector<uint32_t> maskPixels(size_t(w) * h);
    // The mask has the size of the bounds, and w / 2 rounds down, so with an odd width the middle
    // column is on the unmasked side. The check further down uses the same expression.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            maskPixels[size_t(y) * w + x] = x < w / 2 ? 0xFFFFFFFF : 0x00000000;
    const void* maskLevels[1] = {maskPixels.data()};
    const GrDims maskDims{w, h};
    HGrTexture mask = Keep(GrTextureCreate(maskLevels, GR_FORMAT_ARGB8888, &maskDims, 1, 0));

    const ConstColorRecord tint = {{0.1f, 1.0f, 2.0f, 0.8f, 0.9f}};
    CompositeTextureBlitTinted(model, source, PROFESSION, SEX, COMPOSITE_BLIT_SKIN, COMPONENT, 0, COMPOSITE_BLT_BLEND,
                               tint, mask);

    // The reference: the source colour through the same temporary's format
    // and the same adjustment.
    HGrTexture reference = Keep(SolidTexture(4, 4, SOURCE, GR_FORMAT_DXT5));
    // DXT5 is lossy, so a reference tinted in ARGB could differ by a few steps from what the blit
    // paints. A 4x4 texture is exactly one DXT5 block.
    CompositeColorApply(tint, reference);
    HGrTexture refArgb = Keep(SolidTexture(4, 4, 0));
    const GrPoint origin{0, 0};
    GrTextureBltWhole(refArgb, &origin, reference, 0);
    const uint32_t tinted = TexPixel(refArgb, 1, 1) | 0xFF000000;
    // If the tint left the colour as it was, both halves of the mask would look alike and the
    // comparison below would prove nothing.
    ASSERT_NE(tinted, SOURCE);

    uint32_t count = 0;
    const ConstBlitRect* regions = ConstCompositeGetBlits(PROFESSION, SEX, COMPOSITE_BLIT_SKIN, COMPONENT, &count);
    ASSERT_GT(count, 0u);
    uint32_t checked = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ConstBlitRect& r = regions[i];
        for (int32_t y = r.top; y < r.bottom; y += 3) {
            for (int32_t x = r.left; x < r.right; x += 3) {
                // The mask spans the whole bounds, so the offset is taken from bounds.left and not
                // from the region's own left edge. With bounds from 10 and w = 20, x = 19 is
                // masked and x = 20 is not. The bounds enclose each region, so the subtraction
                // can't go negative.
                const bool masked = uint32_t(x - bounds.left) < w / 2;
                const uint32_t want = masked ? tinted : SOURCE;
                // Alpha is forced to opaque on both sides, so only the colour is compared.
                ASSERT_EQ(TexPixel(target, uint32_t(x), uint32_t(y)) | 0xFF000000, want) << x << "," << y;
                ++checked;
            }
        }
    }
    // Without this the test would pass when all the regions are empty and the loops never run.
    EXPECT_GT(checked, 0u);
    // Outside every region the page is untouched.
    bool outsideFound = false;
    // A coarse grid is enough: the search ends at the first texel outside the regions and checks
    // that one. Region edges are half open, as in the loops above.
    for (uint32_t y = 0; y < page.y && !outsideFound; y += 8) {
        for (uint32_t x = 0; x < page.x && !outsideFound; x += 8) {
            bool inside = false;
            for (uint32_t i = 0; i < count; ++i)
                inside |= int32_t(x) >= regions[i].left && int32_t(x) < regions[i].right &&
                          int32_t(y) >= regions[i].top && int32_t(y) < regions[i].bottom;
            if (!inside) {
                EXPECT_EQ(TexPixel(target, x, y), 0xFF000000u) << x << "," << y;
                outsideFound = true;
            }
        }
    }
    EXPECT_TRUE(outsideFound);
}

TEST_F(CompositeTextureTest, ABlitIntoAModelWithoutThePageIsLoggedOrSkipped) {
    HModel model = PagedModel(nullptr, nullptr);
    HGrTexture source = Keep(SolidTexture(8, 8, 0xFFFFFFFF));
    LogCapture log;
    CompositeTextureBlitPlain(model, source, 1, 0, COMPOSITE_BLIT_ARMOR, 0, 0, COMPOSITE_BLT_COPY);
    // The plain blit leaves quietly when the page is missing, while the tinted one logs it. The
    // empty log has to be checked before the second call adds its line.
    EXPECT_TRUE(log.Lines().empty());
    CompositeTextureBlitTinted(model, source, 1, 0, COMPOSITE_BLIT_ARMOR, 0, 0, COMPOSITE_BLT_COPY,
                               CONST_COLOR_IDENTITY, nullptr);
    EXPECT_TRUE(log.Saw(u"ModelGetTexture() with blit id 1 failed"));
}

// Pieces: flags from the record, overlay, pending placeholders and their
// reload once the files arrive.
TEST_F(CompositeTextureTest, ComponentsTakeTheirFlagsAndTexturesFromTheRecord) {
    CompositeDataContent c;
    c.rows = 0;
    auto record = [](uint32_t type, uint32_t bits, std::initializer_list<std::pair<uint32_t, uint32_t>> files) {
        CompositeRecord r{};
        r.header = CompositeMakeHeader(type, 1, 0, bits);
        for (auto [slot, id] : files) {
            // A header bit says that the file slot of the same number is filled: slots 0 and 8 set
            // 0x101. The bit and the id must be set together.
            r.header |= 1u << slot;
            r.file[slot] = id;
        }
        return r;
    };
    // A piece's id is its index in this list. The empty record at 0 makes the ids start at 1.
    c.records = {
        CompositeRecord{},
        record(3, 0, {{0, 800}, {8, 810}}),                                      // 1 body piece, sex 1 skin
        record(15, 0, {{0, 820}, {1, 830}, {2, 840}}),                           // 2 item with an armour mask
        record(15, COMPOSITE_HEADER_SKIN_TINT, {{3, 850}}),                      // 3 item, skin tint, no mask
        record(16, COMPOSITE_HEADER_OVERLAY, {{0, 860}, {5, 870}}),              // 4 overlay item
    };
    const std::vector<uint8_t> bytes = CompositeDataWrite(c);
    ASSERT_TRUE(CompositeDataLoadBytes(bytes.data(), bytes.size()));
    // Each texture is stored with its companion, so neither resolution leaves a piece pending. The
    // geometry ids need no files, as the cases only compare the numbers.
    for (uint32_t id : {810u, 830u, 840u, 850u}) {
        Put(id, 8, 8, 0xFF000000 | id);
        Put(id + 1, 4, 4, 0xFF000000 | id);
    }
    Put(811 + 0, 4, 4, 0xFF111111);

    // Slot 0 holds the model for sex 0 and slot 5 the one for sex 1. Record 1 fills only slot 0,
    // so it gives 800 for sex 0 and 0 for sex 1; record 4 fills both and gives 860 or 870.
    const struct {
        uint32_t id, sex, resolution, flags;
        uint32_t geometry;
        bool overlay;
    } cases[] = {
        {1, 1, 0, COMPONENT_ARMOR_TINTED | COMPONENT_SKIN_TINTED, 0, false},
        {1, 0, 1, COMPONENT_ARMOR_TINTED | COMPONENT_SKIN_TINTED | COMPONENT_HALF_RES, 800, false},
        {2, 0, 0, COMPONENT_ARMOR_TINTED, 820, false},
        {3, 0, 0, COMPONENT_SKIN_TINTED, 0, false},
        {4, 0, 0, COMPONENT_OVERLAY, 860, true},
        {4, 1, 0, COMPONENT_OVERLAY, 870, true},
    };
    for (const auto& k : cases) {
        CompositeComponent component;
        bool pending = true;
        component.SetId(k.id, k.sex, k.resolution, &pending);
        EXPECT_FALSE(pending) << k.id;
        EXPECT_EQ(component.Flags(), k.flags) << k.id << " sex " << k.sex;
        bool overlay = !k.overlay;
        EXPECT_EQ(component.GetGeometry(&overlay), k.geometry) << k.id;
        EXPECT_EQ(overlay, k.overlay) << k.id;
    }
    CompositeComponent item;
    item.SetId(2, 0, 0, nullptr);
    EXPECT_NE(item.Texture(COMPONENT_TEX_ARMOR), nullptr);
    EXPECT_NE(item.Texture(COMPONENT_TEX_ARMOR_MASK), nullptr);
    EXPECT_EQ(item.Texture(COMPONENT_TEX_SKIN), nullptr);
    // The 1.5 occurs only once, at index 2, so reading it back below also shows that the order of
    // the values is kept.
    const float dye[5] = {0.2f, 1.0f, 1.5f, 1.0f, 1.0f};
    item.SetColors(dye);
    ASSERT_TRUE(item.ArmorColor().has_value());
    EXPECT_EQ(item.SkinColor()->c[2], 1.5f);
}

TEST_F(CompositeTextureTest, APieceWaitsForItsTexturesAndReloadsThem) {
    CompositeDataContent c;
    CompositeRecord r{};
    // Bits 1 and 3 (0x2 and 0x8) announce the two files set below.
    r.header = CompositeMakeHeader(15, 1, 0) | 0x2 | 0x8;
    r.file[1] = 900;
    r.file[3] = 910;
    c.records = {CompositeRecord{}, r};
    const std::vector<uint8_t> bytes = CompositeDataWrite(c);
    ASSERT_TRUE(CompositeDataLoadBytes(bytes.data(), bytes.size()));
    // 900 has only its companion while 910 is there itself, so just one of the two textures has to
    // wait.
    Put(901, 4, 4, 0xFF0000FF);
    Put(910, 8, 8, 0xFF00FF00);
    CompositeComponent piece;
    bool pending = false;
    piece.SetId(1, 0, 0, &pending);
    EXPECT_TRUE(pending);
    // 0x1E0 covers bits 5 to 8, the placeholder bits. Comparing the whole group shows that the
    // armour bit is set and the others are not.
    EXPECT_EQ(piece.Flags() & 0x1E0, COMPONENT_PLACEHOLDER_FIRST << COMPONENT_TEX_ARMOR);
    piece.Reload(&pending);
    EXPECT_TRUE(pending);
    Put(900, 8, 8, 0xFFFF0000);
    // Reload asks for the waiting texture again. With 900 stored it gets the real one, and the
    // placeholder bit goes away together with the pending state.
    piece.Reload(&pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(piece.Flags() & 0x1E0, 0u);
    bool cachedPlaceholder = true;
    ASSERT_TRUE(CompositeCacheFind(900, &cachedPlaceholder));
    EXPECT_FALSE(cachedPlaceholder);
}

TEST_F(CompositeTextureTest, TheThirteenTabardPatternsAndTheEmblemColumn) {
    // The blank first row lets a pattern's number index the table directly, from 1 to 13.
    const float values[14][5] = {
        {},
        {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
        {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
        {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
        {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
    };
    EXPECT_EQ(CompositeTabardPattern(0), nullptr);
    for (uint32_t p = 1; p <= 13; ++p) {
        const ConstColorRecord* record = CompositeTabardPattern(p);
        ASSERT_NE(record, nullptr) << p;
        EXPECT_EQ(std::memcmp(record->c, values[p], sizeof(values[p])), 0) << p;
    }
    // Past the table (a guild message's value): no pattern.
    for (uint32_t p : {14u, 15u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(CompositeTabardPattern(p), nullptr) << p;
    EXPECT_EQ(CompositeTabardEmblemX(0), 104);
    // The column halves with the resolution: 104 at full, 52 at half.
    EXPECT_EQ(CompositeTabardEmblemX(1), 52);
}

// A team colour without a tabard paints the first background tinted with
// the team colour and nothing else (no layer, pattern or emblem image).
TEST_F(CompositeTextureTest, ATeamColourTintsTheEmblemAlone) {
    // The gear's models come in two streams under one id, so each file must go into the stream it
    // names.
    for (const CompositeWriterFile& file : CompositeWriteGear())
        ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes));
    const uint32_t background = ConstGuildGetTabardShape(0)[0];
    ASSERT_EQ(background, COMPOSITE_GEAR_TABARD_BACKGROUND);
    HGrTexture target = Keep(SolidTexture(64, 32, 0xFF808080));
    LogCapture log;
    CompositeTabardCompose(target, 0, 3, nullptr);
    EXPECT_TRUE(log.Lines().empty());
    // The same by hand: the background's file, then the tint.
    HGrTexture reference = Keep(SolidTexture(64, 32, 0xFF000000));
    HGrTexture file = Keep(GrTextureCreateFromFile(CompositeTexturePath(background).c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
    const GrPoint origin{0, 0};
    GrTextureBltWhole(reference, &origin, file, 0);
    CompositeColorApply(ConstColorGetTeamColor(3), reference);
    // Textures made from files fill in later, as the files are polled. Each one gets up to 10000
    // rounds with a sleep of 1 ms, at least ten seconds, before the comparisons go ahead
    // regardless.
    for (HGrTexture texture : {target, reference})
        for (int i = 0; i < 10000 && !IGrTextureIsReady(IGrTextureFromHandle(texture)); ++i) {
            GrTexturePollFiles();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    // Grey is the target's starting colour. If the reference were grey too, a target that was
    // never painted would pass the comparison below.
    EXPECT_NE(TexPixel(reference, 10, 10), 0xFF808080u);
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 31u}, {20u, 10u}})
        EXPECT_EQ(TexPixel(target, x, y), TexPixel(reference, x, y)) << x << "," << y;
}

}  // namespace
