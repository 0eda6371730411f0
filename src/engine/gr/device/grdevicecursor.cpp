// The hardware cursor. Kept apart from the device's other texture calls so
// that a program linking the recording fake, whose cursor takes the fake's
// textures, never pulls this in beside it.
#include "engine/gr/device/grdevice.h"
#include "engine/gr/textures/grtexture.h"

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint* hotSpot) {
    CGrDevice* ptr = IGrDeviceGet(device);
    CIGrTexture* object = texture ? IGrTextureFromHandle(texture) : nullptr;
    if (object && !ptr->InSubFrame())
        IGrTextureFinishPending(object);   // the back end reads the cursor's bits when the command arrives
    const GrPoint spot = hotSpot ? *hotSpot : GrPoint{0, 0};
    IGrDeviceSetCursor(ptr, object, object ? IGrTextureGetId(object) : DDI_INVALID_ID, spot.x, spot.y);
}
