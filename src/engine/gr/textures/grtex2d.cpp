// Two-dimensional texture data: pixels of every level in the front end's
// memory, the creation calls, how changes reach the back end, and the
// accessors through which the back end uploads the pixels.
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgalphaunpack.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>

namespace {

// Two-dimensional data objects alive, counted by their constructor and destructor. While it is 0,
// the next construction installs the device hooks.
uint32_t s_textureCount;

// Data with a region the back end has not been told of, oldest first.
TList<CIGrTexture2dData>& DirtyList() {
    // Built on first use. The list runs through m_dirtyLink inside the data, so an object is in it
    // once at most, however many regions changed.
    static TList<CIGrTexture2dData> s_list(&CIGrTexture2dData::m_dirtyLink);
    return s_list;
}

// Eight bytes are one DXT1 block, which covers 4 x 4 pixels; DdiTextureBlt() hands it over under
// that format.
const uint8_t s_placeholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The address of this array has a meaning too: SetBits() compares against it to recognise the
// placeholder.
const void* const s_placeholderLevels[1] = {s_placeholderBlock};

void ReportTwoPass(uint32_t passes, const char* label, uint32_t sourceFormat, uint32_t destFormat) {
    if (passes == 2)
        GrPerfReportBlit(__FILE__, __LINE__, label, sourceFormat, destFormat, 0);
}

}  // namespace

// The order of the tests matters, because each can set a flag that a later one reads. A cursor
// texture first gets GR_TEXTURE_NO_MIPS and through it GR_TEXTURE_FULL_DETAIL. The ownership flag
// concerns the creation call, not the texture, and is not kept.
uint32_t IGrTextureNormalizeFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR))
        flags |= GR_TEXTURE_NO_MIPS;
    if (flags & GR_TEXTURE_NO_MIPS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

bool IGrTextureCheckDims(Coord2u dims) {
    for (uint32_t side : {dims.x, dims.y})
        if (side < 4 || (side & (side - 1)))
            return false;
    return true;
}

uint32_t IGrTextureCalcLevels(uint32_t flags, Coord2u dims, uint32_t wanted) {
    // A forced count comes before GR_TEXTURE_NO_MIPS, and it needs both the flag and a count other
    // than 0. Without the flag the wanted count is ignored.
    if (wanted && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return wanted;
    if (flags & GR_TEXTURE_NO_MIPS)
        return 1;
    return ImgCalcLevelCount(dims);
}

const void* const* IGrTexturePlaceholder() { return s_placeholderLevels; }

// Fills levels given to count - 1 and leaves those before them alone: with 1 given of 5, levels 1
// to 4 are made. Nothing happens when enough levels were given.
void IGrTextureBuildMips(void* const* bits, uint32_t format, Coord2u dims, uint32_t given, uint32_t count) {
    if (given >= count)
        return;
    if (ImgMipFind(format)) {
        ImgBuildMips(bits, format, dims, nullptr, given, count);
        return;
    }
    // No mip builder handles this format, so the missing levels are zeroed to give them defined
    // contents.
    for (uint32_t level = given; level < count; ++level)
        std::fill_n(static_cast<uint8_t*>(bits[level]), ImgCalcFormatLevelSize(format, dims, level), uint8_t(0));
}

// Writes exactly eight bytes into each level, so each must have room for a DXT1 block. Levels of 4
// x 4, 2 x 2 and 1 x 1 all take one whole block in that format.
void IGrTextureFillPlaceholder(void* const* bits, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level)
        std::copy_n(s_placeholderBlock, sizeof s_placeholderBlock, static_cast<uint8_t*>(bits[level]));
}

uint32_t IGrTextureGetDataCount() { return s_textureCount; }

// ---------------------------------------------------------------------------
// The data object

CIGrTextureData::CIGrTextureData(uint32_t flags)
    : CGrIdObject(DDI_ID_TEXTURE), m_flags(IGrTextureNormalizeFlags(flags)) {}

// Each owner holds one reference. Data that cannot be modified takes a single owner, while
// modifiable data may be shared. At most one texture at a time can be the read-only one.
void CIGrTextureData::AddOwner(CIGrTexture* texture, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT_MSG(!m_ownerCount, "!m_ownerCount");
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT_MSG(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = texture;
    }
}

void CIGrTextureData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT_MSG(m_ownerCount, "m_ownerCount");
    --m_ownerCount;
    // Must come last, since it may drop the final reference and destroy this object.
    Release();
}

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags, bool valid) : CIGrTextureData(flags), m_valid(valid) {
    // The texture layer joins the device's flush and frame end once it has
    // something to do there: the flush sends the regions that changed since
    // the last one, the frame end resets the modification budget and polls
    // the pending files and modifications.
    if (!s_textureCount) {
        IGrDeviceSetRegionFlush(IGrTextureFlushDirtyRects);
        IGrDeviceSetHook(GR_HOOK_TEXTURE_BUDGET, [](uint32_t) { IGrTextureResetModCounter(); });
        IGrDeviceSetHook(GR_HOOK_POLL_TEXTURE_FILES, [](uint32_t) { GrTexturePollFiles(); });
    }
    ++s_textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    IGrTextureFreeMods(this);
    MemFree(m_bits);
    m_bits = nullptr;
    if (m_file)
        IGrTextureFileDestroy(m_file);
    m_file = nullptr;
    ASSERT_MSG(s_textureCount, "s_textureCount");
    --s_textureCount;
    // The lists run through these links, so the object has to leave them before its memory goes;
    // otherwise the next flush would walk into it.
    m_modLink.Unlink();
    m_dirtyLink.Unlink();
    // The id goes back (and every holding device drops it) in the id
    // object's destructor.
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT_MSG(m_ownerCount, "m_ownerCount");
    // With no owner left nobody can see the result of some queued modifications, so they are
    // dropped. This happens before Release(), which may destroy the object.
    if (!--m_ownerCount)
        IGrTextureDropUnobservableMods(this);
    Release();
}

void CIGrTexture2dData::SetBits(void** bits, uint32_t format, Coord2u dims, uint32_t given, uint32_t wanted,
                                bool transfer, bool* rejected) {
    // Pixels are set on data that has none yet, by adopting the caller's block or by copying it.
    // Null bits set the format, size and level count alone. given is the number of levels in bits;
    // wanted counts only under GR_TEXTURE_FORCE_MIP_LEVELS.
    ASSERT_MSG(!m_bits, "!m_bits");
    if (rejected)
        *rejected = false;
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != GR_CURSOR_DIM || dims.y != GR_CURSOR_DIM)) {
        LogMsg(LOG_SEVERITY_ERROR, "Cursor dimensions must be %ux%u", GR_CURSOR_DIM, GR_CURSOR_DIM);
        // A transferred block is consumed whatever happens to it.
        if (bits && transfer)
            MemFree(bits);
        return;
    }
    const uint32_t count = IGrTextureCalcLevels(m_flags, dims, wanted);
    // A block can be adopted when it is the image library's own level block
    // of exactly this image.
    const bool adopt = bits && transfer && !IsRenderTarget() && ImgMemIsValid(bits, format, dims, count, false);
    // Reports a block that was offered for transfer but could not be adopted. On the copying path
    // below it is freed once copied, so the caller must not free it either.
    if (rejected)
        *rejected = bits && transfer && !adopt;
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (adopt) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, count, nullptr);
        // Copies no more levels than both sides have. With 1 given and 5 kept, one is copied and
        // the other four are built below; with 5 given and 3 kept, the last two are left out.
        ImgBltLevels(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, std::min(count, given),
                     0, nullptr);
        if (transfer)
            MemFree(bits);
    }
    if (bits && m_bits) {
        // The placeholder is a single block, so each level gets that block again instead of being
        // scaled from the one above.
        if (bits == IGrTexturePlaceholder())
            IGrTextureFillPlaceholder(m_bits, count);
        else
            IGrTextureBuildMips(m_bits, format, dims, given, count);
    }
    m_ready = true;
    Invalidate();
    // Modifications queued before the pixels were there run last, once every level is filled and
    // the data is marked ready.
    if (m_modHead)
        IGrTextureProcessMods(this, false);
}

// Tells the holders of the id once; further calls do nothing until GetDesc() clears the mark. A
// waiting dirty rectangle is dropped, because the whole texture is to be read again.
void CIGrTexture2dData::Invalidate() {
    if (m_invalidated)
        return;
    m_invalidated = true;
    m_dirtyLink.Unlink();
    GrIdInvalidate(DDI_ID_TEXTURE, m_id);
}

void CIGrTexture2dData::AddDirtyRect(const uint32_t* rect) {
    // The pending full reload already covers any region.
    if (m_invalidated)
        return;
    if (!m_dirtyLink.IsLinked()) {
        // The first region since the last flush replaces the old rectangle, whose contents were
        // already sent.
        std::copy(rect, rect + 4, m_dirtyRect);
        DirtyList().Link(this, LIST_LINK_BEFORE);
        return;
    }
    // Grows one bounding rectangle rather than keeping a list: {0, 0, 4, 4} and {8, 8, 12, 12}
    // become {0, 0, 12, 12}, which also takes in pixels that did not change.
    m_dirtyRect[0] = std::min(m_dirtyRect[0], rect[0]);
    m_dirtyRect[1] = std::min(m_dirtyRect[1], rect[1]);
    m_dirtyRect[2] = std::max(m_dirtyRect[2], rect[2]);
    m_dirtyRect[3] = std::max(m_dirtyRect[3], rect[3]);
}

void IGrTextureFlushDirtyRects() {
    TList<CIGrTexture2dData>& list = DirtyList();
    while (CIGrTexture2dData* data = list.Head()) {
        // Unlinked before the notice, so the loop moves on and a change made during the notice
        // links the data anew.
        data->m_dirtyLink.Unlink();
        GrIdNotifyTextureModified(data->Id(), data->m_dirtyRect);
    }
}

// Answers whether pixels are in memory, after trying to bring back those given up by
// ReleaseBits(). Data whose first load is still pending is not reloaded here. A render target has
// no pixels of its own, so callers that accept one test for it separately.
bool CIGrTexture2dData::ReloadIfReleased() {
    if (m_bits)
        return true;
    if ((m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_valid && m_file && m_ready)
        IGrTextureFileReload(this, true);
    return m_bits != nullptr;
}

void CIGrTexture2dData::GetLevel(uint32_t level, void** pixels, uint32_t* format, Coord2u* dims) {
    ASSERT_MSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // Without pixels the caller gets null and the size a 4 x 4 image has at that level, 2 x 2 for
    // level 1. The level is not checked on this path, since no stored level is read.
    if (!ReloadIfReleased()) {
        *pixels = nullptr;
        *format = GR_FORMAT_NONE;
        *dims = ImgLevelDims({4, 4}, level);
        return;
    }
    ASSERT_MSG(level < m_levels, "level < m_levels");
    *pixels = m_bits[level];
    *format = m_format;
    *dims = ImgLevelDims(m_dims, level);
}

void CIGrTexture2dData::CopyFrom(CIGrTexture2dData* source) {
    ASSERT_MSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_MSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // The old pixels go before the source is read, so the source must be another object.
    MemFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_levels = IGrTextureCalcLevels(m_flags & ~GR_TEXTURE_FORCE_MIP_LEVELS, m_dims, 0);
    m_valid = source->m_valid;
    if (source->m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        // The two level counts can differ because this object's own flags decide its count. Levels
        // the source lacks are built after the copy.
        const uint32_t copied = std::min(m_levels, source->m_levels);
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, source->m_format, nullptr, m_dims,
                     copied, 0, nullptr);
        IGrTextureBuildMips(m_bits, m_format, m_dims, copied, m_levels);
    }
    m_ready = true;
    Invalidate();
}

// Gives up pixels that the file can supply again, hence the checks: a queued or possible
// modification would be lost, and a blit source needs its pixels at hand. Format, size and level
// count stay, and ReloadIfReleased() brings the pixels back.
uint32_t CIGrTexture2dData::ReleaseBits() {
    ASSERT_MSG(!m_modHead, "!m_modHead");
    ASSERT_MSG(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERT_MSG(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERT_MSG(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_MSG(m_file, "m_file");
    MemFree(m_bits);
    m_bits = nullptr;
    return 1;
}

CIGrTextureData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT_MSG(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    // The flags must include GR_TEXTURE_ENABLE_MODIFICATION, which CopyFrom() asserts.
    auto* clone = new CIGrTexture2dData(flags, m_valid);
    // While the source is loading or has modifications waiting, its pixels are not final, so the
    // copy is queued instead of being made now.
    if (m_modHead || !m_ready) {
        IGrTextureQueueCopy(clone, this);
        clone->Invalidate();
    } else {
        clone->CopyFrom(this);
    }
    return clone;
}

// The file comes first, because the queued modifications apply to the pixels it delivers.
void CIGrTexture2dData::FinishPending() {
    if (m_file)
        IGrTextureFileFinish(m_file);
    IGrTextureProcessMods(this, true);
}

void CIGrTexture2dData::GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    if (m_modHead || !m_ready)
        FinishPending();
    // Cleared after the pending work, which may call Invalidate() itself. Were the mark left set,
    // later changes would return early and go unreported.
    m_invalidated = false;
    // A 4 x 4 image of one level stands in for missing pixels, matching the DXT1 that GetFormat()
    // answers in the same case.
    if (!ReloadIfReleased() && !IsRenderTarget()) {
        *dims = {4, 4};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

uint32_t CIGrTexture2dData::GetFormat() {
    if (m_bits)
        return m_format;
    // A render target has no pixels but a real format, so it must not fall into the placeholder
    // answer.
    if (!ReloadIfReleased() && !IsRenderTarget())
        return GR_FORMAT_DXT1;
    return m_format;
}

bool CIGrTexture2dData::DetachFile() {
    // With several owners the file is still shared, so nothing is changed and the caller is told
    // so.
    if (m_ownerCount > 1)
        return false;
    if (!m_file)
        return true;
    if (IGrTextureFileIsDone(m_file)) {
        IGrTextureFileDestroy(m_file);
        m_file = nullptr;
    } else {
        // A file still loading cannot be destroyed yet, so it is just taken out of the cache.
        IGrTextureFileUncache(m_file);
    }
    return true;
}

bool CIGrTexture2dData::SaveToFile(const char16_t* fileName) {
    // Pixels that were released are not read back here; the caller has to see to it that they are
    // in memory.
    ASSERT_MSG(m_bits, "m_bits");
    return GrImageWriteFile(fileName, m_bits, nullptr, m_format, m_dims, 0) != 0;
}

// ---------------------------------------------------------------------------
// Creation

CIGrTexture* IGrTextureCreate(const void* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT_MSG(bits, "bits");
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_MSG(IGrTextureCheckDims(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    ASSERT_MSG(levels, "levels");
    auto* data = new CIGrTexture2dData(flags);
    bool rejected;
    // bits is an array of level pointers, not one pixel block. The count is passed as both given
    // and wanted, so the levels kept may be more or fewer than those supplied.
    data->SetBits(const_cast<void**>(static_cast<void* const*>(bits)), format, dims, levels, levels,
                  flags & GR_TEXTURE_TRANSFER_OWNERSHIP, &rejected);
    CIGrTexture* texture = IGrTextureObjectCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // This reference belongs to the caller.
    texture->AddRef();
    return texture;
}

CIGrTexture* IGrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_MSG(IGrTextureCheckDims(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    // A count without the force flag would be ignored by IGrTextureCalcLevels(), so it is refused
    // here.
    ASSERT_MSG(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS), "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    auto* data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->SetBits(nullptr, format, dims, 0, levels, false, nullptr);
    CIGrTexture* texture = IGrTextureObjectCreate(data, false);
    texture->AddRef();
    return texture;
}

namespace {

HGrTexture CreateRenderTarget(const GrDims* dims, uint32_t format, uint32_t flags) {
    ASSERT_MSG(dims, "dims");
    auto* data = new CIGrTexture2dData(flags);
    // No pixels are allocated; the wanted count of 1 and the force flag set by both callers give a
    // single level.
    data->SetBits(nullptr, format, {dims->x, dims->y}, 0, 1, false, nullptr);
    return IGrTextureMakeHandle(IGrTextureObjectCreate(data, false));
}

}  // namespace

HGrTexture GrTextureCreateRenderTarget(const GrDims* dims, uint32_t alpha) {
    return CreateRenderTarget(dims, alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888,
                              DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
}

HGrTexture GrTextureCreateRenderTargetEx(const GrDims* dims, uint32_t format, uint32_t extra) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    return CreateRenderTarget(dims, format,
                              (extra ? 0x200u : 0u) | DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS |
                                  GR_TEXTURE_FULL_DETAIL);
}

void GrTextureSetRenderTargetDims(HGrTexture texture, const GrDims* dims, uint32_t format) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    CIGrTextureData* data = texturePtr->m_data;
    ASSERT_MSG(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET, "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    ASSERT_MSG(dims, "dims");
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    data->m_dims = {dims->x, dims->y};
    data->m_format = format;
    // Goes straight to the id functions, so the notice is sent even if an earlier Invalidate() is
    // still unanswered.
    GrIdInvalidate(DDI_ID_TEXTURE, data->Id());
}

// ---------------------------------------------------------------------------
// Back-end accessors

void DdiTextureBlt(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch, uint32_t level) {
    auto* data = static_cast<CIGrTextureData*>(GrIdGet(DDI_ID_TEXTURE, textureId));
    ASSERT_MSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* data2d = static_cast<CIGrTexture2dData*>(data);
    void* pixels;
    uint32_t format;
    Coord2u dims;
    data2d->GetLevel(level, &pixels, &format, &dims);
    // The blit takes an array of levels, so the one level is passed as a single-level image with
    // its own size.
    const void* const* source = &pixels;
    // With no pixels the placeholder block is the source, and the size is kept to the 4 x 4 pixels
    // it holds.
    if (!pixels) {
        source = IGrTexturePlaceholder();
        format = GR_FORMAT_DXT1;
        dims = {std::min(dims.x, 4u), std::min(dims.y, 4u)};
    }
    void* destLevels[1] = {dest};
    uint32_t passes = 0;
    ImgBltLevels(destLevels, nullptr, destFormat, &destPitch, source, nullptr, format, nullptr, dims, 1, 0, &passes);
    ReportTwoPass(passes, "DdiTextureBlt()", format, destFormat);
}

void IGrTextureBltRect(uint32_t textureId, void* const* dest, uint32_t destFormat, const int32_t* destPos,
                       const uint32_t* destDims, const uint32_t* destPitches, const int32_t* sourceRect,
                       uint32_t levels) {
    // An id that is no longer valid is skipped quietly, since the texture may have gone before its
    // rectangle is handled.
    if (!GrIdMgr(DDI_ID_TEXTURE)->IsValid(textureId))
        return;
    auto* data = static_cast<CIGrTextureData*>(GrIdGet(DDI_ID_TEXTURE, textureId));
    ASSERT_MSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* data2d = static_cast<CIGrTexture2dData*>(data);
    ASSERT_MSG(!data2d->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    if (!data2d->ReloadIfReleased())
        return;
    // Every level the back end locked takes the rectangle: a texture drawn
    // from a lower level (far away, or under the texture budget) must not
    // keep the pixels from before the change.
    const uint32_t count = std::min({levels, data2d->m_levels, MAX_LEVEL_COUNT - 1});
    if (!count)
        return;
    // The signed coordinates are converted as they are, so they must not be negative: -1 would
    // become 4294967295.
    const ImgRect rect{uint32_t(sourceRect[0]), uint32_t(sourceRect[1]), uint32_t(sourceRect[2]),
                       uint32_t(sourceRect[3])};
    uint32_t passes = 0;
    ImgBltRect(dest, nullptr, destFormat, {uint32_t(destPos[0]), uint32_t(destPos[1])}, {destDims[0], destDims[1]},
               destPitches, data2d->m_bits, nullptr, data2d->m_format, rect, data2d->m_dims, nullptr, count, 0,
               &passes);
    ReportTwoPass(passes, "IGrTextureBltRect()", data2d->m_format, destFormat);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const float* uv, uint32_t level) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_MSG(texturePtr, "texturePtr");
    ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    CIGrTexture2dData* d = IGrTexture2dGetData(texturePtr);
    // Waits for the file and queued modifications, so the answer comes from the final pixels.
    if (d->m_modHead || !d->m_ready)
        d->FinishPending();
    // A texture file is content: one that failed, or came in another
    // format, answers opaque rather than stopping the program.
    if (!d->ReloadIfReleased() || d->m_format != GR_FORMAT_DXT5 || !d->m_levels)
        return 255;
    void* pixels = nullptr;
    uint32_t format = 0;
    Coord2u dims{};
    // A level past the end is clamped to the smallest one: level 9 of 5 reads level 4. The check
    // for 0 levels above keeps the subtraction from wrapping.
    d->GetLevel(std::min(level, d->m_levels - 1), &pixels, &format, &dims);
    if (!pixels)
        return 255;
    return ImgSampleDxt5Alpha(pixels, format, dims, CVector2{uv[0], uv[1]});
}
