// The image control: a texture window of a material, fitted, covering or
// stretched over the frame; and the image-list control: one image of a
// frame image list. Both are mouse-transparent when made; a parent that
// sets their mouse flags hears of presses, hovers and drag ends.
#pragma once

#include "engine/controls/ctldef.h"

// Cover the frame keeping the aspect, cropped around the centre or from the
// texture window's origin (which wins); fit inside keeping the aspect,
// centred (ignored with a cover style). None: stretched over the frame.
constexpr uint32_t CTL_IMG_STYLE_COVER_CENTER = 0x2000;
constexpr uint32_t CTL_IMG_STYLE_COVER_ORIGIN = 0x4000;
constexpr uint32_t CTL_IMG_STYLE_FIT = 0x8000;

enum CtlImgMsgId : uint32_t {
    CTL_IMG_MSG_TO_FRAME = 70,
    CTL_IMG_MSG_FROM_FRAME = 71,
    CTL_IMG_MSG_SET_IMAGE = 72,
    CTL_IMG_MSG_SET_TEX_TRANSFORMS = 73,
};

// Shared by the image and image-list controls.
enum CtlImgNotifyId : uint32_t {
    CTL_IMG_NOTIFY_HOVER = 6,        // value: 1 entered, 0 left
    CTL_IMG_NOTIFY_MOUSE_DOWN = 7,   // value: the FrameMsgMouse record
    CTL_IMG_NOTIFY_DRAG_END = 8,     // value: the FrameMsgDrag record
};

struct CtlImgImage {
    HGrMaterial material;    // the control holds a handle of its own
    FramePoint texExtent;    // the texture window, in texture space
    FramePoint texOrigin;
    float width, height;     // the natural size
};

struct CtlImgTexTransform {
    uint32_t slot;
    float axes[3][4];
};
struct CtlImgTexTransforms {
    uint32_t count;
    const CtlImgTexTransform* records;
};

int32_t CtlImgProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A point of the image (0..1, y down from the image's top) in frame
// coordinates, by the image rect of the last content built.
FramePoint CtlImgToFrame(FrameId frameId, FramePoint imagePoint);
// The inverse; {0, 0} while the image rect is empty.
FramePoint CtlImgFromFrame(FrameId frameId, FramePoint framePoint);
void CtlImgSetImage(FrameId frameId, const CtlImgImage* image);
// The transforms are kept for the models the control builds; the graphics
// front end has no texture transforms yet, so nothing applies them.
void CtlImgSetTexTransforms(FrameId frameId, uint32_t count, const CtlImgTexTransform* records);

// The image-list control.
enum CtlImageListMsgId : uint32_t {
    CTL_IMAGELIST_MSG_GET_IMAGE = 70,
    CTL_IMAGELIST_MSG_GET_IMAGE_INDEX = 71,
    CTL_IMAGELIST_MSG_SET_IMAGE_INDEX = 72,
    CTL_IMAGELIST_MSG_SET_IMAGE = 73,
};

// Also the create parameter (optional).
struct CtlImageListImage {
    HFrameImageList imageList;
    int32_t index;   // -1: none
};

int32_t CtlImageListProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Both outs may be null; *imageList is a new handle the caller closes
// (null when none).
void CtlImageListGetImage(FrameId frameId, HFrameImageList* imageList, int32_t* index);
int32_t CtlImageListGetImageIndex(FrameId frameId);
// Needs a list.
void CtlImageListSetImageIndex(FrameId frameId, int32_t index);
// The control takes a handle of its own.
void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, int32_t index);
