/*
 * Builds the choice page from a table of two cards, each greyed or open by its own access mask.
 * The carousel child owns the selection: the page sets it once at creation and asks for it again
 * when Next is pressed or a card is double-clicked, then passes it to the parent. Hovering a
 * greyed card creates its note on first use, and later hovers only fade that same note. The named
 * form places the children, and must be applied again whenever a note is added after creation.
 */
#include "ui/pregame/uipvppve.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/pregame/uicardselect.h"
#include "ui/shell/uiapi.h"

#include <iterator>

namespace {

constexpr uint32_t BACK_STYLES = 0x22000, NEXT_STYLES = 0x24000, TITLE_STYLES = 0x24000;
constexpr uint32_t CARDS_STYLES = 0x80;
constexpr uint32_t NOTE_STYLES = 0x24000;
constexpr int32_t TITLE_PRIORITY = 1, CARDS_PRIORITY = -1;
constexpr uint32_t CARDS_TEXT_STYLE = 9;
constexpr uint32_t NOTIFY_PRESSED = 6;
constexpr TextStringId TEXT_BACK = 27, TEXT_NEXT = 28, TEXT_TITLE = 379;
constexpr const char16_t* FORM = u"CharCreate-PvpPvm";
constexpr CardSelectSettings CARDS{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

// The page's layout where the content has none: the title at the top, the
// cards between it and the buttons, the notes over the cards' feet.
constexpr uint32_t ALL_SIDES = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP |
                               FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t TOP_SPAN = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t BOTTOM_SPAN = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
// Positions are in the 1024 by 768 space given to FrameRegisterForm. The notes start at y 610 and
// the cards end at 650, so they overlap by 40; the notes meet at x 512, the middle of the page.
// Next ends at 1000, leaving the same margin of 24 as Back.
const FrameFormControl s_form[] = {
    {UI_PVP_PVE_CHILD_TITLE, 0, 40, 1024, 40, TOP_SPAN, 0, 0},
    {UI_PVP_PVE_CHILD_CARDS, 0, 90, 1024, 560, ALL_SIDES, 0, 0},
    {UI_PVP_PVE_CHILD_PVE_NOTE, 192, 610, 320, 40, BOTTOM_SPAN, 0, 0},
    {UI_PVP_PVE_CHILD_PVP_NOTE, 512, 610, 320, 40, BOTTOM_SPAN, 0, 0},
    {UI_PVP_PVE_CHILD_BACK, 24, 700, 140, 32, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {UI_PVP_PVE_CHILD_NEXT, 860, 700, 140, 32, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

struct Choice {
    uint32_t art;
    TextStringId caption;
    // Zero means the account may not create this kind of character. It is a function so that
    // ShowNote reads the mask afresh on each hover.
    uint32_t (*mask)();
    int32_t noteChild;
    const char16_t* noteName;
    TextStringId note;
};
// The position in this table is the card's index in the carousel, so the order must match
// UI_PVP_PVE_CARD_PVE (0) and UI_PVP_PVE_CARD_PVP (1). ShowNote uses the hovered index to look up
// the row.
const Choice CHOICES[2] = {
    {UI_PVP_PVE_ART_PVE, 380, MissionCliGetAccessMask, UI_PVP_PVE_CHILD_PVE_NOTE, u"TxtPvmRestrict", 384},
    {UI_PVP_PVE_ART_PVP, 382, MissionCliGetAccessMaskAlt, UI_PVP_PVE_CHILD_PVP_NOTE, u"TxtPvpRestrict", 85988},
};

void PlayClick() {
    char16_t name[3];
    // The sound is played by name, so the numeric file id is first written out as one.
    FormatArchiveFileId(UI_PVP_PVE_SOUND_CLICK, name);
    UiPlaySound(name, nullptr);
}

class CPvpPveChoice : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override;
    void OnShow(uint32_t shown) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    void Next();
    void ShowNote(uint32_t card, bool hit);
};

void CPvpPveChoice::OnCreate(uintptr_t /*createParam*/) {
    const CtlBtnCreateParam back{TextEncodeId(TEXT_BACK)};
    FrameCreate(m_frameId, BACK_STYLES, UI_PVP_PVE_CHILD_BACK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&back),
                u"Back");
    const CtlBtnCreateParam next{TextEncodeId(TEXT_NEXT)};
    FrameCreate(m_frameId, NEXT_STYLES, UI_PVP_PVE_CHILD_NEXT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&next),
                u"Next");
    const CtlTextCreateParam title{TextEncodeId(TEXT_TITLE)};
    const FrameId titleId = FrameCreate(m_frameId, TITLE_STYLES, UI_PVP_PVE_CHILD_TITLE, UiCtlLabelProc,
                                        reinterpret_cast<uintptr_t>(&title), u"Title");
    FrameSetPriority(titleId, TITLE_PRIORITY);
    const FrameId cards = FrameCreate(m_frameId, CARDS_STYLES, UI_PVP_PVE_CHILD_CARDS, CardSelectProc,
                                      reinterpret_cast<uintptr_t>(&CARDS), nullptr);
    FrameSetPriority(cards, CARDS_PRIORITY);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    // Cards are added in table order, and each caption is sent after its card because it refers to
    // the card by index i.
    for (uint32_t i = 0; i < std::size(CHOICES); ++i) {
        const Choice& choice = CHOICES[i];
        const bool open = choice.mask() != 0;
        CardSelectAddCard add{open ? 1u : 0u, UiArtMaterialFromFile(choice.art, open), {0.0f, 0.0f, 1.0f, 1.0f}};
        FrameSendMsg(cards, CARD_SELECT_MSG_ADD_CARD, &add, nullptr);
        // The page's own handle is released only after the card message has been sent with it.
        HandleCloseSafe(add.material);
        CardSelectSetCaption caption{i, 0, 0, TextEncodeId(choice.caption)};
        FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, &caption, nullptr);
    }
    // PvE wins when both masks are set, PvP is taken only when PvE is closed, and -1 tells the
    // carousel that nothing is selected.
    int32_t selected = -1;
    if (MissionCliGetAccessMask())
        selected = int32_t(UI_PVP_PVE_CARD_PVE);
    else if (MissionCliGetAccessMaskAlt())
        selected = int32_t(UI_PVP_PVE_CARD_PVP);
    FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(intptr_t(selected)), nullptr);
    // The notes are in the form but do not exist yet; ShowNote applies the form again once it has
    // created one.
    FrameRegisterForm(m_frameId, FORM, 1024, 768, uint32_t(std::size(s_form)), s_form);
}

void CPvpPveChoice::OnBuildContent(const FrameMsgPaintLayers* content) {
    // The banner belongs to layer bit 0 alone, so a request for other layers draws nothing here.
    if (content && (content->layers & 1u))
        UiArtDrawBanner(m_frameId, {content->width, content->height}, 0);
}

void CPvpPveChoice::OnShow(uint32_t shown) {
    if (!shown)
        return;
    // Runs on each show, so the cards fade in again when the player returns to the page.
    if (FrameId cards = FrameGetChild(m_frameId, UI_PVP_PVE_CHILD_CARDS))
        FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

void CPvpPveChoice::Next() {
    // Stays -1 if there is no carousel. The cast through intptr_t keeps the sign, so the parent
    // gets -1 back when it narrows the parameter to int32_t.
    int32_t selected = -1;
    if (FrameId cards = FrameGetChild(m_frameId, UI_PVP_PVE_CHILD_CARDS))
        FrameSendMsg(cards, CARD_SELECT_MSG_GET_SELECTION, nullptr, &selected);
    FrameNotifyParent(m_frameId, UI_PVP_PVE_NOTIFY_CHOSEN, uintptr_t(intptr_t(selected)), nullptr);
}

void CPvpPveChoice::ShowNote(uint32_t card, bool hit) {
    // The index comes from a notification, so it is checked before it is used on the table. Open
    // cards have no note and stop here.
    if (card >= std::size(CHOICES) || CHOICES[card].mask())
        return;
    const Choice& choice = CHOICES[card];
    FrameId note = FrameGetChild(m_frameId, choice.noteChild);
    if (hit) {
        uint32_t flags = 0;
        if (!note) {
            const CtlTextCreateParam text{TextEncodeId(choice.note)};
            note = FrameCreate(m_frameId, NOTE_STYLES, choice.noteChild, UiCtlTextPanelProc,
                               reinterpret_cast<uintptr_t>(&text), choice.noteName);
            // The form was applied before this note existed, so without this call the new note
            // would not get its place.
            FrameApplyForm(m_frameId, FORM);
            flags = FRAME_FADE_FROM_SOURCE;
        }
        FrameFadeOpacity(note, 0.0f, 1.0f, UI_PVP_PVE_NOTE_FADE, flags);
    } else if (note) {
        FrameFadeOpacity(note, 1.0f, 0.0f, UI_PVP_PVE_NOTE_FADE, 0);
    }
}

void CPvpPveChoice::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    switch (notify->childCode) {
    case UI_PVP_PVE_CHILD_CARDS:
        if (notify->notifyId == CARD_SELECT_NOTIFY_HOVER) {
            const auto* hover = reinterpret_cast<const CardSelectHover*>(notify->param);
            if (hover)
                ShowNote(hover->index, hover->hit != 0);
        } else if (notify->notifyId == CARD_SELECT_NOTIFY_CHOSEN) {
            const auto* chosen = reinterpret_cast<const CardSelectChosen*>(notify->param);
            // A single click changes the selection inside the carousel and needs no action here.
            // The record's index is not used, as Next asks the carousel itself.
            if (chosen && chosen->doubleClick)
                Next();
        }
        return;
    case UI_PVP_PVE_CHILD_BACK:
        if (notify->notifyId != NOTIFY_PRESSED)
            return;
        // Disabled before the parent is told, so that the page takes no further input while the
        // parent leaves it. Next does not do this.
        FrameEnable(m_frameId, 0);
        FrameNotifyParent(m_frameId, UI_PVP_PVE_NOTIFY_BACK, 0, nullptr);
        PlayClick();
        return;
    case UI_PVP_PVE_CHILD_NEXT:
        if (notify->notifyId != NOTIFY_PRESSED)
            return;
        Next();
        PlayClick();
        return;
    default:
        return;
    }
}

}  // namespace

int32_t PvpPveChoiceProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Painting is handled here and not passed on to the general handler, but only once the
    // instance exists; before that the message takes the normal path.
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS && hdr->param && *hdr->param) {
        UiCtlInstance<CPvpPveChoice>::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    }
    return UiCtlInstance<CPvpPveChoice>::Proc(hdr, msg, out);
}
