#include "engine/controls/ctlpaint.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"

void CtlPaintSolid(FrameId frameId, const FrameRect& rect, uint32_t argb, uint32_t layer, HGrModel* outModel) {
    // The frame holds its own reference to the material once it is set.
    HGrMaterial material = GrMaterialCreateSolid(&argb, FRAME_MATERIAL_FLAGS, 0);
    FrameSetContentMaterial(frameId, &rect, material, {1, 1}, {0, 0}, layer, outModel);
    HandleCloseSafe(material);
}
