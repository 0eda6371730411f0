// The address and tooltip of a web link: a page about a game object (a
// quest, a guild, a map, a skill, a profession) on the game's wiki, or one
// of the URL table's fixed addresses. The ids come from servers and the
// guild names from players, so a link whose id lies outside its table has
// no address (logged), a page name is always escaped, and the address is
// cut at 256 characters before an escape or a character it would split.
#pragma once

#include <cstdint>
#include <string>

enum UiWebLinkKind : uint32_t {
    UI_LINK_URL = 0,          // id: a URL id of the URL table
    UI_LINK_QUEST = 1,        // id: a challenge id
    UI_LINK_GUILD = 2,        // the guild name
    UI_LINK_MAP = 3,          // id: a map id; mapKind 0 outpost, 1 mission
    UI_LINK_SKILL = 4,        // id: a skill id
    UI_LINK_PROFESSION = 5,   // id: a profession id
    UI_LINK_TYPES = 6,
};

constexpr uint32_t UI_LINK_CHALLENGES = 1440;
constexpr uint32_t UI_LINK_MISSION_MAPS = 2;
constexpr uint32_t UI_LINK_ADDRESS_CHARS = 256;   // with the terminator
constexpr uint32_t UI_LINK_WIKI_URL_ID = 20;

struct UiWebLink {
    uint32_t kind = UI_LINK_URL;
    uint32_t id = 4;
    uint32_t mapKind = 0;
    std::u16string guildName;
};

// Whether the link's kind and values name a page (ids in their tables, a
// guild name that is not empty).
bool UiCtlWebLinkIsValid(const UiWebLink& link);
// The link's address, at most 255 characters; empty (and logged) for a link
// that names no page.
std::string UiCtlWebLinkBuildUrl(const UiWebLink& link);
// What the link's tooltip shows of an address: without the plain scheme
// prefix, and a wiki's host alone.
std::u16string UiCtlWebLinkTooltipText(const std::string& address);
