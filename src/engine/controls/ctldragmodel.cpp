// The drag-model control.
#include "engine/controls/ctldragmodel.h"

#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlinstance.h"

namespace {

// The model goes into layer 4 whenever layer 5 is repainted: the control
// repaints only with FrameInvalidate, which marks both.
constexpr uint32_t LAYER_MODEL = 4;
constexpr uint32_t MASK_PAINT = 1u << 5;

class CDragModel : public CtlInstance {
public:
    ~CDragModel() override { HandleCloseSafe(m_model); }

    void OnCreate(void* createMsg) override {
        uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
        SetModel(reinterpret_cast<const HGrModel*>(param));
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* /*passOn*/) override {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT_LAYERS:
            if (m_model && (static_cast<const FrameMsgPaintLayers*>(msg)->layers & MASK_PAINT))
                FrameSetContentModels(m_frameId, 1, &m_model, LAYER_MODEL);
            break;
        case CTL_DRAG_MODEL_MSG_SET_MODEL:
            SetModel(static_cast<const HGrModel*>(msg));
            FrameInvalidate(m_frameId);
            break;
        default:
            break;
        }
        return 0;
    }

private:
    void SetModel(const HGrModel* model) {
        HandleCloseSafe(m_model);
        m_model = model && *model ? HandleDuplicate(*model) : nullptr;
    }

    HGrModel m_model = nullptr;
};

}  // namespace

// No base class: what the control does not handle goes nowhere.
int32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CDragModel, nullptr>(hdr, msg, out);
}
