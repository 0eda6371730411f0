// The character selector: cards from the account's characters and their
// summaries, empty slots, selection by name, removal and renaming, the
// choice passed on to the select screen, the region backgrounds, and the
// portraits with and without render targets.
#include "ui/pregame/uicharselector.h"

#include "game/const/mission.h"
#include "game/summary/charsummary.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/uicard_fixture.h"

#include <cstring>

namespace uicardtest {
namespace {

GcCharacterInfo Character(const char16_t* name, uint32_t mapId) {
    GcCharacterInfo info{};
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS && name[i]; ++i)
        info.name[i] = name[i];
    CCharSummary summary;
    summary.m_appearance = 1u << 20;
    summary.m_mapId = mapId;
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    info.summaryBytes = std::min<uint32_t>(bytes.Count(), GC_CHARACTER_SUMMARY_BYTES);
    std::memcpy(info.summary, bytes.Ptr(), info.summaryBytes);
    return info;
}

class CharSelectorTest : public UiCardFixture {
protected:
    void SetUp() override {
        UiCardFixture::SetUp();
        s_hostReads = HostReads::SELECTOR;
        Do([this] { m_selector = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 21, UiCharSelectorProc, 0, u"Selector"); });
        m_cards = FrameGetChild(m_selector, UI_CHAR_SELECTOR_CHILD_CARDS);
    }
    void TearDown() override {
        for (CCharModel* model : m_models)
            model->Release();
        UiCardFixture::TearDown();
    }
    void Add(const char16_t* name, uint32_t mapId = 1, bool withModel = false) {
        Do([&] {
            if (!name) {
                UiCharSelectorAdd add{nullptr, nullptr};
                FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_ADD, &add, nullptr);
                return;
            }
            const GcCharacterInfo info = Character(name, mapId);
            CCharModel* model = nullptr;
            if (withModel) {
                model = new CCharModel;
                model->AddRef();
                m_models.push_back(model);
            }
            UiCharSelectorAdd add{&info, model};
            FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_ADD, &add, nullptr);
        });
    }
    int32_t Selection() {
        int32_t selected = -2;
        Do([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &selected); });
        return selected;
    }
    void SelectName(const char16_t* name) {
        Do([=, this] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(name), nullptr); });
    }
    std::u16string Name(uint32_t slot) {
        const char16_t* name = UiCharSelectorSlotName(m_selector, slot);
        return name ? std::u16string(name) : u"(empty)";
    }

    FrameId m_selector = 0;
    FrameId m_cards = 0;
    std::vector<CCharModel*> m_models;
};

TEST_F(CharSelectorTest, OneCardPerSlotFromTheCharacters) {
    ASSERT_NE(m_cards, 0u);
    Add(u"Ayla");
    Add(u"Brun");
    Add(nullptr);
    Add(u"Cato");
    Settle(40);
    EXPECT_EQ(UiCharSelectorSlotCount(m_selector), 4u);
    CardSelectState cards{};
    ASSERT_TRUE(CardSelectGetState(m_cards, &cards));
    EXPECT_EQ(cards.count, 4u) << "an empty slot has a card too";
    EXPECT_EQ(Name(0), u"Ayla");
    EXPECT_EQ(Name(2), u"(empty)");
    EXPECT_EQ(Name(3), u"Cato");
    for (uint32_t i = 0; i < 4; ++i) {
        CardSelectCardState card{};
        ASSERT_TRUE(CardSelectGetCard(m_cards, i, &card));
        EXPECT_TRUE(card.flags & CARD_SELECT_CARD_ENABLED) << i;
        EXPECT_TRUE(card.flags & CARD_SELECT_CARD_VISIBLE) << i;
    }
    // Clearing empties both.
    Do([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr); });
    EXPECT_EQ(UiCharSelectorSlotCount(m_selector), 0u);
    ASSERT_TRUE(CardSelectGetState(m_cards, &cards));
    EXPECT_EQ(cards.count, 0u);
}

TEST_F(CharSelectorTest, SelectionByNameAndTheChoicePassedOn) {
    Add(u"Ayla");
    Add(nullptr);
    Add(u"Cato");
    Settle(20);
    SelectName(u"Cato");
    EXPECT_EQ(Selection(), 2);
    SelectName(u"Nobody");
    EXPECT_EQ(Selection(), 2) << "an unknown name leaves the selection";
    SelectName(u"cato");
    EXPECT_EQ(Selection(), 2) << "names compare with their case";
    SelectName(nullptr);
    EXPECT_EQ(Selection(), -1);
    // The carousel's choice goes to the select screen with the name.
    s_heard.clear();
    PressKey(30);   // from none: the first
    PressKey(30);   // the empty slot
    std::vector<Heard> chosen;
    for (const Heard& h : s_heard)
        if (h.child == 21 && h.notifyId == UI_CHAR_SELECTOR_NOTIFY_CHOSEN)
            chosen.push_back(h);
    ASSERT_EQ(chosen.size(), 2u);
    ASSERT_EQ(s_heardNames.size(), 2u);
    EXPECT_EQ(s_heardNames[0], u"Ayla");
    EXPECT_EQ(chosen[0].b, 0u);
    EXPECT_EQ(s_heardNames[1], u"(none)");
    EXPECT_EQ(chosen[1].b, 1u);
    EXPECT_EQ(chosen[1].a, 0u);
}

TEST_F(CharSelectorTest, RemovingKeepsTheLaterIndicesAndRenamingFindsTheCard) {
    Add(u"Ayla");
    Add(u"Brun");
    Add(u"Cato");
    Settle(10);
    Do([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(u"Brun"), nullptr); });
    EXPECT_EQ(UiCharSelectorSlotCount(m_selector), 3u);
    EXPECT_EQ(Name(1), u"(empty)");
    EXPECT_EQ(Name(2), u"Cato");
    SelectName(u"Cato");
    EXPECT_EQ(Selection(), 2);
    UiCharSelectorRename rename{u"Cato", u"Catalina"};
    Do([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_RENAME, &rename, nullptr); });
    EXPECT_EQ(Name(2), u"Catalina");
    SelectName(u"Ayla");
    SelectName(u"Catalina");
    EXPECT_EQ(Selection(), 2);
    // A name of the full twenty characters has no terminator in the record.
    UiCharSelectorRename longName{u"Catalina", u"Abcdefghijklmnopqrstuvwxyz"};
    Do([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_RENAME, &longName, nullptr); });
    SelectName(u"Abcdefghijklmnopqrst");
    EXPECT_EQ(Selection(), 2);
}

TEST(UiCharSelectorRegion, BackgroundByTheRegionOfTheMap) {
    // Region 7's art for what does not name a known region.
    EXPECT_EQ(UiCharSelectorCardArt(7), 164404u);
    EXPECT_EQ(UiCharSelectorCardArt(0), 164400u);
    EXPECT_EQ(UiCharSelectorCardArt(21), 293931u);
    EXPECT_EQ(UiCharSelectorCardArt(26), 164400u);
    EXPECT_EQ(UiCharSelectorCardArt(27), 164404u);
    const GcCharacterInfo known = Character(u"A", 1);
    const ConstMissionClientData* data = ConstMissionGetClientData(1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(UiCharSelectorRegion(known.summaryBytes, known.summary), data->region < 27 ? data->region : 7u);
    const GcCharacterInfo farAway = Character(u"B", MISSIONS);
    EXPECT_EQ(UiCharSelectorRegion(farAway.summaryBytes, farAway.summary), 7u);
    const uint8_t garbage[5] = {0xFF, 1, 2, 3, 4};
    EXPECT_EQ(UiCharSelectorRegion(sizeof(garbage), garbage), 7u);
    EXPECT_EQ(UiCharSelectorRegion(0, nullptr), 7u);
}

TEST_F(CharSelectorTest, WithoutRenderTargetsTheCardsKeepTheirBackgrounds) {
    // The recording adapter reports no render-target capability by default.
    EXPECT_FALSE(UiCharSelectorHasPortraits(m_selector));
    Add(u"Ayla", 1, true);
    Settle(10);
    EXPECT_EQ(UiCharSelectorPortraitsDrawn(m_selector), 0u);
}

// On a device that renders to textures each character with a model gets a
// portrait drawn into its own target: the portrait's model list takes its
// quad before its view, and the cards show the targets.
class CharSelectorPortraitTest : public CharSelectorTest {
protected:
    CharSelectorPortraitTest() { m_caps = 0x40 | GR_CAPS_RENDER_TARGET | GR_CAPS_RENDER_TARGET_DEPTH; }
    void SetUp() override {
        CharSelectorTest::SetUp();
        // The device reports what it can once its settings are applied, as
        // the program's are long before character select: the selector is
        // made again after that.
        Do([] { GrDeviceSetMode(nullptr, 2); });   // windowed
        Do([this] {
            FrameDestroy(m_selector);
            m_selector = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 21, UiCharSelectorProc, 0, u"Selector");
        });
        m_cards = FrameGetChild(m_selector, UI_CHAR_SELECTOR_CHILD_CARDS);
    }
};

TEST_F(CharSelectorPortraitTest, WithRenderTargetsEachModelledCharacterGetsItsPortrait) {
    ASSERT_TRUE(UiCharSelectorHasPortraits(m_selector));
    Add(u"Ayla", 1, true);
    Add(u"Bram", 2, true);
    Add(nullptr);
    Settle(10);
    EXPECT_GE(UiCharSelectorPortraitsDrawn(m_selector), 2u);
    EXPECT_EQ(Name(0), u"Ayla");
    EXPECT_EQ(Name(1), u"Bram");
}

}  // namespace
}  // namespace uicardtest
