// The image control: fit and cover arithmetic over the frame.
#include "engine/controls/ctlimg.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlimg_internal.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>

namespace {

// Shows a texture window of a material in a frame, and maps points between that image and the
// frame. Setting an image stores it in the frame's CImg object and invalidates the content and the
// size; the next paint of the image layer calls BuildContent, which works out m_imageRect and
// hands the material to the frame. The point messages read that stored rect, so they answer for
// the last paint and not for an image set since. The public functions at the end wrap these
// messages.
constexpr uint32_t LAYER_IMAGE = 5;
constexpr uint32_t MASK_IMAGE = 1u << LAYER_IMAGE;

class CImg : public CtlInstance {
public:
    ~CImg() override { HandleCloseSafe(m_material); }
    void OnCreate(void* /*createMsg*/) override { FrameSetMouseFlags(m_frameId, 0, ~0u); }
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    FrameSize m_natural{};
    // Where the whole texture window lies, in frame coordinates with y up. It reaches past the
    // frame when a cover style crops, and stays all zero until BuildContent first runs.
    FrameRect m_imageRect{};
    HGrMaterial m_material = nullptr;
    FramePoint m_texExtent{};
    FramePoint m_texOrigin{};
    TArray<CtlImgTexTransform> m_transforms{4};
};

void BuildContent(FrameId frameId, uint32_t styles, CImg* img, float width, float height) {
    FramePoint extent = img->m_texExtent;
    FramePoint origin = img->m_texOrigin;
    FrameRect frameRect{0, 0, width, height};
    // A natural or frame height of 0 gives an aspect of 1 instead of a division by zero.
    const float a = img->m_natural.height > 0 ? img->m_natural.width / img->m_natural.height : 1;
    const float f = height > 0 ? width / height : 1;
    if (styles & (CTL_IMG_STYLE_COVER_CENTER | CTL_IMG_STYLE_COVER_ORIGIN)) {
        // The frame shows a part of the texture window: the image rect is
        // where the whole window would lie.
        FramePoint s = a >= f ? FramePoint{f / a, 1} : FramePoint{1, a / f};
        // s is the share of the window that stays visible on each axis, so dividing by it gives
        // the size of the whole image. For 200x100 in a 100x100 frame a is 2 and f is 1: s is
        // {0.5, 1}, and the image is 200 wide and 100 high.
        float w = width / s.x;
        float h = height / s.y;
        if (styles & CTL_IMG_STYLE_COVER_ORIGIN) {
            // Anchored at the top left corner, which with y up means that the surplus height hangs
            // below 0.
            img->m_imageRect = {0, height - h, w, height};
        } else {
            img->m_imageRect = {(width - w) * 0.5f, (height - h) * 0.5f, (width + w) * 0.5f, (height + h) * 0.5f};
            // Skips half of the hidden share: with s.x 0.5 and an extent of 1 the origin moves by
            // 0.25. This needs the full extent, so it comes before the extent is scaled down.
            origin.x += extent.x * 0.5f * (1 - s.x);
            origin.y += extent.y * 0.5f * (1 - s.y);
        }
        extent = {extent.x * s.x, extent.y * s.y};
        FrameSetContentMaterial(frameId, &frameRect, img->m_material, extent, origin, LAYER_IMAGE, nullptr);
        return;
    }
    if (styles & CTL_IMG_STYLE_FIT) {
        // The reverse of covering: the axis with room to spare shrinks. 200x100 in 100x100 gives s
        // {1, 0.5} and the rect {0, 25, 100, 75}.
        FramePoint s = a >= f ? FramePoint{1, f / a} : FramePoint{a / f, 1};
        float w = width * s.x;
        float h = height * s.y;
        img->m_imageRect = {(width - w) * 0.5f, (height - h) * 0.5f, (width + w) * 0.5f, (height + h) * 0.5f};
    } else {
        img->m_imageRect = frameRect;
    }
    FrameSetContentMaterial(frameId, &img->m_imageRect, img->m_material, extent, origin, LAYER_IMAGE, nullptr);
}

// Shrinks to the width first and then, from the reduced size, to the height: 64x32 offered 32x8
// becomes 32x16, then 16x8. Both factors are below 1, so the image is not enlarged.
FrameSize Measure(const CImg* img, float width, float height) {
    FrameSize size = img->m_natural;
    if (size.width > width && size.width > 0) {
        size.height *= width / size.width;
        size.width = width;
    }
    if (size.height > height && size.height > 0) {
        size.width *= height / size.height;
        size.height = height;
    }
    return size;
}

int32_t CImg::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = hdr->frameId;
    // No base class: nothing is passed on.
    *passOn = false;
    switch (hdr->msgId) {
    case CTL_IMG_MSG_TO_FRAME: {
        // Image points have y down and the frame has y up, hence the 1 - y. In the rect {0, 25,
        // 100, 75} the point {0.25, 0.75} lands at {25, 37.5}.
        const FramePoint* p = static_cast<const FramePoint*>(msg);
        const FrameRect& r = m_imageRect;
        *static_cast<FramePoint*>(out) = {r.left + p->x * (r.right - r.left), r.bottom + (1 - p->y) * (r.top - r.bottom)};
        break;
    }
    case CTL_IMG_MSG_FROM_FRAME: {
        const FramePoint* p = static_cast<const FramePoint*>(msg);
        const FrameRect& r = m_imageRect;
        float w = r.right - r.left;
        float h = r.top - r.bottom;
        *static_cast<FramePoint*>(out) =
            w == 0 || h == 0 ? FramePoint{0, 0} : FramePoint{(p->x - r.left) / w, 1 - (p->y - r.bottom) / h};
        break;
    }
    case CTL_IMG_MSG_SET_IMAGE: {
        const CtlImgImage* image = static_cast<const CtlImgImage*>(msg);
        HGrMaterial old = m_material;
        // The new handle is taken before the old one is closed, so setting the material already
        // held cannot release it in between.
        m_material = image->material ? HandleDuplicate(image->material) : nullptr;
        HandleCloseSafe(old);
        m_texExtent = image->texExtent;
        m_texOrigin = image->texOrigin;
        m_natural = {image->width, image->height};
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        break;
    }
    case CTL_IMG_MSG_SET_TEX_TRANSFORMS: {
        const CtlImgTexTransforms* transforms = static_cast<const CtlImgTexTransforms*>(msg);
        // The records are copied, so the caller's array may go once the call returns. A count of 0
        // empties the list.
        m_transforms.SetCountAlloc(transforms->count, transforms->count);
        std::copy(transforms->records, transforms->records + transforms->count, m_transforms.Ptr());
        FrameInvalidate(frameId);
        break;
    }
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // Without a material nothing is built, and m_imageRect keeps its last value.
        if ((paint->layers & MASK_IMAGE) && m_material)
            BuildContent(frameId, hdr->styles, this, paint->width, paint->height);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = Measure(this, measure->width, measure->height);
        break;
    }
    default:
        CtlImgNotifyMouse(hdr, msg);
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlImgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The null base goes with OnMsg clearing *passOn, which makes the instance proc return before
    // it would call a base.
    return CtlInstanceProc<CImg, nullptr>(hdr, msg, out);
}

// msg is forwarded as a plain number: the record's address for presses and drag ends, the entered
// or left value itself for hovers.
void CtlImgNotifyMouse(const FrameMsgHdr* hdr, void* msg) {
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotifyParent(hdr->frameId, CTL_IMG_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(msg), nullptr);
        break;
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotifyParent(hdr->frameId, CTL_IMG_NOTIFY_HOVER, reinterpret_cast<uintptr_t>(msg), nullptr);
        break;
    case FRAME_MSG_DRAG_END:
        FrameNotifyParent(hdr->frameId, CTL_IMG_NOTIFY_DRAG_END, reinterpret_cast<uintptr_t>(msg), nullptr);
        break;
    default:
        break;
    }
}

FramePoint CtlImgToFrame(FrameId frameId, FramePoint imagePoint) {
    FramePoint out{};
    FrameSendMsg(frameId, CTL_IMG_MSG_TO_FRAME, &imagePoint, &out);
    return out;
}

FramePoint CtlImgFromFrame(FrameId frameId, FramePoint framePoint) {
    FramePoint out{};
    FrameSendMsg(frameId, CTL_IMG_MSG_FROM_FRAME, &framePoint, &out);
    return out;
}

void CtlImgSetImage(FrameId frameId, const CtlImgImage* image) {
    ASSERT_MSG(image, "image");
    CtlSendPointer(frameId, CTL_IMG_MSG_SET_IMAGE, image);
}

void CtlImgSetTexTransforms(FrameId frameId, uint32_t count, const CtlImgTexTransform* records) {
    ASSERT_MSG(records || !count, "records");
    CtlImgTexTransforms transforms{count, records};
    CtlSendPointer(frameId, CTL_IMG_MSG_SET_TEX_TRANSFORMS, &transforms);
}
