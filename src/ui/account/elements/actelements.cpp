// The account pages' shared elements: the bottom bar, the title banner and
// the campaigns element.
#include "ui/account/elements/actelements.h"

#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "ui/account/screens/actscreens.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>

namespace {

// Draws and lays out the pieces the account pages share, as frame procedures that handle a few
// messages and hand the others to FrameCallBaseProc. The banner keeps a style word in its class
// slot and turns it into a tinted material at each paint. The campaigns element reads the access
// words once, on creation, makes an entry for each campaign they hold, and stacks the entries on
// each size message. The access words and the tint function come from a replaceable table. Heights
// are counted from the bottom edge, so layout starts at the full height and subtracts.
constexpr uint32_t BANNER_LAYER = 0;
constexpr uint32_t BAR_LAYER = 0;
constexpr uint32_t TEXTURE_FLAGS = 64;
constexpr uint32_t STAGE_FLAGS = 384;
constexpr uint32_t MATERIAL_FLAGS = 256;

constexpr uint32_t TEXT_CAMPAIGNS = 53526;
constexpr uint32_t HEADING_TEXT_STYLE = 7;
constexpr uint32_t NAME_TEXT_STYLE = 1;
constexpr uint32_t ENTRY_STYLES = 0x300;
constexpr float ICON_SIZE = 64;
constexpr float NAME_WIDTH = 120;
constexpr float HEADING_HEIGHT = 24;

// Starts with null members, which stand for the client core's words and GrTextureAdjust.
ActElementServices s_services{};

// The member is tested at each call and apart from the one for word B, so a table may replace one
// source and leave the other.
uint64_t AccessA() { return s_services.accessA ? s_services.accessA() : GcGetAccountAccessWordsA(0); }
uint64_t AccessB() { return s_services.accessB ? s_services.accessB() : GcGetAccountAccessWordsB(0); }

// The banner's texture, tinted: a material of its own for each paint (the
// content keeps its own reference).
HGrMaterial TintedMaterial(const ActBannerLook& look) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(look.artFile), TEXTURE_FLAGS);
    // Without a texture there is nothing to tint; the null result makes the paint handler skip the
    // banner and carry on with the base paint.
    if (!texture)
        return nullptr;
    (s_services.adjustTexture ? s_services.adjustTexture : GrTextureAdjust)(texture, 0.0f, 1.0f, look.hue,
                                                                            look.saturation, 1.0f);
    // Passed by address as one-element arrays, to match the layer count of 1 in the call below.
    const uint32_t texOp = 0, stageFlags = STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, &stageFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // Closed only after the material has been built from it. The material goes to the caller, who
    // has to close it.
    HandleCloseSafe(texture);
    return material;
}

}  // namespace

void ActElementsSetServices(const ActElementServices* services) {
    // Copies the table, so the caller's struct need not outlive the call. Null puts the defaults
    // back.
    s_services = services ? *services : ActElementServices{};
}

int32_t BottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // layers is a bit mask: layer 0 is bit 0. Paints that ask only for other layers skip the
        // art and go straight to the base.
        if (paint && (paint->layers & (1u << BAR_LAYER)))
            UiArtDrawBanner(hdr->frameId, {paint->width, paint->height}, BAR_LAYER);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ActStateTitleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        // The title has no drawing of its own: it names the label as its base class and lets that
        // do the work. It returns without calling a base because the base is only being chosen
        // here.
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
        // The label is made inside this call: the creator's text lives
        // that long.
        static CtlTextCreateParam s_param{};
        // The creator passes the bare coded text, while the label expects a CtlTextCreateParam, so
        // the text is wrapped here. The block is shared and overwritten by each title made.
        s_param.codedText = reinterpret_cast<const char16_t*>(init->createParam);
        init->baseProc = UiCtlLabelProc;
        init->baseCreateParam = reinterpret_cast<uintptr_t>(&s_param);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ActTitleBannerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // The style word travels in the pointer value itself; msg must not be dereferenced here.
    case ACT_TITLE_BANNER_MSG_SET_STYLE:
        // The class keeps the page's style word in its own slot.
        if (hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(msg);
        // The tint is worked out during paint, so a new style word shows only after a repaint.
        FrameInvalidate(hdr->frameId);
        return 0;
    case ACT_TITLE_BANNER_MSG_GET_STYLE:
        // Leaves out untouched when there is no slot, so a caller should set a default first, as
        // ActTitleBannerGetStyle does.
        if (out && hdr->param)
            *static_cast<uint32_t*>(out) = uint32_t(*hdr->param);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint && (paint->layers & (1u << BANNER_LAYER)) && hdr->param) {
            const ActBannerLook look = ActTitleBanner(uint32_t(*hdr->param));
            // A page 600 wide and 400 high gets the rectangle from (0, 20) to (592, 400): 400 -
            // 380 = 20 and 600 - 8 = 592. The max keeps the right edge at 0 for pages narrower
            // than the gap.
            if (HGrMaterial material = TintedMaterial(look)) {
                // Along the top edge, short of the right edge.
                const FrameRect rect{0, paint->height - ACT_TITLE_BANNER_HEIGHT,
                                     std::max(0.0f, paint->width - ACT_TITLE_BANNER_RIGHT_GAP), paint->height};
                FrameSetContentMaterial(hdr->frameId, &rect, material, {1, 1}, {0, 0}, BANNER_LAYER, nullptr);
                HandleCloseSafe(material);
            }
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void ActTitleBannerAdd(FrameId page, uint32_t style) {
    // The class has to be added before the message is sent, since it brings both the handler and
    // the slot that stores the style.
    FrameAddClass(page, ActTitleBannerProc, 0);
    FrameSendMsg(page, ACT_TITLE_BANNER_MSG_SET_STYLE, reinterpret_cast<void*>(uintptr_t(style)), nullptr);
}

uint32_t ActTitleBannerGetStyle(FrameId page) {
    // Pages without the class are not sent the message. A result of 0 is therefore ambiguous: it
    // may also be a style word that was set to 0.
    if (!FrameHasClass(page, ActTitleBannerProc))
        return 0;
    uint32_t style = 0;
    FrameSendMsg(page, ACT_TITLE_BANNER_MSG_GET_STYLE, nullptr, &style);
    return style;
}

// ---- Campaigns -----------------------------------------------------------------

int32_t ActCampaignIconProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points at the create parameter, which holds the row by value; a null message
        // is taken as row 0.
        const uint32_t row = uint32_t(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        // An unknown row would index past the campaign table, so the entry stays without children
        // and only the base handles the creation.
        if (row >= ACT_CAMPAIGN_ROWS)
            break;
        const ActCampaignRow& campaign = ActCampaignGet(row);
        // Made before the art is loaded, so child 0 exists for the layout even when the texture
        // cannot be created; the icon then stays without an image.
        const FrameId icon = FrameCreate(frame, 0, 0, CtlImgProc, 0, nullptr);
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(campaign.iconArt), TEXTURE_FLAGS);
        if (texture) {
            const uint32_t texOp = 0, stageFlags = STAGE_FLAGS;
            HGrMaterial material = GrMaterialCreateLayered(1, &texture, &texOp, &stageFlags, nullptr, nullptr,
                                                           MATERIAL_FLAGS, GR_SORT_DEFAULT);
            HandleCloseSafe(texture);
            const CtlImgImage image{material, {1, 1}, {0, 0}, ICON_SIZE, ICON_SIZE};
            CtlImgSetImage(icon, &image);
            HandleCloseSafe(material);
        }
        const CtlTextCreateParam name{TextEncodeId(campaign.nameText)};
        const FrameId text = FrameCreate(frame, 0, 1, CtlTextProc, reinterpret_cast<uintptr_t>(&name), nullptr);
        FrameSetTextStyle(text, NAME_TEXT_STYLE);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        // The icon sits at the top left: in an entry 80 high it starts at 80 - 64 = 16. An entry
        // lower than the icon puts it at 0 instead of below the bottom edge.
        FrameSetRect(FrameGetChild(frame, 0), {0, std::max(0.0f, size->height - ICON_SIZE)}, {ICON_SIZE, ICON_SIZE});
        // The name starts 4 past the icon, at 68, and its fixed width takes it to 188.
        FrameSetRect(FrameGetChild(frame, 1), {ICON_SIZE + 4, 0}, {NAME_WIDTH, size->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        // The answer is final, so the base is not asked, as it could replace the size. Without a
        // place for the result the message goes on to the base.
        if (measure->size) {
            const ActSize size = ActCampaignEntrySize(FrameGetTextStyleHeight(frame) / 2);
            *measure->size = {size.width, size.height};
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ActCampaignsProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint64_t a = AccessA();
        // Word A decides alone: with A zero the element hides and makes no children, even if B has
        // bits set.
        if (!a) {
            FrameShow(frame, 0);
            break;
        }
        // The child code is the row plus one because code 0 belongs to the heading; the size
        // handler finds the entries by the same rule.
        for (uint32_t row : ActCampaignsShown(a, AccessB()))
            FrameCreate(frame, ENTRY_STYLES, int32_t(row + 1), ActCampaignIconProc, row, nullptr);
        const CtlTextCreateParam heading{TextEncodeId(TEXT_CAMPAIGNS)};
        const FrameId text = FrameCreate(frame, 0, ACT_CAMPAIGNS_CHILD_HEADING, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&heading), nullptr);
        FrameSetTextStyle(text, HEADING_TEXT_STYLE);
        FrameAddClass(frame, UiArtPanelProc, 0);
        break;
    }
    case FRAME_MSG_SIZE: {
        // The heading on top, the entries below it in row order.
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        // The running upper edge of the free space. With a height of 400 the heading lies at 376,
        // and an entry measuring 70 below it lies at 306.
        float top = size->height;
        // A hidden element has no heading, and then no room is set aside for one.
        if (const FrameId heading = FrameGetChild(frame, ACT_CAMPAIGNS_CHILD_HEADING)) {
            top -= HEADING_HEIGHT;
            FrameSetRect(heading, {0, top}, {size->width, HEADING_HEIGHT});
        }
        // Goes through all possible rows, not just those made. Missing rows leave top unchanged,
        // so the entries close up without gaps.
        for (uint32_t row = 0; row < ACT_CAMPAIGN_ROWS; ++row) {
            const FrameId entry = FrameGetChild(frame, int32_t(row + 1));
            if (!entry)
                continue;
            FrameSize measured{};
            FrameMeasure(&measured, entry, {size->width, 0});
            top -= measured.height;
            FrameSetRect(entry, {0, top}, measured);
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
