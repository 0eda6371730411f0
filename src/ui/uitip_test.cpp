// Tooltip frames: the text tip, the factory tip with its refresh messages,
// the width limits, and the content object's release on every path.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "ui/controls/uictlskin.h"
#include "ui/uitip.h"

#include <memory>
#include <string>

namespace {

constexpr uint32_t MSG_GOLD = 0x10000050;
constexpr uint32_t MSG_OTHER = 0x10000051;

// What the factory tips of a test did.
struct TipWorld {
    int live = 0;
    int made = 0;
    std::u16string coded;   // encoded by the test body: tips may be made inside a turn
    bool destroyOnRefresh = false;
    FrameId tip = 0;
    std::vector<uint32_t> seen;
};
TipWorld s_tipWorld;

class CGoldTip : public CUiTipContent {
public:
    CGoldTip() {
        ++s_tipWorld.live;
        ++s_tipWorld.made;
    }
    ~CGoldTip() override { --s_tipWorld.live; }
    const char16_t* GetText() override {
        m_coded = s_tipWorld.coded;
        return m_coded.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void*, void*) override {
        s_tipWorld.seen.push_back(hdr->msgId);
        if (hdr->msgId != MSG_GOLD)
            return false;
        if (s_tipWorld.destroyOnRefresh)
            FrameDestroy(hdr->frameId);
        return true;
    }
    void GetMessages(TArray<uint32_t>* ids) override { ids->Add(MSG_GOLD); }

private:
    std::u16string m_coded;
};

struct GoldTipParam {
    UiTipFactoryParam head;
    uint32_t extra;
};
CUiTipContent* MakeGoldTip(const UiTipFactoryParam*) { return new CGoldTip; }
CUiTipContent* MakeNoTip(const UiTipFactoryParam*) { return nullptr; }

class UiTipTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_tipWorld = TipWorld{};
        m_strings.SetFallback(u"Text");
        m_strings.SetString(8, u"%str1%");
        SetTipText(u"first");
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(s_tipWorld.live, 0);
    }
    std::u16string Shown(FrameId tip) {
        m_strings.Pump();
        Step();
        TArray<char16_t> text;
        const FrameId child = FrameGetChild(tip, 0);
        if (!FrameIsShown(child))
            return u"(hidden)";
        CtlTextMlGetText(child, &text);
        std::u16string shown = text.Count() ? std::u16string(text.Ptr()) : std::u16string();
        // The markup control quotes literals before decoding.
        if (shown.rfind(u"<quote=", 0) == 0)
            shown.erase(0, shown.find(u'>') + 1);
        return shown;
    }
    static void SetTipText(const char16_t* text) { s_tipWorld.coded = TextEncode(8, 7, text, 0); }
    CTextSourceFake m_strings;
};

TEST_F(UiTipTest, ATextTipShowsItsTextOnTheChrome) {
    std::u16string coded = TextEncode(8, 7, u"Drop the item here", 0);
    FrameId tip = Make(m_parent, UiTipTextProc, 0, {100, 100}, {200, 50}, 0,
                       reinterpret_cast<uintptr_t>(coded.c_str()));
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    EXPECT_EQ(Shown(tip), u"Drop the item here");
    // The text is mouse-transparent.
    EXPECT_EQ(FrameSetMouseFlags(FrameGetChild(tip, 0), 0, 0), 0u);
    FrameRect margins{};
    FrameGetMargins(&margins, tip);
    EXPECT_EQ(margins.left, 7);
    EXPECT_EQ(margins.top, 9);
}

TEST_F(UiTipTest, TheWidthIsLimitedByTheStyles) {
    std::u16string coded = TextEncode(8, 7, std::u16string(400, u'w').c_str(), 0);
    const std::pair<uint32_t, float> cases[] = {
        {UI_TIP_STYLE_NARROW, 200},
        {UI_TIP_STYLE_WIDE, 600},
        {UI_TIP_STYLE_NARROW | UI_TIP_STYLE_WIDE, 200},
        {0, 400},
    };
    for (const auto& [styles, limit] : cases) {
        SCOPED_TRACE(styles);
        EXPECT_EQ(UiTipWidthLimit(styles), limit);
        FrameId tip = Make(m_parent, UiTipTextProc, styles, {0, 0}, {10, 10}, 0,
                           reinterpret_cast<uintptr_t>(coded.c_str()));
        Shown(tip);
        FrameSize size{};
        FrameMeasure(&size, tip, {1000, 700});
        // The chrome's margins come on top of the text's width.
        EXPECT_LE(size.width, limit + 14);
        EXPECT_GT(size.width, limit / 2);
        FrameDestroy(tip);
    }
}

TEST_F(UiTipTest, AFactoryTipRefreshesOnlyWhenItsContentAsks) {
    const GoldTipParam param{{MakeGoldTip}, 7};
    FrameId tip = Make(m_parent, UiTipFactoryProc, 0, {100, 100}, {200, 50}, 0, reinterpret_cast<uintptr_t>(&param));
    EXPECT_EQ(s_tipWorld.made, 1);
    EXPECT_EQ(Shown(tip), u"first");

    SetTipText(u"second");
    // Not subscribed: never reaches the tip.
    FrameBroadcastMsg(MSG_OTHER, nullptr, nullptr);
    EXPECT_EQ(Shown(tip), u"first");
    // A frame message reaches the content, which declines.
    s_tipWorld.seen.clear();
    FrameEnable(tip, 0);
    EXPECT_NE(std::find(s_tipWorld.seen.begin(), s_tipWorld.seen.end(), FRAME_MSG_ENABLE), s_tipWorld.seen.end());
    EXPECT_EQ(Shown(tip), u"first");
    // Subscribed and asked for.
    FrameBroadcastMsg(MSG_GOLD, nullptr, nullptr);
    EXPECT_EQ(Shown(tip), u"second");

    FrameDestroy(tip);
    EXPECT_EQ(s_tipWorld.live, 0);
}

TEST_F(UiTipTest, TheContentGoesOnEveryPathThatDropsTheTip) {
    // A refresh whose message destroys the tip.
    const GoldTipParam param{{MakeGoldTip}, 0};
    FrameId tip = Make(m_parent, UiTipFactoryProc, 0, {100, 100}, {200, 50}, 0, reinterpret_cast<uintptr_t>(&param));
    s_tipWorld.destroyOnRefresh = true;
    FrameBroadcastMsg(MSG_GOLD, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(tip));
    EXPECT_EQ(s_tipWorld.live, 0);
    Step();

    // A factory that makes nothing: an empty tip.
    const GoldTipParam none{{MakeNoTip}, 0};
    FrameId empty = Make(m_parent, UiTipFactoryProc, 0, {100, 100}, {200, 50}, 0, reinterpret_cast<uintptr_t>(&none));
    EXPECT_EQ(Shown(empty), u"");
    FrameBroadcastMsg(MSG_GOLD, nullptr, nullptr);
    FrameDestroy(empty);

    // A tip the frame system opens over its owner and closes when the
    // mouse leaves.
    // The tip is made inside a turn: the game context decodes its text.
    s_tipWorld.destroyOnRefresh = false;
    std::unique_ptr<CTextSourceFake> turnStrings;
    InTurn([&] {
        turnStrings = std::make_unique<CTextSourceFake>();
        turnStrings->SetString(8, u"%str1%");
    });
    FrameId owner = Make(m_parent, frametest::RecClass(1), 0, {100, 100}, {100, 100});
    FrameSetTooltip(owner, 0, UiTipFactoryProc, &param, sizeof(param));
    Step();
    MouseTo(owner, 50, 50);
    Step();
    EXPECT_EQ(s_tipWorld.live, 1);
    MouseTo(m_parent, 700, 600);
    Step();
    EXPECT_EQ(s_tipWorld.live, 0);
    EXPECT_EQ(s_tipWorld.made, 2);
    InTurn([&] { turnStrings.reset(); });
    Step();
}

TEST_F(UiTipTest, MissingCreateParametersAreFatal) {
    uintptr_t slot = 0;
    uintptr_t zero = 0;
    FrameMsgHdr hdr{1, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    EXPECT_ASSERT(UiTipTextProc(&hdr, &zero, nullptr), "msg.createParam");
    const UiTipFactoryParam noFactory{nullptr};
    uintptr_t param = reinterpret_cast<uintptr_t>(&noFactory);
    uintptr_t slot2 = 0;
    FrameMsgHdr hdr2{1, FRAME_MSG_CREATE, &slot2, 0, 0, 0};
    EXPECT_ASSERT(UiTipFactoryProc(&hdr2, &param, nullptr), "createParam.factory");
    // A second create on a slot that holds a tip.
    EXPECT_ASSERT(UiTipFactoryProc(&hdr2, &param, nullptr), "!obj");
    // The instances the failed creations left behind.
    FrameMsgHdr destroy{0, FRAME_MSG_DESTROY, &slot, 0, 0, 0};
    UiTipTextProc(&destroy, nullptr, nullptr);
    destroy.param = &slot2;
    UiTipFactoryProc(&destroy, nullptr, nullptr);
}

}  // namespace
