// The skill list control: its eight grouping strategies, the group view,
// the sort, view and sealed-deck menu buttons, the label and the card of
// the selected skill.
#include "ui/game/controls/gmctlskill.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlsend.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/account.h"
#include "game/const/character.h"
#include "game/const/gametable.h"
#include "game/const/mission.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill_internal.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/uitip.h"

#include <cmath>

namespace {

// ---- Strategies

constexpr uint32_t CHAPTER_GROUPING_CHAPTER_TERM = 6;
// ByType compares row.type with these four. Each of them changes one part of the group key, and
// other types keep its default parts.
constexpr uint32_t TYPE_ATTACK = 14;
constexpr uint32_t TYPE_STANCE = 6;
constexpr uint32_t TYPE_GLOBAL = 22;
constexpr uint32_t TYPE_COUNTED_AS_10 = 16;
// A bit number, not a mask: ByType shifts row.flags down by it and keeps the lowest bit.
constexpr uint32_t FLAG_WHILE_MOVING_BIT = 23;

constexpr TextStringId STR_NO_ATTRIBUTE = 886;
constexpr TextStringId STR_NO_CHAPTER = 888;
constexpr TextStringId STR_ENERGY = 58916;
constexpr TextStringId STR_ADRENALINE = 58915;
constexpr TextStringId STR_NO_COST = 892;
constexpr TextStringId STR_ELITE = 59869;
constexpr TextStringId STR_NOT_ELITE = 59870;
// Indexed by the sort code ByProfession chose, 0 to 4, so the order here must follow those codes
// and not the profession numbers.
constexpr TextStringId STR_PROFESSION_BY_CODE[5] = {57818, 57820, 57822, 57819, 57821};
constexpr TextStringId STR_NO_RECHARGE = 58917;
constexpr TextStringId STR_SPECIAL_RECHARGE = 58918;
constexpr TextStringId STR_RECHARGE = 58919;
constexpr TextStringId STR_NO_ACTIVATION = 58920;
constexpr TextStringId STR_ACTIVATION = 58921;

// The number goes in as a text parameter. Callers with no number to show pass 0.
const char16_t* WithNumber(TextStringId id, uint32_t value) {
    return TextEncode(id, TEXT_PARAM_NUMBER_FIRST, value, 0);
}

// A skill the table does not hold (an id past it from the server) groups
// as one with nothing: no attribute, no chapter, no cost.
const ConstSkillData& RowOf(uint32_t skill) {
    // Built once on first use and kept for the life of the program, so RowOf can return a
    // reference to it. The three fields set here hold out-of-range markers because 0 would be a
    // real value: attribute = CONST_ATTRIBS, for one, fails the range test in ByAttribute.
    static const ConstSkillData s_none = [] {
        ConstSkillData row{};
        row.attribute = CONST_ATTRIBS;
        row.kind = GM_SKILL_NO_TITLE;
        row.relatedSkill = CONST_SKILLS;
        return row;
    }();
    const ConstSkillData* row = GmSkillRow(skill);
    return row ? *row : s_none;
}

// Sorts in three blocks: skills with an attribute (code 0), skills of a title track (1), skills
// with neither (2). Inside a block the codes are equal, so GroupAfter falls through to the titles.
// The key is made from attribute and title together and is separate from the sort code.
void ByAttribute(uint32_t skill, const ConstSkillData& row, GmSkillListGroupDesc* out) {
    const uint32_t title = GmSkillTitle(row);
    out->key = SkillListAttribGroupKey(row.attribute, title);
    if (row.attribute < CONST_ATTRIBS) {
        out->sortCode = 0;
        out->title = GmSkillGetAttribText(skill);
    } else if (title < GM_SKILL_NO_TITLE) {
        out->sortCode = 1;
        // A title without data still gets a readable heading, the one for no attribute, but keeps
        // its own key and sort code 1.
        const ConstTitleData* data = ConstTitleGetData(title);
        out->title = TextEncodeId(data ? data->name : STR_NO_ATTRIBUTE);
    } else {
        out->sortCode = 2;
        out->title = TextEncodeId(STR_NO_ATTRIBUTE);
    }
}

// The chapter number is both key and sort code, so groups run in chapter order. Chapter 0 has no
// name of its own and takes the "no chapter" string.
void ByChapter(const ConstSkillData& row, GmSkillListGroupDesc* out) {
    const uint32_t chapter = GmSkillChapter(row);
    ASSERT_MSG(chapter < CHAPTER_GROUPING_CHAPTER_TERM, "chapter < CHAPTER_GROUPING_CHAPTER_TERM");
    out->key = out->sortCode = chapter;
    out->title = TextEncodeId(chapter ? ConstChapterGetTextB(chapter) : STR_NO_CHAPTER);
}

// The cost kind sits above the low 16 bits of the key and the amount in them. An energy cost of 10
// gives 0x2000A, 4 strikes of adrenaline give 0x10004, no cost gives 0. As the key is also the
// sort code, free skills come first, then adrenaline, then energy, each by rising amount. A row
// with both costs counts as energy.
void ByCost(const ConstSkillData& row, GmSkillListGroupDesc* out) {
    const uint32_t energy = uint32_t(ConstSkillEnergyCost(row.energyCost));
    if (energy) {
        out->key = 0x20000 + energy;
        out->title = WithNumber(STR_ENERGY, energy);
    } else if (row.adrenaline) {
        // Rounds up to whole strikes: one point more than a full strike already counts as the next
        // one, and a cost below one strike counts as 1, not 0.
        const uint32_t strikes = (row.adrenaline + CHAR_ADRENALINE_STRIKE - 1) / CHAR_ADRENALINE_STRIKE;
        out->key = 0x10000 + strikes;
        out->title = WithNumber(STR_ADRENALINE, strikes);
    } else {
        out->key = 0;
        out->title = WithNumber(STR_NO_COST, 0);
    }
    out->sortCode = out->key;
}

// The key is the profession alone, but sort code and title depend on the agent: 0 no profession, 1
// the agent's primary, 2 its secondary, 3 another one, 4 when there is no agent to compare with. A
// change of agent or of its professions therefore leaves the keys as they were and makes the codes
// and titles stale, which is why the list regroups then.
void ByProfession(const ConstSkillData& row, uint32_t agent, GmSkillListGroupDesc* out) {
    const uint32_t profession = row.profession;
    out->key = profession;
    if (!profession)
        out->sortCode = 0;
    else if (!agent)
        out->sortCode = 4;
    else if (profession == CharCliProfessionGetPrimary(agent))
        out->sortCode = 1;
    else if (profession == CharCliProfessionGetSecondary(agent))
        out->sortCode = 2;
    else
        out->sortCode = 3;
    // The table is asked only for a profession in range. Others get TEXT_STRING_NONE as their
    // name, while the group keeps its key.
    const TextStringId name = profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : TEXT_STRING_NONE;
    out->title = TextEncode(STR_PROFESSION_BY_CODE[out->sortCode], TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(name), 0);
}

// The raw recharge value is key and sort code, so groups run from no recharge upward.
// CHAR_SKILL_RECHARGE_FOREVER is a marker and not a duration, so it gets its own title instead of
// being printed as a number.
void ByRecharge(const ConstSkillData& row, GmSkillListGroupDesc* out) {
    out->key = out->sortCode = row.recharge;
    if (!row.recharge)
        out->title = WithNumber(STR_NO_RECHARGE, 0);
    else if (row.recharge == CHAR_SKILL_RECHARGE_FOREVER)
        out->title = WithNumber(STR_SPECIAL_RECHARGE, 0);
    else
        out->title = WithNumber(STR_RECHARGE, row.recharge);
}

// Groups by type plus what splits a type further: the flag bit for stances, combo state and weapon
// requirement for attacks, the profession for type 22. These end up in the key only. The sort code
// stays 0, so the groups run by title.
void ByType(uint32_t skill, const ConstSkillData& row, GmSkillListGroupDesc* out) {
    const uint32_t t = row.type == TYPE_COUNTED_AS_10 ? 10 : row.type;
    uint32_t b = 11, c = 4, d = 0;
    if (row.type == TYPE_STANCE) {
        d = (row.flags >> FLAG_WHILE_MOVING_BIT) & 1;
    } else if (row.type == TYPE_ATTACK) {
        c = GmSkillComboState(row);
        d = GmSkillWeaponRequirement(row);
    } else if (row.type == TYPE_GLOBAL) {
        b = row.profession;
    }
    // Packs b into bits 0 to 7, t into 8 to 15, d into 16 to 27 and c from bit 28 up. A stance
    // with the flag bit set has t = 6, c = 4, d = 1, b = 11 and gets 0x4001060B; without the bit
    // it gets 0x4000060B. A t or b above 255, or a d above 4095, would run into its neighbour and
    // merge unrelated groups.
    out->key = ((t + (c << 20) + d * 256) << 8) | b;
    out->sortCode = 0;
    out->title = GmSkillGetTypeText(skill);
}

void ByActivation(uint32_t skill, GmSkillListGroupDesc* out) {
    // The row is looked up first so that GmSkillGetActivation is not asked about a skill the table
    // does not hold. Such a skill counts as having no activation time.
    const float seconds = GmSkillRow(skill) ? GmSkillGetActivation(skill) : 0;
    // Keys are whole milliseconds, so 0.75 seconds becomes 750 and fractions stay apart and in
    // order. Negative times and NaN give key 0.
    const float ms = std::isfinite(seconds) && seconds > 0 ? std::nearbyint(seconds * 1000) : 0;
    // Converting a float too large for uint32_t is undefined behaviour, so the key is capped at
    // 4000000000 before the cast.
    out->key = out->sortCode = ms < 4e9f ? uint32_t(ms) : 4000000000u;
    out->title = seconds > 0 ? TextEncode(STR_ACTIVATION, TEXT_PARAM_SEGMENT_FIRST, GmSkillFormatQuarters(seconds), 0)
                             : TextEncodeId(STR_NO_ACTIVATION);
}

// Groups run by ascending sort code, then by their decoded titles.
bool GroupAfter(FrameId a, FrameId b) {
    // Both start at 0, so a group that does not answer sorts with code 0.
    uint32_t codeA = 0, codeB = 0;
    FrameSendMsg(a, GM_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &codeA);
    FrameSendMsg(b, GM_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &codeB);
    if (codeA != codeB)
        return codeA > codeB;
    // The groups fill these arrays with their titles. The comparison ignores case, and equal
    // titles return false, so neither group counts as coming after the other.
    TArray<char16_t> first, second;
    FrameSendMsg(a, GM_SKILL_GROUP_MSG_GET_TITLE, nullptr, &first);
    FrameSendMsg(b, GM_SKILL_GROUP_MSG_GET_TITLE, nullptr, &second);
    const bool after = StrCmpI(first.Ptr(), second.Ptr()) > 0;
    first.Free();
    second.Free();
    return after;
}

// ---- Menu buttons

struct MenuRowDef {
    // A row icon number, not an image number: s_rowIconImages turns it into the image to draw.
    uint32_t icon;
    TextStringId name, tooltip;
};
// Indexed by the sort method's value, so a new method needs its row at the matching place. The
// order shown in the menu is kept apart in s_sortOrder.
constexpr MenuRowDef s_sortRows[SKILL_LIST_SORT_METHODS] = {
    {5, 901, 57811},     {6, 57812, 57813}, {7, 57814, 57815}, {2, 59867, 59868},
    {8, 57816, 57817},   {9, 57823, 57824}, {10, 57825, 57826}, {11, 57827, 57828},
};
// The sort methods in menu order. Each value from 0 to 7 must stand here exactly once: a missing
// one could not be picked, and a doubled one would show twice.
constexpr uint32_t s_sortOrder[SKILL_LIST_SORT_METHODS] = {0, 4, 6, 2, 7, 5, 3, 1};
constexpr MenuRowDef s_viewRows[SKILL_LIST_VIEW_MODES] = {{12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}};
constexpr uint32_t s_viewOrder[SKILL_LIST_VIEW_MODES] = {2, 1, 0};
constexpr MenuRowDef s_sealedRows[2] = {{16, 89072, 89073}, {15, 89070, 89071}};
constexpr uint32_t s_sealedOrder[2] = {1, 0};

// One past the last row icon and also the length of s_rowIconImages. A button holding it draws no
// glyph, because the skin's paint skips icons from this value on.
constexpr uint32_t MENU_NO_ICON = 17;
constexpr TextStringId MENU_NO_STRING = TEXT_STRING_NONE;
constexpr TextStringId STR_DISABLED_TIP = 3;
constexpr uint32_t MENU_STYLES = 640;

// Looks up one row by menu mode and value. An unknown mode or a value past the table returns false
// and leaves *out untouched, so callers can keep the row they had.
bool RowOfMode(uint32_t mode, uint32_t value, GmSkillMenuRow* out) {
    const MenuRowDef* rows = nullptr;
    uint32_t count = 0;
    switch (mode) {
    case GM_SKILL_MENU_MODE_SORT: rows = s_sortRows, count = SKILL_LIST_SORT_METHODS; break;
    case GM_SKILL_MENU_MODE_VIEW: rows = s_viewRows, count = SKILL_LIST_VIEW_MODES; break;
    case GM_SKILL_MENU_MODE_SEALED: rows = s_sealedRows, count = 2; break;
    default: return false;
    }
    if (value >= count)
        return false;
    *out = {mode, value, rows[value].icon, rows[value].name, rows[value].tooltip};
    return true;
}

// A frame around one drop menu, its child 0. Set shows a value from outside and tells no one. A
// pick by the user updates the button and then notifies the parent. Keeping the two apart lets the
// list answer a pick by calling Set without starting a loop.
class CMenuButton : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        // The menu starts with no icon, since the mode and value arrive later through Set.
        const UiCtlDropMenuCreate create{GmCtlSkillListMenuSkinProc, MENU_NO_ICON};
        FrameCreate(m_frameId, MENU_STYLES, 0, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        Refresh();
    }

    // An unknown value leaves mode, row and icon as they are, so the button keeps showing its last
    // good choice.
    void Set(uint32_t mode, uint32_t value) {
        GmSkillMenuRow row{};
        if (!RowOfMode(mode, value, &row))
            return;
        m_mode = mode;
        m_row = row;
        Refresh();
    }

    // Brings the icon and the tooltip in line with m_row. Either the menu or its inner button may
    // be absent, and then that part is skipped.
    void Refresh() {
        const FrameId menu = FrameGetChild(m_frameId, 0);
        if (!menu)
            return;
        UiCtlDropMenuSetButtonValue(menu, m_row.icon);
        const FrameId button = UiCtlDropMenuGetButton(menu);
        if (!button)
            return;
        // While the frame is disabled the tooltip says so instead of describing the row, which is
        // why OnEnable refreshes too. The size passed is in bytes and includes the terminating
        // zero: a text of 10 characters gives 22.
        const char16_t* tip = TextEncodeId(FrameIsEnabled(m_frameId) ? m_row.tooltip : STR_DISABLED_TIP);
        FrameSetTooltip(button, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(char16_t));
    }

    void OnEnable(uint32_t) override { Refresh(); }

    void OnChildNotify(const FrameNotifyMsg* note) override {
        const FrameId menu = FrameGetChild(m_frameId, 0);
        // Entries are added when the menu asks for them, from the rows of the current mode. The
        // array has room for the sort rows, the longest of the three tables.
        if (note->notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL && menu) {
            GmSkillMenuRow rows[SKILL_LIST_SORT_METHODS];
            const uint32_t count = GmSkillListMenuRows(m_mode, rows, SKILL_LIST_SORT_METHODS);
            for (uint32_t i = 0; i < count; ++i)
                UiCtlDropMenuAddEntry(menu, rows[i].value,
                                      {nullptr, GmCtlSkillListMenuSkinProc, rows[i].icon, TextEncodeId(rows[i].name)});
        } else if (note->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            // The entry's value as it was added above, not its position in the menu. The position
            // differs, since the rows are shown in their own order.
            const uint32_t value = uint32_t(note->param);
            GmSkillMenuRow row{};
            if (!RowOfMode(m_mode, value, &row))
                return;
            m_row = row;
            Refresh();
            // Sorting has its own notification. View and sealed-deck menus share the other one,
            // and the list tells them apart by the child code.
            FrameNotifyParent(m_frameId, m_mode == GM_SKILL_MENU_MODE_SORT ? GM_SKILL_MENU_NOTIFY_SORT
                                                                           : GM_SKILL_MENU_NOTIFY_VALUE,
                              value, nullptr);
        }
    }

    uint32_t m_mode = 0;
    GmSkillMenuRow m_row{0, 0, MENU_NO_ICON, MENU_NO_STRING, MENU_NO_STRING};
};

// UiClassArtHandle gets these three when the skin's class is registered and unregistered. Painting
// tests each list for null and draws nothing for one that is absent.
UiClassArt s_skinBackground{"sm_backgroundImageList", 19, 7, 18, {24, 24}, {64, 64}, 293022, 3};
UiClassArt s_skinIcons{"sm_iconImageList", 19, 7, 18, {24, 24}, {256, 128}, 277156, 36};
UiClassArt s_skinHighlight{"sm_highlightImageList", 21, 14, 0x100000, {32, 32}, {32, 32}, 152636, 1};
// The image of each row icon with the menu closed. The image after it is the open one, so every
// entry n takes up n and n + 1. Images 6 and 11 belong to no pair and are used for disabled
// buttons.
constexpr uint32_t s_rowIconImages[MENU_NO_ICON] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

// ---- The list

constexpr TextStringId STR_NONE = 1;
constexpr uint32_t PREF_SEALED_A = 34;
constexpr uint32_t PREF_SEALED_B = 35;
// The first of five flags in a row, 73 to 77, sent along with the sealed-deck filter.
constexpr uint32_t PREF_FLAG_SEALED_FIRST = 73;
constexpr uint32_t VIEW_LINE_STEP = 64;
// Height the card takes in the layout, and below it the least height that must be left for the
// groups before the card is shown.
constexpr float CARD_HEIGHT = 145;
constexpr float CARD_MIN_ROOM = 60;

// Holds the choices (agent, preference family, sort method, view mode) but not the skills, which
// live in the group frames. A group is a child of the frame list whose child code is the group
// key. To find a skill its key is computed again from the current sort method and agent, so a
// change of method has to rebuild the groups through Regroup.
class CSkillList : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        const FrameId frameId = m_frameId;
        const CtlViewPageDesc page{0x8000, CtlFrameListSelectProc, 0};
        if (FrameId view = FrameCreate(frameId, 0x20000, GM_SKILL_LIST_CHILD_GROUPS, UiCtlViewProc,
                                       reinterpret_cast<uintptr_t>(&page), nullptr)) {
            FrameAddClass(view, UiCtlBackgroundProc, 0);
            CtlViewSetLineStep(view, VIEW_LINE_STEP);
            // The frame list calls GroupAfter to place the groups. The inner static_cast lets the
            // compiler check the signature before the pointer is passed as void*.
            if (FrameId groups = CtlViewGetPage(view))
                FrameSendMsg(groups, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER,
                             reinterpret_cast<void*>(static_cast<CtlFrameListSortHandler>(GroupAfter)), nullptr);
        }
        // The sealed-deck button exists only on sealed-deck maps and starts at value 0, the null
        // message pointer. Layout and measuring skip it when it is absent.
        if (ConstMapIsSealedDeck(MissionCliGetMission()))
            if (FrameId sealed = FrameCreate(frameId, 256, GM_SKILL_LIST_CHILD_SEALED, GmCtlSkillListMenuButtonProc, 0,
                                             nullptr))
                FrameSendMsg(sealed, GM_SKILL_MENU_MSG_SET_SEALED, nullptr, nullptr);
        // Both buttons must exist before the Apply calls below, which send them the value to show.
        FrameCreate(frameId, 256, GM_SKILL_LIST_CHILD_SORT, GmCtlSkillListMenuButtonProc, 0, nullptr);
        FrameCreate(frameId, 256, GM_SKILL_LIST_CHILD_VIEW, GmCtlSkillListMenuButtonProc, 0, nullptr);
        // The compact style has no card. Card() then returns 0, and its users test for that.
        if (!FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT))
            FrameCreate(frameId, 0, GM_SKILL_LIST_CHILD_CARD, GmCtlSkillCardProc, 0, nullptr);
        const CtlTextCreateParam none{nullptr};
        FrameCreate(frameId, 0x80100, GM_SKILL_LIST_CHILD_LABEL, UiCtlLabelProc, reinterpret_cast<uintptr_t>(&none),
                    nullptr);
        // Creating children can run code that ends this frame. The check uses the local copy of
        // the id because the object itself may be gone by then.
        if (!FrameIsValid(frameId))
            return;
        // m_sortMethod still holds its "none" value here, so this call does not return early: the
        // button is set even when the stored method is 0. An unusable stored value becomes the
        // attribute sort.
        ApplySortMethod(PrefGetValue(GM_SKILL_LIST_PREF_SORT_METHOD));
        ApplyViewMode(PrefGetValue(GM_SKILL_LIST_PREF_VIEW_MODE));
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_VALUE_CHANGED);
        FrameSubscribeMsg(frameId, UI_MSG_SKILL_LIST_GROUP_EXPANDED);
    }

    // The page inside the view is the frame list that holds the groups, and messages go to it, not
    // to the view. Gives 0 when there is no view.
    FrameId Groups() const {
        const FrameId view = FrameGetChild(m_frameId, GM_SKILL_LIST_CHILD_GROUPS);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Child codes are signed while keys use all 32 bits, so the key is cast the same way here,
    // when a group is added and when its code is read back.
    FrameId Group(uint32_t key) const {
        const FrameId groups = Groups();
        return groups ? FrameGetChild(groups, int32_t(key)) : 0;
    }
    FrameId Card() const { return FrameGetChild(m_frameId, GM_SKILL_LIST_CHILD_CARD); }

    template <class F>
    void EachGroup(F each) {
        const FrameId groups = Groups();
        for (FrameId group = groups ? FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0) : 0; group;) {
            // The next group is fetched before the callback runs, so the callback may remove the
            // group it is given.
            const FrameId next = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, group);
            each(group);
            group = next;
        }
    }

    // Gives the key under the present method and agent. It finds the right group only while the
    // groups were built with that same method.
    uint32_t KeyOf(uint32_t skill) const {
        ASSERT_MSG(m_sortMethod < SKILL_LIST_SORT_METHODS, "m_groupingStrategy");
        GmSkillListGroupDesc desc{};
        GmSkillListGroupOf(m_sortMethod, skill, m_agent, &desc);
        return desc.key;
    }

    // Finds the group for the skill, makes it if it is not there, and hands the entry to it. The
    // group is set up with agent, view mode and expanded state before it receives its first entry.
    void Add(const GmSkillListEntry* entry) {
        ASSERT_MSG(entry && entry->skillId, "entry.skillId");
        const FrameId groups = Groups();
        if (!groups)
            return;
        GmSkillListGroupDesc desc{};
        GmSkillListGroupOf(m_sortMethod, entry->skillId, m_agent, &desc);
        FrameId group = Group(desc.key);
        // Asked only when a group has to be made, because a group that already exists means the
        // list was not empty.
        bool wasEmpty = false;
        if (!group) {
            FrameSendMsg(groups, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &wasEmpty);
            const GmSkillListGroupCreate create{desc.sortCode, desc.title};
            const CtlFrameListItemDesc item{FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT),
                                            int32_t(desc.key), GmCtlSkillListGroupProc,
                                            reinterpret_cast<uintptr_t>(&create)};
            FrameSendMsg(groups, CTL_FRAME_LIST_MSG_ADD_ITEM, const_cast<CtlFrameListItemDesc*>(&item), &group);
            // Adding can fail or end the new frame at once. In both cases there is nothing left to
            // set up.
            if (!group || !FrameIsValid(group))
                return;
            CtlSendMsg81Value(group, m_agent);
            CtlSendMsg82Value(group, m_viewMode);
            FrameSendMsg(group, GM_SKILL_GROUP_MSG_SET_EXPANDED,
                         reinterpret_cast<void*>(uintptr_t(Expanded(desc.key))), nullptr);
        }
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_ADD, const_cast<GmSkillListEntry*>(entry), nullptr);
        // The first group of an empty list is selected so that the list has a selection from the
        // start. The frames are checked again because sending the entry may have ended them.
        if (wasEmpty && FrameIsValid(groups) && FrameGetChild(groups, int32_t(desc.key)))
            FrameSendMsg(groups, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(int32_t(desc.key))),
                         nullptr);
    }

    void Remove(uint32_t skill) {
        const FrameId group = Group(KeyOf(skill));
        // A removal that came twice finds no group: nothing to do.
        if (!group) {
            LogMsg(LOG_SEVERITY_WARNING, "Skill list: no group holds skill %u", skill);
            return;
        }
        // The group takes the skill out first. It is then asked whether it can go, and the list
        // removes it by its child code. The validity check comes between because the removal may
        // already have ended the group frame.
        CtlSendMsg73Value(group, skill);
        if (FrameIsValid(group) && CtlSendMsg74Out0(group))
            FrameSendMsg(Groups(), CTL_FRAME_LIST_MSG_REMOVE_ITEM, reinterpret_cast<void*>(intptr_t(FrameGetCode(group))),
                         nullptr);
    }

    void Clear() {
        if (FrameId groups = Groups())
            FrameSendMsg(groups, CTL_FRAME_LIST_MSG_CLEAR, nullptr, nullptr);
    }

    // Two steps: the frame list names the selected group, then that group fills in its selected
    // entry. The output is zeroed first, so a skillId of 0 means nothing is selected.
    void GetSelection(GmSkillListEntry* out) {
        ASSERT_MSG(out, "out");
        *out = {};
        int32_t code = 0;
        const FrameId groups = Groups();
        if (groups && CtlFrameListGetSelection(groups, &code))
            if (FrameId group = FrameGetChild(groups, code))
                FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_SELECTION, nullptr, out);
    }

    // Gives 0 when no group exists for the skill's key.
    uint32_t Copies(uint32_t skill) {
        const FrameId group = Group(KeyOf(skill));
        uint32_t copies = 0;
        if (group)
            FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_COPIES, reinterpret_cast<void*>(uintptr_t(skill)), &copies);
        return copies;
    }

    // Does nothing when the skill's group is not in the list.
    void Select(uint32_t skill) {
        if (FrameId group = Group(KeyOf(skill)))
            CtlSendMsg80Value(group, skill);
    }

    // An empty entry has skill 0 and flags 0 and so clears the card. The flags are masked to the
    // bits in GM_SKILL_ENTRY_FLAGS before they are sent.
    void ShowOnCard(const GmSkillListEntry& entry) {
        if (FrameId card = Card()) {
            CtlSendMsg72Value(card, entry.skillId);
            CtlSendMsg71Value(card, entry.flags & GM_SKILL_ENTRY_FLAGS);
        }
    }

    // The open or closed state is looked up by agent, preference family, sort method and key
    // together, as the same key number can mean different groups under different methods.
    uint32_t Expanded(uint32_t key) const {
        return SkillListContextGetExpanded(m_agent, m_prefType, m_sortMethod, key);
    }

    void RefreshExpanded() {
        EachGroup([this](FrameId group) {
            FrameSendMsg(group, GM_SKILL_GROUP_MSG_SET_EXPANDED,
                         reinterpret_cast<void*>(uintptr_t(Expanded(uint32_t(FrameGetCode(group))))), nullptr);
        });
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        // Stored before anything else, because Regroup and Expanded below read m_agent.
        m_agent = agent;
        if (FrameId card = Card())
            FrameSendMsg(card, GM_SKILL_CARD_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        EachGroup([agent](FrameId group) { CtlSendMsg81Value(group, agent); });
        // Profession is the one grouping that takes the agent. Its sort codes and titles are fixed
        // when a group is made, so the groups must be made anew. Under the other methods passing
        // the agent on is enough.
        if (m_sortMethod == SKILL_LIST_SORT_PROFESSION)
            Regroup();
        // The attribute groups follow the ranks the agent has now.
        if (agent && SkillListContextExists() && SkillListContextUserSlot(agent) < SKILL_LIST_USERS)
            SkillListContextUpdateUser(agent);
        // Comes last so that the states are read for the new agent after its context has been
        // updated. Groups made by Regroup are covered as well.
        RefreshExpanded();
    }

    void SetPrefType(uint32_t prefType) {
        // The value GM_CTL_SKILL_LIST_PREF_TYPES itself is allowed and means no family: toggles
        // are then not stored.
        ASSERT_MSG(prefType <= GM_CTL_SKILL_LIST_PREF_TYPES, "prefType <= GM_CTL_SKILL_LIST_PREF_TYPES");
        if (prefType == m_prefType)
            return;
        m_prefType = prefType;
        RefreshExpanded();
    }

    // Preference values come from the player's profile: one no list knows
    // is left alone.
    void ApplySortMethod(uint32_t method) {
        // A bad value is dropped when a method is already in use. Only at the start, when
        // m_sortMethod is still out of range, does it become the attribute sort, so that Add and
        // KeyOf have a valid method.
        if (method >= SKILL_LIST_SORT_METHODS) {
            LogMsg(LOG_SEVERITY_WARNING, "Skill list: sort method %u ignored", method);
            if (m_sortMethod < SKILL_LIST_SORT_METHODS)
                return;
            method = SKILL_LIST_SORT_ATTRIBUTE;
        }
        if (method == m_sortMethod)
            return;
        // Must be set before Regroup, since Add sorts the collected entries into groups by this
        // value.
        m_sortMethod = method;
        if (FrameId button = FrameGetChild(m_frameId, GM_SKILL_LIST_CHILD_SORT))
            CtlSendMsg72Value(button, method);
        Regroup();
    }

    void ApplyViewMode(uint32_t mode) {
        if (mode >= SKILL_LIST_VIEW_MODES) {
            LogMsg(LOG_SEVERITY_WARNING, "Skill list: view mode %u ignored", mode);
            if (m_viewMode < SKILL_LIST_VIEW_MODES)
                return;
            mode = SKILL_LIST_VIEW_ROWS;
        }
        if (mode == m_viewMode)
            return;
        m_viewMode = mode;
        if (FrameId button = FrameGetChild(m_frameId, GM_SKILL_LIST_CHILD_VIEW))
            CtlSendMsg73Value(button, mode);
        // The view mode has no part in the group key, so the groups stay and are just told the new
        // mode.
        EachGroup([mode](FrameId group) { CtlSendMsg82Value(group, mode); });
    }

    // Rebuilds all groups after something they were made from has changed: remembers the
    // selection, collects the entries from the old groups, clears the list, adds each entry again
    // and then restores the selection.
    void Regroup() {
        const FrameId frameId = m_frameId;
        GmSkillListEntry selection{};
        GetSelection(&selection);
        TArray<GmSkillListEntry> entries;
        entries.SetChunk(32);
        entries.SetCountAlloc(100, 0);
        // The group frames hold the entries, so they must be collected before Clear removes those
        // frames.
        EachGroup([&entries](FrameId group) { FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_ENTRIES, nullptr, &entries); });
        Clear();
        // An Add can end the list's own frame. The loop then stops before it touches the object
        // again, and the local array is still freed below.
        for (uint32_t i = 0; i < entries.Count() && FrameIsValid(frameId); ++i)
            Add(&entries[i]);
        entries.Free();
        if (!FrameIsValid(frameId) || !selection.skillId)
            return;
        // Add has selected the first group made in the emptied list, so the former skill has to be
        // selected again. The card is then set from the remembered entry, flags included.
        Select(selection.skillId);
        if (FrameIsValid(frameId))
            ShowOnCard(selection);
    }

    void OnChildNotify(const FrameNotifyMsg* note) override {
        switch (note->childCode) {
        // The frame list wraps a group's notification in its own: param points to the inner note,
        // whose childCode is the group's key.
        case GM_SKILL_LIST_CHILD_GROUPS:
            if (note->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && note->param)
                OnGroupNotify(reinterpret_cast<const FrameNotifyMsg*>(note->param));
            break;
        // The card's drag questions go on to the list's parent with the same out pointer, so the
        // parent's answer lands where the card reads it.
        case GM_SKILL_LIST_CHILD_CARD:
            if (note->notifyId == GM_SKILL_CARD_NOTIFY_DRAG_SIZE)
                FrameNotifyParent(m_frameId, GM_SKILL_LIST_NOTIFY_DRAG_SIZE, note->param, note->out);
            else if (note->notifyId == GM_SKILL_CARD_NOTIFY_DRAG_ALLOW)
                FrameNotifyParent(m_frameId, GM_SKILL_LIST_NOTIFY_DRAG_ALLOW, note->param, note->out);
            break;
        // The choice is just written to the preference here. The method changes when
        // UI_MSG_PREF_VALUE_CHANGED comes in through OnUiMsg, so other open lists that subscribe
        // to it follow as well.
        case GM_SKILL_LIST_CHILD_SORT:
            if (note->notifyId == GM_SKILL_MENU_NOTIFY_SORT && note->param < SKILL_LIST_SORT_METHODS)
                PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, uint32_t(note->param));
            break;
        case GM_SKILL_LIST_CHILD_VIEW:
            if (note->notifyId == GM_SKILL_MENU_NOTIFY_VALUE && note->param < SKILL_LIST_VIEW_MODES)
                PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, uint32_t(note->param));
            break;
        case GM_SKILL_LIST_CHILD_SEALED:
            if (note->notifyId == GM_SKILL_MENU_NOTIFY_VALUE) {
                // The sealed-deck choice is not stored. It is broadcast together with two
                // preference values and five flags, read afresh on each pick.
                UiMsgSealedDeckFilter filter{PrefGetValue(PREF_SEALED_A), PrefGetValue(PREF_SEALED_B), {},
                                             uint32_t(note->param)};
                for (uint32_t i = 0; i < 5; ++i)
                    filter.prefFlags[i] = PrefGetFlag(PREF_FLAG_SEALED_FIRST + i);
                FrameBroadcastMsg(UI_MSG_SEALED_DECK_FILTER, &filter, nullptr);
            }
            break;
        default:
            break;
        }
    }

    void OnGroupNotify(const FrameNotifyMsg* note) {
        // Copied because the calls below can end the frame and the object with it. Each later use
        // of the id is preceded by a validity check on this copy.
        const FrameId frameId = m_frameId;
        switch (note->notifyId) {
        // A group lost its selection. The card is emptied and the parent gets an entry with skill
        // 0, the same shape as a real selection.
        case GM_SKILL_GROUP_NOTIFY_CLEARED: {
            const GmSkillListEntry none{};
            ShowOnCard(none);
            if (FrameIsValid(frameId))
                FrameNotifyParent(frameId, GM_SKILL_LIST_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&none), nullptr);
            break;
        }
        case GM_SKILL_GROUP_NOTIFY_SELECTED: {
            const GmSkillListEntry* entry = reinterpret_cast<const GmSkillListEntry*>(note->param);
            ASSERT_MSG(entry && entry->skillId, "selection.skillId");
            // Copied before the card is updated, because the pointer belongs to the sender and the
            // update may change or free what it points to.
            const GmSkillListEntry selection = *entry;
            ShowOnCard(selection);
            if (FrameIsValid(frameId))
                FrameNotifyParent(frameId, GM_SKILL_LIST_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&selection),
                                  nullptr);
            break;
        }
        case GM_SKILL_GROUP_NOTIFY_DRAG_SIZE:
            FrameNotifyParent(frameId, GM_SKILL_LIST_NOTIFY_DRAG_SIZE, note->param, note->out);
            break;
        case GM_SKILL_GROUP_NOTIFY_DRAG_ALLOW:
            FrameNotifyParent(frameId, GM_SKILL_LIST_NOTIFY_DRAG_ALLOW, note->param, note->out);
            break;
        case GM_SKILL_GROUP_NOTIFY_TOGGLED: {
            // The child code is the group key as a signed number. The cast restores the unsigned
            // key.
            const uint32_t key = uint32_t(note->childCode);
            // Without a user or a preference family nothing is kept: the
            // group opens or closes on its own.
            if (!m_agent || m_prefType >= GM_CTL_SKILL_LIST_PREF_TYPES || m_sortMethod >= SKILL_LIST_SORT_METHODS ||
                SkillListContextUserSlot(m_agent) >= SKILL_LIST_USERS) {
                if (FrameId group = Group(key))
                    FrameSendMsg(group, GM_SKILL_GROUP_MSG_SET_EXPANDED,
                                 reinterpret_cast<void*>(uintptr_t(!ExpandedOf(group))), nullptr);
            } else {
                // The group is not touched here. Its state is set when
                // UI_MSG_SKILL_LIST_GROUP_EXPANDED reaches OnUiMsg.
                SkillListContextToggleExpanded(m_agent, m_prefType, m_sortMethod, key);
            }
            break;
        }
        // GroupAfter compares titles, so a group's right place can change once its title is
        // decoded. The frame list is told the code of that group.
        case GM_SKILL_GROUP_NOTIFY_TITLE_DECODED:
            if (FrameId groups = Groups())
                CtlSendMsg81Value(groups, uintptr_t(intptr_t(note->childCode)));
            break;
        default:
            break;
        }
    }

    // A group that does not answer counts as expanded, so a toggle would close it.
    static uint32_t ExpandedOf(FrameId group) {
        uint32_t expanded = 1;
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_EXPANDED, nullptr, &expanded);
        return expanded;
    }

    // Returns true for the three messages the list subscribes to, even when they concern another
    // agent or preference, and GmCtlSkillListProc then stops there. Other messages return false
    // and go on to the base handling.
    bool OnUiMsg(uint32_t msgId, const void* msg) {
        switch (msgId) {
        case UI_MSG_CHAR_PROFESSION_CHANGED: {
            const auto* changed = static_cast<const CharCliProfessionMsg*>(msg);
            if (changed && changed->agent == m_agent && m_sortMethod == SKILL_LIST_SORT_PROFESSION)
                Regroup();
            return true;
        }
        case UI_MSG_PREF_VALUE_CHANGED: {
            const auto* pref = static_cast<const PrefMsgValue*>(msg);
            if (pref && pref->pref == GM_SKILL_LIST_PREF_SORT_METHOD)
                ApplySortMethod(pref->value);
            else if (pref && pref->pref == GM_SKILL_LIST_PREF_VIEW_MODE)
                ApplyViewMode(pref->value);
            return true;
        }
        case UI_MSG_SKILL_LIST_GROUP_EXPANDED: {
            const auto* expanded = static_cast<const UiMsgSkillListGroupExpanded*>(msg);
            // Agent, family and method must all match: a group key has a meaning only within its
            // sort method, and another list may show another agent.
            if (expanded && expanded->agent == m_agent && expanded->prefType == m_prefType &&
                expanded->sortMethod == m_sortMethod)
                if (FrameId group = Group(expanded->groupKey))
                    FrameSendMsg(group, GM_SKILL_GROUP_MSG_SET_EXPANDED,
                                 reinterpret_cast<void*>(uintptr_t(expanded->expanded)), nullptr);
            return true;
        }
        default:
            return false;
        }
    }

    // Places the buttons from the right along the top, the label in what is left of that row, the
    // card at the bottom if it fits, and the groups in the rest. The order matters, because each
    // step takes its space out of the margins the next one uses.
    void OnLayout(const FrameMsgSize* size) override {
        if (!size->width || !size->height)
            return;
        const FrameId frameId = m_frameId;
        // Vertical coordinates run upward: bottom is 0 and top is the full height.
        const FrameRect whole{0, 0, size->width, size->height};
        FrameRect margins = whole;
        const uint32_t button = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
        float row = 0;
        for (int32_t code : {GM_SKILL_LIST_CHILD_VIEW, GM_SKILL_LIST_CHILD_SORT, GM_SKILL_LIST_CHILD_SEALED}) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            FrameMarginsParams params;
            FramePlaceMargins(child, button, &margins, &params);
            // The tallest button sets the height of the top row. It stays 0 if there are no
            // buttons.
            row = std::max(row, params.outHeight);
        }
        FrameMarginsInset(4, FRAME_MARGINS_TOP, &margins);
        if (FrameId label = FrameGetChild(frameId, GM_SKILL_LIST_CHILD_LABEL))
            FramePlaceMargins(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, nullptr);
        // Placing the buttons used up width, so the margins start again from the whole area. The
        // groups can then use the full width below the row, with a gap of 2.
        margins = whole;
        FrameMarginsInset(row, FRAME_MARGINS_TOP, &margins);
        FrameMarginsInset(2, FRAME_MARGINS_TOP, &margins);
        if (FrameId card = Card()) {
            // Shown or hidden once per layout, so that the two never chase
            // each other through the layout pass.
            const bool fits = margins.top - margins.bottom - CARD_HEIGHT - 3 >= CARD_MIN_ROOM;
            // The card needs 145 for itself, 3 for the gap and 60 for the groups, 208 in all below
            // the button row. With a row of 23 and its gap of 2, a list 233 high shows the card
            // and one 232 high does not. A hidden card takes no space from the groups.
            FrameShow(card, fits);
            if (fits) {
                FrameMarginsParams params;
                params.inputMask = FrameMarginsParams::INPUT_HEIGHT;
                params.height = CARD_HEIGHT;
                FramePlaceMargins(card, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_BOTTOM,
                                  &margins, &params);
                FrameMarginsInset(3, FRAME_MARGINS_BOTTOM, &margins);
            }
        }
        if (FrameId view = FrameGetChild(frameId, GM_SKILL_LIST_CHILD_GROUPS))
            FramePlaceMargins(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins, nullptr);
    }

    // Asks for the groups' size at the offered width plus the button row, the gap of 2 and, when a
    // card exists, 148 for it. Groups of 300 and a row of 23 give a height of 473. The card counts
    // here even while the layout hides it.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize groups{};
        if (FrameId view = FrameGetChild(m_frameId, GM_SKILL_LIST_CHILD_GROUPS))
            FrameMeasure(&groups, view, {measure->width, 0});
        float row = 0;
        for (int32_t code : {GM_SKILL_LIST_CHILD_VIEW, GM_SKILL_LIST_CHILD_SORT, GM_SKILL_LIST_CHILD_SEALED})
            if (FrameId child = FrameGetChild(m_frameId, code)) {
                FrameSize size{};
                FrameMeasure(&size, child, {0, 0});
                row = std::max(row, size.height);
            }
        const float card = Card() ? CARD_HEIGHT + 3 : 0;
        *measure->size = {groups.width, groups.height + row + 2 + card};
    }

    uint32_t m_agent = 0;
    // Set by GM_SKILL_LIST_MSG_SET_FILTER and handed back with the list's state.
    uint32_t m_filter = ~0u;
    // Out of range on purpose: until a family is set, opened and closed groups are not stored.
    uint32_t m_prefType = GM_CTL_SKILL_LIST_PREF_TYPES;
    // One past the last method, meaning none chosen yet. OnCreate replaces it before entries can
    // be grouped.
    uint32_t m_sortMethod = SKILL_LIST_SORT_METHODS;
    uint32_t m_viewMode = SKILL_LIST_VIEW_NONE;
};

}  // namespace

// Gives the group a skill belongs to under a sort method: the key tells groups apart, the sort
// code orders them, the title heads them. A method outside the range is refused by the assertion,
// so the default case below stands for activation, the one method without its own label.
void GmSkillListGroupOf(uint32_t sortMethod, uint32_t skillId, uint32_t agent, GmSkillListGroupDesc* out) {
    ASSERT_MSG(out, "out");
    ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    const ConstSkillData& row = RowOf(skillId);
    *out = {0, 0, TextEncodeId(STR_NONE)};
    switch (sortMethod) {
    case SKILL_LIST_SORT_ATTRIBUTE: ByAttribute(skillId, row, out); break;
    case SKILL_LIST_SORT_CHAPTER: ByChapter(row, out); break;
    case SKILL_LIST_SORT_COST: ByCost(row, out); break;
    case SKILL_LIST_SORT_ELITE:
        // Elite skills get 0 and so come before the others. The title is chosen from the key just
        // set.
        out->key = out->sortCode = GmSkillIsElite(row) ? 0 : 1;
        out->title = TextEncodeId(out->key ? STR_NOT_ELITE : STR_ELITE);
        break;
    case SKILL_LIST_SORT_PROFESSION: ByProfession(row, agent, out); break;
    case SKILL_LIST_SORT_RECHARGE: ByRecharge(row, out); break;
    case SKILL_LIST_SORT_TYPE: ByType(skillId, row, out); break;
    default: ByActivation(skillId, out); break;
    }
}

// Writes the rows of a menu in display order and returns how many were written, at most max. An
// unknown mode gives 0 and leaves rows untouched.
uint32_t GmSkillListMenuRows(uint32_t mode, GmSkillMenuRow* rows, uint32_t max) {
    const uint32_t* order = nullptr;
    uint32_t count = 0;
    switch (mode) {
    case GM_SKILL_MENU_MODE_SORT: order = s_sortOrder, count = SKILL_LIST_SORT_METHODS; break;
    case GM_SKILL_MENU_MODE_VIEW: order = s_viewOrder, count = SKILL_LIST_VIEW_MODES; break;
    case GM_SKILL_MENU_MODE_SEALED: order = s_sealedOrder, count = 2; break;
    default: return 0;
    }
    count = std::min(count, max);
    for (uint32_t i = 0; i < count; ++i)
        RowOfMode(mode, order[i], &rows[i]);
    return count;
}

// Disabled buttons use one shared image for row icons 0 to 2 (11) and one for 3 and 4 (6), open or
// closed alike. Higher icons look the same disabled as enabled. Otherwise the open glyph is the
// image after the closed one: row icon 5 gives 18 closed and 19 open. An icon out of range falls
// back to the first entry.
uint32_t GmSkillListMenuIconImage(uint32_t rowIcon, uint32_t paintKind, bool enabled) {
    if (!enabled && rowIcon <= 2)
        return 11;
    if (!enabled && rowIcon <= 4)
        return 6;
    const uint32_t image = rowIcon < MENU_NO_ICON ? s_rowIconImages[rowIcon] : s_rowIconImages[0];
    return image + (paintKind == UI_CTL_DROP_MENU_PAINT_GLYPH_OPEN ? 1 : 0);
}

// The three set messages differ only in the mode they pass to Set, and that mode decides which
// table the button reads from then on.
int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (hdr->msgId) {
    case GM_SKILL_MENU_MSG_SET_SORT:
        UiCtlInstance<CMenuButton>::Ptr(hdr)->Set(GM_SKILL_MENU_MODE_SORT, value);
        return 0;
    case GM_SKILL_MENU_MSG_SET_VIEW:
        UiCtlInstance<CMenuButton>::Ptr(hdr)->Set(GM_SKILL_MENU_MODE_VIEW, value);
        return 0;
    case GM_SKILL_MENU_MSG_SET_SEALED:
        UiCtlInstance<CMenuButton>::Ptr(hdr)->Set(GM_SKILL_MENU_MODE_SEALED, value);
        return 0;
    case GM_SKILL_MENU_MSG_GET_ROW:
        ASSERT_MSG(out, "out");
        *static_cast<GmSkillMenuRow*>(out) = UiCtlInstance<CMenuButton>::Ptr(hdr)->m_row;
        return 0;
    // The button has no size of its own: it measures as its menu does and, in the size message
    // below, stretches the menu over its whole area.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (FrameId menu = FrameGetChild(hdr->frameId, 0))
            FrameMeasure(measure->size, menu, {measure->width, measure->height});
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        if (FrameId menu = FrameGetChild(hdr->frameId, 0))
            FrameSetRect(menu, {0, 0}, {size->width, size->height});
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstance<CMenuButton>::Proc(hdr, msg, out);
}

// Draws the drop menu's button in the list's own look. What is not handled here goes on to the
// base proc.
int32_t GmCtlSkillListMenuSkinProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    static UiClassArt* const s_arts[] = {&s_skinBackground, &s_skinIcons, &s_skinHighlight};
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlDropMenuButtonProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtHandle(hdr->msgId, s_arts, 3);
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {23, 23};
        return 0;
    // Repaints because face and glyph depend on the enabled state, then lets the base proc handle
    // the message too.
    case FRAME_MSG_ENABLE:
        FrameInvalidate(frameId);
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Counts the frames above as well, so the button looks disabled when a parent is disabled.
        const bool enabled = FrameIsEnabledInTree(frameId);
        switch (paint->first) {
        case UI_CTL_DROP_MENU_PAINT_FACE_OPEN:
        case UI_CTL_DROP_MENU_PAINT_FACE_CLOSED:
            // Image 0 is the disabled face, 1 the closed and 2 the open one. Disabled wins over
            // open.
            if (s_skinBackground.list)
                FrameSetContentImage(frameId, &paint->rect, s_skinBackground.list,
                                     !enabled ? 0 : paint->first == UI_CTL_DROP_MENU_PAINT_FACE_OPEN ? 2 : 1,
                                     paint->layer, paint->model);
            return 0;
        case UI_CTL_DROP_MENU_PAINT_HIGHLIGHT:
            if (s_skinHighlight.list)
                FrameSetContentImage(frameId, &paint->rect, s_skinHighlight.list, 0, paint->layer, paint->model);
            return 0;
        case UI_CTL_DROP_MENU_PAINT_GLYPH_OPEN:
        case UI_CTL_DROP_MENU_PAINT_GLYPH_CLOSED:
            // The icon test keeps a button without a chosen row, holding MENU_NO_ICON, from
            // drawing a glyph.
            if (s_skinIcons.list && paint->second < MENU_NO_ICON)
                FrameSetContentImage(frameId, &paint->rect, s_skinIcons.list,
                                     GmSkillListMenuIconImage(paint->second, paint->first, enabled), paint->layer,
                                     paint->model);
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Turns the list's messages into calls on its CSkillList. Small values such as a skill or agent id
// travel in the message pointer itself, while entries are passed by address.
int32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(msg);
    switch (hdr->msgId) {
    case GM_SKILL_LIST_MSG_CLEAR:
        UiCtlInstance<CSkillList>::Ptr(hdr)->Clear();
        return 0;
    case GM_SKILL_LIST_MSG_ADD:
        UiCtlInstance<CSkillList>::Ptr(hdr)->Add(static_cast<const GmSkillListEntry*>(msg));
        return 0;
    case GM_SKILL_LIST_MSG_REMOVE:
        UiCtlInstance<CSkillList>::Ptr(hdr)->Remove(uint32_t(value));
        return 0;
    case GM_SKILL_LIST_MSG_IS_EMPTY: {
        ASSERT_MSG(out, "out");
        // A list that has no groups page answers that it is empty.
        bool empty = true;
        if (FrameId groups = UiCtlInstance<CSkillList>::Ptr(hdr)->Groups())
            FrameSendMsg(groups, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &empty);
        *static_cast<uint32_t*>(out) = empty;
        return 0;
    }
    case GM_SKILL_LIST_MSG_GET_SELECTION:
        UiCtlInstance<CSkillList>::Ptr(hdr)->GetSelection(static_cast<GmSkillListEntry*>(out));
        return 0;
    case GM_SKILL_LIST_MSG_GET_COPIES:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSkillList>::Ptr(hdr)->Copies(uint32_t(value));
        return 0;
    case GM_SKILL_LIST_MSG_SELECT:
        UiCtlInstance<CSkillList>::Ptr(hdr)->Select(uint32_t(value));
        return 0;
    case GM_SKILL_LIST_MSG_SET_AGENT:
        UiCtlInstance<CSkillList>::Ptr(hdr)->SetAgent(uint32_t(value));
        return 0;
    case GM_SKILL_LIST_MSG_SET_FILTER:
        UiCtlInstance<CSkillList>::Ptr(hdr)->m_filter = uint32_t(value);
        return 0;
    case GM_SKILL_LIST_MSG_SET_PREF_TYPE:
        UiCtlInstance<CSkillList>::Ptr(hdr)->SetPrefType(uint32_t(value));
        return 0;
    case GM_SKILL_LIST_MSG_SET_LABEL:
        // The label is a child frame and is addressed directly, so its text is not kept in the
        // list object.
        if (FrameId label = FrameGetChild(hdr->frameId, GM_SKILL_LIST_CHILD_LABEL))
            CtlTextSetCodedText(label, static_cast<const char16_t*>(msg));
        return 0;
    case GM_SKILL_LIST_MSG_GET_STATE: {
        ASSERT_MSG(out, "out");
        const CSkillList* list = UiCtlInstance<CSkillList>::Ptr(hdr);
        *static_cast<GmSkillListState*>(out) = {list->m_agent, list->m_filter, list->m_prefType, list->m_sortMethod,
                                                list->m_viewMode};
        return 0;
    }
    default:
        // UI messages can come while no list object is attached to the frame. The pointer tests
        // keep OnUiMsg from being called on a missing one, and the message goes on to the base
        // handling.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param &&
            UiCtlInstance<CSkillList>::Ptr(hdr)->OnUiMsg(hdr->msgId, msg))
            return 0;
        break;
    }
    return UiCtlInstance<CSkillList>::Proc(hdr, msg, out);
}
