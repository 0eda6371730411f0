// The trade window with both offers (the partner's complete, with its gold,
// and the player's own in the cart with the gold to give), and the NPC
// dialog with a page of answers, one of them a skill with its icon, drawn
// through the real front end and the Direct3D 9 back end on the OpenGL
// renderer with generated art, compared with golden images.
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charworldmsg.h"
#include "game/item/itemcli.h"
#include "game/trade/tradecli.h"
#include "testing/zv_test.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmview.h"
#include "ui/icons/uiicon.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/uimsg.h"

#include <map>
#include <string>
#include <vector>

namespace gmtradegolden {

using uigolden::SCREEN_H;

// The partner goes by two ids: the window is opened with the agent id, while the character fake
// gives a name only for the player id. The playerId set on the fake agent links 40 to 4.
constexpr uint32_t PARTNER_AGENT = 40;
constexpr uint32_t PARTNER_PLAYER = 4;
constexpr uint32_t MERCHANT = 50;
constexpr uint32_t SKILL = 101;

// Builds a coded text by hand: the literal marker, the characters as they are, the terminator of
// the literal and then the one that ends the whole text. "Ann" thus becomes six units.
std::u16string Literal(const std::u16string& plain) {
    std::u16string coded(1, CONCAT_LITERAL);
    coded += plain;
    coded += TERM_INTERMEDIATE;
    coded += TERM_FINAL;
    return coded;
}

// Kept at namespace scope because the fake's name callback captures nothing and returns a pointer
// into this string.
const std::u16string s_partner = Literal(u"Ann");
const std::u16string s_merchant = u"";

// The answers' frames (the nine-cell look, plain and hovered) and the two
// icon sheets: a light square per cell, so that each icon shows.
std::vector<UiArtFile> NpcArt() {
    std::vector<UiArtFile> files;
    for (auto [id, colour] : {std::pair{134696u, 0xE0303848u}, std::pair{134698u, 0xE0485868u}}) {
        // The fill's alpha is 0xE0, so what lies behind shows through a little, while the
        // two-pixel border set below (columns and rows 0, 1, 62 and 63) is opaque.
        UiArtFile frame{id, 64, 64, std::vector<uint32_t>(64 * 64, colour)};
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (x < 2 || x > 61 || y < 2 || y > 61)
                    frame.argb[y * 64 + x] = 0xFFB08A4A;
        files.push_back(std::move(frame));
    }
    // Both sheets have the same grid of 8 by 4 cells: 256 by 128 in cells of 32, and 128 by 64 in
    // cells of 16.
    for (auto [id, w, h, cell] : {std::tuple{144536u, 256u, 128u, 32u}, std::tuple{144537u, 128u, 64u, 16u}}) {
        UiArtFile sheet{id, w, h, std::vector<uint32_t>(w * h, 0)};
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t cx = x % cell, cy = y % cell;
                // The integer division leaves a clear margin around each square: with cells of 32
                // the margin is 6 and pixels 7 to 25 are filled, with cells of 16 it is 3 and
                // pixels 4 to 12 are. The rest stays 0, fully transparent. The colour alternates
                // by column, so neighbouring cells can be told apart.
                if (cx > cell / 5 && cx < cell - cell / 5 && cy > cell / 5 && cy < cell - cell / 5)
                    sheet.argb[y * w + x] = ((x / cell) % 2) ? 0xFF7FC0E0 : 0xFFE0C070;
            }
        files.push_back(std::move(sheet));
    }
    return files;
}

// The skill world's callback hands out this row's address, so it has to outlive the lambda that
// fills it in.
ConstSkillData s_skillRow{};

class GmTradeGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtIcons())
            art.push_back(std::move(file));
        for (UiArtFile& file : UiArtSkills())
            art.push_back(std::move(file));
        for (UiArtFile& file : UiArtItems())
            art.push_back(std::move(file));
        for (UiArtFile& file : NpcArt())
            art.push_back(std::move(file));
        return art;
    }
    // The NPC test encodes ids 900 and 1010 to 1014 itself, so those entries must stay in step
    // with its notice and its table of answers.
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{24, u"Cancel"},
                {35, u"Accept"},
                {1099, u"Trade with %str1%"},
                {1102, u"Change Offer"},
                {1104, u"%str1% offers:"},
                {1105, u"%str1% changed the offer (%num1% items)"},
                {1106, u"You offer:"},
                {1107, u"Submit Offer"},
                {73528, u"%str1% is choosing items (%num1%)"},
                {40466, u"The offer changed!"},
                {2498, u"%num1% Gold"},
                {2499, u"%num1% Platinum"},
                {2501, u"%num1% Platinum %num2% Gold"},
                {8, u"More about %str1%"},
                {900, u"Welcome, traveller. The roads are long and my wares are fair. What will it be?"},
                {1010, u"Show me your goods."},
                {1011, u"Teach me to strike harder."},
                {1012, u"Tell me about the ferry."},
                {1013, u"Farewell."},
                {1014, u"Goodbye"}};
    }
    void SetUp() override {
        uigolden::UiGoldenTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before anything else is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        InTurn([] {
            PrefTestingReset();
            PrefLoad();
            UiIconInit();
        });
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([] {
                // Undoes SetUp in reverse order, and before the base class takes down what it set
                // up.
                UiIconShutdown();
                PrefTestingReset();
            });
        uigolden::UiGoldenTest::TearDown();
    }
};

TEST_F(GmTradeGoldenTest, BothOffersWithTheirGold) {
    // Static, because the getOffer callback captures nothing and passes out pointers to these
    // entries.
    static const std::vector<TradeCliOfferEntry> s_partnerOffer = {{70, 1}, {71, 20}};
    static const std::vector<TradeCliOfferEntry> s_ownOffer = {{72, 1}};
    FrameId window = 0;
    InTurn([&window] {
        AvFakeReset();
        AvFakeAgent partner{PARTNER_AGENT};
        partner.playerId = PARTNER_PLAYER;
        AvFakeAddAgent(partner);
        // The fakes are installed by address and are still needed in the turns stepped after this
        // lambda has returned, hence the static storage here and for the two below.
        static CharCliFake s_char;
        // This callback answers with the coded form of the name and the next one with the plain
        // characters; both give null for other players.
        s_char.playerGetName = [](uint32_t player) -> const char16_t* {
            return player == PARTNER_PLAYER ? s_partner.c_str() : nullptr;
        };
        s_char.playerGetNameString = [](uint32_t player) -> const char16_t* {
            return player == PARTNER_PLAYER ? u"Ann" : nullptr;
        };
        CharCliSetFake(&s_char);
        static TradeCliFake s_trade;
        s_trade.request = [](const char*, uint32_t, uint32_t) { return true; };
        // The own side's answer, item 72 and 250 gold, matches what is put into the cart and the
        // gold field further down; a change to one needs the other.
        s_trade.getOffer = [](bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
            const auto& offer = partner ? s_partnerOffer : s_ownOffer;
            *gold = partner ? 1500 : 250;
            *count = uint32_t(offer.size());
            *entries = offer.data();
        };
        TradeCliSetFake(&s_trade);
        static ItemCliFake s_items;
        // Covers exactly the items of the two offers: 70 and 71 from the partner, 72 from the
        // player. The quantity of 20 for item 71 agrees with its offer entry.
        s_items.validate = [](uint32_t item) { return item >= 70 && item <= 72; };
        s_items.getQuantity = [](uint32_t item) -> uint32_t { return item == 71 ? 20 : 1; };
        s_items.getGold = []() -> uint32_t { return 5000; };
        ItemCliSetFake(&s_items);

        const UiMsgTradeOpened opened{0, PARTNER_AGENT};
        window = FrameCreate(0, 0, 71, GmTradeProc, reinterpret_cast<uintptr_t>(&opened), u"DlgTrade");
        FrameAddClass(window, UiCtlDlgProc, UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE);
        // The 440 is the height of 400 plus a margin of 40. The picture's 480 is likewise 40 + 400
        // + 40, so moving or resizing the window means changing the capture size too.
        FrameSetRect(window, {40, float(SCREEN_H) - 440}, {400, 400});
        // The partner's offer is complete; the player's own holds a ring
        // and 250 gold.
        FrameBroadcastMsg(UI_MSG_TRADE_FLAGS_CHANGED, nullptr, nullptr);
        const GmTradeCartEntry ring{72, 1};
        FrameSendMsg(FrameGetChild(window, TRADE_CHILD_CART_PLAYER), TRADE_CART_MSG_ADD,
                     const_cast<GmTradeCartEntry*>(&ring), nullptr);
        // The amount travels in the pointer argument itself; there is no record behind it.
        FrameSendMsg(FrameGetChild(window, TRADE_CHILD_GOLD_EDIT_PLAYER), GOLD_EDIT_MSG_SET,
                     reinterpret_cast<void*>(uintptr_t(250)), nullptr);
    });
    for (int i = 0; i < 70; ++i)
        Step(0);
    const GlImage image = NextFrame(480, 480);
    GlExpectGolden("ui_trade_window", image);
    InTurn([window] {
        // The window goes first, while the fakes it may still ask are installed.
        FrameDestroy(window);
        TradeCliSetFake(nullptr);
        CharCliSetFake(nullptr);
        ItemCliSetFake(nullptr);
        AvFakeReset();
    });
}

TEST_F(GmTradeGoldenTest, AnNpcPageOfAnswersWithASkill) {
    FrameId dialog = 0;
    InTurn([&dialog] {
        AvFakeReset();
        // The registration is made by name and lasts beyond the dialog, so the end of the test
        // clears it.
        GmViewRegisterProc("GmCtlSkillImageProc", GmCtlSkillImageProc);
        s_skillRow = {};
        s_skillRow.id = SKILL;
        s_skillRow.type = 4;
        s_skillRow.attribute = CONST_ATTRIBS;
        s_skillRow.kind = GM_SKILL_NO_TITLE;
        s_skillRow.relatedSkill = CONST_SKILLS;
        s_skillRow.icon = UI_ART_TEST_ICON_FIRST;
        // Knows one skill only, the one that the answer of type 27 carries as its extra value;
        // other ids get a null row and icon 0.
        static GmSkillWorld s_world;
        s_world.skillRow = [](uint32_t skill) -> const ConstSkillData* {
            return skill == SKILL ? &s_skillRow : nullptr;
        };
        s_world.iconFileId = [](uint32_t skill) { return skill == SKILL ? uint32_t(UI_ART_TEST_ICON_FIRST) : 0u; };
        GmSkillSetWorld(&s_world);
        // The notice holds only a pointer into this string, which therefore has to live until the
        // dialog has been created.
        const std::u16string words = TextEncodeId(900);
        const UiMsgNoticeText notice{UI_NOTICE_FROM_CHARACTER, MERCHANT, words.c_str()};
        dialog = FrameCreate(0, 0, 43, GmNpcProc, reinterpret_cast<uintptr_t>(&notice), u"NPCInteract");
        FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_FLAG_CLOSE);
        FrameSetRect(dialog, {40, float(SCREEN_H) - 440}, {340, 400});
        struct Entry {
            uint32_t type, text, value, extra;
        };
        // The second column is a string id, encoded in the loop. The second row, for instance, is
        // sent as type 27 with the coded text of 1011, value 2 and extra 101.
        const Entry entries[] = {{7, 1010, 1, 0}, {27, 1011, 2, SKILL}, {16, 1012, 3, 0}, {0, 1013, 128, 0},
                                 {12, 1014, 4, 0}};
        for (const Entry& entry : entries) {
            // The message points into this string, which lasts for one pass of the loop, so the
            // pointer is good only during the broadcast.
            const std::u16string text = TextEncodeId(entry.text);
            CharCliAgentDialogueMsg msg{entry.type, text.c_str(), entry.value, entry.extra};
            FrameBroadcastMsg(CharWorldUi::UI_MSG_AGENT_DIALOGUE, &msg, nullptr);
        }
    });
    for (int i = 0; i < 70; ++i)
        Step(0);
    // The width is 40 + 340 + 40, the dialog with the same margin on both sides.
    const GlImage image = NextFrame(420, 480);
    GlExpectGolden("ui_npc_dialog", image);
    InTurn([dialog] {
        // The skill world and the registered procedure stay until the dialog that uses them is
        // destroyed.
        FrameDestroy(dialog);
        GmSkillSetWorld(nullptr);
        GmViewClearProcs();
        AvFakeReset();
    });
}

}  // namespace gmtradegolden
