// The account pages' shared elements: the campaigns an account shows and
// the banner's style word kept per page.
#include "ui/account/elements/actelements.h"

#include "engine/controls/ctl_test_util.h"
#include "engine/text/text_testing.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// Checks the campaigns element and the title banner with access words and a tint function that the
// tests control. The words are read when the element is created, so a case sets them first. Each
// banner paint logs its hue and saturation, which shows how a style word reaches the drawing.
// Frames are destroyed at the end of each case so that the next can reuse their child codes.
struct Words {
    uint64_t a = 0, b = 0;
    std::vector<std::pair<float, float>> tints;   // {hue, saturation} per banner drawn
};
Words s_words;

class ActElementsTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_words = Words{};
        // Brightness, contrast and lightness are dropped because the banner passes constants for
        // them; hue and saturation are what the style word changes.
        const ActElementServices services{[] { return s_words.a; }, [] { return s_words.b; },
                                          [](HGrTexture, float, float, float hue, float saturation, float) {
                                              s_words.tints.push_back({hue, saturation});
                                          }};
        ActElementsSetServices(&services);
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
    }
    void TearDown() override {
        ActElementsSetServices(nullptr);
        m_strings.reset();
        CtlTest::TearDown();
    }
    std::unique_ptr<CTextSourceFake> m_strings;
};

TEST_F(ActElementsTest, TheCampaignsElementListsWhatTheAccessWordsHold) {
    struct Case {
        const char* name;
        uint64_t a, b;
        bool shown;
        bool rows[4];
    };
    // 0x5 is binary 101, so rows 0 and 2 appear. 0x7 gives rows 0 to 2, and the fourth row comes
    // from bit 17 of word B. The second case sets that same bit with A zero and expects nothing.
    const Case cases[] = {
        {"nothing", 0, 0, false, {false, false, false, false}},
        {"word B alone shows nothing", 0, uint64_t(1) << 17, false, {false, false, false, false}},
        {"the first and third", 0x5, 0, true, {true, false, true, false}},
        {"all four", 0x7, uint64_t(1) << 17, true, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before FrameCreate, since the element reads the words while it handles its
        // creation and not again.
        s_words = {c.a, c.b, {}};
        const FrameId campaigns = FrameCreate(m_parent, 0, 0, ActCampaignsProc, 0, u"Campaigns");
        FrameSetRect(campaigns, {0, 0}, {300, 400});
        Step();
        EXPECT_EQ(FrameIsShown(campaigns) != 0, c.shown);
        EXPECT_EQ(FrameGetChild(campaigns, ACT_CAMPAIGNS_CHILD_HEADING) != 0, c.shown);
        for (int32_t row = 0; row < 4; ++row)
            EXPECT_EQ(FrameGetChild(campaigns, row + 1) != 0, c.rows[row]) << row;
        FrameDestroy(campaigns);
        Step();
    }
}

TEST_F(ActElementsTest, TheBannerIsTintedByThePagesStyle) {
    struct Case {
        uint32_t style;
        float hue, saturation;
    };
    // Styles 0 and 1 share a tint, as do 4 and 5, but 8 and 9 differ: the lowest bit matters only
    // together with 8 in these cases.
    const Case cases[] = {{0, 0, 1}, {4, -3, 1}, {8, -1.6f, 0.46f}, {1, 0, 1}, {5, -3, 1}, {9, -2.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Drops the tints of the previous page, so the last entry checked below belongs to this
        // one.
        s_words.tints.clear();
        const FrameId page = FrameCreate(m_parent, 0, 1, FrameDefProc, 0, nullptr);
        FrameSetRect(page, {0, 0}, {600, 400});
        ActTitleBannerAdd(page, c.style);
        Step();
        Step();
        // Must end the test on failure, because back() on an empty vector is undefined.
        ASSERT_FALSE(s_words.tints.empty()) << "the banner was drawn";
        EXPECT_EQ(s_words.tints.back(), std::make_pair(c.hue, c.saturation));
        FrameDestroy(page);
        Step();
    }
}

// Uses two live pages with different styles: a style word shared by the class would make both read
// 8, the last one set.
TEST_F(ActElementsTest, APageKeepsItsBannerStyle) {
    const FrameId a = FrameCreate(m_parent, 0, 1, FrameDefProc, 0, nullptr);
    const FrameId b = FrameCreate(m_parent, 0, 2, FrameDefProc, 0, nullptr);
    EXPECT_EQ(ActTitleBannerGetStyle(a), 0u);
    ActTitleBannerAdd(a, 5);
    ActTitleBannerAdd(b, 8);
    EXPECT_EQ(ActTitleBannerGetStyle(a), 5u);
    EXPECT_EQ(ActTitleBannerGetStyle(b), 8u);
    FrameDestroy(a);
    FrameDestroy(b);
    Step();
}

}  // namespace
