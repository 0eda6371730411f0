/*
 * Frame procedures and drawing helpers for art used by several screens. Each procedure handles the
 * few messages that shape its look and passes the others to the base procedure. The small button
 * is the only one with shared state: an image list that exists between the class's register and
 * unregister messages and that painting reads. The quad helpers build on each other: the vertex
 * list, the vertex format and the index list must agree on corner order and layer count for the
 * geoset to be valid.
 */
#include "ui/art/uiartframes.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t BULLET_LAYER = 0;
constexpr float BULLET_SIZE = 16;
constexpr float BULLET_BELOW = 12;
constexpr uint32_t PANEL_LAYER = 7;
constexpr GrDims PANEL_ART_DIMS{128, 128};
constexpr FrameRect PANEL_MARGINS{8, 10, 16, 14};   // left, bottom, right, top
constexpr uint32_t ART_TEX_OP = 7;
constexpr float SMALL_BUTTON_W = 32, SMALL_BUTTON_H = 16;
constexpr GrDims BANNER_ART_DIMS{256, 64};
constexpr float BANNER_HEIGHT = 64;
constexpr uint32_t BANNER_MATERIAL_FLAGS = 18;
constexpr uint32_t MATERIAL_TEXTURE_FLAGS = 64;
constexpr uint32_t MATERIAL_STAGE_FLAGS = 384;
constexpr uint32_t MATERIAL_FLAGS = 256;

// Three images of 32 x 16 are taken from art that has room for four (two across, two down). The
// record is not marked shared, so registering it again while its list exists asserts.
UiClassArt s_smallButtonArt{"s_smallButtonArt", 17, 7, 26, {32, 16}, {64, 32}, UI_ART_SMALL_BUTTON, 3};

uint32_t Bit(uint32_t layer) { return 1u << layer; }

}  // namespace

int32_t UiArtBulletProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint->layers & Bit(BULLET_LAYER)) {
            const FrameRect& r = paint->outer;
            // The square hangs on the bottom-left corner of the outer rectangle and lies wholly
            // outside the frame: a corner at (100, 200) gives left 84, bottom 188, right 100, top
            // 204.
            const FrameRect square{r.left - BULLET_SIZE, r.bottom - BULLET_BELOW, r.left,
                                   r.bottom - BULLET_BELOW + BULLET_SIZE};
            FrameSetContentArt(hdr->frameId, &square, UiArtName(UI_ART_BULLET), {16, 16}, {0, 0}, {16, 16},
                               ART_TEX_OP, 0, BULLET_LAYER, nullptr);
        }
    }
    // Painting the bullet does not consume the message, so the base procedure still sees every
    // paint.
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiArtPanelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = PANEL_MARGINS;
        // Returning here keeps the base procedure from answering, so these margins stand as
        // written.
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // A corner as large as the whole art would leave no middle to
        // stretch: the art's thirds keep their size instead.
        if (paint->layers & Bit(PANEL_LAYER))
            FrameSetContentArtNine(hdr->frameId, &paint->outer, UiArtName(UI_ART_PANEL), PANEL_ART_DIMS, ART_TEX_OP,
                                   0, PANEL_LAYER, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t UiArtSmallButtonImage(bool enabled, bool underMouse, bool checked, bool pushed) {
    // Disabled is tested first and outranks the other states: a disabled button that is also
    // checked and under the mouse still shows image 2.
    if (!enabled)
        return 2;
    return underMouse || checked || pushed ? 1 : 0;
}

int32_t UiArtSmallButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_smallButtonArt);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_smallButtonArt);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Other values of first are left to the base procedure; for 0 this paint replaces the
        // base's, even when there is no list and nothing is drawn.
        if (paint->first != 0)
            break;
        if (s_smallButtonArt.list) {
            // Both answers start at 0, so a message that nobody answers counts as not checked or
            // not pushed.
            uint32_t checked = 0, pushed = 0;
            FrameSendMsg(frameId, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
            FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
            const uint32_t image =
                UiArtSmallButtonImage(FrameIsEnabled(frameId), FrameIsUnderMouse(frameId), checked, pushed);
            FrameSetContentImage(frameId, &paint->rect, s_smallButtonArt.list, image, paint->layer, paint->model);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The image depends on the mouse, so a hover change has to repaint the button; mask 1 is
        // bit 0, layer 0 alone. The message then goes on to the base procedure.
        FrameInvalidateLayers(frameId, 1u);
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<FrameMsgMeasure*>(msg)->size = {SMALL_BUTTON_W, SMALL_BUTTON_H};
        return 0;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void UiArtDrawBanner(FrameId frameId, FrameSize size, uint32_t layer) {
    // Only the width follows the frame; size.height is not used. On a frame 512 wide the 256 x 64
    // art is stretched to double width and keeps its height of 64.
    const FrameRect rect{0, 0, size.width, BANNER_HEIGHT};
    FrameSetContentArt(frameId, &rect, UiArtName(UI_ART_WIDE_BANNER), BANNER_ART_DIMS, {0, 0}, BANNER_ART_DIMS,
                       ART_TEX_OP, BANNER_MATERIAL_FLAGS, layer, nullptr);
}

// Bit 0 is set for every format, and each layer adds one bit from bit 8 upwards. Two layers give
// ((1 << 2) - 1) << 8 = 0x300, with bit 0 0x301; no layers leave 0x1.
uint32_t UiArtQuadVertexFormat(uint32_t layerCount) { return 1u | (((1u << layerCount) - 1u) << 8); }

std::vector<float> UiArtQuadVertices(FrameSize size, uint32_t layerCount, const FramePoint* sourceSizes,
                                     const FramePoint* sourceOrigins) {
    // Both source arrays must hold at least layerCount entries; they are not read when it is 0, so
    // null is fine then.
    ASSERT_MSG(layerCount <= UI_ART_QUAD_LAYERS_MAX, "layerCount <= UI_ART_QUAD_LAYERS_MAX");
    const float w = size.width, h = size.height;
    struct Corner {
        float x, y, su, sv;   // position and how much of the source size it adds
    };
    // The top corners (y = h) add none of the source height and the bottom ones add all of it, so
    // v grows downwards while y grows upwards. With origin (0.25, 0.5) and size (0.5, 0.25),
    // corner (w, 0) gets (0.75, 0.75).
    const Corner corners[4] = {{0, h, 0, 0}, {w, h, 1, 0}, {0, 0, 0, 1}, {w, 0, 1, 1}};
    std::vector<float> vertices;
    for (const Corner& c : corners) {
        // Each vertex takes 3 + 2 * layerCount floats, so two layers make 4 * 7 = 28 in all.
        vertices.insert(vertices.end(), {c.x, c.y, 0.0f});
        for (uint32_t layer = 0; layer < layerCount; ++layer) {
            vertices.push_back(sourceOrigins[layer].x + c.su * sourceSizes[layer].x);
            vertices.push_back(sourceOrigins[layer].y + c.sv * sourceSizes[layer].y);
        }
    }
    return vertices;
}

HGrGeoset UiArtQuadCreate(FrameSize size, uint32_t layerCount, const FramePoint* sourceSizes,
                          const FramePoint* sourceOrigins) {
    // The indices rely on the corner order of UiArtQuadVertices. The two triangles share the
    // diagonal from corner 1 to corner 2 and run the same way round, so both face the same side.
    static const uint16_t INDICES[6] = {0, 1, 2, 1, 3, 2};
    const std::vector<float> vertices = UiArtQuadVertices(size, layerCount, sourceSizes, sourceOrigins);
    return GrGeosetCreate(4, UiArtQuadVertexFormat(layerCount), vertices.data(), 6, INDICES, 0);
}

HGrMaterial UiArtMaterialFromFile(uint32_t textureFileId, bool keepColours) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(textureFileId), MATERIAL_TEXTURE_FLAGS);
    // The adjustment is made on the texture itself, before the material is built on it.
    if (!keepColours)
        GrTextureAdjust(texture, 0.0f, 1.0f, 0.0f, 0.3f, 0.8f);
    const uint32_t texOp = 0, texFlags = MATERIAL_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // The local texture handle is closed only after the material has been created from it; the
    // caller receives the material handle and nothing else to close.
    HandleCloseSafe(texture);
    return material;
}
