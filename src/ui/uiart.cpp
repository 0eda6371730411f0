/*
 * Draws the banner art as a band along a frame's bottom edge, in up to three textured quads that
 * share one material. The band's procedure calls the drawing on a layer paint and passes the
 * painted size on. Nothing is kept between paints: texture and material are made and closed again
 * within each call.
 */
#include "ui/uiart.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "ui/controls/uiclassart.h"

namespace {

constexpr uint32_t BANNER_TEX_OP = 7;
constexpr uint32_t BANNER_LAYER_FLAGS = 18;
constexpr float BANNER_U_END = 0.75f;
// The art's rows run from 1/256 at the frame's bottom edge to 255/256 at
// the band's top, half a texel in from the art's border.
constexpr float V_BOTTOM = 1.0f / 256.0f;
constexpr float V_TOP = 255.0f / 256.0f;
constexpr float U_FIRST = 1.0f / 1024.0f;

}  // namespace

void UiArtBannerModelCreate(FrameId frameId, FrameSize size, uint32_t layer) {
    const float W = size.width;
    float X = UI_ART_BANNER_END;
    float U = BANNER_U_END;
    // At 1024 wide X stays 384; at 600 only 216 would remain, so X = 300 and U = 300 / 384 =
    // 0.78125.
    if (W - UI_ART_BANNER_END < UI_ART_BANNER_END) {
        X = W / 2;
        U = (W / 2) / UI_ART_BANNER_END;
    }
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(UI_ART_BANNER), 0);
    const uint32_t texOp = BANNER_TEX_OP, layerFlags = BANNER_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                                   GR_MATERIAL_OVERLAY_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    // A quad's top edge takes the start's v and its bottom edge the end's.
    struct Segment {
        float left, right, uLeft, uRight;
    };
    const Segment segments[3] = {{0, X, U_FIRST, U}, {X, W - X, U, U}, {W - X, W, U, 0}};
    for (const Segment& part : segments) {
        // Up to 768 wide, X equals W - X and the middle has no width.
        if (part.right <= part.left)
            continue;
        const FrameRect rect{part.left, 0, part.right, UI_ART_BANNER_HEIGHT};
        // The extent is end minus start and may be negative: the right part's 0 - 0.75 mirrors it.
        FrameSetContentMaterial(frameId, &rect, material, {part.uRight - part.uLeft, V_BOTTOM - V_TOP},
                                {part.uLeft, V_TOP}, layer, nullptr);
    }
    HandleCloseSafe(material);
}

int32_t UiArtBandProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // Bit 0 stands for layer 0, the layer drawn into below.
        if (paint->layers & 1u)
            UiArtBannerModelCreate(hdr->frameId, {paint->width, paint->height}, 0);
        break;
    }
    default:
        break;
    }
    return 0;
}
