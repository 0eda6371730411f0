// The device's calls that take textures: the texture layer hands over its
// objects and their data's DDI ids.
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/textures/grtexture.h"

#include <vector>

// A null texture is passed on as a null object with DDI_INVALID_ID, and a null hot spot becomes
// (0, 0).
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint* hotSpot) {
    CGrDevice* ptr = IGrDeviceGet(device);
    CIGrTexture* object = texture ? IGrTextureFromHandle(texture) : nullptr;
    // Pending work has to finish before the command is issued, or the back end could read
    // incomplete bits; inside a sub-frame this step is skipped.
    if (object && !ptr->InSubFrame())
        IGrTextureFinishPending(object);   // the back end reads the cursor's bits when the command arrives
    const GrPoint spot = hotSpot ? *hotSpot : GrPoint{0, 0};
    IGrDeviceSetCursor(ptr, object, object ? IGrTextureGetId(object) : DDI_INVALID_ID, spot.x, spot.y);
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer) {
    CGrDevice* ptr = IGrDeviceGet(device);
    CIGrTexture* object = texture ? IGrTextureFromHandle(texture) : nullptr;
    // Object and id must describe the same texture, so both come from the one handle; a null
    // handle gives nullptr and DDI_INVALID_ID.
    IGrDeviceSetRenderTarget(ptr, object, object ? IGrTextureGetId(object) : DDI_INVALID_ID, useDepthBuffer);
}

HGrTexture GrDeviceGetRenderTarget(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (!ptr->m_renderTarget)
        return nullptr;
    // The downcast holds only while m_renderTarget points at a CIGrTexture.
    return IGrTextureMakeHandle(static_cast<CIGrTexture*>(ptr->m_renderTarget));
}

uint32_t GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture) {
    CGrDevice* ptr = IGrDeviceGet(device);
    return IGrDeviceCopyToTexture(ptr, IGrTextureGetId(IGrTextureFromHandle(texture)));
}

uint32_t GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(textures || !count, "textures");
    std::vector<uint32_t> ids(count);
    // Every id is gathered before the preload call, so with five textures and a null at index 2
    // the function returns 0 and preloads none, not even the first two.
    for (uint32_t i = 0; i < count; ++i) {
        if (!textures[i]) {
            ErrorAssert("texturePtr", __FILE__, __LINE__);
            return 0;
        }
        ids[i] = IGrTextureGetId(IGrTextureFromHandle(textures[i]));
    }
    GrIdPreload(ptr->Id(), count, ids.data(), 0xFFFFFFFFu, 0);
    return ptr->Flush();
}
