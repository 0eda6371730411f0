// The card carousel on the frame system and the recording back end: the
// fade-in on the fake clock, the springs, picks by mouse ray and by keys,
// the scroll that brings a choice into view, the layouts of 1, 2, 3 and
// many cards, captions, what it draws and what it releases.
#include "ui/pregame/uicardselect.h"

#include "engine/text/text.h"
#include "ui/pregame/uicard_fixture.h"
#include "ui/pregame/uicardpath.h"

#include <cmath>

namespace uicardtest {
namespace {

constexpr CardSelectSettings FOUR{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
// Three cards of six places stand well inside the screen.
constexpr CardSelectSettings SIX{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 6};
constexpr uint32_t NONE = uint32_t(-1);
// The carousel's keys: 28 (down) and 29 (left) step left, 30 (right) and
// 31 (up) step right.
constexpr uint32_t KEY_LEFT = 28, KEY_RIGHT = 30;

class CardSelectTest : public UiCardFixture {
protected:
    FrameId Make(const CardSelectSettings& settings, std::vector<bool> enabled) {
        m_settings = settings;
        Do([&] {
            m_cards = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 2, CardSelectProc,
                                  reinterpret_cast<uintptr_t>(&m_settings), nullptr);
            for (bool on : enabled) {
                uint32_t white = 0xFFFFFFFF;
                HGrMaterial material = GrMaterialCreateSolidPlain(&white);
                CardSelectAddCard add{on ? 1u : 0u, material, {0, 0, 1, 1}};
                FrameSendMsg(m_cards, CARD_SELECT_MSG_ADD_CARD, &add, nullptr);
                HandleClose(material);
            }
        });
        return m_cards;
    }
    CardSelectState State() {
        CardSelectState state{};
        EXPECT_TRUE(CardSelectGetState(m_cards, &state));
        return state;
    }
    CardSelectCardState Card(uint32_t index) {
        CardSelectCardState card{};
        EXPECT_TRUE(CardSelectGetCard(m_cards, index, &card)) << index;
        return card;
    }
    int32_t Selection() {
        int32_t selected = -2;
        Do([&] { FrameSendMsg(m_cards, CARD_SELECT_MSG_GET_SELECTION, nullptr, &selected); });
        return selected;
    }
    void Send(uint32_t msgId, uintptr_t value) {
        Do([=, this] { FrameSendMsg(m_cards, msgId, reinterpret_cast<void*>(value), nullptr); });
    }
    void Key(uint32_t key) { PressKey(key); }
    // Where the card's centre is on the screen, -1..1 each way.
    void ScreenOf(uint32_t index, float* x, float* y) {
        const CardSelectState state = State();
        const CardSelectCardState card = Card(index);
        const float across = std::tan(state.fov / 2);
        const float depth = card.origin.z + UI_CARD_EYE_DISTANCE;
        *x = card.origin.x / (depth * across);
        *y = card.origin.y * (float(SCREEN_W) / float(SCREEN_H)) / (depth * across);
    }
    // A click at the card's centre, then the mouse away from the cards.
    void Click(uint32_t index, bool doubleClick = false) {
        float x = 0, y = 0;
        ScreenOf(index, &x, &y);
        ClickAt(x, y, doubleClick);
        MouseAway();
    }
    uint32_t Count(uint32_t sound) const { return uint32_t(std::count(s_sounds.begin(), s_sounds.end(), sound)); }

    CardSelectSettings m_settings{};
    FrameId m_cards = 0;
};

TEST_F(CardSelectTest, CardsFlipUpOneAfterAnotherAndTheSpringsSettle) {
    Make(FOUR, {true, true, true});
    // The first render moved the phase on; nothing has faded yet.
    EXPECT_EQ(Card(0).fade, 0.0f);
    Step();
    EXPECT_EQ(State().fadePhase, 2u);
    EXPECT_EQ(Count(CARD_SELECT_SOUND_FADE_IN), 0u);
    // The clock runs in phase 2: the first card at once, the last after
    // half a second.
    Step();
    EXPECT_EQ(Count(CARD_SELECT_SOUND_FADE_IN), 1u);
    EXPECT_TRUE(Card(0).flags & CARD_SELECT_CARD_FADED_IN);
    EXPECT_FALSE(Card(2).flags & CARD_SELECT_CARD_FADED_IN);
    for (int i = 0; i < 16; ++i)
        Step();   // 0.27 s
    EXPECT_EQ(Count(CARD_SELECT_SOUND_FADE_IN), 2u);
    EXPECT_GT(Card(0).fade, Card(1).fade);
    EXPECT_EQ(Card(2).fade, 0.0f);
    EXPECT_FALSE(Card(2).flags & CARD_SELECT_CARD_VISIBLE) << "a card not yet faded is not drawn";
    Settle();
    EXPECT_EQ(Count(CARD_SELECT_SOUND_FADE_IN), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const CardSelectCardState card = Card(i);
        EXPECT_NEAR(card.fade, 1.0f, 1e-3f) << i;
        EXPECT_NEAR(card.scale, 1.0f, 1e-3f) << i;
        EXPECT_TRUE(card.flags & CARD_SELECT_CARD_VISIBLE) << i;
        EXPECT_GE(card.glowPhase, 0.0f);
        EXPECT_LT(card.glowPhase, 1.0f);
    }
    // Showing again restarts the fade.
    Send(CARD_SELECT_MSG_RESTART_FADE, 0);
    EXPECT_LT(Card(2).fade, 0.1f);
    Settle();
    EXPECT_EQ(Count(CARD_SELECT_SOUND_FADE_IN), 6u);
}

TEST_F(CardSelectTest, KeysStepToTheNextEnabledCardWrapping) {
    Make(FOUR, {true, false, true, true});
    Settle(40);
    struct Case {
        uint32_t key;
        int32_t expected;
    };
    // From no selection right starts after the last card and left before
    // the first; the disabled card is stepped over.
    const Case cases[] = {{KEY_RIGHT, 0}, {KEY_RIGHT, 2}, {KEY_RIGHT + 1, 3}, {KEY_RIGHT, 0},
                          {KEY_LEFT, 3},  {KEY_LEFT + 1, 2}, {KEY_LEFT, 0}};
    for (const Case& c : cases) {
        s_heard.clear();
        Key(c.key);
        EXPECT_EQ(Selection(), c.expected) << c.key;
        const std::vector<Heard> chosen = HeardOf(CARD_SELECT_NOTIFY_CHOSEN);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].a, 0u) << "no double click";
        EXPECT_EQ(chosen[0].b, uint32_t(c.expected));
        EXPECT_TRUE(Card(uint32_t(c.expected)).flags & CARD_SELECT_CARD_CHOSEN);
    }
    EXPECT_EQ(Count(CARD_SELECT_SOUND_CHOSEN), std::size(cases));
    // Left from none starts at the first card.
    Send(CARD_SELECT_MSG_SELECT, uintptr_t(-1));
    Key(KEY_LEFT);
    EXPECT_EQ(Selection(), 3);
    // With every card disabled the keys choose nothing.
    for (uintptr_t i = 0; i < 4; ++i)
        Send(CARD_SELECT_MSG_DISABLE_CARD, i);
    s_heard.clear();
    Key(KEY_RIGHT);
    EXPECT_TRUE(HeardOf(CARD_SELECT_NOTIFY_CHOSEN).empty());
}

TEST_F(CardSelectTest, MouseRaysPickTheCardUnderThem) {
    Make(SIX, {true, false, true});
    Settle();
    // Each card is hit at its centre.
    s_heard.clear();
    Click(0);
    Click(2);
    const std::vector<Heard> chosen = HeardOf(CARD_SELECT_NOTIFY_CHOSEN);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].a, 0u);
    EXPECT_EQ(chosen[0].b, 0u);
    EXPECT_EQ(chosen[1].a, 0u);
    EXPECT_EQ(chosen[1].b, 2u);
    EXPECT_EQ(Selection(), 2);
    EXPECT_FALSE(Card(0).flags & CARD_SELECT_CARD_CHOSEN);
    EXPECT_TRUE(Card(2).flags & CARD_SELECT_CARD_CHOSEN);
    // A disabled card tells the parent and changes nothing else.
    s_heard.clear();
    const uint32_t choices = Count(CARD_SELECT_SOUND_CHOSEN);
    Click(1);
    const std::vector<Heard> disabled = HeardOf(CARD_SELECT_NOTIFY_DISABLED_CLICK);
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].a, 1u);
    EXPECT_TRUE(HeardOf(CARD_SELECT_NOTIFY_CHOSEN).empty());
    EXPECT_EQ(Selection(), 2);
    EXPECT_EQ(Count(CARD_SELECT_SOUND_CHOSEN), choices);
    // Between the cards and above them nothing is hit.
    s_heard.clear();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ScreenOf(0, &x0, &y0);
    ScreenOf(1, &x1, &y1);
    ClickAt(0.5f * (x0 + x1), y0);
    ClickAt(x1, 0.95f);
    EXPECT_TRUE(HeardOf(CARD_SELECT_NOTIFY_CHOSEN).empty());
    EXPECT_TRUE(HeardOf(CARD_SELECT_NOTIFY_DISABLED_CLICK).empty());
}

TEST_F(CardSelectTest, TheChosenCardGrowsAndTheSelectedOneCountsAsHovered) {
    Make(FOUR, {true, true, true});
    Settle();
    s_heard.clear();
    s_sounds.clear();
    Click(1);
    Settle(60);
    EXPECT_NEAR(Card(1).scale, 1.2f, 1e-3f);
    EXPECT_NEAR(Card(0).scale, 1.0f, 1e-3f);
    // Under the mouse it was hovered; away from it, it stays so as the
    // selected card.
    EXPECT_TRUE(Card(1).flags & CARD_SELECT_CARD_HOVERED);
    std::vector<Heard> hovers = HeardOf(CARD_SELECT_NOTIFY_HOVER);
    ASSERT_FALSE(hovers.empty());
    EXPECT_EQ(hovers.front().a, 1u) << "under the mouse";
    EXPECT_EQ(hovers.back().b, 1u);
    EXPECT_EQ(Count(CARD_SELECT_SOUND_HOVER), hovers.size());
    // Selecting by message neither tells the parent nor plays the choice;
    // the hover follows the selection.
    s_heard.clear();
    s_sounds.clear();
    Send(CARD_SELECT_MSG_SELECT, 2);
    Step();
    EXPECT_EQ(Selection(), 2);
    EXPECT_TRUE(HeardOf(CARD_SELECT_NOTIFY_CHOSEN).empty());
    EXPECT_EQ(Count(CARD_SELECT_SOUND_CHOSEN), 0u);
    EXPECT_TRUE(Card(1).flags & CARD_SELECT_CARD_CHOSEN) << "the chosen flag stays";
    EXPECT_FALSE(Card(1).flags & CARD_SELECT_CARD_HOVERED);
    EXPECT_TRUE(Card(2).flags & CARD_SELECT_CARD_HOVERED);
    hovers = HeardOf(CARD_SELECT_NOTIFY_HOVER);
    ASSERT_EQ(hovers.size(), 2u);
    EXPECT_EQ(hovers[0].a, 0u);
    // An index beyond the cards leaves the selection.
    Send(CARD_SELECT_MSG_SELECT, 7);
    EXPECT_EQ(Selection(), 2);
}

TEST_F(CardSelectTest, DisablingTheSelectedCardMovesTheChoiceOn) {
    Make(FOUR, {true, true, false, true});
    Settle(40);
    Key(KEY_LEFT);   // from none: left of the first
    ASSERT_EQ(Selection(), 3);
    s_heard.clear();
    Send(CARD_SELECT_MSG_DISABLE_CARD, 3);
    EXPECT_EQ(Selection(), 0) << "wrapped past the disabled card";
    ASSERT_EQ(HeardOf(CARD_SELECT_NOTIFY_CHOSEN).size(), 1u);
    EXPECT_FALSE(Card(3).flags & CARD_SELECT_CARD_ENABLED);
    // Another card's change leaves the selection; enabling again.
    Send(CARD_SELECT_MSG_DISABLE_CARD, 1);
    EXPECT_EQ(Selection(), 0);
    Send(CARD_SELECT_MSG_ENABLE_CARD, 3);
    EXPECT_TRUE(Card(3).flags & CARD_SELECT_CARD_ENABLED);
    // Indices beyond the cards are ignored.
    Send(CARD_SELECT_MSG_DISABLE_CARD, 40);
    uint32_t visible = 7;
    Do([&] { FrameSendMsg(m_cards, CARD_SELECT_MSG_IS_CARD_VISIBLE, reinterpret_cast<void*>(uintptr_t(40)), &visible); });
    EXPECT_EQ(visible, 0u);
}

TEST_F(CardSelectTest, ManyCardsScrollTheChoiceIntoView) {
    Make(FOUR, std::vector<bool>(12, true));
    Settle(40);
    const CardSelectState start = State();
    EXPECT_EQ(start.scroll, 0.0f);
    // The last card is off the path until it is chosen.
    EXPECT_GT(Card(11).pathPosition, 1.0f);
    uint32_t visible = 9;
    Do([&] { FrameSendMsg(m_cards, CARD_SELECT_MSG_IS_CARD_VISIBLE, reinterpret_cast<void*>(uintptr_t(11)), &visible); });
    EXPECT_EQ(visible, 0u);
    for (int i = 0; i < 12; ++i)
        Key(KEY_LEFT);   // from none: 11, 10, ... wrapping
    EXPECT_EQ(Selection(), 0);
    Key(KEY_LEFT);
    EXPECT_EQ(Selection(), 11);
    Settle();
    const CardSelectCardState last = Card(11);
    EXPECT_GE(last.pathPosition, 0.0f);
    EXPECT_LE(last.pathPosition, 1.0f);
    EXPECT_TRUE(last.flags & CARD_SELECT_CARD_VISIBLE);
    // The scroll stops at its limit.
    const float limit = UiCardPathScrollLimit(12, 4);
    EXPECT_GE(State().scroll, -limit - 1e-4f);
    Send(CARD_SELECT_MSG_SELECT, 0);
    Settle();
    EXPECT_LE(State().scroll, limit + 1e-4f);
    EXPECT_GE(Card(0).pathPosition, 0.0f);
    EXPECT_TRUE(Card(0).flags & CARD_SELECT_CARD_VISIBLE);
    EXPECT_FALSE(Card(11).flags & CARD_SELECT_CARD_VISIBLE);
}

TEST_F(CardSelectTest, OneTwoAndThreeCardsAndTwoVisiblePositions) {
    struct Case {
        const char* name;
        CardSelectSettings settings;
        uint32_t count;
        std::vector<float> x;   // where the cards stand (0 width: on the path)
    };
    const Case cases[] = {
        {"one card", FOUR, 1, {0.0f}},
        {"two cards side by side", FOUR, 2, {-0.375f, 0.375f}},
        {"three cards on the path", FOUR, 3, {}},
        {"two visible positions", {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 2}, 4, {-1.125f, -0.375f, 0.375f, 1.125f}},
    };
    for (const Case& c : cases) {
        Make(c.settings, std::vector<bool>(c.count, true));
        Settle(60);
        EXPECT_EQ(State().count, c.count) << c.name;
        for (uint32_t i = 0; i < c.count; ++i) {
            const CardSelectCardState card = Card(i);
            EXPECT_TRUE(card.flags & CARD_SELECT_CARD_VISIBLE) << c.name << " " << i;
            EXPECT_TRUE(std::isfinite(card.origin.x) && std::isfinite(card.origin.z)) << c.name;
            if (!c.x.empty()) {
                EXPECT_NEAR(card.origin.x, c.x[i], 1e-5f) << c.name << " " << i;
                EXPECT_NEAR(card.origin.z, c.settings.middleDepth, 1e-5f) << c.name;
            }
        }
        if (c.x.empty()) {
            // On the path, left to right, the middle one at the middle.
            EXPECT_LT(Card(0).origin.x, Card(1).origin.x);
            EXPECT_LT(Card(1).origin.x, Card(2).origin.x);
            EXPECT_NEAR(Card(1).pathPosition, 0.5f, 1e-6f);
        }
        // Every card on the screen can be clicked where it stands.
        s_heard.clear();
        std::vector<uint32_t> clicked;
        for (uint32_t i = 0; i < c.count; ++i) {
            float x = 0, y = 0;
            ScreenOf(i, &x, &y);
            if (std::fabs(x) > 0.95f)
                continue;
            clicked.push_back(i);
            Click(i);
        }
        EXPECT_FALSE(clicked.empty()) << c.name;
        const std::vector<Heard> chosen = HeardOf(CARD_SELECT_NOTIFY_CHOSEN);
        ASSERT_EQ(chosen.size(), clicked.size()) << c.name;
        for (uint32_t i = 0; i < clicked.size(); ++i)
            EXPECT_EQ(chosen[i].b, clicked[i]) << c.name;
        Do([&] { FrameDestroy(m_cards); });
    }
}

TEST_F(CardSelectTest, CaptionsAreDecodedAndLaidOutAgainOnALanguageChange) {
    Make(FOUR, {true, false});
    m_turnStrings->SetString(5, u"Warrior");
    Do([&] {
        CardSelectSetCaption caption{0, 0, 0, TextEncodeId(5)};
        FrameSendMsg(m_cards, CARD_SELECT_MSG_SET_CAPTION, &caption, nullptr);
        CardSelectSetCaption vertical{1, CARD_SELECT_CAPTION_VERTICAL, 0, TextEncodeId(6)};
        FrameSendMsg(m_cards, CARD_SELECT_MSG_SET_CAPTION, &vertical, nullptr);
    });
    Settle(10);
    ASSERT_NE(Card(0).caption, nullptr);
    EXPECT_EQ(std::u16string(Card(0).caption), u"Warrior");
    ASSERT_NE(Card(1).caption, nullptr);
    EXPECT_EQ(std::u16string(Card(1).caption), u"Card");
    EXPECT_TRUE(Card(1).flags & CARD_SELECT_CARD_VERTICAL);
    const CardSelectState state = State();
    EXPECT_GT(state.captionPixels[0], 0.0f);
    EXPECT_GT(state.captionPixels[1], 0.0f);
    m_turnStrings->SetString(5, u"Krieger");
    Do([] { FrameSetLanguage(2, 0); });
    Settle(10);
    ASSERT_NE(Card(0).caption, nullptr);
    EXPECT_EQ(std::u16string(Card(0).caption), u"Krieger");
}

TEST_F(CardSelectTest, DrawsFacesAndHalosAndTheGlowOfTheSelectedCardOnly) {
    Make(FOUR, {true, true, true});
    Settle();
    auto Drawn = [&] {
        const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
        for (size_t i = frames.size(); i-- > 0;)
            if (frames[i].presented)
                return frames[i].items.size();
        return size_t(0);
    };
    const size_t without = Drawn();
    EXPECT_EQ(without, 3u * 2u) << "a face and a halo per card";
    Click(1);
    Settle(5);
    EXPECT_EQ(Drawn(), without + 2) << "the glow's two strips";
}

TEST_F(CardSelectTest, ClearAndDestroyReleaseTheCardsAndTheSharedHalo) {
    const uint32_t models = GrTestLiveCount(GR_TEST_MODEL);
    Make(FOUR, {true, true, true});
    Settle(20);
    EXPECT_GT(GrTestLiveCount(GR_TEST_MODEL), models);
    Send(CARD_SELECT_MSG_CLEAR, 0);
    Step();
    EXPECT_EQ(State().count, 0u);
    EXPECT_EQ(Selection(), -1);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), models);
    Make(FOUR, {true});
    Settle(5);
    Do([&] { FrameDestroy(m_cards); });
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), models);
}

}  // namespace
}  // namespace uicardtest
