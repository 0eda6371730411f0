// Texture objects: what an HGrTexture handle points at, the copy-on-write
// of shared data, and the accessor slots that forward to the data by id.
#include "engine/gr/textures/grtexture.h"

#include "base/rtl/context/prop.h"
#include "engine/gr/device/ddiaccess.h"
#include "core/error/error.h"

namespace {

// Raised once for each swap in IGrTextureMakeWritable and not lowered when a clone goes away, so
// it is a running total and not a live count.
uint32_t s_cloneCount;

// Nothing here tests the result, and the accessors below call through it at once: they need the id
// of a live texture.
CIGrTextureData* DataById(uint32_t textureId) {
    return static_cast<CIGrTextureData*>(GrIdGet(DDI_ID_TEXTURE, textureId));
}

}  // namespace

CIGrTexture::~CIGrTexture() {
    // The callback runs before the owner leaves, while m_data is still attached, so it can still
    // ask for the texture's id or type.
    if (m_destroyProc)
        m_destroyProc(this, m_destroyUser);
    m_data->RemoveOwner(this);
}

CIGrTexture* IGrTextureObjectCreate(CIGrTextureData* data, bool readOnly) {
    ASSERT_MSG(data, "data");
    auto* texture = new CIGrTexture;
    texture->m_data = data;
    data->AddOwner(texture, readOnly);
    return texture;
}

HGrTexture IGrTextureMakeHandle(CIGrTexture* texture) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(texture, "HGrTexture", GR_TEXTURE_TAG, nullptr, nullptr);
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture, const char* what) {
    // Cube handles carry the same tag, so a result here does not mean 2-D data;
    // IGrTexture2dGetData tests that before its cast.
    auto* texturePtr = static_cast<CIGrTexture*>(HandleGetObject(texture, GR_TEXTURE_TAG));
    ASSERT_MSG(texturePtr, what);
    return texturePtr;
}

// Unless the data stays in place, the texture ends up on another data object. An id or data
// pointer taken before the call then no longer belongs to this texture and must be fetched again.
void IGrTextureMakeWritable(CIGrTexture* texture) {
    CIGrTextureData* data = texture->m_data;
    // A true answer keeps the data object, and with it the id; no clone is made or counted.
    if (data->DetachFile())
        return;
    // The clone holds its own reference to data's pixels (a copy, now or
    // queued), so data may go when this owner leaves it.
    CIGrTextureData* clone = data->Clone(data->GetFlags());
    data->RemoveOwner(texture);
    texture->m_data = clone;
    clone->AddOwner(texture, false);
    ++s_cloneCount;
}

// There is one slot: a second call replaces the first callback, and a null proc turns it off.
void IGrTextureSetDestroyCallback(CIGrTexture* texture, GrTextureDestroyProc proc, void* user) {
    texture->m_destroyProc = proc;
    texture->m_destroyUser = user;
}

void IGrTextureFinishPending(CIGrTexture* texture) { texture->m_data->FinishPending(); }
uint32_t IGrTextureGetId(CIGrTexture* texture) { return texture->m_data->Id(); }
uint32_t IGrTextureGetType(CIGrTexture* texture) { return texture->m_data->GetType(); }
bool IGrTextureIsReady(CIGrTexture* texture) { return texture->m_data->IsReady(); }
uint32_t IGrTextureGetCloneCount() { return s_cloneCount; }

CIGrTexture2dData* IGrTexture2dGetData(CIGrTexture* texture) {
    ASSERT_MSG(texture->m_data->GetType() == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(texture->m_data);
}

// ---------------------------------------------------------------------------
// Format candidates: what the back end may use when the device lacks the
// texture's own format, best first.

uint32_t IGrTextureFormatCandidate(uint32_t format, uint32_t candidate) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    // The 13 push calls below run at most once each, so 16 entries are enough; push itself does
    // not check the bound.
    uint32_t list[16];
    uint32_t count = 0;
    auto push = [&](uint32_t f) { list[count++] = f; };
    push(format);
    const uint32_t classes = ImgFmtClassify(format);
    const bool noAlpha = !(classes & IMG_FMT_ALPHA);
    auto finish = [&]() { return candidate < count ? list[candidate] : GR_FORMAT_NONE; };
    // A bump format has no substitute: candidate 0 is the format itself and candidate 1 is already
    // GR_FORMAT_NONE.
    if (classes & IMG_FMT_BUMP)
        return finish();
    if (classes & IMG_FMT_PACKED_LUMINANCE)
        push(GR_FORMAT_AL88);
    if (format == GR_FORMAT_RGB888)
        push(GR_FORMAT_ARGB8888);
    if (format == GR_FORMAT_RGB555)
        push(GR_FORMAT_ARGB1555);
    if (format == GR_FORMAT_DXTA)
        push(GR_FORMAT_DXT5);
    if (format == GR_FORMAT_DXT1)
        push(GR_FORMAT_DXT3);
    // With none of the class bits tested here, RGB565 gives RGB565, RGB555, ARGB1555, ARGB4444,
    // RGB888, XRGB8888, ARGB8888 as candidates 0 to 6, then GR_FORMAT_NONE from 7 on.
    if (noAlpha) {
        if (format != GR_FORMAT_RGB565)
            push(GR_FORMAT_RGB565);
        if (format != GR_FORMAT_RGB555)
            push(GR_FORMAT_RGB555);
    }
    // Multi-bit alpha would be cut to one bit here, so those formats skip it. RGB555 has already
    // pushed ARGB1555 above.
    if (!(classes & IMG_FMT_ALPHA_MULTIBIT) && format != GR_FORMAT_RGB555 && format != GR_FORMAT_ARGB1555)
        push(GR_FORMAT_ARGB1555);
    if (format != GR_FORMAT_ARGB4444)
        push(GR_FORMAT_ARGB4444);
    if (noAlpha) {
        // RGB888 is entry 0 and its ARGB8888 was pushed early, so going on would only repeat the
        // first and add XRGB8888.
        if (format == GR_FORMAT_RGB888)
            return finish();
        push(GR_FORMAT_RGB888);
        if (format != GR_FORMAT_XRGB8888)
            push(GR_FORMAT_XRGB8888);
    }
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888)
        push(GR_FORMAT_ARGB8888);
    return finish();
}

// ---------------------------------------------------------------------------
// Accessor slots

uint32_t IGrTextureReleaseBits(uint32_t textureId) { return DataById(textureId)->ReleaseBits(); }

void IGrTextureGetDesc(uint32_t textureId, uint32_t* width, uint32_t* height, uint32_t* levels, uint32_t* flags) {
    Coord2u dims;
    DataById(textureId)->GetDesc(&dims, levels, flags);
    *width = dims.x;
    *height = dims.y;
}

uint32_t IGrTextureGetFormat(uint32_t textureId, uint32_t candidate, uint32_t* format, uint32_t* bitsPerPixel) {
    const uint32_t own = DataById(textureId)->GetFormat();
    // An own format outside the range is answered as none here, before it can reach the assertion
    // in IGrTextureFormatCandidate.
    const uint32_t found = own < GR_FORMATS ? IGrTextureFormatCandidate(own, candidate) : GR_FORMAT_NONE;
    if (found == GR_FORMAT_NONE) {
        *format = GR_FORMAT_NONE;
        *bitsPerPixel = 0;
        // A caller can count candidate up from 0 until this 0 comes back; both outputs are set in
        // either case.
        return 0;
    }
    *format = found;
    *bitsPerPixel = ImgFmtGetBitCount(found);
    return 1;
}

uint32_t IGrTextureGetTypeById(uint32_t textureId) { return DataById(textureId)->GetType(); }

// Asks the id manager and not DataById, so an id can be tested without touching its data.
uint32_t IGrTextureIsValid(uint32_t textureId) { return GrIdMgr(DDI_ID_TEXTURE)->IsValid(textureId) ? 1 : 0; }

void IGrTextureFillAccessors(GrDdiAccessors* table) {
    table->IGrTextureReleaseBits = IGrTextureReleaseBits;
    table->DdiTextureBlt = DdiTextureBlt;
    table->IGrTextureBltRect = IGrTextureBltRect;
    table->DdiTextureCubeBlt = DdiTextureCubeBlt;
    table->IGrTextureGetDesc = IGrTextureGetDesc;
    table->IGrTextureGetFormat = IGrTextureGetFormat;
    // The slot takes an id, while the function of the slot's own name takes a texture object;
    // hence the ById variant.
    table->IGrTextureGetType = IGrTextureGetTypeById;
    table->IGrTextureIsValid = IGrTextureIsValid;
}
