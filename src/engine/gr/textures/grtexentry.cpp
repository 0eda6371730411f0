// gr.h's texture calls: creation, sharing and blits over the texture
// layer's objects.
#include "engine/gr/textures/grtexture.h"

#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/imgblt.h"

#include <vector>

namespace {

// Turns the hold that a creation call returns into a handle. The handle must be made before the
// Release, or the texture could lose its last hold in between.
HGrTexture HandleOf(CIGrTexture* texture) {
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();   // the handle holds it now
    return handle;
}

}  // namespace

HGrTexture GrTextureCreate(const void* bits, uint32_t format, const GrDims* dims, uint32_t levels, uint32_t flags) {
    ASSERT_MSG(dims, "dims");
    return HandleOf(IGrTextureCreate(bits, format, {dims->x, dims->y}, levels, flags));
}

HGrTexture GrTextureCreateEmpty(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t flags) {
    ASSERT_MSG(dims, "dims");
    return HandleOf(IGrTextureCreateEmpty(format, {dims->x, dims->y}, levels, flags));
}

HGrTexture GrTextureCreateFromFile(const char* fileName, uint32_t flags) {
    ASSERT_MSG(fileName, "filename");
    // UTF-16 never needs more units than UTF-8 needs bytes, so the byte length plus a terminator
    // is room enough.
    std::vector<char16_t> wide(StrLen(fileName) + 1);
    StrFromUtf8(wide.data(), fileName, unsigned(wide.size()));
    return HandleOf(IGrTextureCreateFromFile(wide.data(), flags));
}

// A modifiable texture gets a second texture object over the same data; a read-only one just gets
// another handle. HandleOf would be wrong here, since neither path has taken an extra hold for it
// to drop.
HGrTexture GrTextureCreateShared(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    if (texturePtr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        return IGrTextureMakeHandle(IGrTextureObjectCreate(texturePtr->m_data, false));
    return IGrTextureMakeHandle(texturePtr);
}

void GrTextureBlt(HGrTexture dest, const GrPoint* destPos, HGrTexture source, const GrRect* sourceRect,
                  uint32_t levelOffset, uint32_t bltFlags) {
    ASSERT_MSG(destPos, "destPos");
    ASSERT_MSG(sourceRect, "sourceRect");
    // Packed in the order left, top, right, bottom.
    const uint32_t rect[4] = {uint32_t(sourceRect->left), uint32_t(sourceRect->top), uint32_t(sourceRect->right),
                              uint32_t(sourceRect->bottom)};
    IGrTextureQueueBlt(IGrTextureFromHandle(dest, "destPtr"), uint32_t(destPos->x), uint32_t(destPos->y),
                       IGrTextureFromHandle(source, "sourcePtr"), rect, levelOffset, bltFlags);
}

void GrTextureBltWhole(HGrTexture dest, const GrPoint* destPos, HGrTexture source, uint32_t bltFlags) {
    ASSERT_MSG(destPos, "destPos");
    // The far corner is the largest 32-bit value, so the source's size need not be looked up here.
    const uint32_t whole[4] = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    IGrTextureQueueBlt(IGrTextureFromHandle(dest, "destPtr"), uint32_t(destPos->x), uint32_t(destPos->y),
                       IGrTextureFromHandle(source, "sourcePtr"), whole, 0, bltFlags);
}
