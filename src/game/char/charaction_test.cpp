/*
 * Tests which messages the requests send, and in which states of the controlled character or the
 * map they send none. The fixture collects what is sent in m_sent, and the tests compare either
 * its words or the number of records of one kind. SetUp creates character 1 for the player, and
 * the tests change the map, the status or the held items between calls.
 */
#include "game/char/char_fixture.h"

#include "engine/map/map.h"
#include "game/char/charaction.h"
#include "game/char/charmsgs.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

class CharActionTest : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_playerId = 1;
        CharCliPlayerSet(1, 1, {}, u"Me");
        MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
        // Checked here because the tests use Char(1) without a check of their own.
        ASSERT_NE(Char(1), nullptr);
    }
    // The words of every message sent, in order.
    std::vector<std::vector<uint32_t>> Words() const {
        std::vector<std::vector<uint32_t>> out;
        for (const Sent& s : m_sent) {
            // Counts whole words of 4 bytes; a remainder would be dropped. Copying with memcpy
            // avoids reading the byte buffer through a pointer to words.
            std::vector<uint32_t> words(s.bytes.size() / 4);
            std::memcpy(words.data(), s.bytes.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
};

// Each request under each check: alive on a game map, alive elsewhere, and
// dead.
TEST_F(CharActionTest, EachRequestSendsItsMessageOnlyWhenItsChecksPass) {
    struct Case {
        const char* name;
        std::function<void()> call;
        // The message number comes first, then the fields in record order: attack on agent 7 with
        // call 1 is 44, 7, 1.
        std::vector<uint32_t> words;
        // Alive on a game map has no flag, since every case must send there.
        bool outpost, dead;   // sent in each situation
    };
    const Case cases[] = {
        {"call", [] { CharCliSendTargetCall(10, 7); }, {40, 10, 7}, true, true},
        {"attack", [] { CharCliWorldAction0(7, 1); }, {44, 7, 1}, false, true},
        {"follow", [] { CharCliWorldAction1(7); }, {57, 7}, true, false},
        {"interact", [] { CharCliWorldAction2(7, 0); }, {63, 7, 0}, true, false},
        {"pick up", [] { CharCliWorldAction3(7, 1); }, {69, 7, 1}, true, false},
        {"use", [] { CharCliWorldAction4(7, 0); }, {87, 7, 0}, true, false},
        {"cancel", [] { CharCliActionCancel(); }, {46}, true, false},
        {"agent of the party", [] { CharCliGameViewAgent(7); }, {72, 7}, true, true},
        {"player of the party", [] { CharCliGameViewValue(3); }, {74, 3}, true, true},
        {"gadget", [] { CharCliGameViewAgentValue(7, 9); }, {88, 7, 9}, true, false},
        {"drop item", [] { CharCliGameViewRequest(5); }, {50, 5, 1}, false, true},
        {"drop items", [] { CharCliGameViewRequest2(5, 4); }, {50, 5, 4}, false, true},
        {"drop gold", [] { CharCliGameViewConfirm(25); }, {53, 25}, true, true},
        {"observe", [] { CharCliObserveFollow(2); }, {37, 2}, true, true},
        {"call buff", [] { CharCliCallBuff(7, 3); }, {38, 7, 3}, true, true},
        {"call weapons", [] { CharCliCallWeaponSet(7, 3, 4); }, {43, 7, 3, 4}, true, true},
        {"own effect", [] { CharCliCallOwnEffect(4); }, {47, 4}, true, true},
        {"item use", [] { CharCliItemUse(9); }, {54, 9}, true, true},
        {"weapon set", [] { CharCliWeaponSetSelect(1); }, {56, 1}, true, true},
        {"faction adjust", [] { CharCliGuildFactionAdjust(1, 2, 3); }, {59, 1, 2, 3}, true, false},
        {"dialog choice", [] { CharCliSendDialogChoice(4); }, {65, 4}, true, false},
        {"skill place", [] { CharCliSkillPlace(5); }, {66, 5}, true, false},
        {"deck", [] { CharCliDeckSelect(7, 2); }, {71, 7, 2}, true, true},
        {"dialog", [] { CharCliGameViewDialog(7); }, {79, 7}, true, false},
        {"trader quote", [] { CharCliTraderQuote(2); }, {81, 2}, true, false},
        {"item action", [] { CharCliItemAction(1, 2, 3); }, {85, 1, 2, 3}, true, true},
        {"npc dialog", [] { CharCliNpcDialog(3); }, {89, 3}, true, false},
        {"title", [] { CharCliTitleSelect(6); }, {94, 6}, true, true},
        {"title clear", [] { CharCliTitleClear(); }, {95}, true, true},
        {"capture", [] { CharCliSkillCapture(8); }, {97, 8}, true, true},
        {"create choice", [] { CharCliCreateChoice(1, 2); }, {102, 1, 2}, true, true},
    };
    for (const Case& c : cases) {
        struct Situation {
            const char* name;
            uint32_t map;
            uint32_t status;
            bool sent;
        };
        // The dead situation stays on a game map, so a refusal there comes from the status and not
        // from the kind of map.
        const Situation situations[] = {
            {"game map", CHAR_MAP_GAME, 0, true},
            {"outpost", 0, 0, c.outpost},
            {"dead", CHAR_MAP_GAME, CHAR_STATUS_DEAD, c.dead},
        };
        for (const Situation& s : situations) {
            s_map = s.map;
            // The status is written for every situation, so the dead one does not carry into the
            // next case. m_sent is cleared afterwards, so only the request's own messages are
            // compared.
            CharCliAgentSetStatus(1, s.status);
            m_sent.clear();
            c.call();
            const auto expected = s.sent ? std::vector<std::vector<uint32_t>>{c.words}
                                         : std::vector<std::vector<uint32_t>>{};
            // Comparing the full list also catches a second message, and for a refused request any
            // message at all.
            EXPECT_EQ(Words(), expected) << c.name << ", " << s.name;
        }
    }
}

TEST_F(CharActionTest, TheBundleDropsOnlyWhenTheCharacterHoldsOne) {
    CharCliDropBundle();
    EXPECT_TRUE(m_sent.empty());
    // Held type and item slot are both needed: the type alone sends nothing, and once slot 0 holds
    // item 44 the message goes out as its number alone, 52, without the item.
    Char(1)->m_heldType = CHAR_HELD_BUNDLE;
    CharCliDropBundle();
    EXPECT_TRUE(m_sent.empty()) << "a bundle kind with nothing in the hands";
    Char(1)->m_equip[0] = 44;
    CharCliDropBundle();
    EXPECT_EQ(Words(), (std::vector<std::vector<uint32_t>>{{52}}));
}

}  // namespace

namespace {

TEST_F(CharActionTest, MapPingsNeedAPointOfTheMap) {
    ASSERT_TRUE(MapIsCreated());
    CRect rect;
    MapGetRect(&rect);
    // NaN compares false with every bound, so a check that only looks for points outside would let
    // it through.
    CharCliMapPingSend(NAN, 0, 1);
    // The rectangle is half open: x1 is already outside, while x0 further down is still inside.
    CharCliMapPingSend(rect.x1, m_centre.y, 1);
    EXPECT_TRUE(m_sent.empty());
    CharCliMapPingSend(rect.x0, m_centre.y, 1);
    EXPECT_EQ(SentOf<CharSendMapPing>(CHAR_CMSG_MAP_PING).size(), 1u);
    CharCliAgentSetStatus(1, CHAR_STATUS_DEAD);
    // m_sent is not cleared, so a count that stays at 1 means the dead character's ping added
    // nothing.
    CharCliMapPingSend(rect.x0, m_centre.y, 1);
    EXPECT_EQ(SentOf<CharSendMapPing>(CHAR_CMSG_MAP_PING).size(), 1u);
}

}  // namespace
