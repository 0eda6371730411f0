// The chapter page (state 0): the three chapters on a card carousel, the
// ones the account may not create characters in greyed; a greyed card
// opens a page that advertises its chapter.
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/account.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionui.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/pregame/uicardselect.h"
#include "ui/shell/uiapi.h"

#include <iterator>

namespace {

// Builds a carousel with one card per chapter and turns its notifications into changes of the
// shared character context. BuildCards reads the account's access mask, adds the cards, selects
// one and writes the matching chapter to the context; it runs at creation and again when the
// mission access changes. A chosen card sets the chapter, and a double click also asks the parent
// for the next page. A click on a disabled card creates the advertisement as a second child, which
// lives until its button is pressed or another disabled card is clicked.
constexpr int32_t CHILD_CARDS = 0;
constexpr int32_t CHILD_AD = 1;
constexpr uint32_t CARDS_TEXT_STYLE = 9;
constexpr CardSelectSettings CARDS{0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
constexpr const char16_t* FORM = u"CharCreate-Chapter";

// The advertisement page.
constexpr int32_t AD_CHILD_TEXT = 0;
constexpr int32_t AD_CHILD_IMAGE = 1;
constexpr int32_t AD_CHILD_OK = 2;
constexpr uint32_t AD_OK_STYLES = 0x26000;
constexpr uint32_t AD_TEXT_STYLES = 0x4000;
constexpr TextStringId AD_TEXT_OK = 23;
constexpr TextStringId AD_TEXT_SOON = 181;
constexpr uint32_t AD_TEXT_STYLE = 8;
constexpr uint32_t AD_URL = 11;
constexpr uint32_t NOTIFY_PRESSED = 6;
constexpr const char16_t* AD_FORM = u"CharCreate-AdOskarra";

// The art file ids of one chapter. The table below is indexed by chapter - 1, which is also the
// card index.
struct ChapterArt {
    uint32_t card;
    uint32_t advertisement;
};
constexpr ChapterArt s_chapterArt[CHAR_CREATE_CHAPTERS] = {
    {164429, 205458},
    {164431, 164433},
    {205456, 205460},
};

constexpr uint32_t TEXTURE_FLAGS = 64;
constexpr uint32_t STAGE_FLAGS = 0x180;
constexpr uint32_t MATERIAL_FLAGS = 0x100;

// Makes a one-layer material from an art file. The caller owns the returned handle and has to
// close it; both callers do so right after sending it to a control.
HGrMaterial CardMaterial(uint32_t fileId, bool enabled) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId), TEXTURE_FLAGS);
    // The greying is done on the texture, before the material is made from it. The advertisement
    // passes true, so its picture keeps its colours even though the chapter's card is grey.
    if (!enabled)
        GrTextureAdjust(texture, 0.0f, 1.0f, 0.0f, 0.3f, 0.8f);
    const uint32_t op = 0, stage = STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    return material;
}

constexpr uint32_t ALL_SIDES = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP |
                               FRAME_FORM_ANCHOR_BOTTOM;
// The advertisement is centred over the cards: (1024 - 640) / 2 = 192 and (560 - 480) / 2 = 40.
const FrameFormControl s_form[] = {
    {CHILD_CARDS, 0, 0, 1024, 560, ALL_SIDES, 0, 0},
    {CHILD_AD, 192, 40, 640, 480, 0, 0, 0},
};
// The button is centred, since 250 + 140 + 250 = 640. Down the page the picture ends at 328, the
// text runs from 336 to 376 and the button from 432 to 464, which leaves 16 at the foot.
const FrameFormControl s_adForm[] = {
    {AD_CHILD_IMAGE, 16, 16, 608, 312, ALL_SIDES, 0, 0},
    {AD_CHILD_TEXT, 16, 336, 608, 40, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {AD_CHILD_OK, 250, 432, 140, 32, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

// ---- The advertisement of a chapter not yet open.

class CAdvertisement : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        // The record is a local of the page's notification handler, so it is read here during
        // creation and no pointer to it is kept.
        const auto* chosen = reinterpret_cast<const CardSelectChosen*>(createParam);
        const uint32_t index = chosen ? chosen->index : 0;
        const FrameId image = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, AD_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        // An index past the table leaves the picture empty, while the text and the button are
        // still made. Without a record the first chapter's art is shown.
        if (index < std::size(s_chapterArt)) {
            // Only the left part of the 1024 wide texture is shown: 0.7802734375 * 1024 = 799
            // pixels, at the full height of 512.
            CtlImgImage art{CardMaterial(s_chapterArt[index].advertisement, true), {0.7802734375f, 1.0f}, {0, 0},
                            1024, 512};
            FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &art, nullptr);
            HandleCloseSafe(art.material);
        }
        const CtlBtnCreateParam ok{TextEncodeId(AD_TEXT_OK)};
        FrameCreate(m_frameId, AD_OK_STYLES, AD_CHILD_OK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&ok), u"Ok");
        const CtlTextCreateParam soon{TextEncodeId(AD_TEXT_SOON)};
        const FrameId text = FrameCreate(m_frameId, AD_TEXT_STYLES, AD_CHILD_TEXT, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&soon), u"ComingSoon");
        CtlTextSetColor(text, 0xFFFFFFFF);
        FrameSetTextStyle(text, AD_TEXT_STYLE);
        FrameSetPriority(text, 1);
        FrameRegisterForm(m_frameId, AD_FORM, 640, 480, uint32_t(std::size(s_adForm)), s_adForm);
        FrameApplyForm(m_frameId, AD_FORM);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (!notify)
            return;
        // Destroying the frame is the last step on this path; nothing after it uses the object.
        if (notify->childCode == AD_CHILD_OK && notify->notifyId == NOTIFY_PRESSED)
            FrameDestroy(m_frameId);
        else if (notify->childCode == AD_CHILD_IMAGE && notify->notifyId == CTL_IMG_NOTIFY_MOUSE_DOWN)
            UiOpenUrlById(AD_URL);   // the picture is the chapter's link
    }
};

int32_t AdvertisementProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Puts the art panel underneath as the base class and hands it the same create parameter. The
    // message ends here and does not reach the instance's procedure.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiArtPanelProc;
        init->baseCreateParam = init->createParam;
        return 0;
    }
    return UiCtlInstance<CAdvertisement>::Proc(hdr, msg, out);
}

// ---- The page.

class CChapterPage : public CUiFrame {
public:
    // The create parameter is the character context itself. The page keeps the bare pointer
    // without owning it, so the context has to outlive the page.
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CCharCreateContext*>(createParam);
        FrameRegisterForm(m_frameId, FORM, 1024, 560, uint32_t(std::size(s_form)), s_form);
        BuildCards();
        // Access can change while the page is open; ChapterPageProc answers this message by
        // building the cards again.
        FrameSubscribeMsg(m_frameId, UI_MSG_MISSION_ACCESS_CHANGED);
    }
    void OnShow(uint32_t shown) override {
        // The fade restarts only when the page is shown, not when it is hidden.
        if (!shown)
            return;
        if (FrameId cards = FrameGetChild(m_frameId, CHILD_CARDS))
            FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void BuildCards();

    CCharCreateContext* m_context = nullptr;
};

// Replaces the carousel with a new one made from the current access mask. The old one goes first,
// because the new one takes the same child code.
void CChapterPage::BuildCards() {
    if (FrameId old = FrameGetChild(m_frameId, CHILD_CARDS))
        FrameDestroy(old);
    const FrameId cards = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, CardSelectProc,
                                      reinterpret_cast<uintptr_t>(&CARDS), nullptr);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    const uint32_t mask = m_context->IsPvp() ? MissionCliGetAccessMaskAlt() : MissionCliGetAccessMask();
    uint32_t selected = 0;
    for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTERS; ++chapter) {
        // The bit number is the chapter number, so bit 0 is not read: a mask of 0x6 enables
        // chapters 1 and 2 and greys chapter 3.
        const bool enabled = (mask >> chapter) & 1;
        CardSelectAddCard add{enabled ? 1u : 0u, CardMaterial(s_chapterArt[chapter - 1].card, enabled),
                              {0.0f, 0.0f, 1.0f, 1.0f}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD_CARD, &add, nullptr);
        HandleCloseSafe(add.material);
        CardSelectSetCaption caption{chapter - 1, 0, 0, TextEncodeId(ConstChapterGetTextA(chapter))};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, &caption, nullptr);
        // The loop runs upwards, so the last enabled chapter wins. A mask of 0xA sets bits 1 and
        // 3, which enables cards 0 and 2 and selects card 2. With no chapter enabled, card 0 stays
        // selected although it is grey.
        if (enabled)
            selected = chapter - 1;
    }
    FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
    // The context follows the selected card from the start, without a click. A rebuild sets it
    // again too, in place of a chapter chosen earlier.
    m_context->SetChapter(selected + 1);
}

void CChapterPage::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode != CHILD_CARDS)
        return;
    if (notify->notifyId == CARD_SELECT_NOTIFY_CHOSEN) {
        const auto* chosen = reinterpret_cast<const CardSelectChosen*>(notify->param);
        // An index without a chapter is dropped before anything changes.
        if (!chosen || chosen->index >= CHAR_CREATE_CHAPTERS)
            return;
        // The chapter is set before the parent hears of a double click, so the new chapter already
        // holds when the parent moves on.
        m_context->SetChapter(chosen->index + 1);
        if (chosen->doubleClick)
            FrameNotifyParent(m_frameId, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, nullptr);
    } else if (notify->notifyId == CARD_SELECT_NOTIFY_DISABLED_CLICK) {
        // The card index comes by value; the page reads it as the record's
        // second word.
        const CardSelectChosen record{0, uint32_t(notify->param)};
        // At most one advertisement is open: a click on another greyed card replaces the one that
        // is there.
        if (FrameId old = FrameGetChild(m_frameId, CHILD_AD))
            FrameDestroy(old);
        FrameCreate(m_frameId, 0, CHILD_AD, AdvertisementProc, reinterpret_cast<uintptr_t>(&record),
                    u"Advertisement");
        // The form is applied again because the advertisement has only just been created and still
        // needs its place.
        FrameApplyForm(m_frameId, FORM);
    }
}

}  // namespace

int32_t ChapterPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_MISSION_ACCESS_CHANGED:
        // The instance slot is checked first, so a message that finds no page object is ignored.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CChapterPage>::Ptr(hdr)->BuildCards();
        return 0;
    // The page paints nothing itself; these messages stop here and do not reach the instance's
    // procedure.
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CChapterPage>::Proc(hdr, msg, out);
    }
}
