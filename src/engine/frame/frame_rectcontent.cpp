#include "engine/frame/frame_rectcontent.h"

#include "core/error/error.h"

void FrameAddRectContent(FrameId frameId, const FrameRect* rect, uint32_t argb, uint32_t layer, HGrModel* outModel) {
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    // The quad's model keeps its own reference to the material.
    HGrMaterial material = GrMaterialCreateSolid(&argb, FRAME_MATERIAL_FLAGS, 0);
    FrameSetContentMaterial(frameId, rect, material, {1, 1}, {0, 0}, layer, outModel);
    HandleClose(material);
}
