// The map thumbnail control.
#include "ui/icons/uimapthumb.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "download/download.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/mission.h"
#include "game/const/table.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

namespace {

// Builds a square control around an image child, with a border class and a text child as the
// styles allow. A map id comes through the create parameter or as a message word, and both ways
// end in Show, which makes a material for the map and hands it to the image child. The control
// stores no map id itself. Show looks the image child up by its id, so OnCreate makes that child
// before it shows anything.
constexpr uint32_t PICTURE_STYLES = 0x80;
constexpr uint32_t CAPTION_STYLES = 0xA4080;
constexpr uint32_t CAPTION_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t BORDER_CLASS_FLAGS = 0x01;
constexpr uint32_t DOWNLOAD_FLAGS = 16;
constexpr uint32_t TEX_OP_MODULATE = 7;
constexpr uint32_t LAYER_FLAGS = 0x192;
constexpr float NATURAL_SIZE = 256;

// 0 when the map has no picture of its own.
uint32_t ThumbnailFileId(uint32_t map) {
    if (!map)
        return UI_CTL_MAP_THUMB_DEFAULT_PICTURE;
    const ConstMissionClientData* row = ConstMissionGetClientData(map);
    // A missing row and a row whose artFile is 0 give the same result, and the caller then falls
    // back to a solid colour.
    return row ? row->artFile : 0;
}

// Returns a material reference that the caller must close, whether it was made from a file or from
// the solid colour.
HGrMaterial ThumbnailMaterial(uint32_t map) {
    const uint32_t fileId = ThumbnailFileId(map);
    if (!fileId) {
        const uint32_t magenta = UI_CTL_MAP_THUMB_NO_PICTURE_COLOR;
        return GrMaterialCreateSolid(&magenta, GR_MATERIAL_OVERLAY_FLAGS, 0);
    }
    DownloadRequest(1, &fileId, DOWNLOAD_FLAGS);
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId), 0);
    const uint32_t op = TEX_OP_MODULATE;
    const uint32_t flags = LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, 0);
    // Ends this function's own texture reference once the material has been made from it.
    HandleClose(texture);
    return material;
}

class CMapThumb : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId picture =
            FrameCreate(m_frameId, PICTURE_STYLES, UI_CTL_MAP_THUMB_PICTURE, CtlImgProc, 0, nullptr);
        FrameSetPriority(picture, 1);
        if (!FrameTestStyles(m_frameId, UI_CTL_MAP_THUMB_STYLE_NO_BORDER))
            FrameAddClass(picture, UiCtlBackgroundProc, BORDER_CLASS_FLAGS);
        if (!FrameTestStyles(m_frameId, UI_CTL_MAP_THUMB_STYLE_NO_CAPTION)) {
            // The struct is a local passed by address, so it has to live until FrameCreate
            // returns.
            const CtlTextCreateParam caption = {TextEncodeId(UI_CTL_MAP_THUMB_CAPTION_TEXT)};
            const FrameId text = FrameCreate(m_frameId, CAPTION_STYLES, UI_CTL_MAP_THUMB_CAPTION, CtlTextProc,
                                             reinterpret_cast<uintptr_t>(&caption), nullptr);
            FrameSetTextStyle(text, CAPTION_TEXT_STYLE);
            CtlTextSetColor(text, CAPTION_COLOR);
        }
        // A null create parameter counts as MISSIONS, the value for no map. Show is then skipped,
        // which leaves the picture child without an image and logs no warning.
        const uint32_t map = createParam ? *reinterpret_cast<const uint32_t*>(createParam) : MISSIONS;
        if (map != MISSIONS)
            Show(map);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // Takes the shorter side of the space offered: 300 by 100 gives 100 by 100.
        const float side = measure->width < measure->height ? measure->width : measure->height;
        *measure->size = {side, side};
    }

    void Show(uint32_t map) {
        // The warning does not end the call. Such an id still goes through the lookup and replaces
        // the current picture.
        if (map >= MISSIONS)
            LogMsg(LOG_SEVERITY_WARNING, "Map thumbnail: no map %u", map);
        HGrMaterial material = ThumbnailMaterial(map);
        const CtlImgImage image = {material, {1, 1}, {0, 0}, NATURAL_SIZE, NATURAL_SIZE};
        CtlImgSetImage(FrameGetChild(m_frameId, UI_CTL_MAP_THUMB_PICTURE), &image);
        // Drops the local reference only after the child has received the image.
        HandleClose(material);
    }
};

}  // namespace

int32_t UiCtlMapThumbProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == UI_CTL_MAP_THUMB_MSG_SET_MAP) {
        // The map id is the message word itself, not a pointer to one, so it is cast back and
        // never dereferenced. That lets map 0 arrive as a null msg and still be valid.
        UiCtlInstance<CMapThumb>::Ptr(hdr)->Show(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    }
    return UiCtlInstance<CMapThumb>::Proc(hdr, msg, out);
}

void UiCtlMapThumbSetMap(FrameId frameId, uint32_t map) {
    FrameSendMsg(frameId, UI_CTL_MAP_THUMB_MSG_SET_MAP, reinterpret_cast<void*>(uintptr_t(map)), nullptr);
}
