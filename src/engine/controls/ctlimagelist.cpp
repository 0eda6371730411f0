// The image-list control.
#include "engine/controls/ctlimg.h"

#include "base/rtl/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlimg_internal.h"

namespace {

constexpr uint32_t LAYER_IMAGE = 5;
constexpr uint32_t MASK_IMAGE = 1u << LAYER_IMAGE;

struct ImageListProp {
    FrameId frameId = 0;
    HFrameImageList imageList = nullptr;
    int32_t index = -1;
};

ImageListProp* Prop(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param && *hdr->param, "obj");
    return reinterpret_cast<ImageListProp*>(*hdr->param);
}

void SetImage(ImageListProp* prop, const CtlImageListImage* image) {
    ASSERT_MSG(image->imageList, "image.imageList");
    HFrameImageList old = prop->imageList;
    prop->imageList = HandleDuplicate(image->imageList);
    HandleCloseSafe(old);
    prop->index = image->index;
    FrameInvalidateLayers(prop->frameId, MASK_IMAGE);
}

bool HasImage(const ImageListProp* prop) { return prop->imageList && prop->index != -1; }

}  // namespace

int32_t CtlImageListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(!*hdr->param, "!obj");
        ImageListProp* prop = new ImageListProp;
        prop->frameId = hdr->frameId;
        *hdr->param = reinterpret_cast<uintptr_t>(prop);
        uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        if (const auto* image = reinterpret_cast<const CtlImageListImage*>(param))
            SetImage(prop, image);
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        ImageListProp* prop = Prop(hdr);
        HandleCloseSafe(prop->imageList);
        delete prop;
        *hdr->param = 0;
        return 0;
    }
    default:
        break;
    }
    ImageListProp* prop = Prop(hdr);
    switch (hdr->msgId) {
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        ASSERT_MSG(out, "image");
        auto* image = static_cast<CtlImageListImage*>(out);
        image->imageList = prop->imageList ? HandleDuplicate(prop->imageList) : nullptr;
        image->index = prop->index;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_IMAGE_INDEX:
        ASSERT_MSG(out, "imageIndex");
        *static_cast<int32_t*>(out) = prop->index;
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE_INDEX:
        ASSERT_MSG(prop->imageList, "m_imageList");
        prop->index = int32_t(reinterpret_cast<intptr_t>(msg));
        FrameInvalidateLayers(hdr->frameId, MASK_IMAGE);
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        SetImage(prop, static_cast<const CtlImageListImage*>(msg));
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if ((paint->layers & MASK_IMAGE) && HasImage(prop)) {
            FrameRect rect{0, 0, paint->width, paint->height};
            FrameSetContentImage(hdr->frameId, &rect, prop->imageList, uint32_t(prop->index), LAYER_IMAGE, nullptr);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (HasImage(prop)) {
            FramePoint dims = FrameImageListGetDims(prop->imageList);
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
    CtlSendValue(frameId, CTL_IMAGELIST_MSG_SET_IMAGE_INDEX, uintptr_t(intptr_t(index)));
}

void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, int32_t index) {
    CtlImageListImage image{imageList, index};
    CtlSendPointer(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image);
}
