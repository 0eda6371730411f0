// The help guide: a search box that opens the game's web help with the
// typed words, and a page of link lists: general topics and five groups
// that follow play (quests and the current map, guilds, recently visited
// maps, recently seen skills, the player's professions and skill bar).
// Beside it, the help guide's context keeps the recent maps and skills
// while the game UI lives.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t HELP_RECENT_MISSIONS_MAX = 5;
constexpr uint32_t HELP_RECENT_SKILLS_MAX = 18;
constexpr uint32_t HELP_RECENT_SKILLS_LISTED = 10;

// The context, made and ended with the game UI's context and cleared with
// it (GmContextAddSubContext).
void HelpGuideContextCreate();
void HelpGuideContextDestroy();
void HelpGuideContextClear();
bool HelpGuideContextExists();
// A map entered (map < MISSIONS, kind MISSION_MAP_OUTPOST or _GAME) and a
// skill seen (< CONST_SKILLS): most recent first; the same key at the head
// changes nothing and broadcasts nothing.
void HelpGuideAddRecentMission(uint32_t map, uint32_t mapKind);
void HelpGuideAddRecentSkill(uint32_t skill);
uint32_t HelpGuideRecentMissionCount();
void HelpGuideRecentMission(uint32_t index, uint32_t* map, uint32_t* mapKind);
uint32_t HelpGuideRecentSkillCount();
uint32_t HelpGuideRecentSkill(uint32_t index);

// Group types of the page.
enum HelpEntryGroupType : uint32_t {
    HELP_GROUP_QUESTS = 0,
    HELP_GROUP_GUILDS = 1,
    HELP_GROUP_RECENT_MAPS = 2,
    HELP_GROUP_RECENT_SKILLS = 3,
    HELP_GROUP_OWN = 4,
    HELP_GROUP_TOPICS = 5,
    HELP_ENTRY_GROUP_TYPES = 6,
};
constexpr uint32_t HELP_GROUP_STYLE_HEADER = 0x1000;
// Children of the window and of its page.
constexpr int32_t HELP_CHILD_SEARCH = 0;
constexpr int32_t HELP_CHILD_EDIT = 1;
constexpr int32_t HELP_CHILD_DIVIDER = 2;
constexpr int32_t HELP_CHILD_VIEW = 3;
constexpr int32_t HELP_PAGE_TOPICS = 0;
constexpr int32_t HELP_PAGE_GROUPS = 1;
constexpr int32_t HELP_GROUP_HEADER = 0;
constexpr int32_t HELP_GROUP_ENTRIES = 1;

// The messages a link entry gets: its text, then what it links to.
enum HelpLinkMsgId : uint32_t {
    HELP_LINK_MSG_URL = 70,          // value: URL id
    HELP_LINK_MSG_QUEST = 71,        // value: quest id
    HELP_LINK_MSG_GUILD = 72,        // msg: the guild's name
    HELP_LINK_MSG_MAP = 73,          // msg: const uint32_t[2] {map, kind}
    HELP_LINK_MSG_SKILL = 74,        // value: skill
    HELP_LINK_MSG_PROFESSION = 75,   // value: profession
    HELP_LINK_MSG_GET_TEXT = 76,     // out: const char16_t* (coded)
    HELP_LINK_MSG_IS_AVAILABLE = 77, // out: uint32_t
    HELP_LINK_MSG_SET_TEXT = 78,     // msg: coded text
    // The stand-in's own: out uint32_t[2] {target message, value}.
    HELP_LINK_MSG_GET_TARGET = 79,
};
// The group's message: out uint32_t, 1 while one of its pages is available.
constexpr uint32_t HELP_GROUP_MSG_PAGES_AVAILABLE = 70;

// The wiki entry text of a map: string 70139 with the map's name and the
// type text of its map type and kind (string 3 when the table has none).
uint32_t HelpGuideMapTypeText(uint32_t mapType, uint32_t mapKind);

int32_t GmHelpGuideProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmHelpGuidePageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmHelpEntryGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Stands for the web-link control until it is built: it keeps the text and
// the target it is given and counts its page as available.
int32_t GmHelpLinkPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The target the placeholder was given: the message id and its value (the
// map for HELP_LINK_MSG_MAP); 0 for none.
uint32_t GmHelpLinkPlaceholderTarget(FrameId link, uint32_t* value);
