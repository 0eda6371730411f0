// Image lists: equal-sized images packed in a grid on power-of-two texture
// pages, with up to two layers blended into one material per page. Pages
// and materials are made when first needed; indices are handed out and
// taken back like handles, the newest freed first.
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"

#include <algorithm>

namespace {

// Maps an image index to a page and a cell on it by plain division, and makes a page's texture or
// material only when a call needs it. Writers reach a page through PageTexture, which drops a
// material that lacks the layer page just made. FrameImageListGetImage then builds the material
// again from whichever layer pages exist and hands out a duplicate handle. Indices come from
// m_nextIndex and m_freeIndices, and a call that takes an index checks it against both before
// touching a page.
constexpr uint32_t LAYERS = 2;
// Or-ed into the flags of both layers, so a caller's 0x11 is stored and passed on as 0x191.
constexpr uint32_t LAYER_FLAGS = 0x180;
constexpr uint32_t PAGE_TEXTURE_FLAGS = 112;
// Itself a power of two, so the largest accepted image gets a page of exactly its own size.
constexpr uint32_t MAX_EMPTY_SIDE = 512;
// The smallest texture side the graphics front end makes.
constexpr uint32_t MIN_TEXTURE_SIDE = 4;
// NewList registers the object under this tag and Get asks for it by the same one; the static_cast
// in Get relies on that.
constexpr uint32_t TAG_IMAGE_LIST = HandleTag("fiml");

struct Layer {
    uint32_t kind = 0;
    uint32_t texOp = 0;
    uint32_t flags = 0;
};

// Pages and materials share one numbering: m_pages[layer][page] and m_materials[page] belong
// together. A page number past the end of an array means the same as a null entry, namely not made
// yet, so readers have to test for both.
class CFrameImageList : public CRefObject {
public:
    ~CFrameImageList() override;

    // Starts at 1 because NewList always fills layer 0; only FrameImageListPushLayer raises it.
    uint32_t m_layerCount = 1;
    Layer m_layers[LAYERS];
    TArray<HGrTexture> m_pages[LAYERS];
    // An entry is null until FrameImageListGetImage builds it, and again after PageTexture drops
    // it.
    TArray<HGrMaterial> m_materials;
    GrDims m_imgDims{};
    GrDims m_pageDims{};
    // One past the highest index in use so far. It never goes down: a freed index goes to
    // m_freeIndices instead.
    uint32_t m_nextIndex = 0;
    TArray<uint32_t> m_freeIndices;
    // Read together with m_sortOrder at the moment a material is built.
    uint32_t m_materialFlags = 0;
    uint32_t m_sortOrder = 0;
};

CFrameImageList::~CFrameImageList() {
    // GrowTo leaves null gaps in these arrays when pages are made out of order, so the close used
    // here has to accept null entries.
    for (TArray<HGrTexture>& pages : m_pages)
        for (HGrTexture texture : pages)
            HandleCloseSafe(texture);
    for (HGrMaterial material : m_materials)
        HandleCloseSafe(material);
}

CFrameImageList* Get(HFrameImageList handle, const char* what) {
    ASSERT_MSG(handle, what);
    auto* list = static_cast<CFrameImageList*>(HandleGetObject(handle, TAG_IMAGE_LIST));
    ASSERT_MSG(list, "ptr");
    return list;
}

// Doubles from 4 until the side fits: 2 gives 4, 16 stays 16 and 24 gives 32.
uint32_t PowerOfTwoAtLeast(uint32_t side) {
    uint32_t p = MIN_TEXTURE_SIDE;
    while (p < side)
        p <<= 1;
    return p;
}

// An index is valid when it is below m_nextIndex and not waiting on the free list. The walk over
// the free list is also what catches an index being freed twice, at a cost that grows with the
// number of freed indices.
void ValidateIndex(const CFrameImageList* list, uint32_t index) {
    ASSERT_MSG(index < list->m_nextIndex, "index < m_nextIndex");
    for (uint32_t freed : list->m_freeIndices)
        ASSERT_MSG(index != freed, "index != *ptr");
}

// The division drops any remainder: 24-pixel images on a 32-pixel page give one per row and leave
// 8 pixels unused. The page must be at least as large as the image on both axes, or the result is
// 0 and ImagePosition divides by it; both create functions see to that.
uint32_t ImagesPerRow(const CFrameImageList* list) { return list->m_pageDims.x / list->m_imgDims.x; }
uint32_t ImagesPerPage(const CFrameImageList* list) {
    return ImagesPerRow(list) * (list->m_pageDims.y / list->m_imgDims.y);
}

// The page of image index and its pixel position there.
uint32_t ImagePosition(const CFrameImageList* list, uint32_t index, GrPoint* pos) {
    ASSERT_MSG(pos, "pos");
    uint32_t perPage = ImagesPerPage(list);
    uint32_t perRow = ImagesPerRow(list);
    // With 32 x 32 images on a 256 x 128 page there are 8 per row and 32 per page. Index 9 is
    // column 1, row 1 of page 0, at (32, 32); index 40 is 8 within page 1, so column 0, row 1, at
    // (0, 32).
    uint32_t within = index % perPage;
    pos->x = int32_t(within % perRow * list->m_imgDims.x);
    pos->y = int32_t(within / perRow * list->m_imgDims.y);
    ASSERT_MSG(uint32_t(pos->x) < list->m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERT_MSG(uint32_t(pos->y) < list->m_pageDims.y, "pos->y < m_pageDims.y");
    return index / perPage;
}

// Only ever lengthens the array, so a page can be stored at its own number whatever order pages
// are first used in.
void GrowTo(TArray<HHandle>* array, uint32_t count) {
    while (array->Count() < count)
        array->Add(nullptr);
}

// The texture of layer's page holding index, made empty when missing; a
// material made over that page without it is dropped to be made again.
HGrTexture PageTexture(CFrameImageList* list, uint32_t layer, uint32_t index, GrPoint* pos) {
    uint32_t page = ImagePosition(list, index, pos);
    TArray<HGrTexture>& pages = list->m_pages[layer];
    // The position has been written to pos by now, so the caller gets it on this early return as
    // well.
    if (page < pages.Count() && pages[page])
        return pages[page];
    GrowTo(&pages, page + 1);
    pages[page] = GrTextureCreateEmpty(list->m_layers[layer].kind, &list->m_pageDims, 0, PAGE_TEXTURE_FLAGS);
    // Only the list's own reference is closed. Duplicates handed out earlier by
    // FrameImageListGetImage stay with their holders and go on showing the old set of layers.
    if (page < list->m_materials.Count() && list->m_materials[page]) {
        HandleClose(list->m_materials[page]);
        list->m_materials[page] = nullptr;
    }
    return pages[page];
}

HFrameImageList NewList(uint32_t kind, uint32_t texOp, uint32_t flags, GrDims imgDims) {
    auto* list = new CFrameImageList;
    list->m_layers[0] = {kind, texOp, flags | LAYER_FLAGS};
    list->m_imgDims = imgDims;
    return HandleCreate(list, "HFrameImageList", TAG_IMAGE_LIST, nullptr, nullptr);
}

GrRect ImageRect(const CFrameImageList* list, GrPoint pos) {
    return {pos.x, pos.y, pos.x + int32_t(list->m_imgDims.x), pos.y + int32_t(list->m_imgDims.y)};
}

}  // namespace

HFrameImageList FrameImageListCreate(uint32_t kind, uint32_t texOp, uint32_t flags, GrDims imgDims, GrDims artDims,
                                     const char* artFilename, uint32_t imageCount) {
    ASSERT_MSG(artFilename, "artFilename");
    ASSERT_MSG(imgDims.x, "imgDims.x");
    ASSERT_MSG(imgDims.y, "imgDims.y");
    ASSERT_MSG(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERT_MSG(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    HFrameImageList handle = NewList(kind, texOp, flags, imgDims);
    CFrameImageList* list = Get(handle, "imgList");
    // The art's size becomes the size of every page, including the empty ones added later for
    // indices past the art.
    list->m_pageDims = artDims;
    // The art's images count as allocated from the start. With 24 images of 32 x 32 on 256 x 128
    // art, new indices 24 to 31 still land on the art's page and index 32 opens page 1.
    list->m_nextIndex = imageCount;
    list->m_pages[0].Add(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    return handle;
}

HFrameImageList FrameImageListCreateEmpty(uint32_t kind, uint32_t texOp, uint32_t flags, GrDims imgDims) {
    // A side of 0 or past the largest page would leave a page without room
    // for one image.
    if (!imgDims.x || !imgDims.y || imgDims.x > MAX_EMPTY_SIDE || imgDims.y > MAX_EMPTY_SIDE) {
        // This case is reported in the log and by a null handle, where FrameImageListCreate
        // asserts, so callers need to test the result.
        LogMsg(LOG_SEVERITY_ERROR, "Frame: image list of %ux%u images refused (sides 1 to %u)", imgDims.x, imgDims.y,
               MAX_EMPTY_SIDE);
        return nullptr;
    }
    HFrameImageList handle = NewList(kind, texOp, flags, imgDims);
    CFrameImageList* list = Get(handle, "imgList");
    // A 24 x 24 image gets a 32 x 32 page to itself, while 2 x 3 images get 4 x 4 pages that hold
    // two side by side.
    list->m_pageDims = {PowerOfTwoAtLeast(imgDims.x), PowerOfTwoAtLeast(imgDims.y)};
    return handle;
}

// Only describes the layer. Its textures appear with the first write to each page, and until then
// materials are built without it.
void FrameImageListPushLayer(HFrameImageList imgList, uint32_t kind, uint32_t texOp, uint32_t flags) {
    CFrameImageList* list = Get(imgList, "imgList");
    uint32_t layer = list->m_layerCount;
    ASSERT_MSG(layer < LAYERS, "layer < LAYERS");
    list->m_layers[layer] = {kind, texOp, flags | LAYER_FLAGS};
    list->m_layerCount = layer + 1;
}

uint32_t FrameImageListAllocIndex(HFrameImageList imgList) {
    CFrameImageList* list = Get(imgList, "imgList");
    // A reused index keeps the pixels last written to its cell; nothing clears them here, so the
    // new owner has to draw over them.
    if (list->m_freeIndices.Count()) {
        uint32_t index = list->m_freeIndices.Top();
        list->m_freeIndices.SetCount(list->m_freeIndices.Count() - 1);
        return index;
    }
    return list->m_nextIndex++;
}

void FrameImageListFreeIndex(HFrameImageList imgList, uint32_t index) {
    CFrameImageList* list = Get(imgList, "imgList");
    ValidateIndex(list, index);
    list->m_freeIndices.Add(index);
}

FramePoint FrameImageListGetDims(HFrameImageList imgList) {
    CFrameImageList* list = Get(imgList, "imgList");
    return {float(list->m_imgDims.x), float(list->m_imgDims.y)};
}

// The caller owns the returned handle and must close it. texDims and texPos are fractions of the
// page, ready to be used as texture coordinates.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t index, FramePoint* texDims, FramePoint* texPos) {
    CFrameImageList* list = Get(imgList, "imgList");
    ASSERT_MSG(texDims, "texDims");
    ASSERT_MSG(texPos, "texPos");
    ValidateIndex(list, index);
    GrPoint pos;
    uint32_t page = ImagePosition(list, index, &pos);
    // The region runs from the centre of the image's first pixel to the centre of its last, which
    // keeps filtering from reaching into neighbouring cells. For image 9 of 32 x 32 on a 256 x 128
    // page, texPos is (32.5/256, 32.5/128) and texDims is (31/256, 31/128).
    float pw = float(list->m_pageDims.x);
    float ph = float(list->m_pageDims.y);
    *texDims = {float(list->m_imgDims.x - 1) / pw, float(list->m_imgDims.y - 1) / ph};
    *texPos = {(float(pos.x) + 0.5f) / pw, (float(pos.y) + 0.5f) / ph};
    GrowTo(&list->m_materials, page + 1);
    if (!list->m_materials[page]) {
        // An image never written has no page yet: it shows an empty one.
        if (!(page < list->m_pages[0].Count() && list->m_pages[0][page]) &&
            !(page < list->m_pages[1].Count() && list->m_pages[1][page]))
            PageTexture(list, 0, index, &pos);
        HGrTexture textures[LAYERS];
        uint32_t texOps[LAYERS];
        uint32_t layerFlags[LAYERS];
        uint32_t count = 0;
        // Layers without this page are skipped and the rest packed to the front, so a page written
        // only in layer 1 gives a one-layer material with layer 1's op and flags.
        for (uint32_t layer = 0; layer < LAYERS; ++layer) {
            const TArray<HGrTexture>& pages = list->m_pages[layer];
            if (page >= pages.Count() || !pages[page])
                continue;
            textures[count] = pages[page];
            texOps[count] = list->m_layers[layer].texOp;
            layerFlags[count] = list->m_layers[layer].flags;
            ++count;
        }
        list->m_materials[page] = GrMaterialCreateLayered(count, textures, texOps, layerFlags, 0, 0,
                                                          list->m_materialFlags | FRAME_MATERIAL_FLAGS,
                                                          list->m_sortOrder);
    }
    // The list keeps its own reference, so it can drop the material later without taking it from
    // the caller.
    return HandleDuplicate(list->m_materials[page]);
}

// Copies one image out of its page into a separate texture, at the top left corner, with its
// layers already combined. The caller owns the result; the two out values describe the image's
// region in that texture, not in the page.
HGrTexture FrameImageListGetArgb(HFrameImageList imgList, uint32_t index, FramePoint* imgDims, FramePoint* imgPos) {
    CFrameImageList* list = Get(imgList, "imgList");
    ASSERT_MSG(imgDims, "imgDims");
    ASSERT_MSG(imgPos, "imgPos");
    ValidateIndex(list, index);
    GrDims size{PowerOfTwoAtLeast(list->m_imgDims.x), PowerOfTwoAtLeast(list->m_imgDims.y)};
    *imgDims = {float(list->m_imgDims.x - 1) / float(size.x), float(list->m_imgDims.y - 1) / float(size.y)};
    *imgPos = {0.5f / float(size.x), 0.5f / float(size.y)};
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &size, 0, PAGE_TEXTURE_FLAGS);
    HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &size, 0, PAGE_TEXTURE_FLAGS);
    GrPoint pos;
    uint32_t page = ImagePosition(list, index, &pos);
    GrRect source = ImageRect(list, pos);
    GrRect whole{0, 0, int32_t(size.x), int32_t(size.y)};
    const GrPoint origin{0, 0};
    uint32_t composed = 0;
    for (uint32_t layer = 0; layer < LAYERS; ++layer) {
        const TArray<HGrTexture>& pages = list->m_pages[layer];
        if (page >= pages.Count() || !pages[page])
            continue;
        GrTextureBlt(scratch, &origin, pages[page], &source, 0, 0);
        // composed is 0 for the first layer found, which overwrites, and above 0 for the next,
        // which blends over it. It counts layers found, so a lone layer 1 is copied plainly.
        GrTextureBlt(result, &origin, scratch, &whole, 0, composed++ ? 1 : 0);
    }
    HandleClose(scratch);
    return result;
}

// Bit 0 of flags asks for blending and bit 1 picks the destination layer: 2 writes layer 1
// plainly, 3 blends into it. The source is read from layer 0 whatever the flags say.
void FrameImageListCopy(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList, uint32_t srcIndex,
                        uint32_t flags) {
    CFrameImageList* dst = Get(dstList, "dstList");
    CFrameImageList* src = Get(srcList, "srcList");
    ASSERT_MSG(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
               "m_imgDims == srcList.m_imgDims");
    ValidateIndex(dst, dstIndex);
    ValidateIndex(src, srcIndex);
    ASSERT_MSG((flags >> 1 & 1) < dst->m_layerCount, "layer < m_layerCount");
    GrPoint dstPos;
    GrPoint srcPos;
    HGrTexture target = PageTexture(dst, flags >> 1 & 1, dstIndex, &dstPos);
    // This makes the source's page when it is missing, so copying from an image never written
    // copies an empty cell.
    HGrTexture source = PageTexture(src, 0, srcIndex, &srcPos);
    GrRect rect = ImageRect(src, srcPos);
    GrTextureBlt(target, &dstPos, source, &rect, 0, flags & 1);
}

void FrameImageListBlt(HFrameImageList imgList, uint32_t index, GrPoint offset, HGrTexture srcTexture,
                       const GrRect* srcRect, uint32_t bltFlags, uint32_t flags) {
    CFrameImageList* list = Get(imgList, "imgList");
    ASSERT_MSG(srcRect, "srcRect");
    ValidateIndex(list, index);
    uint32_t layer = flags >> 1 & 1;
    ASSERT_MSG(layer < list->m_layerCount, "layer < m_layerCount");
    GrPoint pos;
    HGrTexture target = PageTexture(list, layer, index, &pos);
    // The offset counts from the image's corner, not the page's. Nothing here clips to the cell,
    // so the caller must keep offset plus srcRect inside the image when the page holds others.
    GrPoint at{pos.x + offset.x, pos.y + offset.y};
    // The texture layer's blit takes a level offset and the blit flags, of
    // which GR_BLT_BLEND (1) is the list's blend flag.
    GrTextureBlt(target, &at, srcTexture, srcRect, 0, bltFlags | (flags & 1));
}

void FrameImageListDraw(HFrameImageList imgList, uint32_t index, HGrTexture srcTexture, GrPoint srcPos,
                        uint32_t bltFlags, uint32_t flags) {
    CFrameImageList* list = Get(imgList, "imgList");
    // An image-sized rectangle at srcPos: for 16 x 16 images and srcPos (8, 4) it is {8, 4, 24,
    // 20}. The index and layer checks are left to FrameImageListBlt.
    GrRect rect = ImageRect(list, srcPos);
    FrameImageListBlt(imgList, index, {0, 0}, srcTexture, &rect, bltFlags, flags);
}

void FrameImageListSetMaterialFlags(HFrameImageList imgList, uint32_t flags, uint32_t sortOrder) {
    CFrameImageList* list = Get(imgList, "imgList");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // Takes effect for materials built from now on; those already in m_materials keep the flags
    // and order they were made with.
    list->m_materialFlags = flags;
    list->m_sortOrder = sortOrder;
}
