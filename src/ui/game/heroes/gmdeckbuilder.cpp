// The deck builder: whom it edits, the secondary profession, the attribute
// section and the deck, which shows either the eight bar slots with their
// descriptions or the bar beside the list of skills the map allows.
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/char/charworldmsg.h"
#include "game/comm/commcli.h"
#include "game/const/character.h"
#include "game/const/mission.h"
#include "game/const/sealeddeck.h"
#include "game/const/skill.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <string>

namespace {

// Runs the deck builder as a window frame with an attribute section, a drop list of professions
// and a deck, each part with its own procedure. The window owns the choice of agent and passes it
// down by DECK_MSG_AGENT; the parts keep a copy and ignore repeats. The deck fills its skill list
// through GmDeckBuilderFill, which picks the source of skills by map and agent. Clicks that change
// the view only write a preference, and the change message that follows updates the frames. Game
// changes arrive as subscribed messages, and a new secondary profession is requested through the
// hero world and shown once the reply comes in.
constexpr uint32_t PREF_ATTRIBS_OPEN = 11;
constexpr uint32_t PREF_SHOW_LIST = 12;
constexpr uint32_t PREF_ATTRIBS_HINT = 49;
constexpr uint32_t PREF_CONCISE = 50;
constexpr uint32_t PREF_SEALED_SEED = 34;
constexpr uint32_t PREF_SEALED_COUNT = 35;
constexpr uint32_t PREF_SEALED_CHAPTER0 = 73;   // to 77

constexpr TextStringId TEXT_NONE_ID = 3;
constexpr TextStringId TEXT_HERO_ENABLED = 11;
constexpr TextStringId TEXT_HERO_DISABLED = 10;
constexpr TextStringId TEXT_PAIR = 44162;
constexpr TextStringId TEXT_TITLE = 35886;
constexpr TextStringId TEXT_TITLE_CHAPTER5 = 78942;
constexpr TextStringId TEXT_TITLE_OF = 51772;
constexpr TextStringId TEXT_LABEL = 44161;
constexpr TextStringId TEXT_LIST_LABEL = 44160;
constexpr TextStringId TEXT_EMPTY_LIST = 43670;
constexpr TextStringId TEXT_NOT_HERE = 43669;
constexpr TextStringId TEXT_NOT_HERE_CHAPTER5 = 78941;
constexpr TextStringId TEXT_EMPTY_SLOT = 58888;
constexpr TextStringId TEXT_EMPTY_SLOT_CHAPTER5 = 78940;
constexpr TextStringId TEXT_SLOT = 58889;
constexpr TextStringId TEXT_SEALED = 82871;
constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;
constexpr uint32_t SLOT_TEXT_ARGB = 0xFFB0B0B0;

constexpr uint32_t MISSION_FLAG_SUBSTITUTE = 0x40000;
constexpr uint32_t MISSION_TYPE_SUBSTITUTE = 4;
// A skill with this flag stays itself even where substitution is in force.
constexpr uint32_t SKILL_FLAG_NO_SUBSTITUTE = 0x400000;
// Either one of the two bits is enough to keep a skill out of a hero's list.
constexpr uint32_t SKILL_FLAGS_NOT_FOR_HEROES = 0x80000 | 0x2000000;
// From this pool size on, the profession filter applies even when all professions were asked for.
constexpr uint32_t SEALED_POOL_ALL_PROFESSIONS = 1001;
// Stands in for a stored count of 0 and is the count that comes with a newly received seed.
constexpr uint32_t SEALED_DEFAULT_COUNT = 20;

constexpr uint32_t DECK_MSG_AGENT = 70;

// The toggle's paint handler yields the indexes 0 to 3 into this list.
UiClassArt s_toggleArt{"s_imageList", 19, 7, 26, {64, 16}, {64, 64}, 277152, 4};

bool IsHero(uint32_t agent) {
    GmHeroState hero{};
    return GmHeroFind(agent, &hero);
}

std::u16string AgentName(uint32_t agent) {
    return GmHeroCodedName(agent, TEXT_NONE_ID);
}

// Profession 0, ids beyond the table and professions without a name text all end up at the
// fallback text, so the table is read only with an index in range.
std::u16string ProfessionName(uint32_t profession) {
    const TextStringId id =
        profession > 0 && profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : TEXT_STRING_NONE;
    return TextEncodeId(id != TEXT_STRING_NONE ? id : TEXT_NONE_ID);
}

// Either sign is enough, the flag of the map or its mission type.
bool Substituting() {
    return (MissionCliGetMissionFlags() & MISSION_FLAG_SUBSTITUTE) ||
           MissionCliGetMissionType() == MISSION_TYPE_SUBSTITUTE;
}

// Returns the linked skill where substitution applies. An unknown skill, an exempted one, or one
// whose link is not below CONST_SKILLS comes back unchanged, so callers can pass the result
// straight on.
uint32_t Substitute(uint32_t skill, bool substituting) {
    const ConstSkillData* row = GmHeroSkillRow(skill);
    if (!substituting || !row || (row->flags & SKILL_FLAG_NO_SUBSTITUTE) || GmSkillLinked(*row) >= CONST_SKILLS)
        return skill;
    return GmSkillLinked(*row);
}

// ---- The deck

struct Deck {
    FrameId frameId;
    uint32_t agent;
    // A seed of 0 means that there is no sealed pool; the player's own skills are listed then.
    GmDeckSealed sealed;
};

FrameId DeckChild(FrameId deck, int32_t code) { return FrameGetChild(deck, code); }

// Maps an agent to its place in the context's deckSettings: 0 for the player's character, hero
// index + 1 for heroes. GM_CONTEXT_DECK_SETTINGS, one past the last slot, is the answer for agent
// 0 and for strangers, so callers have to compare against it before indexing.
uint32_t ContextSlot(uint32_t agent) {
    if (!agent)
        return GM_CONTEXT_DECK_SETTINGS;
    if (agent == CharCliAgentGetControlled())
        return 0;
    for (uint32_t slot = 1; slot < GM_CONTEXT_DECK_SETTINGS; ++slot)
        if (GmHeroAgentOfIndex(slot - 1) == agent)
            return slot;
    return GM_CONTEXT_DECK_SETTINGS;
}

// Files the selected skill under the agent the deck holds now, so it has to run before that agent
// changes. Without a list, a slot or a context nothing is stored.
void SaveListState(const Deck* deck) {
    const FrameId list = DeckChild(deck->frameId, DECK_CHILD_LIST);
    const uint32_t slot = ContextSlot(deck->agent);
    if (!list || slot >= GM_CONTEXT_DECK_SETTINGS || !GmContextExists())
        return;
    GmSkillListEntry selection{0, 0};
    FrameSendMsg(list, GM_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    GmContextGet()->deckSettings[slot] = selection.skillId;
}

// Shows either the descriptions or the bar with the list, as the preference says. The list also
// gives way to the empty notice while that exists. The layout is invalidated because DeckLayout
// arranges the parts by what is shown.
void ApplyVisibility(FrameId frame) {
    const bool list = PrefGetFlag(PREF_SHOW_LIST) != 0;
    if (FrameId view = DeckChild(frame, DECK_CHILD_VIEW))
        FrameShow(view, !list);
    if (FrameId bar = DeckChild(frame, DECK_CHILD_BAR))
        FrameShow(bar, list);
    if (FrameId skills = DeckChild(frame, DECK_CHILD_LIST))
        FrameShow(skills, list && !DeckChild(frame, DECK_CHILD_EMPTY));
    for (int32_t code : {DECK_CHILD_EMPTY, DECK_CHILD_NOT_HERE})
        if (FrameId notice = DeckChild(frame, code))
            FrameShow(notice, list);
    FrameInvalidateLayout(frame);
}

void AddToList(FrameId list, uint32_t skill) {
    GmSkillListEntry entry{skill, 0};
    FrameSendMsg(list, GM_SKILL_LIST_MSG_ADD, &entry, nullptr);
}

// Rebuilds the list from scratch and then brings the empty notice, the visibility and the stored
// selection in line with it. It can be called at any time after the list exists and returns at
// once if there is none.
void FillDeck(Deck* deck) {
    const FrameId frame = deck->frameId;
    const FrameId list = DeckChild(frame, DECK_CHILD_LIST);
    if (!list)
        return;
    FrameSendMsg(list, GM_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    std::vector<uint32_t> skills;
    GmDeckBuilderFill(deck->agent, deck->sealed, &skills);
    for (uint32_t skill : skills)
        AddToList(list, skill);
    // Preset to 1, so a list that does not answer is treated as empty.
    uint32_t empty = 1;
    FrameSendMsg(list, GM_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    // The notice exists exactly while the list is empty. Looking for it first keeps a second fill
    // of an empty list from creating another one.
    if (empty && !DeckChild(frame, DECK_CHILD_EMPTY)) {
        CtlTextCreateParam text{TextEncodeId(TEXT_EMPTY_LIST)};
        if (FrameId notice = FrameCreate(frame, 0x24100, DECK_CHILD_EMPTY, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&text), nullptr)) {
            FrameAddClass(notice, UiCtlTipProc, 0);
            FrameSetPriority(notice, 1);
        }
    } else if (!empty) {
        if (FrameId notice = DeckChild(frame, DECK_CHILD_EMPTY))
            FrameDestroy(notice);
    }
    // Has to follow the creation or removal of the notice, since the list's visibility depends on
    // whether the notice is there.
    ApplyVisibility(frame);
    const uint32_t slot = ContextSlot(deck->agent);
    // Both 0 and GM_CONTEXT_WORD_DEFAULT stand for no stored choice; in either case nothing is
    // selected.
    if (slot < GM_CONTEXT_DECK_SETTINGS && GmContextExists() && GmContextGet()->deckSettings[slot] &&
        GmContextGet()->deckSettings[slot] != GM_CONTEXT_WORD_DEFAULT)
        FrameSendMsg(list, GM_SKILL_LIST_MSG_SELECT, UiMsgWord(GmContextGet()->deckSettings[slot]), nullptr);
}

// Moves the deck to another agent. The selection is saved for the old agent first, the children
// learn of the new one next, and the list is refilled last, when it already knows whose skills it
// shows.
void DeckSetAgent(Deck* deck, uint32_t agent) {
    if (agent == deck->agent)
        return;
    SaveListState(deck);
    deck->agent = agent;
    const FrameId frame = deck->frameId;
    if (FrameId view = DeckChild(frame, DECK_CHILD_VIEW)) {
        FrameId page = 0;
        // The slot descriptions live in a page inside the view, so the page's frame id has to be
        // asked for before the agent can be sent to it.
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        if (page)
            FrameSendMsg(page, DECK_MSG_AGENT, UiMsgWord(agent), nullptr);
    }
    // The skill bar takes its agent under HERO_PANEL_MSG_MODE, as it does in the hero panel.
    if (FrameId bar = DeckChild(frame, DECK_CHILD_BAR))
        FrameSendMsg(bar, HERO_PANEL_MSG_MODE, UiMsgWord(agent), nullptr);
    if (FrameId list = DeckChild(frame, DECK_CHILD_LIST)) {
        FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_AGENT, UiMsgWord(agent), nullptr);
        const std::u16string name = AgentName(agent);
        const std::u16string label = TextEncode(TEXT_LIST_LABEL, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
        // The cast only satisfies the message's non-const pointer. The text is a local string,
        // valid until the end of this block.
        FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_LABEL, const_cast<char16_t*>(label.c_str()), nullptr);
    }
    FillDeck(deck);
}

// Creates the parts, reads the sealed settings and fills the list. The sealed settings have to be
// in place before FillDeck, which passes them on, and the subscriptions come last, when the
// children that the handlers look up exist.
void DeckCreate(Deck* deck) {
    const FrameId frame = deck->frameId;
    if (FrameId toggle = FrameCreate(frame, 0x100, DECK_CHILD_TOGGLE, GmDeckBuilderToggleProc, 0, nullptr)) {
        FrameSetPriority(toggle, 1);
        // Checked means that the descriptions are shown, so the button holds the opposite of the
        // preference.
        CtlBtnSetChecked(toggle, PrefGetFlag(PREF_SHOW_LIST) ? 0 : 1);
    }
    if (FrameId view = FrameCreate(frame, 0x20000, DECK_CHILD_VIEW, UiCtlViewProc, 0, nullptr)) {
        const CtlViewPageDesc page{0, GmDeckBuilderBarPageProc, 0};
        CtlViewSetPage(view, &page);
    }
    FrameCreate(frame, 0x11100, DECK_CHILD_BAR, GmViewProcOrPlaceholder("GmSkillBarProc"), 0, nullptr);
    if (FrameId list = FrameCreate(frame, 0x1100, DECK_CHILD_LIST, GmViewProcOrPlaceholder("GmCtlSkillListProc"), 0,
                                   nullptr))
        FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_PREF_TYPE, UiMsgWord(1), nullptr);
    // The sealed deck of a sealed-deck map, as the player last chose it.
    deck->sealed = GmDeckSealed{};
    // Elsewhere the stored settings are not read, the seed stays 0 and the list falls back on
    // owned skills.
    if (ConstMapIsSealedDeck(MissionCliGetMission())) {
        deck->sealed.seed = PrefGetValue(PREF_SEALED_SEED);
        deck->sealed.count = PrefGetValue(PREF_SEALED_COUNT);
        for (uint32_t i = 0; i < 5; ++i)
            deck->sealed.chapters[i] = PrefGetFlag(PREF_SEALED_CHAPTER0 + i);
        if (deck->sealed.seed)
            CommCliDisplayText(CHAT_CHANNEL_NOTICE, TextEncodeId(TEXT_SEALED));
    }
    // Outside an outpost this notice is laid over the skill bar: DeckLayout gives both the same
    // rectangle.
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST) {
        CtlTextCreateParam text{TextEncodeId(GmHeroIsChapter5Map() ? TEXT_NOT_HERE_CHAPTER5 : TEXT_NOT_HERE)};
        if (FrameId notice = FrameCreate(frame, 0x24100, DECK_CHILD_NOT_HERE, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&text), nullptr)) {
            FrameAddClass(notice, UiCtlTipProc, 0);
            FrameSetPriority(notice, 1);
        }
    }
    // The agent is still 0, so this fill gives an empty list. It is what creates the empty notice
    // and applies the stored visibility for the first time.
    FillDeck(deck);
    for (uint32_t id : {UI_MSG_CHAR_PROFESSION_CHANGED, UI_MSG_SKILL_INVENTORY_CHANGED, UI_MSG_SKILLBAR_CHANGED,
                        UI_MSG_SKILL_COPY_REMOVED, UI_MSG_SKILL_KNOWN_BITS, UI_MSG_ACCOUNT_SKILL_UNLOCKED,
                        UI_MSG_PREF_FLAG_CHANGED, UI_MSG_SEALED_DECK_SEED, UI_MSG_SEALED_DECK_FILTER})
        FrameSubscribeMsg(frame, id);
}

// Places the parts with y pointing up. In list mode the bar is at the top, the toggle hangs below
// it and the list takes the rest: height 400, bar 60 and toggle 12 put the bar at 340, the toggle
// at 328 and the list between 2 and 328. In description mode the toggle is at the top with the
// view beneath.
void DeckLayout(FrameId frame, float width, float height) {
    FrameRect rect{0, 0, width, height};
    const FrameId toggle = DeckChild(frame, DECK_CHILD_TOGGLE);
    // Used only if there is no toggle; the space for one is then kept free all the same.
    FrameSize toggleSize{64, 12};
    if (toggle)
        FrameMeasure(&toggleSize, toggle, {width, height});
    const FrameId bar = DeckChild(frame, DECK_CHILD_BAR);
    if (bar && FrameIsShown(bar)) {
        FrameSize barSize{width, 0};
        FrameMeasure(&barSize, bar, {width, height});
        const float top = height;
        FrameSetRect(bar, {0, top - barSize.height}, {width, barSize.height});
        if (FrameId shy = DeckChild(frame, DECK_CHILD_NOT_HERE))
            FrameSetRect(shy, {0, top - barSize.height}, {width, barSize.height});
        if (toggle)
            FrameSetRect(toggle, {(width - toggleSize.width) / 2, top - barSize.height - toggleSize.height},
                         toggleSize);
        rect.top = top - barSize.height - toggleSize.height;
    }
    const FrameId list = DeckChild(frame, DECK_CHILD_LIST);
    // While the empty notice exists the list itself is hidden, yet the rectangle still has to be
    // worked out, because the notice takes the list's place.
    if (list && (FrameIsShown(list) || DeckChild(frame, DECK_CHILD_EMPTY))) {
        FrameMarginsInset(2, FRAME_MARGINS_BOTTOM, &rect);
        const FramePoint at{rect.left, rect.bottom};
        const FrameSize size{std::max(0.0f, rect.right - rect.left), std::max(0.0f, rect.top - rect.bottom)};
        FrameSetRect(list, at, size);
        if (FrameId empty = DeckChild(frame, DECK_CHILD_EMPTY))
            FrameSetRect(empty, at, size);
    }
    const FrameId view = DeckChild(frame, DECK_CHILD_VIEW);
    if (view && FrameIsShown(view)) {
        rect = {0, 0, width, height};
        if (toggle)
            FrameSetRect(toggle, {(width - toggleSize.width) / 2, height - toggleSize.height}, toggleSize);
        // Leaves a gap of 4 below the toggle: with height 400 and toggle 12 the view is 384 high.
        rect.top = height - toggleSize.height - 4;
        FrameSetRect(view, {0, 0}, {width, std::max(0.0f, rect.top)});
    }
}

// ---- The bar page

struct BarPage {
    FrameId frameId;
    uint32_t agent;
};

// The markup text reads literal arguments as plain text (they may come from
// other players), so the page's grey is the control's colour, not a tag.
std::u16string SlotText(uint32_t agent, uint32_t skill) {
    // Skill 0 is an empty slot and gets a text of its own, which differs on chapter 5 maps.
    if (!skill)
        return TextEncodeId(GmHeroIsChapter5Map() ? TEXT_EMPTY_SLOT_CHAPTER5 : TEXT_EMPTY_SLOT);
    const ConstSkillData* row = GmHeroSkillRow(skill);
    const TextStringId nameId = row && row->name != TEXT_STRING_NONE ? row->name : TEXT_NONE_ID;
    // Name and description are copied one after the other, since encoding the next text may reuse
    // the buffer of the last.
    const std::u16string name(TextEncodeId(nameId));
    // The text is made for this agent and the concise setting, which is why the page refreshes on
    // attribute and preference changes.
    const char16_t* description = GmHeroSkillDescription(skill, agent, PrefGetFlag(PREF_CONCISE) != 0);
    const std::u16string describe(description ? description : TextEncodeId(TEXT_NONE_ID));
    return TextEncode(TEXT_SLOT, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                      describe.c_str(), 0);
}

// Reads the bar again and rewrites each slot. A slot's image has the slot number as child code and
// its text that number plus the slot count, so with eight slots image 3 belongs to text 11.
// Without an agent the skills stay 0 and the slots read as empty.
void RefreshBarPage(const BarPage* page) {
    for (int32_t slot = int32_t(CONST_SKILL_BAR_SLOTS) - 1; slot >= 0; --slot) {
        uint32_t skill = 0, copy = 0;
        if (page->agent)
            CharCliSkillGetHotkey(page->agent, uint32_t(slot), &skill, &copy);
        if (FrameId image = FrameGetChild(page->frameId, slot)) {
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, UiMsgWord(page->agent), nullptr);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, UiMsgWord(skill), nullptr);
        }
        if (FrameId text = FrameGetChild(page->frameId, slot + int32_t(CONST_SKILL_BAR_SLOTS)))
            CtlTextMlSetCodedText(text, SlotText(page->agent, skill).c_str());
    }
    // New texts can have other heights, and the rows below move with them.
    FrameInvalidateLayout(page->frameId);
}

// Rows from the top of a page height high; the height the rows take.
float BarPageLayout(FrameId frame, float width, float height, bool place) {
    // The same loop serves measuring and placing, so the reported height always fits the
    // arrangement. With place false the frames are not moved and height is not used for the
    // result.
    const float h = FrameGetTextStyleHeight(frame);
    // An icon is three text lines and 4 more: a line height of 14 gives 46.
    const float icon = 3 * h + 4;
    float top = 0;
    for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot) {
        const FrameId image = FrameGetChild(frame, int32_t(slot));
        const FrameId text = FrameGetChild(frame, int32_t(slot + CONST_SKILL_BAR_SLOTS));
        FrameSize textSize{0, 0};
        const float textWidth = std::max(0.0f, width - icon - h / 4);
        if (text)
            FrameMeasure(&textSize, text, {textWidth, 0});
        // The taller of icon and text sets the row, and both are aligned to its top: an icon of 46
        // beside a text of 60 makes a row of 60.
        const float row = std::max(icon, textSize.height);
        if (place) {
            if (image)
                FrameSetRect(image, {0, height - top - icon}, {icon, icon});
            if (text)
                FrameSetRect(text, {icon + h / 4, height - top - textSize.height}, {textWidth, textSize.height});
        }
        // One line height separates the rows, with none after the last. Eight rows of 46 at line
        // height 14 take 8 * 46 + 7 * 14 = 466.
        top += row + (slot + 1 < CONST_SKILL_BAR_SLOTS ? h : 0);
    }
    return top;
}

// ---- The window

struct Window {
    FrameId frameId;
    uint32_t agent;
};

// Rebuilds the drop list for the window's agent. Each item carries its profession id as data,
// because the position in the list says nothing about the profession.
void FillProfessions(const Window* window) {
    const FrameId list = FrameGetChild(window->frameId, DECK_BUILDER_CHILD_PROFESSIONS);
    if (!list)
        return;
    FrameSendMsg(list, CTL_DROP_LIST_MSG_REMOVE_ALL, nullptr, nullptr);
    std::vector<GmDeckProfession> entries;
    int32_t selected = -1;
    GmDeckBuilderProfessions(window->agent, &entries, &selected);
    for (const GmDeckProfession& entry : entries) {
        // The item points into the entry's string, so the vector must outlive the call that adds
        // it.
        CtlDropListItemMsg item{entry.coded.c_str(), entry.profession};
        FrameSendMsg(list, CTL_DROP_LIST_MSG_ADD_CODED_ITEM, &item, nullptr);
    }
    // A value of -1 means that no entry is current, as with agent 0, and no selection is made.
    if (selected >= 0)
        FrameSendMsg(list, CTL_DROP_LIST_MSG_SET_SELECTION, UiMsgWord(uintptr_t(selected)), nullptr);
    // The profession can be changed only in an outpost, and only when there is something to choose
    // besides the current entry.
    FrameEnable(list, MissionCliGetMap() == MISSION_MAP_OUTPOST && entries.size() > 1 ? 1 : 0);
}

// Adds the agent's name only while the roster is visible, that is, when the window offers a choice
// of characters. Without a roster or an agent the plain title is used.
void SetTitle(const Window* window) {
    const std::u16string base = TextEncodeId(GmHeroIsChapter5Map() ? TEXT_TITLE_CHAPTER5 : TEXT_TITLE);
    const FrameId roster = FrameGetChild(window->frameId, DECK_BUILDER_CHILD_ROSTER);
    if (!window->agent || !roster || !FrameIsShown(roster)) {
        FrameSetTitle(window->frameId, base.c_str());
        return;
    }
    const std::u16string name = AgentName(window->agent);
    FrameSetTitle(window->frameId, TextEncode(TEXT_TITLE_OF, TEXT_PARAM_SEGMENT_FIRST, base.c_str(),
                                              TEXT_PARAM_SEGMENT_FIRST + 1, name.c_str(), 0));
}

// The one place where the window's agent is switched. It is stored before the children and
// listeners are told, so whoever asks with UI_MSG_DECK_BUILDER_GET_AGENT during the broadcast gets
// the new one. The same agent again does nothing.
void ShowAgent(Window* window, uint32_t agent) {
    if (agent == window->agent)
        return;
    window->agent = agent;
    for (int32_t code : {DECK_BUILDER_CHILD_ATTRIBS, DECK_BUILDER_CHILD_DECK, DECK_BUILDER_CHILD_TEMPLATES})
        if (FrameId child = FrameGetChild(window->frameId, code))
            FrameSendMsg(child, DECK_MSG_AGENT, UiMsgWord(agent), nullptr);
    FillProfessions(window);
    SetTitle(window);
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT_CHANGED, UiMsgWord(agent), nullptr);
}

// Creates the parts, settles which agent to show and subscribes. The children have to exist before
// ShowAgent, since it sends them the agent, and a null record simply means that no agent was asked
// for.
void WindowCreate(Window* window, const uint32_t* record) {
    const FrameId frame = window->frameId;
    const bool chapter5 = GmHeroIsChapter5Map();
    if (FrameId attribs = FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_ATTRIBS, GmDeckBuilderAttribProc, 0, nullptr))
        FrameAddClass(attribs, UiCtlBackgroundProc, 0);
    FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_PROFESSIONS, UiCtlDropListProc, 0, nullptr);
    FrameCreate(frame, 0x300, DECK_BUILDER_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
    CtlTextCreateParam label{TextEncodeId(TEXT_LABEL)};
    if (FrameId text = FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_LABEL, CtlTextProc,
                                   reinterpret_cast<uintptr_t>(&label), nullptr)) {
        CtlTextSetColor(text, 0xFFFFEAB8);
        FrameSetTextStyle(text, 8);
    }
    const FrameId roster =
        FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_ROSTER, GmViewProcOrPlaceholder("GmPosseRosterProc"), 0, nullptr);
    FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_DECK, GmDeckBuilderDeckProc, 0, nullptr);
    if (FrameId templates = FrameCreate(frame, 0x100, DECK_BUILDER_CHILD_TEMPLATES,
                                        GmViewProcOrPlaceholder("TemplatesStorageMenuProc"), 0, nullptr))
        FrameSendMsg(templates, 71, nullptr, nullptr);
    // On these maps only the deck stays visible. The others are hidden but still exist, and
    // WindowLayout gives hidden frames no room.
    if (chapter5)
        for (int32_t code : {DECK_BUILDER_CHILD_ATTRIBS, DECK_BUILDER_CHILD_PROFESSIONS, DECK_BUILDER_CHILD_DIVIDER,
                             DECK_BUILDER_CHILD_LABEL, DECK_BUILDER_CHILD_ROSTER, DECK_BUILDER_CHILD_TEMPLATES})
            if (FrameId child = FrameGetChild(frame, code))
                FrameShow(child, 0);
    // Whom to show: the record's agent, else the roster's choice, else the
    // player's own character.
    uint32_t agent = record ? record[0] : 0;
    // The wished agent is offered to the roster and its choice is then read back. The answer wins
    // over the wish; if it is 0 the record's agent stands.
    if (roster) {
        if (agent)
            FrameSendMsg(roster, 71, UiMsgWord(agent), nullptr);
        uint32_t chosen = 0;
        FrameSendMsg(roster, 70, nullptr, &chosen);
        if (chosen)
            agent = chosen;
    }
    ShowAgent(window, agent ? agent : CharCliAgentGetControlled());
    // ShowAgent returns early if the agent is still 0, so the title is set here for that case too.
    SetTitle(window);
    // The hint preference is cleared once the attribute section has actually been on view.
    if (FrameId attribs = FrameGetChild(frame, DECK_BUILDER_CHILD_ATTRIBS); attribs && FrameIsShown(attribs))
        PrefSetFlag(PREF_ATTRIBS_HINT, 0);
    for (uint32_t id : {UI_MSG_CHAR_SECONDARY_PROFESSIONS, UI_MSG_CHAR_PROFESSION_CHANGED,
                        UI_MSG_DECK_BUILDER_GET_AGENT})
        FrameSubscribeMsg(frame, id);
}

// Stacks the visible parts from the top down and gives the deck whatever height is left, possibly
// 0. Hidden parts take no space, so the deck fills the window when they are all hidden.
void WindowLayout(FrameId frame, float width, float height) {
    float top = height;
    auto shown = [frame](int32_t code) {
        const FrameId child = FrameGetChild(frame, code);
        return child && FrameIsShown(child) ? child : FrameId(0);
    };
    // Gives a child the full width and its measured height below what has been placed, then lowers
    // top past it and the gap.
    auto stack = [&](FrameId child, float gapAfter) {
        FrameSize size{width, 0};
        FrameMeasure(&size, child, {width, 0});
        FrameSetRect(child, {0, top - size.height}, {width, size.height});
        top -= size.height + gapAfter;
    };
    if (FrameId roster = shown(DECK_BUILDER_CHILD_ROSTER))
        stack(roster, 3);
    if (FrameId divider = shown(DECK_BUILDER_CHILD_DIVIDER))
        stack(divider, 0);
    const FrameId menu = shown(DECK_BUILDER_CHILD_TEMPLATES);
    const FrameId label = shown(DECK_BUILDER_CHILD_LABEL);
    const FrameId list = shown(DECK_BUILDER_CHILD_PROFESSIONS);
    // Templates menu, label and drop list share one row, from left to right. All are measured
    // first, because each is centred on the tallest of them.
    if (menu || label || list) {
        FrameSize sizes[3]{};
        const FrameId row[3] = {menu, label, list};
        float rowHeight = 0;
        for (int i = 0; i < 3; ++i)
            if (row[i]) {
                FrameMeasure(&sizes[i], row[i], {width, 0});
                rowHeight = std::max(rowHeight, sizes[i].height);
            }
        float x = 1;
        for (int i = 0; i < 3; ++i) {
            if (!row[i])
                continue;
            // The drop list takes the width that remains; the tiny lower bound keeps it above zero
            // in a narrow window.
            const float w = i == 2 ? std::max(0.000001f, width - x) : sizes[i].width;
            // Centres the child in the first rowHeight below top: with a row of 20 a child of 10
            // spans from top - 15 to top - 5.
            FrameSetRect(row[i], {x, top - (rowHeight + sizes[i].height) / 2}, {w, sizes[i].height});
            x += w + (i == 0 ? 10 : 5);
        }
        // The row uses up twice its height, which leaves one row height of space beneath it.
        top -= 2 * rowHeight;
    }
    if (FrameId attribs = shown(DECK_BUILDER_CHILD_ATTRIBS))
        stack(attribs, 6);
    if (FrameId deck = shown(DECK_BUILDER_CHILD_DECK))
        FrameSetRect(deck, {0, 0}, {width, std::max(0.0f, top)});
}

// ---- The attribute section

struct Attribs {
    FrameId frameId;
    uint32_t agent;
};

// Writes the free and total attribute points into the header, child 1. Without an agent the
// fallback text is shown instead of two zeros.
void SetAttribHeader(const Attribs* attribs) {
    const FrameId header = FrameGetChild(attribs->frameId, 1);
    if (!header)
        return;
    uint32_t points = 0, total = 0;
    GmHeroAttribPoints(attribs->agent, &points, &total);
    const char16_t* text = attribs->agent ? TextEncode(57737, TEXT_PARAM_NUMBER_FIRST, points,
                                                       TEXT_PARAM_NUMBER_FIRST + 1, total, 0)
                                          : TextEncodeId(TEXT_NONE_ID);
    FrameSetTitle(header, text);
}

}  // namespace

// Picks one source and fills out from it: the agent's own bar on chapter 5 maps, the sealed pool
// or the owned skills for the player, the unlocked skills for a hero. The output is cleared first,
// so agent 0 or an agent that is neither leaves it empty.
void GmDeckBuilderFill(uint32_t agent, const GmDeckSealed& sealed, std::vector<uint32_t>* out) {
    out->clear();
    if (!agent)
        return;
    const bool substituting = Substituting();
    auto add = [out](uint32_t skill) {
        if (skill && GmHeroSkillRow(skill))
            out->push_back(skill);   // a skill this client does not know is left out
    };
    if (GmHeroIsChapter5Map()) {
        // Goes from the last slot to the first. Empty slots drop out because add ignores skill 0,
        // and the bar's skills are listed without substitution.
        for (int32_t slot = int32_t(CONST_SKILL_BAR_SLOTS) - 1; slot >= 0; --slot) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillGetHotkey(agent, uint32_t(slot), &skill, &copy);
            add(skill);
        }
        return;
    }
    const uint32_t primary = CharCliProfessionGetPrimary(agent);
    const uint32_t secondary = CharCliProfessionGetSecondary(agent);
    if (agent == CharCliAgentGetControlled()) {
        if (sealed.seed) {
            TArray<uint32_t> pool;
            ConstSealedDeckBuild(&pool, sealed.seed, sealed.count ? sealed.count : SEALED_DEFAULT_COUNT,
                                 CONST_SEALED_DECK_ALL, false);
            // The wish for all professions holds only for smaller pools: with 1000 skills it
            // switches the filter off, with 1001 the filter applies regardless.
            const bool filter = !sealed.allProfessions || pool.Count() >= SEALED_POOL_ALL_PROFESSIONS;
            for (uint32_t i = 0; i < pool.Count(); ++i) {
                const uint32_t skill = pool[i];
                const ConstSkillData* row = skill ? GmHeroSkillRow(skill) : nullptr;
                if (!row)
                    continue;
                // Skills without a profession and those of the primary always pass; those of the
                // secondary pass unless they are elite.
                const bool own = row->profession == 0 || row->profession == primary ||
                                 (row->profession == secondary && !GmSkillIsElite(*row));
                if (filter && !own)
                    continue;
                // The filter has looked at the pool's skill itself; the substitute is put in
                // afterwards and is not filtered again.
                add(Substitute(skill, substituting));
            }
            return;
        }
        uint32_t cursor = 0, skill = 0, copies = 0;
        while (GmHeroOwnedSkill(&cursor, &skill, &copies))
            for (uint32_t copy = 0; copy < copies && copy < 0x10000; ++copy)
                add(Substitute(skill, substituting));
        return;
    }
    if (!IsHero(agent)) {
        LogMsg(LOG_SEVERITY_ERROR, "deck builder: agent %u is neither the player nor a hero", agent);
        return;
    }
    const GmHeroWorld& world = GmHeroGetWorld();
    // Without the callback the loop does not start, and the hero's list stays empty.
    for (uint32_t skill = 0; skill < CONST_SKILLS && world.skillUnlocked; ++skill) {
        if (!world.skillUnlocked(skill))
            continue;
        const ConstSkillData* row = GmHeroSkillRow(skill);
        // A hero gets skills without a profession or of one of its two professions, provided they
        // are tied to no title and not barred for heroes.
        if (!row || (row->profession != 0 && row->profession != primary && row->profession != secondary) ||
            GmSkillTitle(*row) != GM_SKILL_NO_TITLE || (row->flags & SKILL_FLAGS_NOT_FOR_HEROES))
            continue;
        add(Substitute(skill, substituting));
    }
}

// Builds the choices for the secondary profession and the index of the current one. The entry for
// profession 0 appears only while there is no secondary. For example, primary 1, no secondary and
// the allowed bits 2 and 3 give the entries 0, 2 and 3, with index 0 selected.
void GmDeckBuilderProfessions(uint32_t agent, std::vector<GmDeckProfession>* out, int32_t* selected) {
    out->clear();
    *selected = -1;
    if (!agent)
        return;
    uint32_t primary = CharCliProfessionGetPrimary(agent);
    uint32_t secondary = CharCliProfessionGetSecondary(agent);
    // Values beyond the table become 0, which keeps them out of the comparisons and name lookups
    // below.
    if (primary >= CHAR_PROFESSIONS)
        primary = 0;
    if (secondary >= CHAR_PROFESSIONS || secondary == primary)
        secondary = 0;   // the server's pair with one profession twice: no secondary
    GmHeroState hero{};
    const bool isHero = GmHeroFind(agent, &hero);
    // A hero may take any profession from 0 to 10, the eleven bits of 0x7FF; the player is limited
    // to the bits the hero world code reports.
    const uint32_t allowed = isHero ? 0x7FF : GmHeroSecondaryBits(agent);
    const std::u16string first = primary ? ProfessionName(primary) : TextEncodeId(TEXT_NONE_ID);
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        const bool current = profession == secondary;
        // The current secondary is listed even if its bit is not set, so that the selection has an
        // entry to point at.
        if (!current && (profession == 0 || profession == primary || !(allowed >> profession & 1)))
            continue;
        std::u16string text;
        if (profession == 0) {
            text = first;
        } else {
            const std::u16string second = ProfessionName(profession);
            text = TextEncode(TEXT_PAIR, TEXT_PARAM_SEGMENT_FIRST, first.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                              second.c_str(), 0);
        }
        // The suffix depends on the hero's flags and not on the profession, so one hero's entries
        // all end alike.
        if (isHero)
            text = TextAppendId(text.c_str(), hero.flags == 0 ? TEXT_HERO_ENABLED : TEXT_HERO_DISABLED);
        if (current)
            *selected = int32_t(out->size());
        out->push_back({profession, text});
    }
}

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* window = new Window{frame, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(window);
        // The message points to a word that itself holds the address of the caller's record;
        // without a message there is no record.
        WindowCreate(window, reinterpret_cast<const uint32_t*>(msg ? *static_cast<const uintptr_t*>(msg) : 0));
        break;
    }
    case FRAME_MSG_DESTROY:
        // The agent is zeroed and the change broadcast while the record still exists, so a
        // listener that asks back gets 0. If creation stored no record, there is nothing to
        // announce.
        if (hdr->param && *hdr->param) {
            GmHeroRecord<Window>(hdr)->agent = 0;
            FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT_CHANGED, UiMsgWord(0), nullptr);
        }
        GmHeroFreeRecord<Window>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        WindowLayout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        Window* window = GmHeroRecord<Window>(hdr);
        if (notify->childCode == DECK_BUILDER_CHILD_PROFESSIONS && notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION) {
            // The notification gives only the position in the list, so the profession id is
            // fetched from the item's data.
            CtlDropListDataMsg data{uint32_t(notify->param), 0};
            FrameSendMsg(notify->childId, CTL_DROP_LIST_MSG_GET_ITEM_DATA, &data, nullptr);
            // Only sends the request. The drop list is filled again when the profession change
            // comes back as a message.
            if (GmHeroGetWorld().setSecondary && window->agent)
                GmHeroGetWorld().setSecondary(window->agent, data.data);
            return 0;
        }
        if (notify->childCode == DECK_BUILDER_CHILD_ROSTER && notify->notifyId == 6) {
            // The roster's notification carries the chosen agent in param.
            ShowAgent(window, uint32_t(notify->param));
            return 0;
        }
        break;
    }
    case UI_MSG_CHAR_SECONDARY_PROFESSIONS:
    case UI_MSG_CHAR_PROFESSION_CHANGED: {
        // Both records start with the agent.
        const Window* window = GmHeroRecord<Window>(hdr);
        if (msg && *static_cast<const uint32_t*>(msg) == window->agent)
            FillProfessions(window);
        return 0;
    }
    case UI_MSG_DECK_BUILDER_GET_AGENT:
        if (out)
            *static_cast<uint32_t*>(out) = GmHeroRecord<Window>(hdr)->agent;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDeckBuilderDeckProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* deck = new Deck{frame, 0, {}};
        *hdr->param = reinterpret_cast<uintptr_t>(deck);
        DeckCreate(deck);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Deck>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        DeckLayout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Only flips the preference. The visible change is left to UI_MSG_PREF_FLAG_CHANGED, so it
        // works the same when the bar page flips the flag.
        if (notify->childCode == DECK_CHILD_TOGGLE && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            PrefSetFlag(PREF_SHOW_LIST, !PrefGetFlag(PREF_SHOW_LIST));
            return 0;
        }
        if (notify->childCode == DECK_CHILD_LIST && notify->notifyId == GM_SKILL_LIST_NOTIFY_DRAG_ALLOW) {
            // Dragging is allowed in an outpost only; elsewhere the asker's preset value stays as
            // it is.
            if (notify->out && MissionCliGetMap() == MISSION_MAP_OUTPOST)
                *static_cast<uint32_t*>(notify->out) = 1;
            return 0;
        }
        if (notify->childCode == DECK_CHILD_LIST && notify->notifyId == GM_SKILL_LIST_NOTIFY_SELECTION) {
            // Saved at each selection, so the choice is stored even if the deck closes without a
            // change of agent.
            SaveListState(GmHeroRecord<Deck>(hdr));
            return 0;
        }
        break;
    }
    case DECK_MSG_AGENT:
        DeckSetAgent(GmHeroRecord<Deck>(hdr), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case DECK_MSG_GET_AGENT:
        *static_cast<uint32_t*>(out) = GmHeroRecord<Deck>(hdr)->agent;
        return 0;
    case UI_MSG_CHAR_PROFESSION_CHANGED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* change = static_cast<const CharCliProfessionMsg*>(msg);
        // A hero's skills are filtered by its professions, so the whole list has to be built
        // again.
        if (change && change->agent == deck->agent && IsHero(deck->agent))
            FillDeck(deck);
        return 0;
    }
    case UI_MSG_SKILL_INVENTORY_CHANGED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* change = static_cast<const CharCliSkillInventoryMsg*>(msg);
        // A new copy is added as one more entry without a refill, which leaves the rest of the
        // list in place.
        if (change && deck->agent && deck->agent == CharCliAgentGetControlled() && GmHeroSkillRow(change->skill))
            if (FrameId list = DeckChild(frame, DECK_CHILD_LIST))
                AddToList(list, Substitute(change->skill, Substituting()));
        return 0;
    }
    case UI_MSG_SKILLBAR_CHANGED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* bar = static_cast<const CharCliSkillBarMsg*>(msg);
        // Only on chapter 5 maps is the list made from the bar, so elsewhere a changed bar does
        // not concern it.
        if (bar && bar->agent == deck->agent && GmHeroIsChapter5Map())
            FillDeck(deck);
        return 0;
    }
    case UI_MSG_SKILL_KNOWN_BITS: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        if (deck->agent && deck->agent == CharCliAgentGetControlled())
            FillDeck(deck);
        return 0;
    }
    case UI_MSG_SKILL_COPY_REMOVED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* removed = static_cast<const CharCliSkillCopyMsg*>(msg);
        if (removed && deck->agent && deck->agent == CharCliAgentGetControlled())
            if (FrameId list = DeckChild(frame, DECK_CHILD_LIST))
                FrameSendMsg(list, GM_SKILL_LIST_MSG_REMOVE, UiMsgWord(removed->skill), nullptr);
        return 0;
    }
    case UI_MSG_ACCOUNT_SKILL_UNLOCKED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        // The account client's record is the skill alone.
        const auto* skill = static_cast<const uint32_t*>(msg);
        if (skill && IsHero(deck->agent) && GmHeroSkillRow(*skill))
            if (FrameId list = DeckChild(frame, DECK_CHILD_LIST))
                AddToList(list, Substitute(*skill, Substituting()));
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: {
        const auto* change = static_cast<const PrefMsgValue*>(msg);
        if (change && change->pref == PREF_SHOW_LIST) {
            // The button shows the opposite of the flag, as in DeckCreate.
            if (FrameId toggle = DeckChild(frame, DECK_CHILD_TOGGLE))
                CtlBtnSetChecked(toggle, change->value ? 0 : 1);
            ApplyVisibility(frame);
        }
        return 0;
    }
    case UI_MSG_SEALED_DECK_SEED: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* seed = static_cast<const uint32_t*>(msg);
        if (!seed)
            return 0;
        // A new seed starts with the default count of 20 and every chapter switched on.
        deck->sealed.seed = *seed;
        deck->sealed.count = SEALED_DEFAULT_COUNT;
        for (uint32_t& chapter : deck->sealed.chapters)
            chapter = 1;
        FillDeck(deck);
        return 0;
    }
    case UI_MSG_SEALED_DECK_FILTER: {
        Deck* deck = GmHeroRecord<Deck>(hdr);
        const auto* filter = static_cast<const UiMsgSealedDeckFilter*>(msg);
        if (!filter)
            return 0;
        // Takes over the sealed settings as a whole; a seed of 0 brings back the list of owned
        // skills.
        deck->sealed.seed = filter->prefValue34;
        deck->sealed.count = filter->prefValue35;
        for (uint32_t i = 0; i < 5; ++i)
            deck->sealed.chapters[i] = filter->prefFlags[i];
        deck->sealed.allProfessions = filter->value;
        FillDeck(deck);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDeckBuilderBarPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* page = new BarPage{frame, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(page);
        // Images take the codes from 0, texts the codes from the slot count on; RefreshBarPage,
        // BarPageLayout and the notification test below depend on this split.
        for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot)
            FrameCreate(frame, 0x300, int32_t(slot), GmViewProcOrPlaceholder("GmCtlSkillImageProc"), 0, nullptr);
        for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot)
            if (FrameId text = FrameCreate(frame, 0x300, int32_t(slot + CONST_SKILL_BAR_SLOTS), CtlTextMlProc, 0,
                                           nullptr))
                CtlTextMlSetTextColor(text, SLOT_TEXT_ARGB);
        // There is no agent yet, so this first pass writes the empty slot texts.
        RefreshBarPage(page);
        for (uint32_t id : {UI_MSG_CHAR_ATTRIBS_UPDATED, UI_MSG_SKILLBAR_CHANGED, CharWorldUi::UI_MSG_TITLE_CHANGED,
                            UI_MSG_PREF_FLAG_CHANGED})
            FrameSubscribeMsg(frame, id);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<BarPage>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        BarPageLayout(frame, size->width, size->height, true);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // No frame is placed while measuring, so the height passed in does not matter and 0 will
        // do.
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, BarPageLayout(frame, measure->width, 0, false)};
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Codes from the slot count on are the texts, so this reacts to them and not to the
        // images. It switches to the list by way of the preference.
        if (notify->childCode >= int32_t(CONST_SKILL_BAR_SLOTS) && notify->notifyId == 7 && notify->param == 1) {
            PrefSetFlag(PREF_SHOW_LIST, 1);
            return 0;
        }
        break;
    }
    case DECK_MSG_AGENT: {
        BarPage* page = GmHeroRecord<BarPage>(hdr);
        const auto agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (agent != page->agent) {
            page->agent = agent;
            RefreshBarPage(page);
        }
        return 0;
    }
    case UI_MSG_CHAR_ATTRIBS_UPDATED:
    case UI_MSG_SKILLBAR_CHANGED: {
        BarPage* page = GmHeroRecord<BarPage>(hdr);
        // Both messages are read as records that begin with the agent, and those of other agents
        // are ignored.
        if (msg && *static_cast<const uint32_t*>(msg) == page->agent)
            RefreshBarPage(page);
        return 0;
    }
    // Refreshes without looking at the message, since it is not compared with the page's agent.
    case CharWorldUi::UI_MSG_TITLE_CHANGED:
        RefreshBarPage(GmHeroRecord<BarPage>(hdr));
        return 0;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const auto* change = static_cast<const PrefMsgValue*>(msg);
        if (change && change->pref == PREF_CONCISE)
            RefreshBarPage(GmHeroRecord<BarPage>(hdr));
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDeckBuilderToggleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    // Names the button as base class, so clicks and the checked state come from there and only the
    // picture and size are handled here.
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_toggleArt);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_toggleArt);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // Nothing is drawn for other layers, or while the image list has not been registered.
        if ((paint->layers & 1) && s_toggleArt.list) {
            // Being checked counts 2 and the mouse over the button counts 1: neither gives 0,
            // mouse only 1, checked only 2, both 3.
            const uint32_t image = 3 - (FrameIsUnderMouse(frame) ? 0 : 1) - (CtlBtnIsChecked(frame) ? 0 : 2);
            const FrameRect rect{0, 5, paint->width, paint->height + 5};
            FrameSetContentImage(frame, &rect, s_toggleArt.list, image, 0, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {64, 12};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDeckBuilderAttribProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* attribs = new Attribs{frame, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(attribs);
        // Child 0 is the attribute list and child 1 its header. Both start from the stored
        // preference, so the section opens as it was left.
        if (FrameId list = FrameCreate(frame, 0x1300, 0, GmViewProcOrPlaceholder("AttribListProc"), 0, nullptr))
            FrameShow(list, PrefGetFlag(PREF_ATTRIBS_OPEN) ? 1 : 0);
        if (FrameId header = FrameCreate(frame, 0x300, 1, UiCtlGroupHeaderProc, 0, nullptr))
            FrameSendMsg(header, 72, UiMsgWord(PrefGetFlag(PREF_ATTRIBS_OPEN)), nullptr);
        SetAttribHeader(attribs);
        for (uint32_t id : {UI_MSG_CHAR_ATTRIB_POINTS, UI_MSG_CHAR_ATTRIB_POINTS_TOTAL, UI_MSG_PREF_FLAG_CHANGED})
            FrameSubscribeMsg(frame, id);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Attribs>(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == 1 && notify->notifyId == 6) {
            // The header's new state is only stored; the list follows in UI_MSG_PREF_FLAG_CHANGED.
            PrefSetFlag(PREF_ATTRIBS_OPEN, uint32_t(notify->param));
            return 0;
        }
        break;
    }
    case DECK_MSG_AGENT: {
        Attribs* attribs = GmHeroRecord<Attribs>(hdr);
        const auto agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (agent != attribs->agent) {
            attribs->agent = agent;
            SetAttribHeader(attribs);
            if (FrameId list = FrameGetChild(frame, 0))
                FrameSendMsg(list, DECK_MSG_AGENT, UiMsgWord(agent), nullptr);
        }
        return 0;
    }
    case UI_MSG_CHAR_ATTRIB_POINTS:
    case UI_MSG_CHAR_ATTRIB_POINTS_TOTAL: {
        const Attribs* attribs = GmHeroRecord<Attribs>(hdr);
        const auto* value = static_cast<const CharCliAgentValueMsg*>(msg);
        if (value && value->id == attribs->agent)
            SetAttribHeader(attribs);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: {
        const auto* change = static_cast<const PrefMsgValue*>(msg);
        if (change && change->pref == PREF_ATTRIBS_OPEN) {
            if (FrameId list = FrameGetChild(frame, 0))
                FrameShow(list, change->value ? 1 : 0);
            // Opening or closing the list changes the height of the whole section, so its reported
            // size has to be taken anew as well as its inner layout.
            FrameInvalidateLayout(frame);
            FrameInvalidateSize(frame);
        }
        return 0;
    }
    // Measuring and placing share one loop, so both go by the same heights. A header of 20 and a
    // list of 100 report 120 when open and 20 when the list is hidden.
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_SIZE: {
        const bool measuring = hdr->msgId == FRAME_MSG_MEASURE;
        const float width = measuring ? static_cast<const FrameMsgMeasure*>(msg)->width
                                      : static_cast<const FrameMsgSize*>(msg)->width;
        const float height = measuring ? 0 : static_cast<const FrameMsgSize*>(msg)->height;
        float top = height, used = 0;
        // The header comes first because children are stacked from the top down.
        for (int32_t code : {1, 0}) {
            const FrameId child = FrameGetChild(frame, code);
            if (!child || !FrameIsShown(child))
                continue;
            FrameSize size{width, 0};
            FrameMeasure(&size, child, {width, 0});
            if (!measuring)
                FrameSetRect(child, {0, top - size.height}, {width, size.height});
            top -= size.height;
            used += size.height;
        }
        // Measuring is answered here, whereas a size message goes on to the base procedure after
        // the children are placed.
        if (measuring) {
            *static_cast<const FrameMsgMeasure*>(msg)->size = {width, used};
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
