// The drag-model control.
#include "engine/controls/ctldragmodel.h"

#include "base/rtl/handle.h"
#include "core/error/error.h"

namespace {

// The model goes into layer 4 whenever layer 5 is repainted: the control
// repaints only with FrameInvalidate, which marks both.
constexpr uint32_t LAYER_MODEL = 4;
constexpr uint32_t MASK_PAINT = 1u << 5;

struct DragModelProp {
    HGrModel model = nullptr;
};

DragModelProp* Prop(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param && *hdr->param, "prop");
    return reinterpret_cast<DragModelProp*>(*hdr->param);
}

void SetModel(DragModelProp* prop, const HGrModel* model) {
    HandleCloseSafe(prop->model);
    prop->model = model && *model ? HandleDuplicate(*model) : nullptr;
}

}  // namespace

int32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(!*hdr->param, "!obj");
        DragModelProp* prop = new DragModelProp;
        *hdr->param = reinterpret_cast<uintptr_t>(prop);
        uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        SetModel(prop, reinterpret_cast<const HGrModel*>(param));
        FrameSetMouseFlags(frameId, 0, ~0u);
        break;
    }
    case FRAME_MSG_DESTROY: {
        DragModelProp* prop = Prop(hdr);
        HandleCloseSafe(prop->model);
        delete prop;
        *hdr->param = 0;
        break;
    }
    case FRAME_MSG_PAINT_LAYERS: {
        DragModelProp* prop = Prop(hdr);
        if (prop->model && (static_cast<const FrameMsgPaintLayers*>(msg)->layers & MASK_PAINT))
            FrameSetContentModels(frameId, 1, &prop->model, LAYER_MODEL);
        break;
    }
    case CTL_DRAG_MODEL_MSG_SET_MODEL:
        SetModel(Prop(hdr), static_cast<const HGrModel*>(msg));
        FrameInvalidate(frameId);
        break;
    default:
        break;
    }
    return 0;
}
