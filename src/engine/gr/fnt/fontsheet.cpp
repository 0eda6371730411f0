// The glyph sheets all fonts share (see grfontint.h).
#include "engine/gr/fnt/grfontint.h"

#include "core/error/error.h"
#include "engine/gr/textures/grtexsheet.h"
#include "engine/gr/textures/grtexture.h"

namespace {

// Exists from the first font's reference until the last one is released; a later font starts a new
// one.
FontSheetCache* s_sheetCache = nullptr;

}  // namespace

CIGrTexture* FontSheetCache::Alloc(GrDims dims, void* const* bits, uint32_t format, GrDims imageDims,
                                   uint32_t levels, uint32_t rect[4]) {
    // Older sheets are tried first, so a new one is made only when none of them takes the bits.
    for (CIGrRectangleSheet* sheet : m_sheets) {
        if (CIGrTexture* texture =
                IGrTextureSheetAllocBits(sheet, {dims.x, dims.y}, bits, format, {imageDims.x, imageDims.y}, levels, rect))
            return texture;
    }
    CIGrRectangleSheet* sheet =
        IGrTextureSheetCreate({FONT_SHEET_SIZE, FONT_SHEET_SIZE}, FONT_PAGE_FORMAT, GR_TEXTURE_NO_MIPS);
    // Listed before the allocation, so the final release destroys the sheet whatever the
    // allocation returns.
    m_sheets.push_back(sheet);
    return IGrTextureSheetAllocBits(sheet, {dims.x, dims.y}, bits, format, {imageDims.x, imageDims.y}, levels, rect);
}

void FontSheetCacheAddRef() {
    if (!s_sheetCache)
        s_sheetCache = new FontSheetCache;
    ++s_sheetCache->m_refCount;
}

void FontSheetCacheRelease() {
    ASSERT_MSG(s_sheetCache && s_sheetCache->m_refCount, "m_refCount");
    // Only the release that brings the count to 0 goes on to destroy the sheets.
    if (!s_sheetCache || --s_sheetCache->m_refCount)
        return;
    for (CIGrRectangleSheet* sheet : s_sheetCache->m_sheets)
        IGrTextureSheetDestroy(sheet);
    delete s_sheetCache;
    s_sheetCache = nullptr;
}

// Call only while a font exists, since the fonts hold the references.
FontSheetCache* FontSheetCacheGet() {
    ASSERT_MSG(s_sheetCache, "s_sheetCache");
    return s_sheetCache;
}

// Gives 0 without a cache, so the end of a frame can ask when there are no fonts.
uint32_t FontSheetCount() { return s_sheetCache ? uint32_t(s_sheetCache->m_sheets.size()) : 0; }

