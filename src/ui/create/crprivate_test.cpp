// The creation's notices (ids from 0x20000000) are private to one screen on
// the one bus every frame shares: another screen may give the same ids
// other meanings, which is safe only while no two such screens live. The
// Game frame makes the creation frame once per creation, however often the
// server says creation may start, and the frame refuses a second one.
#include "ui/create/crcreate_fixture.h"
#include "ui/shell/uiservices.h"

namespace crtest {
namespace {

uint32_t s_pregameAnswer = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;

// The pregame as the Game frame meets it during a creation's preparation.
int32_t PregamePrepareProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_PREGAME_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t*>(out) = s_pregameAnswer;
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

int32_t BlankProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

const UiShellServices s_quietShell = {
    [] {}, [] {}, [](const char16_t*) {}, [](const void*) {}, [](const char16_t*) {},
    []() -> const uint8_t* {
        static const uint8_t key[16] = {};
        return key;
    },
    []() -> const char16_t* { return u""; }, [](const void*) {}, []() -> uint32_t { return 0; }, [] {}, [] {},
    []() -> bool { return false; }, [](const uint8_t*) { return false; }, [] {}, []() -> bool { return false; },
    [] {}, [] {}, [](const UiMsgMissionLoadMap*) { return false; }, [] {}, [] { return false; }, [] {},
    nullptr, nullptr,
};

class CrPrivateTest : public CrFrameFixture {
protected:
    void SetUp() override {
        CrFrameFixture::SetUp();
        s_pregameAnswer = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
        UiSetShellServices(&s_quietShell);
        UiGameScreenClasses classes{};
        classes.pregame = PregamePrepareProc;
        classes.charCreate = CharCreateProc;
        classes.netWait = BlankProc;
        UiGameSetScreenClasses(&classes);
        Do([this] { m_game = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 2, UiGameProc, 0, u"Game"); });
    }
    void TearDown() override {
        Do([this] {
            if (m_game)
                FrameDestroy(m_game);
        });
        UiGameSetScreenClasses(nullptr);
        UiSetShellServices(nullptr);
        CrFrameFixture::TearDown();
    }
    // The live screens that speak the private notices: the creation frame
    // is the only one, and the frame system finds frames by child code.
    uint32_t CreationScreens() const {
        const FrameId child = FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE);
        return child && !FrameIsDestroying(child) ? 1u : 0u;
    }
    void PregameAsksForCreation() {
        Do([this] {
            FrameNotifyParent(FrameGetChild(m_game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_CREATE_CHARACTER, 0,
                              nullptr);
        });
    }
    void ServerOpensCreation() { Do([] { FrameBroadcastMsg(UI_MSG_MISSION_CREATION_READY, nullptr, nullptr); }); }

    FrameId m_game = 0;
};

TEST_F(CrPrivateTest, OneCreationScreenLivesHoweverOftenCreationIsOpened) {
    ASSERT_NE(m_game, 0u);
    PregameAsksForCreation();
    ServerOpensCreation();
    ASSERT_EQ(CreationScreens(), 1u);
    ASSERT_NE(CharCreateGetContext(), nullptr);
    // The server says it again, with and without a new request.
    ServerOpensCreation();
    EXPECT_EQ(CreationScreens(), 1u);
    PregameAsksForCreation();
    ServerOpensCreation();
    EXPECT_EQ(CreationScreens(), 1u);
    // A notice goes out once, from the one context there is.
    s_notices.clear();
    Do([] { CharCreateGetContext()->SetState(CREATE_STATE_SEX); });
    EXPECT_EQ(std::count(s_notices.begin(), s_notices.end(), CHAR_CREATE_MSG_STATE), 1);
    // Once the creation is over its screen goes, and the next creation
    // makes one again.
    Do([this] { FrameDestroy(FrameGetChild(m_game, UI_GAME_CHILD_CHAR_CREATE)); });
    EXPECT_EQ(CreationScreens(), 0u);
    EXPECT_EQ(CharCreateGetContext(), nullptr);
    PregameAsksForCreation();
    ServerOpensCreation();
    EXPECT_EQ(CreationScreens(), 1u);
}

}  // namespace
}  // namespace crtest
