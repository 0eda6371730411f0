// The profession page (state 1): the professions the chosen chapter allows
// on a card carousel (the chapter's own beside the six of every chapter),
// with the chosen profession's name and description.
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/character.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/pregame/uicardselect.h"

#include <iterator>
#include <vector>

namespace {

// Builds one card for each profession the context allows, turns a click on a card into a request
// to the creation context, and shows the current profession's name and description. BuildCards
// fills the carousel and, in step with it, the list that maps card places back to professions,
// which OnChildNotify reads. UpdateTexts reads the profession from the context rather than from
// the click, so the texts follow the context's notices. OnCreate has to store the context before
// either of them runs.
constexpr int32_t CHILD_CARDS = 0;
constexpr int32_t CHILD_DESCRIPTION = 1;
constexpr int32_t CHILD_NAME = 2;
constexpr uint32_t DESCRIPTION_STYLES = 0x24100;
constexpr uint32_t NAME_STYLES = 0x24000;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t CARDS_TEXT_STYLE = 9;
constexpr float DESCRIPTION_TOP = 68;
constexpr const char16_t* FORM = u"CharCreate-Profession";

constexpr uint32_t TEXTURE_FLAGS = 32;
constexpr uint32_t STAGE_FLAGS = 0x180;
constexpr uint32_t MATERIAL_FLAGS = 0x180;

// Both tables here are indexed by profession number, with entry 0 as a filler, since BuildCards
// starts at 1 and UpdateTexts turns 0 away. Profession 9, for example, takes art 205464 and text
// 31546. A new profession needs an entry at the same place in both.
constexpr uint32_t s_professionArt[CHAR_CREATE_PROFESSIONS] = {
    0, 164455, 164451, 164447, 164449, 164445, 164443, 164441, 164453, 205464, 205462,
};
// The ids do not run in profession order: profession 2 has 428 while profession 7 has 426, so they
// cannot be worked out from the number.
constexpr TextStringId s_professionDesc[CHAR_CREATE_PROFESSIONS] = {
    0, 425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547,
};

constexpr uint32_t ALL_SIDES = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP |
                               FRAME_FORM_ANCHOR_BOTTOM;
// The description is absent because OnLayout places it from its measured size. The name is
// centred: 312 + 400 + 312 makes the full width of 1024.
const FrameFormControl s_form[] = {
    {CHILD_CARDS, 0, 0, 1024, 560, ALL_SIDES, 0, 0},
    {CHILD_NAME, 312, 0, 400, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
};

// The caller owns the returned material and must close it. The local texture handle is closed here
// once the material has been made from it.
HGrMaterial CardMaterial(uint32_t fileId) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId), TEXTURE_FLAGS);
    const uint32_t op = 0, stage = STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    return material;
}

// For the language ids not listed, the separate name line stays hidden and the name is read from
// the card captions and the description.
bool ShowsName(uint32_t language) { return language == 1 || language == 6 || language == 7 || language == 8; }

class CProfessionPage : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnShow(uint32_t shown) override {
        if (!shown)
            return;
        if (FrameId cards = FrameGetChild(m_frameId, CHILD_CARDS))
            FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }
    // A null message hides the name. UpdateTexts sets the text whether or not the child is shown,
    // so it is current when a language change reveals it.
    void OnLanguageChanged(const FrameMsgLanguageChanged* language) override {
        if (FrameId name = FrameGetChild(m_frameId, CHILD_NAME))
            FrameShow(name, language && ShowsName(language->language) ? 1 : 0);
    }
    void OnLayout(const FrameMsgSize* size) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    void BuildCards();
    void UpdateTexts();

    // Borrowed from the create argument; the page does not release it.
    CCharCreateContext* m_context = nullptr;
    // Entry i is the profession on card i. It has to be rebuilt together with the carousel, or a
    // click would request the wrong profession.
    std::vector<uint32_t> m_professions;
};

void CProfessionPage::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "msg.createParam");
    m_context = reinterpret_cast<CCharCreateContext*>(createParam);
    const CtlTextCreateParam none{TextEncodeId(0)};
    const FrameId description = FrameCreate(m_frameId, DESCRIPTION_STYLES, CHILD_DESCRIPTION, CtlTextProc,
                                            reinterpret_cast<uintptr_t>(&none), u"Description");
    FrameAddClass(description, UiCtlTipProc, 0);
    FrameSetPriority(description, 1);
    const FrameId name =
        FrameCreate(m_frameId, NAME_STYLES, CHILD_NAME, CtlTextProc, reinterpret_cast<uintptr_t>(&none), u"Name");
    FrameAddClass(name, UiCtlTipProc, 0);
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    FrameSetPriority(name, 1);
    BuildCards();
    UpdateTexts();
    // The form is registered and applied after the children it places have been created.
    FrameRegisterForm(m_frameId, FORM, 1024, 560, uint32_t(std::size(s_form)), s_form);
    FrameApplyForm(m_frameId, FORM);
    // No change message has come yet for the language already in use, so the handler is called by
    // hand to give the name its first visibility.
    const FrameMsgLanguageChanged language{TextGetLanguage(), 0};
    OnLanguageChanged(&language);
    // The language's change reaches every frame unasked.
    for (uint32_t msgId : {CHAR_CREATE_MSG_CHAPTER, CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_SEX})
        FrameSubscribeMsg(m_frameId, msgId);
}

// Replaces the whole carousel instead of editing it, because the allowed set and the number of
// card places both depend on the chapter. It also runs on a change of sex.
void CProfessionPage::BuildCards() {
    // The old carousel goes first because the new one takes the same child code, by which the
    // other methods find it.
    if (FrameId old = FrameGetChild(m_frameId, CHILD_CARDS))
        FrameDestroy(old);
    CardSelectSettings settings = CharCreateProfessionCards(m_context->GetChapter());
    const FrameId cards = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, CardSelectProc,
                                      reinterpret_cast<uintptr_t>(&settings), nullptr);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    m_professions.clear();
    for (uint32_t profession = 1; profession < CHAR_CREATE_PROFESSIONS; ++profession) {
        // Skipped professions leave no gap in the list. If 1, 2 and 7 were allowed, they would be
        // cards 0, 1 and 2, and a click on card 2 would give back 7.
        if (!m_context->IsProfessionAllowed(profession))
            continue;
        // Taken before the push, so it is the place of the card about to be added; the caption
        // message below addresses the card by it.
        const uint32_t index = uint32_t(m_professions.size());
        m_professions.push_back(profession);
        // The last four numbers show only the left and upper part of the picture: on a 256 by 512
        // texture, 230 by 449 texels.
        CardSelectAddCard add{1, CardMaterial(s_professionArt[profession]), {0.0f, 0.0f, 0.8984375f, 0.876953125f}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD_CARD, &add, nullptr);
        // This function's own handle is closed once the card has been added, on every pass, or
        // each rebuild would leak one material per card.
        HandleCloseSafe(add.material);
        // The caption is the profession's name, read upwards along the card.
        CardSelectSetCaption caption{index, CARD_SELECT_CAPTION_VERTICAL, 0,
                                     TextEncodeId(ConstCharGetProfessionName(profession))};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, &caption, nullptr);
    }
    // Profession 1 stands first in every chapter.
    FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, nullptr, nullptr);
}

void CProfessionPage::UpdateTexts() {
    const uint32_t profession = m_context->GetProfession();
    // Profession 0 or a number past the tables leaves the old texts standing and keeps the table
    // lookup below in range.
    if (profession == 0 || profession >= CHAR_CREATE_PROFESSIONS)
        return;
    const char16_t* name = TextEncodeId(ConstCharGetProfessionName(profession));
    if (FrameId child = FrameGetChild(m_frameId, CHILD_NAME))
        CtlTextSetCodedText(child, name);
    // The coded name goes in as an argument of the description, so one text can contain the
    // profession's name.
    if (FrameId child = FrameGetChild(m_frameId, CHILD_DESCRIPTION))
        CtlTextSetCodedText(child, TextEncode(s_professionDesc[profession], 10, name, 0));
}

void CProfessionPage::OnLayout(const FrameMsgSize* size) {
    const FrameId description = FrameGetChild(m_frameId, CHILD_DESCRIPTION);
    if (!size || !description)
        return;
    // The text may take at most half the page's width. On a page 1024 wide the limit is 512; if it
    // then measures 400, its left edge is (1024 - 400) / 2 = 312.
    FrameSize measured{};
    FrameMeasure(&measured, description, {size->width / 2, size->height});
    FrameSetRect(description, {(size->width - measured.width) / 2, DESCRIPTION_TOP}, measured);
}

void CProfessionPage::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode != CHILD_CARDS || notify->notifyId != CARD_SELECT_NOTIFY_CHOSEN)
        return;
    const auto* chosen = reinterpret_cast<const CardSelectChosen*>(notify->param);
    // An index of -1 is a legal answer and passes the assertion, but the range test below drops
    // it, so no profession is requested for it.
    ASSERT_MSG(!chosen || chosen->index < m_professions.size() || chosen->index == uint32_t(-1),
               "index < m_count");
    if (!chosen || chosen->index >= m_professions.size())
        return;
    // The texts are not touched here; they change when the context's profession notice comes back
    // to the page.
    m_context->RequestProfession(m_professions[chosen->index]);
    // Sent after the request, so the choice has been passed on before the parent is asked to move
    // to the next page.
    if (chosen->doubleClick)
        FrameNotifyParent(m_frameId, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, nullptr);
}

}  // namespace

// Any chapter other than 1, including 0, gets ten places. The argument is the chapter number, not
// the zero-based chapter index.
CardSelectSettings CharCreateProfessionCards(uint32_t chapter) {
    // 0x3EAA7A04 and 0x3F7D2E62.
    return {0.33296216f, 1.3f, 0.0f, 0.98898900f, 1.0f, chapter == 1 ? 8u : 10u};
}

int32_t ProfessionPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case CHAR_CREATE_MSG_CHAPTER:
        // The notice may arrive while the frame has no page object, so the slot is tested before
        // it is used. The other notices below do the same.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CProfessionPage>::Ptr(hdr)->BuildCards();
        return 0;
    case CHAR_CREATE_MSG_SEX:
        if (hdr->param && *hdr->param) {
            UiCtlInstance<CProfessionPage>::Ptr(hdr)->BuildCards();
            UiCtlInstance<CProfessionPage>::Ptr(hdr)->UpdateTexts();
        }
        return 0;
    case CHAR_CREATE_MSG_PROFESSION:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CProfessionPage>::Ptr(hdr)->UpdateTexts();
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CProfessionPage>::Proc(hdr, msg, out);
    }
}
