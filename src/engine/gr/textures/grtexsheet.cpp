// Texture sheets: rectangles of one texture handed out as textures.
#include "engine/gr/textures/grtexsheet.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>

// Hands out rectangles of one shared texture as separate texture objects. Alloc claims a leaf from
// the sheet's packer, has SheetData make the shared texture data on first use, copies pixels if
// given some, and ties a record to a new texture object. Destroying that object brings the record
// to IGrTextureSheetFreeRect, which returns the leaf. A sheet may go before its rectangles, so a
// record's sheet pointer can be null by then.
constexpr uint32_t GR_TEXTURE_SHEET_TAG = HandleTag("grts");
constexpr uint32_t GR_TEXTURE_SHEET_FLAGS =
    DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

// ---------------------------------------------------------------------------
// Sheets

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims, uint32_t format, uint32_t flags)
    : m_records(&CIGrSheetRecord::m_link), m_flags(flags), m_format(format), m_packer(dims) {}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    if (m_texture)
        m_texture->Release();
    for (CIGrSheetRecord* record : m_freeRecords)
        delete record;
    // Rectangles still out come back through their textures later.
    while (CIGrSheetRecord* record = m_records.Head()) {
        // The null sheet tells IGrTextureSheetFreeRect to delete the record and leave m_node
        // alone, since the node goes with the packer. Unlinking also moves Head() on, without
        // which the loop would not end.
        record->m_sheet = nullptr;
        record->m_link.Unlink();
    }
}

CIGrRectangleSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    auto* sheet = new CIGrRectangleSheet(dims, format, flags);
    // This reference is the caller's, given back through IGrTextureSheetDestroy.
    sheet->AddRef();
    return sheet;
}

void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet) {
    if (sheet)
        sheet->Release();
}

HGrTextureSheet GrTextureSheetCreate(const GrDims* dims) {
    ASSERT_MSG(dims, "dims");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({dims->x, dims->y}, GR_FORMAT_ARGB8888, GR_TEXTURE_SHEET_FLAGS);
    HGrTextureSheet handle = HandleCreate(sheet, "HGrTextureSheet", GR_TEXTURE_SHEET_TAG, nullptr, nullptr);
    // Drops the creation reference, so that the sheet's life follows its handle.
    sheet->Release();
    return handle;
}

CIGrRectangleSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet) {
    auto* ptr = static_cast<CIGrRectangleSheet*>(HandleGetObject(sheet, GR_TEXTURE_SHEET_TAG));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

namespace {

// Creates the texture on first need, sized by the root node, whose x1 and y1 are the sheet's
// dimensions. The sheet holds one reference to it until its destructor.
CIGrTexture2dData* SheetData(CIGrRectangleSheet* sheet) {
    if (!sheet->m_texture) {
        const CIGrRectPacker::Node* root = sheet->m_packer.Root();
        auto* data = new CIGrTexture2dData(sheet->m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
        data->SetBits(nullptr, sheet->m_format, {root->x1, root->y1}, 0, 0, false, nullptr);
        sheet->m_texture = IGrTextureObjectCreate(data, false);
        sheet->m_texture->AddRef();
    }
    return IGrTexture2dGetData(sheet->m_texture);
}

void FreeRectCallback(CIGrTexture*, void* user) { IGrTextureSheetFreeRect(static_cast<CIGrSheetRecord*>(user)); }

CIGrTexture* Alloc(CIGrRectangleSheet* sheet, Coord2u dims, void* const* bits, uint32_t format, Coord2u bitsDims,
                   uint32_t levels, uint32_t* rect) {
    CIGrRectPacker::Node* node = sheet->m_packer.Alloc(dims.x, dims.y);
    if (!node)
        return nullptr;
    ASSERT_MSG(rect, "rect");
    rect[0] = node->x0;
    rect[1] = node->y0;
    rect[2] = node->x1;
    rect[3] = node->y1;
    CIGrTexture2dData* data = SheetData(sheet);
    if (bits) {
        ASSERT_MSG(!(sheet->m_flags & GR_TEXTURE_NO_MIPS) || levels == 1, "!mipLevels || levels == 1");
        ASSERT_MSG(data->m_ready, "m_ready");
        // Pixel memory covers the whole sheet and is made by the first rectangle that brings bits.
        // That first time everything is invalidated; later copies mark just their own rectangle
        // dirty.
        const bool newPixels = !data->m_bits;
        if (newPixels)
            data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        uint32_t passes = 0;
        // Copies from the source's top left corner: with dims 8x8 and bitsDims 16x16, the first
        // 8x8 texels land at rect[0], rect[1]. The smaller of the two level counts is copied.
        ImgBltRect(data->m_bits, nullptr, data->m_format, {rect[0], rect[1]}, data->m_dims, nullptr, bits, nullptr,
                   format, {0, 0, dims.x, dims.y}, bitsDims, nullptr, std::min(data->m_levels, levels), 0, &passes);
        if (passes == 2)
            GrPerfReportBlit(__FILE__, __LINE__, "ProcessBlt()", format, data->m_format, 0);
        if (newPixels)
            data->Invalidate();
        else
            data->AddDirtyRect(rect);
    }
    CIGrSheetRecord* record;
    // Reuses a record left by a freed rectangle before allocating another.
    if (!sheet->m_freeRecords.empty()) {
        record = sheet->m_freeRecords.back();
        sheet->m_freeRecords.pop_back();
    } else {
        record = new CIGrSheetRecord;
    }
    record->m_node = node;
    record->m_sheet = sheet;
    sheet->m_records.Link(record, LIST_LINK_BEFORE);
    CIGrTexture* texture = IGrTextureObjectCreate(data, false);
    // The callback gets the raw record, so the record must outlive the texture object.
    IGrTextureSetDestroyCallback(texture, FreeRectCallback, record);
    texture->AddRef();
    return texture;
}

}  // namespace

CIGrTexture* IGrTextureSheetAllocBits(CIGrRectangleSheet* sheet, Coord2u dataDims, void* const* bits,
                                      uint32_t format, Coord2u bitsDims, uint32_t levels, uint32_t* rect) {
    ASSERT_MSG(bits, "bits");
    ASSERT_MSG(dataDims.x <= bitsDims.x && dataDims.y <= bitsDims.y, "dataDims.x <= dims.x && dataDims.y <= dims.y");
    return Alloc(sheet, dataDims, bits, format, bitsDims, levels, rect);
}

CIGrTexture* IGrTextureSheetAllocRect(CIGrRectangleSheet* sheet, Coord2u dims, uint32_t* rect) {
    // Null bits skip the whole copy step, so the format and the level count of 0 go unused.
    return Alloc(sheet, dims, nullptr, GR_FORMAT_NONE, dims, 0, rect);
}

void IGrTextureSheetFreeRect(CIGrSheetRecord* record) {
    record->m_link.Unlink();
    CIGrRectangleSheet* sheet = record->m_sheet;
    if (!sheet) {
        delete record;
        return;
    }
    sheet->m_packer.FreeNode(record->m_node);
    record->m_node = nullptr;
    // The record stays with the sheet for the next Alloc, or for the destructor to delete.
    sheet->m_freeRecords.push_back(record);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const GrDims* dims, GrRect* rect) {
    ASSERT_MSG(dims, "dims");
    uint32_t r[4];
    CIGrTexture* texture = IGrTextureSheetAllocRect(IGrTextureSheetFromHandle(sheet), {dims->x, dims->y}, r);
    if (!texture)
        return nullptr;
    // Right and bottom are exclusive. When nothing fits, the caller's rect stays as it was.
    if (rect)
        *rect = {int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3])};
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();
    return handle;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    CIGrRectangleSheet* ptr = IGrTextureSheetFromHandle(sheet);
    // Called for its side effect: m_texture is still null if no rectangle was handed out yet.
    SheetData(ptr);
    return IGrTextureMakeHandle(ptr->m_texture);
}

uint32_t GrTextureSheetCanAlloc(HGrTextureSheet sheet, const GrDims* dims) {
    ASSERT_MSG(dims, "dims");
    // A yes is no promise for large requests: with 64x40 taken from a 64x64 sheet, 32x32 (a
    // quarter of the area) gets 1 here, yet allocating it fails.
    return IGrTextureSheetFromHandle(sheet)->m_packer.CanAlloc(dims->x, dims->y) ? 1 : 0;
}

uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // Full means no free texel at all; a sheet that is not full can still refuse a given size.
    return IGrTextureSheetFromHandle(sheet)->m_packer.FreeTexels() == 0 ? 1 : 0;
}
