// Text models: a line of text drawn band by band, converted into "ARGB 4444"
// pages, packed into the glyph sheets all fonts share and covered by one
// quad per band, with one geometry set and material per page.
#include "engine/gr/fnt/fontband.h"
#include "engine/gr/fnt/fontcolor.h"
#include "engine/gr/fnt/fontconv.h"
#include "engine/gr/fnt/grfontint.h"

#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/textures/grtexsheet.h"
#include "engine/gr/textures/grtexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t FONT_PAGE_BYTES_PER_PIXEL = 2;
constexpr uint32_t FONT_TEXT_TEX_OP = 7;
constexpr uint32_t FONT_TEXT_LAYER_FLAGS = 0x19A;
constexpr uint32_t FONT_TEXT_MODEL_LAYER = 6;

struct FontPage {
    GrDims dims{};
    std::vector<uint16_t> pixels;   // the page image, one level
    void* bits[1] = {};
    CIGrTexture* texture = nullptr;
    uint32_t rect[4] = {};
    std::vector<GrVertexXyzUv> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> bandWidths;   // of the bands converted onto it, top down
};

// What one build needs, kept from build to build (on the thread that
// builds text, the game context's): the band, the pages and the model's
// parts, so that a text costs no heap traffic of its own. Page images
// beyond the first few go back once the model is made.
struct FontModelScratch {
    static constexpr uint32_t KEPT_PAGES = 2;
    FontBand band;
    std::vector<FontPage> pages;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;

    FontPage* Pages(uint32_t count) {
        if (pages.size() < count)
            pages.resize(count);
        for (uint32_t p = 0; p < count; ++p) {
            FontPage& page = pages[p];
            page.texture = nullptr;
            page.vertices.clear();
            page.indices.clear();
            page.bandWidths.clear();
        }
        geosets.assign(count, nullptr);
        materials.assign(count, nullptr);
        return pages.data();
    }
    void Trim() {
        if (pages.size() > KEPT_PAGES)
            pages.resize(KEPT_PAGES);
    }
};

FontModelScratch& Scratch() {
    static thread_local FontModelScratch s_scratch;
    return s_scratch;
}

}  // namespace

HGrModel FontGlyphsBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                              const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                              uint32_t fontFlags) {
    CGrFont* f = FontGet(font);
    ASSERT_MSG(text, "text");
    ASSERT_MSG(height > 0, "height > 0");
    ASSERT_MSG(position && argb, "position && color");
    if (!f || !text || !(height > 0) || !position || !argb)
        return nullptr;
    const char16_t* end = text + count;
    const GrDims textDims = GrFontLayout(font, text, end, ~0u, fontFlags, nullptr);

    FontModelScratch& scratch = Scratch();
    FontBand& band = scratch.band;
    band.Init(height, position->x, position->y, clip, textDims);
    uint32_t pageCount = 0;
    GrDims pageDims{}, lastPageDims{};
    band.LayoutPages(&pageCount, &pageDims, &lastPageDims);
    FontPage* pages = scratch.Pages(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        FontPage& page = pages[p];
        page.dims = p + 1 == pageCount ? lastPageDims : pageDims;
        page.pixels.resize(size_t(page.dims.x) * page.dims.y);
        page.bits[0] = page.pixels.data();
    }

    FontRampSetPixelProc(FontPackPixel);
    const uint8_t levels01[2] = {f->desc.levels[0], f->desc.levels[1]};
    const uint8_t levels23[2] = {f->desc.levels[2], f->desc.levels[3]};
    const uint32_t* ramp = FontRampGet(FONT_PAGE_FORMAT, *argb, levels01, levels23);

    // Bands into pages, with each band's quad; a band's quad starts where
    // the band before it ended, one column back.
    const float s = f->cell.y ? height / float(f->cell.y) : 0;
    float x = position->x, y = position->y;
    if (clip && position->x <= clip->left)
        x = clip->left;
    if (clip && position->y <= clip->bottom)
        y = clip->bottom;
    const float z = position->z;
    const char16_t* textPos = text;
    uint32_t penX = 0, minTop = 256, maxBottom = 0, bands = 0, lastPage = 0;
    GrDims dims{};
    for (uint32_t i = 0; GrFontRenderBand(font, &band, i, &dims, end, &textPos, &penX, fontFlags, &minTop, &maxBottom);
         ++i, ++bands) {
        uint32_t p = 0;
        GrDims at{};
        band.GetPagePos(i, &p, &at);
        ASSERT_MSG(p >= lastPage && p < pageCount, "page >= lastPage");
        if (p >= pageCount)
            break;
        lastPage = p;
        FontPage& page = pages[p];
        const uint8_t* bandLevels[1] = {band.m_buffer.data()};
        FontConvert(page.bits, at, page.dims.x, bandLevels, dims, 1, fontFlags, ramp, FONT_PAGE_BYTES_PER_PIXEL);
        page.bandWidths.push_back(dims.x);

        FontBandRegion region{};
        int32_t nextLeft = 0;
        band.GetBand(i, &dims, &region, &nextLeft);
        const float bw = float(region.x1 - region.x0), bh = float(region.y1 - region.y0);
        const float pw = float(page.dims.x), ph = float(page.dims.y);
        const float u0 = float(at.x) / pw, u1 = (float(at.x) + bw) / pw;
        const float v0 = float(at.y) / ph, v1 = (float(at.y) + bh) / ph;
        const float right = x + (bw - 1) * s;
        const uint16_t m = uint16_t(page.vertices.size());
        page.vertices.push_back({x, y + bh * s, z, u0, v0});
        page.vertices.push_back({right, y + bh * s, z, u1, v0});
        page.vertices.push_back({x, y, z, u0, v1});
        page.vertices.push_back({right, y, z, u1, v1});
        for (uint16_t k : {0, 1, 2, 2, 1, 3})
            page.indices.push_back(uint16_t(m + k));
        x = right;
    }

    // What no band covered is sent to the sheet too, clear: the columns right
    // of a narrower last band and the rows below the last band of a page.
    const uint32_t bandRows = band.m_bandDims.y;
    for (uint32_t p = 0; p < pageCount; ++p) {
        FontPage& page = pages[p];
        auto* bits = static_cast<uint8_t*>(page.bits[0]);
        const size_t pitch = size_t(page.dims.x) * FONT_PAGE_BYTES_PER_PIXEL;
        uint32_t y = 0;
        for (uint32_t width : page.bandWidths) {
            for (uint32_t r = 0; r < bandRows && y < page.dims.y; ++r, ++y)
                std::memset(bits + y * pitch + size_t(width) * FONT_PAGE_BYTES_PER_PIXEL, 0,
                            size_t(page.dims.x - width) * FONT_PAGE_BYTES_PER_PIXEL);
        }
        if (y < page.dims.y)
            std::memset(bits + y * pitch, 0, (page.dims.y - y) * pitch);
    }

    // Pages onto the sheets; a single-band text keeps only its visible rows
    // and one more, rounded up to a multiple of 4.
    for (uint32_t p = 0; p < pageCount; ++p) {
        FontPage& page = pages[p];
        GrDims rect = page.dims;
        if (bands < 2) {
            const int32_t rows = (int32_t(maxBottom) - int32_t(minTop) + 4) & ~3;
            rect.y = std::min<uint32_t>(page.dims.y, uint32_t(std::max(4, rows)));
        }
        page.texture = FontSheetCacheGet()->Alloc(rect, page.bits, FONT_PAGE_FORMAT, page.dims, 1, page.rect);
        // Into the sheet's coordinates, half a texel inside the band's
        // columns and rows.
        const float pw = float(page.dims.x), ph = float(page.dims.y);
        const float sheet = float(FONT_SHEET_SIZE), half = 0.5f / sheet;
        for (size_t v = 0; v < page.vertices.size(); ++v) {
            GrVertexXyzUv& vertex = page.vertices[v];
            const bool left = v % 2 == 0;
            vertex.u = (vertex.u * pw + float(page.rect[0])) / sheet + (left ? half : -half);
            vertex.v = (vertex.v * ph + float(page.rect[1])) / sheet + half;
        }
    }

    // One material and geometry set per page; the model holds them, and
    // they the sheet rectangles.
    HGrGeoset* geosets = scratch.geosets.data();
    HGrMaterial* materials = scratch.materials.data();
    for (uint32_t p = 0; p < pageCount; ++p) {
        FontPage& page = pages[p];
        // An untagged handle: the materials of every front end open it.
        ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
        HGrTexture texture = HandleCreate(page.texture, "HGrTexture", 0, nullptr, nullptr);
        page.texture->Release();
        const uint32_t texOp = FONT_TEXT_TEX_OP, layerFlags = FONT_TEXT_LAYER_FLAGS;
        materials[p] = GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, 0, 0, GR_MATERIAL_OVERLAY_FLAGS, 0);
        HandleClose(texture);
        geosets[p] = GrGeosetCreate(uint32_t(page.vertices.size()), GR_VERTEX_FORMAT_XYZ_UV, page.vertices.data(),
                                    uint32_t(page.indices.size()), page.indices.data(), 0);
    }
    HGrModel model = GrModelCreate(pageCount, geosets, materials, nullptr, nullptr);
    if (model) {
        GrModelSetLayer(model, FONT_TEXT_MODEL_LAYER);
        if (pageCount) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    for (uint32_t p = 0; p < pageCount; ++p) {
        if (geosets[p])
            HandleClose(geosets[p]);
        if (materials[p])
            HandleClose(materials[p]);
    }
    scratch.Trim();
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return model;
}
