// Web links: the page name of each kind on the wiki's address, guild names
// escaped, ids out of their tables giving no address, the cut at 256
// characters and the tooltip's text.
#include "base/services/url.h"
#include "game/const/mission.h"
#include "ui/controls/uictlweblink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UiCtlWebLinkTest : public ::testing::Test {
protected:
    void SetUp() override { UrlSetLanguage(0); }
    static std::string Wiki(const std::string& page) {
        char address[UI_LINK_ADDRESS_CHARS];
        UrlBuild(UI_LINK_WIKI_URL_ID, page.c_str(), UI_LINK_ADDRESS_CHARS, address);
        return address;
    }
    static UiWebLink Link(uint32_t kind, uint32_t id, uint32_t mapKind = 0, std::u16string guild = u"") {
        UiWebLink link;
        link.kind = kind;
        link.id = id;
        link.mapKind = mapKind;
        link.guildName = std::move(guild);
        return link;
    }
};

// The first map of the given map type, or MISSIONS.
uint32_t MapOfType(uint32_t type, bool is) {
    for (uint32_t map = 0; map < MISSIONS; ++map)
        if (const ConstMissionClientData* row = ConstMissionGetClientData(map); row && (row->mapType == type) == is)
            return map;
    return MISSIONS;
}

TEST_F(UiCtlWebLinkTest, EachKindNamesItsPageOnTheWiki) {
    // The map table's rows are placeholders of map type 0 so far: the
    // explorable page is checked once a row of type 2 exists.
    const uint32_t explorable = MapOfType(2, true), mission = MapOfType(2, false);
    ASSERT_LT(mission, MISSIONS);
    char fixed[UI_LINK_ADDRESS_CHARS];
    UrlGet(4, UI_LINK_ADDRESS_CHARS, fixed);
    const struct {
        const char* name;
        UiWebLink link;
        std::string address;
    } cases[] = {
        {"a fixed address", Link(UI_LINK_URL, 4), fixed},
        {"a quest", Link(UI_LINK_QUEST, 12), Wiki("Link:Quest_12")},
        {"a guild of two words", Link(UI_LINK_GUILD, 0, 0, u"Iron Wolves"), Wiki("Guild:Iron_Wolves")},
        {"a guild name beyond ASCII", Link(UI_LINK_GUILD, 0, 0, u"Zo\u00eb \u00c5lund"),
         Wiki("Guild:Zo%C3%AB_%C3%85lund")},
        {"a guild name with a quote and an ampersand", Link(UI_LINK_GUILD, 0, 0, u"A\"&B"), Wiki("Guild:A%22%26B")},
        {"an outpost", Link(UI_LINK_MAP, mission, 0), Wiki("Link:Outpost_" + std::to_string(mission))},
        {"a mission", Link(UI_LINK_MAP, mission, 1), Wiki("Link:Mission_" + std::to_string(mission))},
        {"a skill", Link(UI_LINK_SKILL, 5), Wiki("Link:Skill_5")},
        {"a profession", Link(UI_LINK_PROFESSION, 3), Wiki("Link:Skills_for_profession_3")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(UiCtlWebLinkIsValid(c.link)) << c.name;
        EXPECT_EQ(UiCtlWebLinkBuildUrl(c.link), c.address) << c.name;
    }
    if (explorable < MISSIONS) {
        EXPECT_EQ(UiCtlWebLinkBuildUrl(Link(UI_LINK_MAP, explorable, 1)),
                  Wiki("Link:Explorable_" + std::to_string(explorable)));
        EXPECT_EQ(UiCtlWebLinkBuildUrl(Link(UI_LINK_MAP, explorable, 0)),
                  Wiki("Link:Outpost_" + std::to_string(explorable)));
    }
}

// Ids reach the links from servers (quest ids of the help guide, URL ids
// of NPC answers): one outside its table gives no address.
TEST_F(UiCtlWebLinkTest, AnIdOutsideItsTableGivesNoAddress) {
    const struct {
        const char* name;
        UiWebLink link;
    } cases[] = {
        {"URL id 0", Link(UI_LINK_URL, URL_ID_NONE)},
        {"URL id past the table", Link(UI_LINK_URL, URL_IDS)},
        {"challenge 1440", Link(UI_LINK_QUEST, UI_LINK_CHALLENGES)},
        {"no guild name", Link(UI_LINK_GUILD, 0)},
        {"map past the table", Link(UI_LINK_MAP, MISSIONS)},
        {"map kind 2", Link(UI_LINK_MAP, 1, 2)},
        {"skill past the table", Link(UI_LINK_SKILL, CONST_SKILLS)},
        {"profession 11", Link(UI_LINK_PROFESSION, CHAR_PROFESSIONS)},
        {"no kind", Link(UI_LINK_TYPES, 1)},
        {"a huge id", Link(UI_LINK_SKILL, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(UiCtlWebLinkIsValid(c.link)) << c.name;
        EXPECT_EQ(UiCtlWebLinkBuildUrl(c.link), "") << c.name;
    }
}

// A long guild name of two-byte characters: the address stops before the
// escape, and before the character, that would not fit whole.
TEST_F(UiCtlWebLinkTest, ALongAddressIsCutBeforeAWholeCharacter) {
    for (size_t pad = 0; pad < 3; ++pad) {
        SCOPED_TRACE(pad);
        const std::u16string name = std::u16string(pad, u'a') + std::u16string(120, u'\u00e9');
        const std::string address = UiCtlWebLinkBuildUrl(Link(UI_LINK_GUILD, 0, 0, name));
        ASSERT_FALSE(address.empty());
        EXPECT_LE(address.size(), UI_LINK_ADDRESS_CHARS - 1);
        EXPECT_GT(address.size(), UI_LINK_ADDRESS_CHARS - 7) << "no more cut than one character";
        // Every escape whole, and the escapes come in pairs of one é each.
        const size_t guild = address.find("Guild:") + 6 + pad;
        const std::string tail = address.substr(guild);
        EXPECT_EQ(tail.size() % 6, 0u) << tail;
        for (size_t at = 0; at + 6 <= tail.size(); at += 6)
            EXPECT_EQ(tail.substr(at, 6), "%C3%A9") << at;
    }
}

TEST_F(UiCtlWebLinkTest, TheTooltipLeavesOutTheSchemeAndShowsAWikiByItsHost) {
    const struct {
        std::string address;
        std::u16string shown;
    } cases[] = {
        {"http://www.example.com/a/b", u"www.example.com/a/b"},
        {"HTTP://www.example.com/a", u"www.example.com/a"},
        {"https://www.example.com/a", u"www.example.com/a"},
        {"http://wiki.example.org/Link:Quest_12", u"wiki.example.org"},
        {"https://wiki.example.org/Guild:A", u"wiki.example.org"},
        {"ftp://files.example.org/x", u"ftp://files.example.org/x"},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlWebLinkTooltipText(c.address), c.shown) << c.address;
}

}  // namespace
