// The image-list control.
#include "engine/controls/ctlimg.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlimg_internal.h"
#include "engine/controls/ctlinstance.h"

namespace {

constexpr uint32_t LAYER_IMAGE = 5;
constexpr uint32_t MASK_IMAGE = 1u << LAYER_IMAGE;

// The control holds its own duplicate of the image-list handle and closes it when replaced or
// destroyed. An index of -1, or no list, means there is nothing to show.
class CImageList : public CtlInstance {
public:
    ~CImageList() override { HandleCloseSafe(m_imageList); }

    void OnCreate(void* createMsg) override {
        // The create message points at a word that is itself the address of a CtlImageListImage. A
        // null at either level leaves the control empty until an image is set.
        uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
        if (const auto* image = reinterpret_cast<const CtlImageListImage*>(param))
            SetImage(image);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    void SetImage(const CtlImageListImage* image) {
        ASSERT_MSG(image->imageList, "image.imageList");
        HFrameImageList old = m_imageList;
        // The new handle is duplicated before the old one is closed, so setting the list the
        // control already holds does not drop it in between. The caller keeps its own handle.
        m_imageList = HandleDuplicate(image->imageList);
        HandleCloseSafe(old);
        m_index = image->index;
        FrameInvalidateLayers(m_frameId, MASK_IMAGE);
    }

    bool HasImage() const { return m_imageList && m_index != -1; }

    HFrameImageList m_imageList = nullptr;
    int32_t m_index = -1;
};

int32_t CImageList::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    // No base class: nothing is passed on.
    *passOn = false;
    switch (hdr->msgId) {
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        ASSERT_MSG(out, "image");
        auto* image = static_cast<CtlImageListImage*>(out);
        // The receiver gets a duplicate of its own and has to close it; it stays valid after the
        // control changes its list.
        image->imageList = m_imageList ? HandleDuplicate(m_imageList) : nullptr;
        image->index = m_index;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_IMAGE_INDEX:
        ASSERT_MSG(out, "imageIndex");
        *static_cast<int32_t*>(out) = m_index;
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE_INDEX:
        // An index means nothing without a list, so the list has to be set first. Setting -1
        // afterwards blanks the control.
        ASSERT_MSG(m_imageList, "m_imageList");
        m_index = int32_t(reinterpret_cast<intptr_t>(msg));
        // Repainting is enough: the measured size comes from the list's dimensions and does not
        // depend on the index.
        FrameInvalidateLayers(hdr->frameId, MASK_IMAGE);
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        SetImage(static_cast<const CtlImageListImage*>(msg));
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // Bit 5 of the mask stands for the image layer, so a paint that asks only for other layers
        // leaves the image alone.
        if ((paint->layers & MASK_IMAGE) && HasImage()) {
            FrameRect rect{0, 0, paint->width, paint->height};
            FrameSetContentImage(hdr->frameId, &rect, m_imageList, uint32_t(m_index), LAYER_IMAGE, nullptr);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (HasImage()) {
            FramePoint dims = FrameImageListGetDims(m_imageList);
            *measure->size = {dims.x, dims.y};
        } else {
            *measure->size = {0, 0};
        }
        break;
    }
    default:
        CtlImgNotifyMouse(hdr, msg);
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlImageListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CImageList, nullptr>(hdr, msg, out);
}

// Either output may be null. The message always hands over a duplicated handle, so one the caller
// does not want is closed here; otherwise the caller must close it.
void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, int32_t* index) {
    CtlImageListImage image{nullptr, -1};
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    if (imageList)
        *imageList = image.imageList;
    else
        HandleCloseSafe(image.imageList);
    if (index)
        *index = image.index;
}

int32_t CtlImageListGetImageIndex(FrameId frameId) {
    int32_t index = -1;
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_IMAGE_INDEX, nullptr, &index);
    return index;
}

void CtlImageListSetImageIndex(FrameId frameId, int32_t index) {
    // Widened through intptr_t so that -1 survives the trip through a pointer-sized value.
    CtlSendValue(frameId, CTL_IMAGELIST_MSG_SET_IMAGE_INDEX, uintptr_t(intptr_t(index)));
}

void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, int32_t index) {
    CtlImageListImage image{imageList, index};
    CtlSendPointer(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image);
}
