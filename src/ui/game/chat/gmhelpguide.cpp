// The help guide's window, its page of link groups and the groups, which
// rebuild their links from the game's state whenever it changes.
#include "ui/game/chat/gmhelpguide.h"

#include "base/rtl/log/log.h"
#include "base/services/url.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/character.h"
#include "game/const/mission.h"
#include "game/const/skill.h"
#include "game/const/table.h"
#include "game/guild/guildcli.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// Runs a help window with a wiki search box and a page of link groups that follow the game's
// state. Game code reports visited maps and used skills to a shared context, which broadcasts each
// change; the groups subscribe to such notices and rebuild their links by removing and adding them
// all again. Each group counts its available links, and when that count leaves or reaches zero the
// notice climbs to the page, which shows or hides the group. The context must be created before
// anything is reported to it. It and the bits for open groups live outside the windows, so both
// outlast a closed guide.
constexpr uint32_t URL_ID_WIKI = 20;
constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t STRING_SEARCH = 70138;
constexpr uint32_t STRING_TOPICS = 69096;
constexpr uint32_t STRING_FOLLOWING_PLAY = 70163;
constexpr uint32_t STRING_LITERAL = 8;
constexpr uint32_t STRING_PROFESSION = 70157;
constexpr uint32_t STRING_MAP = 70139;
constexpr uint32_t STRING_NO_TYPE = 3;
constexpr uint32_t TEXT_STYLE_LABEL = 8;
constexpr uint32_t NOTIFY_AVAILABLE = 6;
constexpr uint32_t NOTIFY_TEXT_CHANGED = 7;
// The same number as NOTIFY_AVAILABLE. Notify ids belong to the sending control, so a handler has
// to check the child code before it trusts the id.
constexpr uint32_t NOTIFY_CLICKED = 6;
constexpr uint32_t SKILL_BAR_SLOTS = 8;

// Indexed by group type, so the order must follow the HELP_GROUP values. A type added without a
// string here would get id 0 as its header.
constexpr uint32_t s_groupHeaders[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// The groups that follow play, in the order of the page.
constexpr uint32_t s_playGroups[] = {HELP_GROUP_QUESTS, HELP_GROUP_OWN, HELP_GROUP_RECENT_SKILLS,
                                     HELP_GROUP_RECENT_MAPS, HELP_GROUP_GUILDS};
// The text is a string id, encoded when the group is built; urlId goes to the link as the value of
// HELP_LINK_MSG_URL.
struct Topic {
    uint32_t text;
    uint32_t urlId;
};
constexpr Topic s_topics[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// The guild client's notices about guilds, their members and invitations.
constexpr uint32_t s_guildNotices[] = {0x100000C6, 0x100000C7, 0x100000C8, UI_MSG_GUILD_INFO, UI_MSG_GUILD_CLEARED,
                                       0x100000CC, 0x100000D3, 0x100000D4};

// ---- Context --------------------------------------------------------------------------

struct RecentMap {
    // Map and kind together make the key: the same map with the other kind is an entry of its own
    // in the recent list.
    uint32_t map;
    uint32_t kind;
    bool operator==(const RecentMap& other) const = default;
};
// Both lists are changed through Touch, which keeps them free of duplicates and within their
// maximum.
struct HelpGuideContext {
    std::vector<RecentMap> maps;      // most recent first
    std::vector<uint32_t> skills;
};
HelpGuideContext* s_context = nullptr;

// Most recent first, at most max: true when the list changed.
template <class T>
bool Touch(std::vector<T>* list, const T& key, size_t max) {
    // A key already in front leaves the list alone, so the callers send no broadcast and no group
    // rebuilds for a repeat.
    if (!list->empty() && list->front() == key)
        return false;
    // With max 3 and the list A, B, C, the key C gives C, A, B, while a new key D drops C and
    // gives D, A, B. The key must not be a reference into the list, since the erase would shift
    // another element under it, and max must be at least 1, or pop_back would run on an empty
    // list.
    auto it = std::find(list->begin(), list->end(), key);
    if (it != list->end())
        list->erase(it);
    else if (list->size() >= max)
        list->pop_back();
    list->insert(list->begin(), key);
    return true;
}

// ---- Groups ---------------------------------------------------------------------------

// Which groups the player left open, kept across windows.
uint32_t s_groupTypeOpenBits = (1u << HELP_ENTRY_GROUP_TYPES) - 1;

// One per group frame, owned through the frame's param from create to destroy. nextEntry is the
// next child code to hand out, and m_availablePageCount the number of entries that count as
// available.
struct HelpGroup {
    FrameId frameId;
    uint32_t m_groupType;
    int32_t nextEntry;
    uint32_t m_availablePageCount;
};

// Null before the create message has stored the group and after destroy has cleared it, so callers
// have to check.
HelpGroup* Group(const FrameMsgHdr* hdr) { return hdr->param ? reinterpret_cast<HelpGroup*>(*hdr->param) : nullptr; }

FrameId Entries(const HelpGroup* g) { return FrameGetChild(g->frameId, HELP_GROUP_ENTRIES); }

// One bit per group type: with bits 101 in binary, types 0 and 2 are open and type 1 is closed.
bool IsOpen(uint32_t type) { return (s_groupTypeOpenBits >> type) & 1; }

// Only the step from 0 to 1 is told to the parent; a second or third available entry changes
// nothing for the page.
void CountIn(HelpGroup* g) {
    if (g->m_availablePageCount++ == 0)
        FrameNotifyParent(g->frameId, NOTIFY_AVAILABLE, 1, nullptr);
}
// The mirror of CountIn: only the step from 1 to 0 is reported. The first test keeps the unsigned
// count from wrapping below zero.
void CountOut(HelpGroup* g) {
    if (g->m_availablePageCount && --g->m_availablePageCount == 0)
        FrameNotifyParent(g->frameId, NOTIFY_AVAILABLE, 0, nullptr);
}

// The link control is looked up by name at run time, and the placeholder at the end of the file
// takes its place when none is registered. Both have to answer the same HELP_LINK messages.
FrameProc LinkProc() {
    FrameProc proc = GmViewFindProc("UiCtlWebLinkProc");
    return proc ? proc : GmHelpLinkPlaceholderProc;
}

// Returns 0 when there is no list or the item could not be added; callers send the link's target
// only to a real frame.
FrameId AddEntry(HelpGroup* g, const char16_t* codedText) {
    const FrameId list = Entries(g);
    if (!list)
        return 0;
    // The code is used up even when adding the item fails, so the codes may have gaps, which Clear
    // allows for.
    const int32_t code = g->nextEntry++;
    const CtlFrameListItemDesc desc{0x1000, code, LinkProc(), 0};
    const FrameId entry = CtlFrameListAddItem(list, &desc);
    if (!entry)
        return 0;
    FrameSendMsg(entry, HELP_LINK_MSG_SET_TEXT, const_cast<char16_t*>(codedText), nullptr);
    // Availability is asked for once here, before the caller has sent the link's target. Later
    // changes arrive as NOTIFY_AVAILABLE and are counted in GmHelpEntryGroupProc.
    uint32_t available = 0;
    FrameSendMsg(entry, HELP_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    if (available)
        CountIn(g);
    const CtlFrameListShowItemMsg show{code, available};
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_SHOW_ITEM, const_cast<CtlFrameListShowItemMsg*>(&show), nullptr);
    return entry;
}

// Walks every code handed out since the last clear, then starts again at 0. If any entry was
// available, the parent hears that the group is empty, even when Rebuild is about to fill it
// again.
void Clear(HelpGroup* g) {
    const FrameId list = Entries(g);
    if (!list)
        return;
    for (int32_t code = 0; code < g->nextEntry; ++code) {
        const FrameId entry = FrameGetChild(list, code);
        if (!entry)
            continue;
        // The entry must be asked before it is removed, because afterwards there is no frame left
        // to say whether it was counted.
        uint32_t available = 0;
        FrameSendMsg(entry, HELP_LINK_MSG_IS_AVAILABLE, nullptr, &available);
        if (available)
            CountOut(g);
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_REMOVE_ITEM, reinterpret_cast<void*>(intptr_t(code)), nullptr);
    }
    g->nextEntry = 0;
    // Holds as long as each change of a link's availability was reported to the group; a missed
    // notice would leave the count off and the group wrongly shown or hidden.
    ASSERT_MSG(g->m_availablePageCount == 0, "m_availablePageCount == 0");
}

// The value travels inside the message pointer itself, so the receiver must cast it back and never
// dereference it.
void AddValueEntry(HelpGroup* g, const char16_t* text, uint32_t msgId, uint32_t value) {
    if (const FrameId entry = AddEntry(g, text))
        FrameSendMsg(entry, msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// A skill without a data row adds no entry.
void AddSkillEntry(HelpGroup* g, uint32_t skill) {
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data)
        return;
    AddValueEntry(g, TextEncodeId(data->name), HELP_LINK_MSG_SKILL, skill);
}

void AddMapEntry(HelpGroup* g, uint32_t map, uint32_t kind) {
    const ConstMissionClientData* row = ConstMissionGetClientData(map);
    if (!row)
        return;
    const char16_t* name = TextEncodeId(row->name);
    const char16_t* type = TextEncodeId(HelpGuideMapTypeText(row->mapType, kind));
    const std::u16string nameCopy = name;
    const char16_t* text = TextEncode(STRING_MAP, TEXT_PARAM_SEGMENT_FIRST, nameCopy.c_str(),
                                      TEXT_PARAM_SEGMENT_FIRST + 1, type, 0);
    if (const FrameId entry = AddEntry(g, text)) {
        // The pair lives on the stack, so the receiver has to read it during the call, as the
        // placeholder does, and not keep the pointer.
        uint32_t target[2] = {map, kind};
        FrameSendMsg(entry, HELP_LINK_MSG_MAP, target, nullptr);
    }
}

// An empty slot reads as 0 and is skipped by the first test, so skill 0 never counts as being on
// the bar.
bool OnSkillBar(uint32_t agent, uint32_t skill) {
    for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        uint32_t barSkill = 0, copy = 0;
        CharCliSkillGetHotkey(agent, slot, &barSkill, &copy);
        if (barSkill && barSkill == skill)
            return true;
    }
    return false;
}

// Starts from an empty list each time rather than working out differences, so it can be called at
// any moment once the entry list exists. A group that ends up without available entries is hidden
// by the page.
void Rebuild(HelpGroup* g) {
    Clear(g);
    switch (g->m_groupType) {
    case HELP_GROUP_QUESTS:
        // The quest log and the current mission's entries are not kept by
        // this client yet: the group stays empty and hidden.
        break;
    case HELP_GROUP_GUILDS: {
        std::set<std::u16string> listed;
        const uint32_t guild = GuildCliGetPlayerGuild();
        const char16_t* name = guild ? GuildCliGetName(guild) : nullptr;
        if (name && name[0] && listed.insert(name).second) {
            const std::u16string copy = name;
            if (const FrameId entry = AddEntry(g, TextEncode(STRING_LITERAL, TEXT_PARAM_LITERAL_FIRST, copy.c_str(), 0)))
                FrameSendMsg(entry, HELP_LINK_MSG_GUILD, const_cast<char16_t*>(copy.c_str()), nullptr);
        }
        break;
    }
    case HELP_GROUP_RECENT_MAPS:
        for (uint32_t i = 0; i < HelpGuideRecentMissionCount(); ++i) {
            uint32_t map = 0, kind = 0;
            HelpGuideRecentMission(i, &map, &kind);
            AddMapEntry(g, map, kind);
        }
        break;
    case HELP_GROUP_RECENT_SKILLS: {
        const uint32_t agent = CharCliAgentGetControlled();
        uint32_t listed = 0;
        // Skills on the bar are passed over without using up the limit, as the group of the
        // player's own skills lists them already. With recent skills A, B, C and B on the bar, A
        // and C are listed. Without a controlled agent nothing is filtered out.
        for (uint32_t i = 0; i < HelpGuideRecentSkillCount() && listed < HELP_RECENT_SKILLS_LISTED; ++i) {
            const uint32_t skill = HelpGuideRecentSkill(i);
            if (agent && OnSkillBar(agent, skill))
                continue;
            AddSkillEntry(g, skill);
            ++listed;
        }
        break;
    }
    case HELP_GROUP_OWN: {
        const uint32_t agent = CharCliAgentGetControlled();
        // Without a controlled agent there is no profession or bar to read, so the group stays
        // empty until a later notice rebuilds it.
        if (!agent)
            break;
        for (uint32_t profession : {CharCliProfessionGetPrimary(agent), CharCliProfessionGetSecondary(agent)}) {
            // Profession 0 means there is none, as for a character without a secondary one; the
            // upper bound guards the name lookup that follows.
            if (!profession || profession >= CHAR_PROFESSIONS)
                continue;
            const std::u16string name = TextEncodeId(ConstCharGetProfessionName(profession));
            AddValueEntry(g, TextEncode(STRING_PROFESSION, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0),
                          HELP_LINK_MSG_PROFESSION, profession);
        }
        for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillGetHotkey(agent, slot, &skill, &copy);
            if (skill)
                AddSkillEntry(g, skill);
        }
        break;
    }
    case HELP_GROUP_TOPICS:
        for (const Topic& topic : s_topics)
            AddValueEntry(g, TextEncodeId(topic.text), HELP_LINK_MSG_URL, topic.urlId);
        break;
    default:
        break;
    }
}

// A strict less-than over the link texts, unit by unit. A link that gives no text counts as an
// empty string and sorts first.
bool CompareEntries(FrameId a, FrameId b) {
    const char16_t* ta = nullptr;
    const char16_t* tb = nullptr;
    FrameSendMsg(a, HELP_LINK_MSG_GET_TEXT, nullptr, &ta);
    FrameSendMsg(b, HELP_LINK_MSG_GET_TEXT, nullptr, &tb);
    return std::u16string(ta ? ta : u"") < std::u16string(tb ? tb : u"");
}

// The order matters: the list must exist before Rebuild, since AddEntry does nothing without it,
// and the sort handler goes in before the first entry.
void InitGroup(HelpGroup* g, uint32_t styles) {
    ASSERT_MSG(g->m_groupType < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
    // Read from the shared bits, so a new window opens its groups as the player last left them.
    const bool open = IsOpen(g->m_groupType);
    FrameId header = 0;
    if (styles & HELP_GROUP_STYLE_HEADER) {
        // The game's group header: the arrow in a square of its own at the
        // left, the name beside it.
        header = FrameCreate(g->frameId, 0x300, HELP_GROUP_HEADER, UiCtlGroupHeaderProc, 0, nullptr);
        if (header)
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(open)), nullptr);
    }
    if (const FrameId list = FrameCreate(g->frameId, 0x300, HELP_GROUP_ENTRIES, CtlFrameListProc, 0, nullptr)) {
        FrameShow(list, open);
        // These two groups are sorted by text. The recent groups must keep the order of the
        // context, newest first.
        if (g->m_groupType == HELP_GROUP_QUESTS || g->m_groupType == HELP_GROUP_GUILDS)
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER,
                         reinterpret_cast<void*>(static_cast<CtlFrameListSortHandler>(CompareEntries)), nullptr);
    }
    Rebuild(g);
    if (header)
        FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME,
                     const_cast<char16_t*>(TextEncodeId(s_groupHeaders[g->m_groupType])), nullptr);
    // A group type without a case below keeps a count of 0 and subscribes to nothing. That suits
    // the topics, whose links come from a fixed table and need building only once.
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    static constexpr uint32_t s_quests[] = {UI_MSG_QUEST_UPDATED, UI_MSG_QUEST_REMOVED, UI_MSG_MISSION_ENTRY_ADDED};
    static constexpr uint32_t s_maps[] = {UI_MSG_HELP_RECENT_MISSIONS_CHANGED};
    // The skill bar matters to the recent skills too, because Rebuild leaves out whatever is on
    // it.
    static constexpr uint32_t s_skills[] = {UI_MSG_HELP_RECENT_SKILLS_CHANGED, UI_MSG_SKILLBAR_CHANGED};
    static constexpr uint32_t s_own[] = {UI_MSG_SKILLBAR_CHANGED, UI_MSG_CHAR_PROFESSION_CHANGED};
    switch (g->m_groupType) {
    case HELP_GROUP_QUESTS:
        // The counts here are written by hand and must be kept equal to the lengths of the arrays
        // above.
        ids = s_quests, count = 3;
        break;
    case HELP_GROUP_GUILDS:
        ids = s_guildNotices, count = sizeof(s_guildNotices) / sizeof(s_guildNotices[0]);
        break;
    case HELP_GROUP_RECENT_MAPS:
        ids = s_maps, count = 1;
        break;
    case HELP_GROUP_RECENT_SKILLS:
        ids = s_skills, count = 2;
        break;
    case HELP_GROUP_OWN:
        ids = s_own, count = 2;
        break;
    default:
        break;
    }
    for (uint32_t i = 0; i < count; ++i)
        FrameSubscribeMsg(g->frameId, ids[i]);
}

// Closing only hides the list. Its entries stay in place and stay counted, so the group with its
// header remains on the page. The size is invalidated as well as the layout, because the group's
// measured height changes.
void Toggle(HelpGroup* g, bool open) {
    if (const FrameId list = Entries(g))
        FrameShow(list, open);
    if (open)
        s_groupTypeOpenBits |= 1u << g->m_groupType;
    else
        s_groupTypeOpenBits &= ~(1u << g->m_groupType);
    FrameInvalidateLayout(g->frameId);
    FrameInvalidateSize(g->frameId);
}

// Stacks the shown children from the top down; y grows upwards, so it starts at the full height
// and falls. With height 100 and children of 20 and 50, they are placed at y 80 and 30 and the
// result is 70. Missing and hidden children take no room. With place false it only measures, and
// the height passed in has no effect on the result.
float StackChildren(FrameId frameId, const int32_t* codes, uint32_t count, float width, float height, bool place) {
    float y = height;
    float used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FrameId child = FrameGetChild(frameId, codes[i]);
        if (!child || !FrameIsShown(child))
            continue;
        FrameSize size{};
        // The large height lets each child report the height it wants at this width instead of
        // being held to the room that is left.
        FrameMeasure(&size, child, {width, 10000});
        y -= size.height;
        used += size.height;
        if (place)
            FrameSetRect(child, {0, y}, {width, size.height});
    }
    return used;
}

// ---- Page ---------------------------------------------------------------------------------

constexpr int32_t PAGE_LABEL_TOPICS = 2;
// The label codes share one range with HELP_PAGE_TOPICS and HELP_PAGE_GROUPS as children of the
// page, so all four must differ.
constexpr int32_t PAGE_LABEL_PLAY = 3;
constexpr float PAGE_GAP = 12;

void AddGroup(FrameId list, uint32_t type, uint32_t styles) {
    // The group's type serves as its item code and also as its create parameter, so the code in a
    // notice names the group directly.
    const int32_t code = int32_t(type);
    const CtlFrameListItemDesc desc{styles, code, GmHelpEntryGroupProc, type};
    const FrameId group = CtlFrameListAddItem(list, &desc);
    if (!group)
        return;
    // Sets the first visibility from what the group built while it was created; later changes come
    // through GmHelpGuidePageProc.
    uint32_t available = 0;
    FrameSendMsg(group, HELP_GROUP_MSG_PAGES_AVAILABLE, nullptr, &available);
    const CtlFrameListShowItemMsg show{code, available};
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_SHOW_ITEM, const_cast<CtlFrameListShowItemMsg*>(&show), nullptr);
}

void CreatePage(FrameId frameId) {
    const FrameId topics = FrameCreate(frameId, 0x300, HELP_PAGE_TOPICS, CtlFrameListProc, 0, nullptr);
    if (topics)
        AddGroup(topics, HELP_GROUP_TOPICS, 0);
    const FrameId groups = FrameCreate(frameId, 0x300, HELP_PAGE_GROUPS, CtlFrameListProc, 0, nullptr);
    if (groups)
        for (uint32_t type : s_playGroups)
            AddGroup(groups, type, HELP_GROUP_STYLE_HEADER);
    // Each label is only a sibling of its list; LayOutPage is what places it above.
    for (auto [code, text] : {std::pair{PAGE_LABEL_TOPICS, STRING_TOPICS}, std::pair{PAGE_LABEL_PLAY, STRING_FOLLOWING_PLAY}}) {
        if (const FrameId label = FrameCreate(frameId, 0x80300, code, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(label, TextEncodeId(text));
            FrameSetTextStyle(label, TEXT_STYLE_LABEL);
        }
    }
}

// Two blocks, each a label over its list, with the gap between them. At height 200 with a first
// block of 60, the second starts from 200 - 60 - 12 = 128. Measuring and placing share this code,
// so the two cannot drift apart.
float LayOutPage(FrameId frameId, float width, float height, bool place) {
    const int32_t top[] = {PAGE_LABEL_TOPICS, HELP_PAGE_TOPICS};
    const int32_t bottom[] = {PAGE_LABEL_PLAY, HELP_PAGE_GROUPS};
    const float first = StackChildren(frameId, top, 2, width, height, place);
    const float second = StackChildren(frameId, bottom, 2, width, height - first - PAGE_GAP, place);
    return first + PAGE_GAP + second;
}

// ---- Window ----------------------------------------------------------------------------

void Search(FrameId frameId) {
    // Room for 256 units and the terminator. It starts empty, so a missing edit leads to the
    // wiki's own page just as an empty one does.
    char16_t text[257] = {};
    if (const FrameId edit = FrameGetChild(frameId, HELP_CHILD_EDIT))
        CtlEditGetText(edit, text, 257);
    char url[URL_CHARS];
    if (text[0])
        UrlBuildSearch(text, URL_CHARS, url);
    else
        UrlGet(URL_ID_WIKI, URL_CHARS, url);
    // An empty address opens nothing.
    if (url[0])
        UiOpenUrl(url);
}

void CreateWindow(FrameId frameId) {
    // The create parameters here and for the view are locals passed by address, so the controls
    // must read them while FrameCreate runs.
    const CtlBtnCreateParam search{TextEncodeId(STRING_SEARCH)};
    FrameCreate(frameId, 0x20100, HELP_CHILD_SEARCH, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&search), nullptr);
    FrameCreate(frameId, 0x100, HELP_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    FrameCreate(frameId, 0x2100, HELP_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
    const CtlViewPageDesc page{0, GmHelpGuidePageProc, 0};
    FrameCreate(frameId, 0x20100, HELP_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
}

// The button sits at the bottom right, the edit to its left, the divider above them and the view
// in what remains. In a window of 300 by 200, a button measured at 80 by 24 is widened to 100 and
// placed at x 200, y 176, and the edit is 300 - 100 - 3 = 197 wide.
void LayOutWindow(FrameId frameId, float width, float height) {
    const FrameId button = FrameGetChild(frameId, HELP_CHILD_SEARCH);
    FrameSize buttonSize{};
    if (button) {
        FrameMeasure(&buttonSize, button, {width, height});
        buttonSize.width = std::max(buttonSize.width, 100.0f);
        FrameSetRect(button, {width - buttonSize.width, height - buttonSize.height}, buttonSize);
    }
    if (const FrameId edit = FrameGetChild(frameId, HELP_CHILD_EDIT)) {
        FrameSize editSize{};
        FrameMeasure(&editSize, edit, {width, height});
        const float editWidth = std::max(0.0f, width - buttonSize.width - 3);
        // Centres the edit on the button's height: with a button of 24 and an edit of 20 it sits 2
        // above the bottom edge.
        const float y = height - buttonSize.height + (buttonSize.height - editSize.height) / 2;
        FrameSetRect(edit, {0, y}, {editWidth, editSize.height});
    }
    // Everything above the button row. The divider takes its height off the bottom of this, and
    // the view gets the rest, never less than 0.
    float below = height - buttonSize.height;
    if (const FrameId divider = FrameGetChild(frameId, HELP_CHILD_DIVIDER)) {
        FrameSize size{};
        FrameMeasure(&size, divider, {width, below});
        below -= size.height;
        FrameSetRect(divider, {0, below}, {width, size.height});
    }
    if (const FrameId view = FrameGetChild(frameId, HELP_CHILD_VIEW))
        FrameSetRect(view, {0, 0}, {width, std::max(0.0f, below)});
}

}  // namespace

// ---- Context operations -------------------------------------------------------------------

void HelpGuideContextCreate() {
    // There is one context at a time; a second create without a destroy would lose the first.
    ASSERT_MSG(!s_context, "!s_context");
    s_context = new HelpGuideContext;
}

void HelpGuideContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

// Empties the lists but sends no broadcast, so groups already built keep their links until their
// next rebuild. Does nothing without a context.
void HelpGuideContextClear() {
    if (!s_context)
        return;
    s_context->maps.clear();
    s_context->skills.clear();
}

bool HelpGuideContextExists() { return s_context != nullptr; }

void HelpGuideAddRecentMission(uint32_t map, uint32_t mapKind) {
    ASSERT_MSG(s_context, "s_context");
    ASSERT_MSG(map < MISSIONS, "missionId < MISSIONS");
    // The kind is 0 or 1 and later picks the column in HelpGuideMapTypeText.
    ASSERT_MSG(mapKind <= 1, "missionMap < MISSION_MAPS");
    // The broadcast goes out after the list has changed, because the groups read the context again
    // while handling it.
    if (Touch(&s_context->maps, RecentMap{map, mapKind}, HELP_RECENT_MISSIONS_MAX))
        FrameBroadcastMsg(UI_MSG_HELP_RECENT_MISSIONS_CHANGED, nullptr, nullptr);
}

void HelpGuideAddRecentSkill(uint32_t skill) {
    ASSERT_MSG(s_context, "s_context");
    ASSERT_MSG(skill < CONST_SKILLS, "skillId < SKILLS");
    if (Touch(&s_context->skills, skill, HELP_RECENT_SKILLS_MAX))
        FrameBroadcastMsg(UI_MSG_HELP_RECENT_SKILLS_CHANGED, nullptr, nullptr);
}

// Gives 0 without a context, so the loops in Rebuild end at once and never reach the indexed
// reads, which assert that one exists.
uint32_t HelpGuideRecentMissionCount() { return s_context ? uint32_t(s_context->maps.size()) : 0; }

void HelpGuideRecentMission(uint32_t index, uint32_t* map, uint32_t* mapKind) {
    ASSERT_MSG(s_context && index < s_context->maps.size(), "index < maps");
    *map = s_context->maps[index].map;
    *mapKind = s_context->maps[index].kind;
}

uint32_t HelpGuideRecentSkillCount() { return s_context ? uint32_t(s_context->skills.size()) : 0; }

uint32_t HelpGuideRecentSkill(uint32_t index) {
    ASSERT_MSG(s_context && index < s_context->skills.size(), "index < skills");
    return s_context->skills[index];
}

// Picks the string for a map's type by row and kind: type 0 gives 70143 for kind 1 and 70144 for
// kind 0. A type past the table or a pair marked NONE, such as type 2 with kind 0, is logged and
// gives STRING_NO_TYPE, so the caller gets a usable string id in every case.
uint32_t HelpGuideMapTypeText(uint32_t mapType, uint32_t mapKind) {
    struct Row {
        uint32_t kind1;
        uint32_t kind0;
    };
    constexpr uint32_t NONE = 0;
    constexpr Row rows[] = {
        {70143, 70144}, {70150, 70151}, {70145, NONE},  {70146, NONE},  {NONE, 70147},  {70148, 70149},
        {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {NONE, 70152},  {70153, 70154},
        {70150, 70151}, {NONE, 70155},  {NONE, NONE},   {NONE, 70142},  {70140, 70141}, {NONE, NONE},
        {71286, NONE},  {NONE, 77604},  {3, NONE},
    };
    const uint32_t text = mapType < sizeof(rows) / sizeof(rows[0]) ? (mapKind ? rows[mapType].kind1 : rows[mapType].kind0)
                                                                   : NONE;
    if (text == NONE) {
        LogMsg(LOG_SEVERITY_ERROR,
               u"CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and "
               u"missionMap (%u)",
               mapType, mapKind);
        return STRING_NO_TYPE;
    }
    return text;
}

// ---- Procedures ----------------------------------------------------------------------------

int32_t GmHelpEntryGroupProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Create and destroy are handled first, since they make and free the group; every message
    // after them needs one and goes to the base procedure when there is none.
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // On create, msg points at the create parameter, which AddGroup sets to the group's type.
        const uint32_t type = uint32_t(*static_cast<uintptr_t*>(msg));
        HelpGroup* g = new HelpGroup{frameId, type, 0, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(g);
        // The group is already stored in the frame's param here, so messages that reach this frame
        // while its children are being built can find it.
        InitGroup(g, hdr->styles);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Group(hdr);
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    HelpGroup* g = Group(hdr);
    if (!g)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case HELP_GROUP_MSG_PAGES_AVAILABLE:
        if (out)
            *static_cast<uint32_t*>(out) = g->m_availablePageCount != 0;
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->childCode == HELP_GROUP_HEADER && note->notifyId == UI_GROUP_HEADER_NOTIFY_TOGGLED) {
            Toggle(g, note->param != 0);
            return 1;
        }
        if (note->childCode == HELP_GROUP_ENTRIES && note->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && note->param) {
            // The list wraps a notice from one of its entries: the outer note names the list, and
            // its param points at the inner note with the entry's own code.
            const FrameNotifyMsg* item = reinterpret_cast<const FrameNotifyMsg*>(note->param);
            if (item->notifyId == NOTIFY_AVAILABLE) {
                // Any nonzero param means the link became available. The count may pass the change
                // on to the page; the list is then told to show or hide this one entry.
                if (item->param)
                    CountIn(g);
                else
                    CountOut(g);
                const CtlFrameListShowItemMsg show{item->childCode, uint32_t(item->param != 0)};
                FrameSendMsg(note->childId, CTL_FRAME_LIST_MSG_SHOW_ITEM, const_cast<CtlFrameListShowItemMsg*>(&show),
                             nullptr);
                return 1;
            }
            // A changed text can move an entry in a sorted list, so the list is asked to place it
            // again. A notice with a nonzero param is left to the base procedure.
            if (item->notifyId == NOTIFY_TEXT_CHANGED && !item->param) {
                FrameSendMsg(note->childId, CTL_FRAME_LIST_MSG_RESORT_ITEM,
                             reinterpret_cast<void*>(intptr_t(item->childCode)), nullptr);
                return 1;
            }
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        const int32_t codes[] = {HELP_GROUP_HEADER, HELP_GROUP_ENTRIES};
        StackChildren(frameId, codes, 2, size->width, size->height, true);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        const int32_t codes[] = {HELP_GROUP_HEADER, HELP_GROUP_ENTRIES};
        *measure->size = {measure->width, StackChildren(frameId, codes, 2, measure->width, 0, false)};
        return 1;
    }
    case UI_MSG_SKILLBAR_CHANGED:
    case UI_MSG_CHAR_PROFESSION_CHANGED: {
        // These notices name an agent. Changes to anyone but the controlled agent are ignored,
        // which spares a full rebuild.
        const UiMsgAgentChanged* change = static_cast<const UiMsgAgentChanged*>(msg);
        if (change && change->agentId == CharCliAgentGetControlled())
            Rebuild(g);
        return 1;
    }
    default:
        // Every other interface notice rebuilds the group whatever it carries, so a new
        // subscription in InitGroup needs a case of its own only if its content has to be checked
        // first.
        if (hdr->msgId >= UI_MSG_FIRST) {
            Rebuild(g);
            return 1;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmHelpGuidePageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreatePage(frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // Both lists wrap their groups' notices the same way the groups' lists wrap those of the
        // links. The inner code is the group type, and the group is shown only while it has an
        // available link.
        if ((note->childCode == HELP_PAGE_TOPICS || note->childCode == HELP_PAGE_GROUPS) &&
            note->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && note->param) {
            const FrameNotifyMsg* group = reinterpret_cast<const FrameNotifyMsg*>(note->param);
            if (group->notifyId == NOTIFY_AVAILABLE) {
                const CtlFrameListShowItemMsg show{group->childCode, uint32_t(group->param != 0)};
                FrameSendMsg(note->childId, CTL_FRAME_LIST_MSG_SHOW_ITEM, const_cast<CtlFrameListShowItemMsg*>(&show),
                             nullptr);
                return 1;
            }
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        LayOutPage(frameId, size->width, size->height, true);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, LayOutPage(frameId, measure->width, 0, false)};
        return 1;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmHelpGuideProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateWindow(frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->childCode == HELP_CHILD_SEARCH && note->notifyId == NOTIFY_CLICKED) {
            Search(frameId);
            return 1;
        }
        if (note->childCode == HELP_CHILD_EDIT && note->notifyId == CTL_EDIT_NOTIFY_ENTER) {
            // Enter presses the button instead of searching here, which leaves the search to the
            // button's click notice handled above.
            if (const FrameId button = FrameGetChild(frameId, HELP_CHILD_SEARCH))
                CtlBtnClick(button);
            return 1;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        LayOutWindow(frameId, size->width, size->height);
        return 1;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- The link stand-in -------------------------------------------------------------------

namespace {

// What the placeholder remembers: its text, the last message that set a target and that message's
// value. A targetMsg of 0 means no target was set.
struct LinkHolder {
    std::u16string text;
    uint32_t targetMsg = 0;
    uint32_t value = 0;
};

LinkHolder* Link(const FrameMsgHdr* hdr) { return hdr->param ? reinterpret_cast<LinkHolder*>(*hdr->param) : nullptr; }

}  // namespace

int32_t GmHelpLinkPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<uintptr_t>(new LinkHolder);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Link(hdr);
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    LinkHolder* link = Link(hdr);
    if (!link)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case HELP_LINK_MSG_SET_TEXT: {
        const char16_t* text = static_cast<const char16_t*>(msg);
        // The text is copied, so the sender's buffer need not outlive the call; null becomes an
        // empty string.
        link->text = text ? text : u"";
        return 1;
    }
    case HELP_LINK_MSG_GET_TEXT:
        if (out)
            *static_cast<const char16_t**>(out) = link->text.c_str();
        return 1;
    case HELP_LINK_MSG_IS_AVAILABLE:
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        return 1;
    case HELP_LINK_MSG_GET_TARGET:
        if (out) {
            // The caller must provide room for two 32-bit values: the message id, then the value.
            static_cast<uint32_t*>(out)[0] = link->targetMsg;
            static_cast<uint32_t*>(out)[1] = link->value;
        }
        return 1;
    case HELP_LINK_MSG_URL:
    case HELP_LINK_MSG_QUEST:
    case HELP_LINK_MSG_SKILL:
    case HELP_LINK_MSG_PROFESSION:
        link->targetMsg = hdr->msgId;
        // For these messages the pointer is the value itself, as AddValueEntry sends it.
        link->value = uint32_t(reinterpret_cast<uintptr_t>(msg));
        return 1;
    case HELP_LINK_MSG_GUILD:
        link->targetMsg = hdr->msgId;
        // A guild link is sent a name and not a number, so only the kind of target is kept.
        link->value = 0;
        return 1;
    case HELP_LINK_MSG_MAP:
        link->targetMsg = hdr->msgId;
        // Here msg points at a map and kind pair; only the map is kept, and null gives 0.
        link->value = msg ? static_cast<const uint32_t*>(msg)[0] : 0;
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Returns the message that set the link's target and, if asked, its value. The pair starts as
// zeros, so a frame that does not answer reads as having no target.
uint32_t GmHelpLinkPlaceholderTarget(FrameId link, uint32_t* value) {
    uint32_t target[2] = {0, 0};
    FrameSendMsg(link, HELP_LINK_MSG_GET_TARGET, nullptr, target);
    if (value)
        *value = target[1];
    return target[0];
}
