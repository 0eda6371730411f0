// The device asks the back end whether it can draw a material.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/materials/grmaterial.h"

uint32_t GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(ptr, "devicePtr");
    CIGrMaterial* object = IGrMaterialFromHandle(material, "materialPtr");
    if (ptr->InSubFrame()) {
        ErrorAssert("!devicePtr->InSubFrame()", __FILE__, __LINE__);
        return 0;
    }
    // A material still loading has no shader the back end could judge.
    if (!IGrMaterialIsDrawable(object))
        return 0;
    uint32_t shaderId = 0, shaderFlags = 0, collageId = 0, materialFlags = 0, sortOrder = 0;
    IGrMaterialGetRenderInfo(object, &shaderId, &shaderFlags, &collageId, &materialFlags, &sortOrder);
    IGrDeviceAppendPacket<DdiCmdValidateMaterial>(ptr->Id())->shaderId = shaderId;
    return ptr->Flush();
}
