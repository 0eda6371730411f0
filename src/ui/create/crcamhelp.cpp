// The camera help page (state 5): how to turn and zoom the pregame camera,
// a text beside a picture of the mouse, in a panel border.
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uiclassart.h"
#include "ui/create/crpages.h"

#include <iterator>

namespace {

// Builds its contents once, when the create message arrives, and passes that message and the
// others on to the base procedure. Build makes the text and image children, turns the mouse
// texture into a one-layer material for the image, adds the panel class and registers the form
// that places both children. No state is kept between messages, and the graphics handles opened
// here are closed before Build returns.
constexpr int32_t CHILD_TEXT = 0;
constexpr int32_t CHILD_IMAGE = 1;
constexpr uint32_t TEXT_STYLES = 0x100;
constexpr TextStringId TEXT_HELP = 438;
constexpr uint32_t TEXT_ARGB = 0xFFFFFFFF;
constexpr uint32_t TEXT_MSG_ALIGN = 75;
constexpr uint32_t TEXT_ALIGN = 16;
constexpr uint32_t ART_MOUSE = 175120;
constexpr uint32_t TEXTURE_FLAGS = 0x30;
constexpr uint32_t LAYER_OP = 7;
constexpr const char16_t* FORM = u"CharCreate-CameraHelp";

constexpr uint32_t ALL_SIDES =
    FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_BOTTOM;
// The picture spans 12 to 76 across, which leaves 8 before the text at 84; the text ends at 248,
// 12 short of the form's width of 260. Both end at 144 of 160 down.
const FrameFormControl s_form[] = {
    {CHILD_IMAGE, 12, 16, 64, 128, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {CHILD_TEXT, 84, 16, 164, 128, ALL_SIDES, 0, 0},
};

void Build(FrameId frame) {
    const CtlTextCreateParam help{TextEncodeId(TEXT_HELP)};
    const FrameId text =
        FrameCreate(frame, TEXT_STYLES, CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(&help), u"TxtHelp");
    CtlTextSetColor(text, TEXT_ARGB);
    FrameSendMsg(text, TEXT_MSG_ALIGN, reinterpret_cast<void*>(uintptr_t(TEXT_ALIGN)), nullptr);
    const FrameId image = FrameCreate(frame, 0, CHILD_IMAGE, CtlImgProc, 0, u"ImgHelp");
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(ART_MOUSE), TEXTURE_FLAGS);
    const uint32_t texOp = LAYER_OP, texFlags = 0;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, 0);
    // Only the material is used from here on, so this function gives up its own texture handle at
    // once.
    HandleCloseSafe(texture);
    const CtlImgImage picture{material, {1, 1}, {0, 0}, 64, 128};
    CtlImgSetImage(image, &picture);
    HandleCloseSafe(material);
    FrameAddClass(frame, UiArtPanelProc, 0);
    FrameRegisterForm(frame, FORM, 260, 160, uint32_t(std::size(s_form)), s_form);
}

}  // namespace

int32_t CameraHelpProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The children are made before the base procedure sees the create message, and the result
    // returned is the base's.
    if (hdr->msgId == FRAME_MSG_CREATE)
        Build(hdr->frameId);
    return FrameCallBaseProc(hdr, msg, out);
}
