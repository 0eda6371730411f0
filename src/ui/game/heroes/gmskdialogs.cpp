// The three skill dialogs that each end in one request: capturing a boss's
// skill, placing a learned skill on the bar, and learning a skill from a
// tome. Each sends its request once and is gone; the close of a dialog
// that already sent says nothing more.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/char/charworldmsg.h"
#include "game/const/account.h"
#include "game/const/character.h"
#include "game/const/skill.h"
#include "game/item/itemui.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/uimsg.h"
#include "ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

// Each dialog procedure keeps a heap record in its frame's param, builds its child controls on
// creation and then waits for their notices. The capture dialog fills its list from the server's
// offer, the tome dialog from the skills the world reports as unlocked, and the place dialog shows
// the controlled agent's bar. The choice leaves through one callback of GmHeroWorld, and the
// record's sent flag is raised before that call. For capture and place, closing counts as an
// answer too and is sent as a refusal; a closed tome sends nothing.
constexpr uint32_t KNOWN_FLAGS = 3;
constexpr TextStringId TEXT_NO_NAME = 704;
constexpr TextStringId TEXT_ARGUMENT_ALONE = 8;
constexpr uint32_t TEXT_STYLE_HEADING = 8;

// The caption is a local whose address is the creation parameter, so the control has to be done
// with it when FrameCreate returns. MakeText works the same way.
FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t text, const char16_t* name = nullptr) {
    CtlBtnCreateParam caption{TextEncodeId(text)};
    return FrameCreate(parent, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&caption), name);
}

FrameId MakeText(FrameId parent, uint32_t styles, int32_t code, const char16_t* coded) {
    CtlTextMlCreateParam text{coded};
    return FrameCreate(parent, styles, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&text), nullptr);
}

// Creates the list and gives it its settings before the callers add skills. Returns 0 if the frame
// could not be made, and callers check for that before filling it.
FrameId MakeSkillList(FrameId parent, uint32_t styles, int32_t code, uint32_t filter, uint32_t prefType,
                      const char16_t* label) {
    const FrameId list = FrameCreate(parent, styles, code, GmViewProcOrPlaceholder("GmCtlSkillListProc"), 0, nullptr);
    if (!list)
        return 0;
    FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_FILTER, UiMsgWord(filter), nullptr);
    FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_AGENT, UiMsgWord(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_PREF_TYPE, UiMsgWord(prefType), nullptr);
    FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_LABEL, const_cast<char16_t*>(label), nullptr);
    return list;
}

// The entry starts as zeros, so a missing list and a list without a selection both read as skill
// 0, meaning nothing is chosen.
GmSkillListEntry Selection(FrameId list) {
    GmSkillListEntry entry{0, 0};
    if (list)
        FrameSendMsg(list, GM_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
    return entry;
}

// In the flags, the capture dialog reads bit 1 and the tome dialog bit 2 as "already known".
// KNOWN_FLAGS sets both, so an entry made here means the same to either.
void AddSkill(FrameId list, uint32_t skill, uint32_t flags) {
    GmSkillListEntry entry{skill, flags};
    FrameSendMsg(list, GM_SKILL_LIST_MSG_ADD, &entry, nullptr);
}

// Tests the chapter's bit in the account's access mask: with a mask of 5, chapters 0 and 2 are
// open and 1 is not. The limit of 32 keeps the shift within a 32-bit mask, and a missing row
// counts as closed.
bool ChapterOpen(const ConstSkillData* row) {
    return row && GmSkillChapter(*row) < 32 && (MissionCliGetAccessMask() >> GmSkillChapter(*row) & 1);
}

// "No profession", as the character list says it.
constexpr TextStringId TEXT_NO_PROFESSION = 3;

// A text of the tables, or the fallback where the table has none.
std::u16string TableText(TextStringId id, TextStringId fallback) {
    return TextEncodeId(id != TEXT_STRING_NONE ? id : fallback);
}

// Zero and numbers past the table both read as no profession. The tome dialog depends on that when
// it sets its profession to CHAR_PROFESSIONS.
std::u16string ProfessionName(uint32_t profession) {
    return profession > 0 && profession < CHAR_PROFESSIONS
               ? TableText(ConstCharGetProfessionName(profession), TEXT_NO_PROFESSION)
               : TextEncodeId(TEXT_NO_PROFESSION);
}

// Buttons at the bottom right, the last of codes rightmost, each at least
// minWidth wide; the height they take.
float PlaceButtons(FrameId dialog, std::initializer_list<int32_t> codes, float minWidth, FrameRect* rect) {
    float height = 0;
    // Goes backwards because each button takes the right end of what is left, so the last code has
    // to be placed first.
    for (auto it = std::rbegin(codes); it != std::rend(codes); ++it)
        if (FrameId button = FrameGetChild(dialog, *it)) {
            FrameMarginsParams params;
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            params.width = minWidth;
            // A copy, so that only the new right edge is carried to the next button and the others
            // keep the full height.
            FrameRect row = *rect;
            FramePlaceMargins(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row,
                              &params);
            rect->right = row.right;
            // The tallest button counts. Callers use the result as the lower edge of the rest, and
            // it is 0 if no button exists.
            height = std::max(height, params.outHeight);
        }
    return height;
}

// ---- Skill capture

struct Capture {
    FrameId frameId;
    // Set once the offer is answered or withdrawn; CaptureSend does nothing after that.
    bool sent;
    // Storage for the button's tip. It is handed over by address, so it lives in the record and
    // not in the function that sets it.
    std::u16string tip;
};

FrameId CaptureList(FrameId frame) { return FrameGetChild(frame, SKILL_CAPTURE_CHILD_SKILLS); }

// Works out the button from the selected entry, so it has to run after each change of the
// selection or of that entry's flags.
void UpdateCaptureButton(Capture* capture) {
    const FrameId button = FrameGetChild(capture->frameId, SKILL_CAPTURE_CHILD_CAPTURE);
    if (!button)
        return;
    const GmSkillListEntry selection = Selection(CaptureList(capture->frameId));
    const ConstSkillData* row = selection.skillId ? GmHeroSkillRow(selection.skillId) : nullptr;
    // Without a selection there is no row, so the skill does not count as lacking and the button
    // is off without a tip.
    const bool lacking = row && !(selection.flags & 1);
    const bool open = ChapterOpen(row);
    FrameEnable(button, lacking && open ? 1 : 0);
    // The tip is for the one case that needs a reason: the skill is still to be had, but its
    // chapter is not open to the account.
    if (lacking && !open) {
        const std::u16string name = TableText(row->name, TEXT_NO_NAME);
        // A chapter number past the table takes the fallback text instead of reading beyond the
        // end.
        const std::u16string chapter = TableText(
            GmSkillChapter(*row) < CHAPTERS ? ConstChapterGetTextC(GmSkillChapter(*row)) : TEXT_STRING_NONE, TEXT_NO_NAME);
        GmHeroSetTip(button, &capture->tip,
                     TextEncode(SKILL_CAPTURE_TEXT_NO_ACCESS, TEXT_PARAM_SEGMENT_FIRST, name.c_str(),
                                TEXT_PARAM_SEGMENT_FIRST + 1, chapter.c_str(), 0));
    } else {
        // Clears the tip an earlier selection may have left.
        GmHeroSetTip(button, &capture->tip, nullptr);
    }
}

// Builds the controls, then fills the bosses and the skills from the offer. An incomplete offer
// still gives a dialog that can be cancelled.
void CaptureCreate(Capture* capture, const CharCliIntListMsg* offer) {
    const FrameId frame = capture->frameId;
    MakeButton(frame, 0x220000, SKILL_CAPTURE_CHILD_CAPTURE, 863);
    MakeButton(frame, 0x220000, SKILL_CAPTURE_CHILD_CANCEL, 864);
    const FrameId bosses = FrameCreate(frame, 0, SKILL_CAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr);
    const uint32_t controlled = CharCliAgentGetControlled();
    const uint32_t primary = CharCliProfessionGetPrimary(controlled);
    const uint32_t secondary = CharCliProfessionGetSecondary(controlled);
    const std::u16string first = ProfessionName(primary);
    std::u16string header;
    // The header with two names is used only for a valid second profession that differs from the
    // first, so a name does not appear twice.
    if (secondary > 0 && secondary < CHAR_PROFESSIONS && secondary != primary) {
        const std::u16string second = ProfessionName(secondary);
        header = TextEncode(868, TEXT_PARAM_SEGMENT_FIRST, first.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                            second.c_str(), 0);
    } else {
        header = TextEncode(869, TEXT_PARAM_SEGMENT_FIRST, first.c_str(), 0);
    }
    const FrameId list = MakeSkillList(frame, 0, SKILL_CAPTURE_CHILD_SKILLS, 0, 0, header.c_str());
    if (FrameId label = MakeText(frame, 0, SKILL_CAPTURE_CHILD_LABEL, TextEncodeId(861)))
        FrameSetTextStyle(label, TEXT_STYLE_HEADING);
    const FrameId status = MakeText(frame, 0, SKILL_CAPTURE_CHILD_STATUS, nullptr);

    uint32_t bossCount = offer ? offer->count : 0;
    // A count without a list is treated as no bosses at all, so the loop below does not read
    // through null.
    if (!bossCount || (bossCount && !offer->list)) {
        LogMsg(LOG_SEVERITY_ERROR, "skill capture: an offer without bosses");
        bossCount = 0;
    }
    for (uint32_t i = 0; i < bossCount && bosses; ++i) {
        // A name alone is shown through the string that is its one argument.
        const std::u16string name = GmHeroCodedName(offer->list[i], TEXT_NO_NAME);
        const std::u16string line = TextEncode(TEXT_ARGUMENT_ALONE, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
        // The text and the string it points to live only for this pass of the loop, so the list
        // item has to take them over while it is being added.
        CtlTextMlCreateParam text{line.c_str()};
        CtlFrameListItemDesc item{0x80000, int32_t(i), CtlTextMlProc, reinterpret_cast<uintptr_t>(&text)};
        CtlFrameListAddItem(bosses, &item);
    }
    uint32_t offered = 0, known = 0;
    // The skills have a list and count of their own, so they are shown even if the bosses are
    // missing.
    const uint32_t skillCount = offer && offer->list2 ? offer->count2 : 0;
    for (uint32_t i = 0; i < skillCount && list; ++i) {
        const uint32_t skill = offer->list2[i];
        if (!GmHeroSkillRow(skill))
            continue;   // a skill this client does not know is left out
        const bool isKnown = CharCliSkillIsKnown(skill) != 0;
        AddSkill(list, skill, isKnown ? KNOWN_FLAGS : 0);
        // Counts only the skills that got into the list, so the status text agrees with what the
        // player sees.
        ++offered;
        known += isKnown ? 1 : 0;
    }
    // The empty list has to be tested first, because 0 known of 0 offered would also pass as "all
    // known". Three known of three gives 866, one of three 865.
    if (status)
        CtlTextMlSetCodedText(status, TextEncodeId(!offered ? 867 : known == offered ? 866 : 865));
    // Runs after the list is filled, since the button depends on the list's selection.
    UpdateCaptureButton(capture);
    FrameSubscribeMsg(frame, UI_MSG_SKILL_INVENTORY_CHANGED);
    FrameSubscribeMsg(frame, UI_MSG_SKILL_CAPTURE_CLOSE);
}

// Stacks status, label and bosses from the top, keeps the buttons at the bottom and leaves the
// skill list what remains between them.
void CaptureLayout(FrameId frame, float width, float height) {
    FrameRect rect{0, 0, width, height};
    const float buttons = PlaceButtons(frame, {SKILL_CAPTURE_CHILD_CAPTURE, SKILL_CAPTURE_CHILD_CANCEL}, 120, &rect);
    // Starts again from the full width, because PlaceButtons has moved the right edge.
    rect = {0, buttons, width, height};
    const float gap = FrameGetTextStyleHeight(frame);
    for (int32_t code : {SKILL_CAPTURE_CHILD_STATUS, SKILL_CAPTURE_CHILD_LABEL, SKILL_CAPTURE_CHILD_BOSSES}) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            continue;
        // A copy, so the indent of the bosses does not reach the skill list; only the new top is
        // taken over below.
        FrameRect row = rect;
        if (code == SKILL_CAPTURE_CHILD_BOSSES)
            FrameMarginsInset(20, FRAME_MARGINS_LEFT, &row);
        FrameMarginsParams params;
        FramePlaceMargins(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &row, &params);
        // A line's height is left after the status and after the bosses. The label gets none, so
        // it stays close to the bosses it heads.
        rect.top = row.top - (code == SKILL_CAPTURE_CHILD_STATUS || code == SKILL_CAPTURE_CHILD_BOSSES ? gap : 0);
    }
    // If the parts above already fill the dialog, the height stops at 0: a top of 40 over a bottom
    // of 55 would otherwise give -15.
    if (FrameId list = CaptureList(frame))
        FrameSetRect(list, {rect.left, rect.bottom}, {rect.right - rect.left, std::max(0.0f, rect.top - rect.bottom)});
}

// Answers the offer once, with the selected skill or with a refusal. Whether an answer was given
// is left in sent, which the caller reads to decide if the dialog may go.
void CaptureSend(Capture* capture, bool capturing) {
    if (capture->sent)
        return;
    const GmHeroWorld& world = GmHeroGetWorld();
    if (capturing) {
        const GmSkillListEntry selection = Selection(CaptureList(capture->frameId));
        // Nothing is chosen, so the offer stays unanswered and the dialog remains open.
        if (!selection.skillId)
            return;
        // Set before the call, so that a close raised from inside the callback does not add a
        // refusal.
        capture->sent = true;
        if (world.captureSkill)
            world.captureSkill(selection.skillId);
    } else {
        capture->sent = true;
        if (world.captureCancel)
            world.captureCancel();
    }
}

// ---- Skill place

struct Place {
    FrameId frameId;
    int32_t selected;   // the slot, -1 none
    uint32_t skill;
    // Set by the first answer, whether a slot or a refusal.
    bool sent;
};

// Copies the controlled agent's bar into the slot icons. Runs on creation and again after each
// change of that bar.
void PlaceFillSlots(FrameId frame) {
    const uint32_t controlled = CharCliAgentGetControlled();
    for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot) {
        // Zero for each slot in turn, so without a controlled agent the icons are emptied.
        uint32_t skill = 0, copy = 0;
        if (controlled)
            CharCliSkillGetHotkey(controlled, slot, &skill, &copy);
        if (FrameId icon = FrameGetChild(frame, SKILL_PLACE_CHILD_SLOT1 + int32_t(slot)))
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, UiMsgWord(skill), nullptr);
    }
}

// Builds every control before the form is applied. The owned flag picks the texts and the form,
// and decides whether the text about doing it later exists.
void PlaceCreate(Place* place, bool owned) {
    const FrameId frame = place->frameId;
    const uint32_t controlled = CharCliAgentGetControlled();
    CtlTextCreateParam title{TextEncodeId(870)};
    if (FrameId text = FrameCreate(frame, 0, SKILL_PLACE_CHILD_TITLE, CtlTextProc, reinterpret_cast<uintptr_t>(&title),
                                   u"TxtTitle"))
        FrameSetTextStyle(text, TEXT_STYLE_HEADING);
    CtlTextMlCreateParam learned{TextEncodeId(owned ? 871 : 56176)};
    FrameCreate(frame, 0, SKILL_PLACE_CHILD_LEARNED, CtlTextMlProc, reinterpret_cast<uintptr_t>(&learned),
                u"TxtLearned");
    if (FrameId card = FrameCreate(frame, 0, SKILL_PLACE_CHILD_INFO, GmViewProcOrPlaceholder("GmCtlSkillCardProc"), 0,
                                   u"SkillInfo")) {
        FrameAddClass(card, UiCtlBackgroundProc, 2);
        FrameSendMsg(card, GM_SKILL_CARD_MSG_SET_AGENT, UiMsgWord(controlled), nullptr);
        FrameSendMsg(card, GM_SKILL_CARD_MSG_SET_SKILL, UiMsgWord(place->skill), nullptr);
    }
    CtlTextMlCreateParam noRoom{TextEncodeId(owned ? 872 : 56177)};
    FrameCreate(frame, 0, SKILL_PLACE_CHILD_NO_ROOM, CtlTextMlProc, reinterpret_cast<uintptr_t>(&noRoom), u"TxtNoRoom");
    for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot) {
        char16_t name[16] = u"SkillIcon";
        // The base name is nine characters long, so the digit replaces its terminator and a new
        // one follows: slot 0 becomes SkillIcon1. One digit is enough for up to nine slots.
        name[9] = char16_t(u'1' + slot);
        name[10] = 0;
        FrameCreate(frame, 0, SKILL_PLACE_CHILD_SLOT1 + int32_t(slot), GmSkillPlaceSlotProc, 0, name);
    }
    if (FrameId icon = FrameCreate(frame, 0, SKILL_PLACE_CHILD_NEW_ICON, GmViewProcOrPlaceholder("GmCtlSkillImageProc"),
                                   0, nullptr)) {
        // Hidden until a slot is chosen; PlaceSelect then puts it above that slot.
        FrameShow(icon, 0);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, UiMsgWord(place->skill), nullptr);
    }
    if (owned) {
        CtlTextMlCreateParam later{TextEncodeId(873)};
        FrameCreate(frame, 0, SKILL_PLACE_CHILD_LATER, CtlTextMlProc, reinterpret_cast<uintptr_t>(&later), u"TxtLater");
    }
    // Starts disabled, because no slot is selected yet.
    if (FrameId equip = MakeButton(frame, 0x24000, SKILL_PLACE_CHILD_EQUIP, owned ? 874 : 56175, u"BtnEquip"))
        FrameEnable(equip, 0);
    MakeButton(frame, 0x20000, SKILL_PLACE_CHILD_CANCEL, owned ? 875 : 24, u"BtnCancel");
    if (FrameId border = FrameCreate(frame, 0, SKILL_PLACE_CHILD_BORDER, UiCtlBackgroundProc, 0, u"IconBorder"))
        FrameSetMouseFlags(border, 0, ~0u);
    // Applied when all children exist, the later text included, which only the owned form goes
    // with.
    FrameApplyForm(frame, owned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
    PlaceFillSlots(frame);
    FrameSubscribeMsg(frame, UI_MSG_SKILLBAR_CHANGED);
}

// Moves the highlight and the new skill's icon to a slot. The record changes last, because the old
// value is still needed to take the highlight off the previous slot.
void PlaceSelect(Place* place, int32_t slot) {
    if (slot == place->selected)
        return;
    const FrameId frame = place->frameId;
    const FrameId icon = FrameGetChild(frame, SKILL_PLACE_CHILD_SLOT1 + slot);
    const FrameId newIcon = FrameGetChild(frame, SKILL_PLACE_CHILD_NEW_ICON);
    // Leaves before anything has changed, so the highlight and the record cannot disagree.
    if (!icon || !newIcon)
        return;
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B, UiMsgWord(1), nullptr);
    FramePoint pos{};
    FrameSize size{};
    FrameGetRects(icon, &pos, &size, nullptr, nullptr);
    // The y axis points up, so this is above the slot with a gap of 2: an icon at y 10 with a
    // height of 40 puts the new one at 52.
    FrameSetRect(newIcon, {pos.x, pos.y + size.height + 2}, size);
    FrameShow(newIcon, 1);
    // At the first choice there is no previous slot, and -1 must not be turned into a child code.
    if (place->selected >= 0)
        if (FrameId previous = FrameGetChild(frame, SKILL_PLACE_CHILD_SLOT1 + place->selected))
            FrameSendMsg(previous, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B, UiMsgWord(0), nullptr);
    if (FrameId equip = FrameGetChild(frame, SKILL_PLACE_CHILD_EQUIP))
        FrameEnable(equip, 1);
    place->selected = slot;
}

// Sends the chosen slot, or -1 if the player declines.
void PlaceSend(Place* place, int32_t slot) {
    if (place->sent)
        return;
    place->sent = true;
    if (GmHeroGetWorld().skillPlace)
        GmHeroGetWorld().skillPlace(slot);
}

// ---- Skill tome

struct Tome {
    FrameId frameId;
    // Goes out with the request, and is compared with removed items to notice that the tome is
    // gone.
    uint32_t m_tomeItemId;
    // Only skills of this profession are listed. CHAR_PROFESSIONS marks a tome that was described
    // badly.
    uint32_t m_tomeProfession;
    uint32_t elite;
    // Keeps a second click from using the tome again.
    bool sent;
};

FrameId TomeList(FrameId frame) { return FrameGetChild(frame, SKILL_TOME_CHILD_SKILLS); }

// Learning needs a selected skill that is not yet known; bit 2 of the flags says that it is.
void TomeUpdateButton(const Tome* tome) {
    const GmSkillListEntry selection = Selection(TomeList(tome->frameId));
    if (FrameId learn = FrameGetChild(tome->frameId, SKILL_TOME_CHILD_LEARN))
        FrameEnable(learn, selection.skillId && !(selection.flags & 2) ? 1 : 0);
}

// Builds the list anew from the unlocked skills. It is called for every notice that can change
// which skills are unlocked or known, and tries to keep the player's selection.
void TomeFill(const Tome* tome) {
    const FrameId list = TomeList(tome->frameId);
    if (!list)
        return;
    // Read before the list is cleared, as the selection goes with the entries.
    const GmSkillListEntry kept = Selection(list);
    FrameSendMsg(list, GM_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const GmHeroWorld& world = GmHeroGetWorld();
    // Without the callback the loop does not start and the list stays empty.
    for (uint32_t skill = 0; skill < CONST_SKILLS && world.skillUnlocked; ++skill) {
        if (!world.skillUnlocked(skill))
            continue;
        const ConstSkillData* row = GmHeroSkillRow(skill);
        // A skill has to match the tome's profession and its elite kind, and its chapter has to be
        // open. Any nonzero elite value counts as yes.
        if (!row || row->profession != tome->m_tomeProfession ||
            GmSkillIsElite(*row) != (tome->elite != 0) || !ChapterOpen(row))
            continue;
        AddSkill(list, skill, CharCliSkillIsKnown(skill) ? KNOWN_FLAGS : 0);
    }
    if (kept.skillId)
        FrameSendMsg(list, GM_SKILL_LIST_MSG_SELECT, UiMsgWord(kept.skillId), nullptr);
    // Last, because the selected skill may have become known or may have left the list.
    TomeUpdateButton(tome);
}

// The list has to exist before TomeFill, which returns at once without it.
void TomeCreate(Tome* tome) {
    const FrameId frame = tome->frameId;
    MakeButton(frame, 0x20100, SKILL_TOME_CHILD_LEARN, 58763);
    MakeButton(frame, 0x20100, SKILL_TOME_CHILD_CANCEL, 24);
    const std::u16string profession = ProfessionName(tome->m_tomeProfession);
    const std::u16string label =
        TextEncode(tome->elite ? 58898 : 58899, TEXT_PARAM_SEGMENT_FIRST, profession.c_str(), 0);
    MakeSkillList(frame, 0, SKILL_TOME_CHILD_SKILLS, uint32_t(-3), 2, label.c_str());
    MakeText(frame, 0x100, SKILL_TOME_CHILD_TEXT, TextEncodeId(58764));
    TomeFill(tome);
    // The first four lead to a new filling of the list; the last two can close the dialog.
    for (uint32_t id : {UI_MSG_SKILL_INVENTORY_CHANGED, UI_MSG_SKILL_COPY_REMOVED, UI_MSG_SKILL_KNOWN_BITS,
                        UI_MSG_ACCOUNT_SKILL_UNLOCKED, UI_MSG_CHAR_PROFESSION_CHANGED, UI_MSG_ITEM_REMOVED})
        FrameSubscribeMsg(frame, id);
}

// The same plan as the capture dialog, with half a line as the gap: buttons 30 high and a line of
// 16 put the lower edge at 38.
void TomeLayout(FrameId frame, float width, float height) {
    FrameRect rect{0, 0, width, height};
    const float buttons = PlaceButtons(frame, {SKILL_TOME_CHILD_LEARN, SKILL_TOME_CHILD_CANCEL}, 100, &rect);
    const float gap = FrameGetTextStyleHeight(frame) / 2;
    rect = {0, buttons + gap, width, height};
    if (FrameId text = FrameGetChild(frame, SKILL_TOME_CHILD_TEXT)) {
        FrameMarginsParams params;
        // The rectangle itself is passed here and not a copy, so the text's height is taken from
        // the room left for the list.
        FramePlaceMargins(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &rect, &params);
        rect.top -= gap;
    }
    if (FrameId list = TomeList(frame))
        FrameSetRect(list, {rect.left, rect.bottom}, {rect.right - rect.left, std::max(0.0f, rect.top - rect.bottom)});
}

// Reads the message without a null check, so it may be used only on a child notice.
// IsSelectionChange has the same condition.
bool IsClick(const void* msg, int32_t code) {
    const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
    return notify->childCode == code && notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
}

bool IsSelectionChange(const void* msg, int32_t code) {
    const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
    return notify->childCode == code && notify->notifyId == GM_SKILL_LIST_NOTIFY_SELECTION;
}

}  // namespace

// Turns the player's click, a close or the server's notice into the end of the offer. Messages
// that leave the switch by break also go to the base class.
int32_t GmSkCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The param must still be empty, since the record's address is about to be stored there.
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* capture = new Capture{frame, false, {}};
        *hdr->param = reinterpret_cast<uintptr_t>(capture);
        // The message points to the creation parameter, which is itself the address of the offer.
        // If either is missing the offer is null, and CaptureCreate copes with that.
        const auto* offer = reinterpret_cast<const CharCliIntListMsg*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        CaptureCreate(capture, offer);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Capture>(hdr);
        break;
    case FRAME_MSG_CLOSE_QUERY:
        // Closing the dialog counts as refusing the offer, unless an answer has gone out already.
        CaptureSend(GmHeroRecord<Capture>(hdr), false);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        CaptureLayout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        Capture* capture = GmHeroRecord<Capture>(hdr);
        if (IsClick(msg, SKILL_CAPTURE_CHILD_CAPTURE) || IsClick(msg, SKILL_CAPTURE_CHILD_CANCEL)) {
            CaptureSend(capture, IsClick(msg, SKILL_CAPTURE_CHILD_CAPTURE));
            // A click on capture without a selection sends nothing and leaves the dialog open. The
            // record is freed with the frame, so it must not be read after the destroy.
            if (capture->sent)
                FrameDestroy(frame);
            return 0;
        }
        if (IsSelectionChange(msg, SKILL_CAPTURE_CHILD_SKILLS)) {
            UpdateCaptureButton(capture);
            return 0;
        }
        break;
    }
    case UI_MSG_SKILL_INVENTORY_CHANGED: {
        const auto* change = static_cast<const CharCliSkillInventoryMsg*>(msg);
        const FrameId list = CaptureList(frame);
        if (!change || !list)
            return 0;
        uint32_t copies = 0;
        FrameSendMsg(list, GM_SKILL_LIST_MSG_GET_COPIES, UiMsgWord(change->skill), &copies);
        // Only a skill that is in this list matters; other changes of the inventory are passed
        // over.
        if (copies) {
            // The entry is taken out and added again with the known flags, which turns a skill
            // just learned into one that cannot be captured.
            FrameSendMsg(list, GM_SKILL_LIST_MSG_REMOVE, UiMsgWord(change->skill), nullptr);
            AddSkill(list, change->skill, KNOWN_FLAGS);
            UpdateCaptureButton(GmHeroRecord<Capture>(hdr));
        }
        return 0;
    }
    case UI_MSG_SKILL_CAPTURE_CLOSE:
        GmHeroRecord<Capture>(hdr)->sent = true;   // the server ended the offer
        FrameDestroy(frame);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The dialog's frame class builds on the default dialog. Both buttons end in PlaceSend: equip
// directly, cancel by way of the close.
int32_t GmSkPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        // The offer is a row of words, of which word 0 is the skill and word 2 tells whether it is
        // owned. Without an offer the skill is 0 and not owned.
        const auto* offer = reinterpret_cast<const uint32_t*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        auto* place = new Place{frame, -1, offer ? offer[0] : 0, false};
        *hdr->param = reinterpret_cast<uintptr_t>(place);
        PlaceCreate(place, offer && offer[2]);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Place>(hdr);
        break;
    case FRAME_MSG_CLOSE_QUERY:
        // Sends -1 on any close that was not preceded by an answer.
        PlaceSend(GmHeroRecord<Place>(hdr), -1);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        Place* place = GmHeroRecord<Place>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (IsClick(msg, SKILL_PLACE_CHILD_EQUIP)) {
            if (place->selected >= 0) {
                // Has to come before the destroy, which frees the record.
                PlaceSend(place, place->selected);
                FrameDestroy(frame);
            }
            return 0;
        }
        if (IsClick(msg, SKILL_PLACE_CHILD_CANCEL)) {
            // Closes instead of destroying, so that the close query sends the refusal. The cancel
            // buttons of the other two dialogs destroy the frame themselves.
            FrameClose(frame);
            return 0;
        }
        // The slots have consecutive codes, so the range check is what makes the subtraction below
        // a valid slot number.
        if (notify->notifyId == SKILL_PLACE_SLOT_NOTIFY_CLICKED && notify->childCode >= SKILL_PLACE_CHILD_SLOT1 &&
            notify->childCode < SKILL_PLACE_CHILD_SLOT1 + int32_t(CONST_SKILL_BAR_SLOTS)) {
            PlaceSelect(place, notify->childCode - SKILL_PLACE_CHILD_SLOT1);
            return 0;
        }
        break;
    }
    case UI_MSG_SKILLBAR_CHANGED: {
        const auto* bar = static_cast<const CharCliSkillBarMsg*>(msg);
        // Only the controlled agent's bar is shown here, so a hero's change is left alone.
        if (bar && bar->agent && bar->agent == CharCliAgentGetControlled())
            PlaceFillSlots(frame);
        return 0;
    }
    // The answer is -1 as long as no slot is selected.
    case SKILL_PLACE_MSG_GET_SLOT:
        *static_cast<int32_t*>(out) = GmHeroRecord<Place>(hdr)->selected;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A skill image that can also be clicked: it takes the image's procedure as its base and tells the
// parent of a press, which the parent tells apart by the child code.
int32_t GmSkillPlaceSlotProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, GmViewProcOrPlaceholder("GmCtlSkillImageProc"));
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetTooltipParams(frame, 12, 3, {-4, -4});
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(frame, SKILL_PLACE_SLOT_NOTIFY_CLICKED, 0, nullptr);
        // Other buttons are swallowed too, so the image's own handling of a press does not run.
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        // Raised over its neighbours while the mouse is on it.
        FrameSetPriority(frame, FrameIsUnderMouse(frame) ? 1 : 0);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The list follows the notices while the dialog is open. It closes itself if the tome disappears
// or the character gives up its profession.
int32_t GmSkTomeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        // Three words: the tome's item, its profession and whether it teaches elite skills.
        // Without them all are 0, which the check below reports.
        const auto* use = reinterpret_cast<const uint32_t*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        auto* tome = new Tome{frame, use ? use[0] : 0, use ? use[1] : 0, use ? use[2] : 0, false};
        *hdr->param = reinterpret_cast<uintptr_t>(tome);
        if (!tome->m_tomeItemId || tome->m_tomeProfession >= CHAR_PROFESSIONS) {
            // A tome the server described badly teaches nothing: an empty list.
            LogMsg(LOG_SEVERITY_ERROR, "skill tome: item %u, profession %u", tome->m_tomeItemId,
                   tome->m_tomeProfession);
            // Set for a missing item as well, even if the profession was valid, so the dialog
            // offers nothing that could be sent without a tome.
            tome->m_tomeProfession = CHAR_PROFESSIONS;
        }
        TomeCreate(tome);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Tome>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        TomeLayout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        Tome* tome = GmHeroRecord<Tome>(hdr);
        if (IsClick(msg, SKILL_TOME_CHILD_LEARN)) {
            const GmSkillListEntry selection = Selection(TomeList(frame));
            // The same test that enables the button, made again on the selection as it is at the
            // moment of the click.
            if (!tome->sent && selection.skillId && !(selection.flags & 2)) {
                tome->sent = true;
                if (GmHeroGetWorld().useTome)
                    GmHeroGetWorld().useTome(tome->m_tomeItemId, selection.skillId);
                FrameDestroy(frame);
            }
            return 0;
        }
        if (IsClick(msg, SKILL_TOME_CHILD_CANCEL)) {
            // Cancelling a tome tells the world nothing, as the item is simply not used.
            FrameDestroy(frame);
            return 0;
        }
        if (IsSelectionChange(msg, SKILL_TOME_CHILD_SKILLS)) {
            TomeUpdateButton(tome);
            return 0;
        }
        break;
    }
    case UI_MSG_SKILL_INVENTORY_CHANGED:
    case UI_MSG_SKILL_COPY_REMOVED:
    case UI_MSG_SKILL_KNOWN_BITS:
    case UI_MSG_ACCOUNT_SKILL_UNLOCKED:
        // One full filling serves all four notices, so none of their records has to be read.
        TomeFill(GmHeroRecord<Tome>(hdr));
        return 0;
    case UI_MSG_CHAR_PROFESSION_CHANGED: {
        const auto* change = static_cast<const CharCliProfessionMsg*>(msg);
        const Tome* tome = GmHeroRecord<Tome>(hdr);
        // The dialog stays as long as either profession fits. With a tome for 3, a change from 1
        // and 3 to 1 and 5 closes it, while one to 3 and 1 does not.
        if (change && change->agent == CharCliAgentGetControlled() && change->primary != tome->m_tomeProfession &&
            change->secondary != tome->m_tomeProfession)
            FrameDestroy(frame);
        return 0;
    }
    case UI_MSG_ITEM_REMOVED: {
        // {inventory, item, bag slot, slot}
        const auto* removed = static_cast<const uint32_t*>(msg);
        // Without its item the tome can no longer be used, so the dialog goes without a request.
        if (removed && removed[1] == GmHeroRecord<Tome>(hdr)->m_tomeItemId)
            FrameDestroy(frame);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
