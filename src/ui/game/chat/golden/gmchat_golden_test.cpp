// The chat window as a player sees it: open on the whisper tab with the
// partner's name, a typed line whose control character is marked with the
// tip beside the line, the tabs and the strip of channel filters, drawn
// through the real front end and the Direct3D 9 back end on the OpenGL
// renderer with generated art and the real fonts, compared with a golden
// image.
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "testing/zv_test.h"
#include "ui/game/chat/gmchat.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <string>
#include <vector>

namespace gmchatgolden {

constexpr uint32_t IMAGE_W = 880, IMAGE_H = 300;
constexpr float CHAT_W = 460;

using uigolden::s_inTurn;
using uigolden::SCREEN_H;

// The state button's two looks (collapsed, open) side by side in the top
// half, and the tab face: plain shapes in the skins' colours.
std::vector<UiArtFile> ChatArt() {
    std::vector<UiArtFile> files;
    UiArtFile button{143014, 64, 64, std::vector<uint32_t>(64 * 64, 0)};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool open = x >= 40;
            const uint32_t local = open ? x - 40 : x;
            const bool arrow = y >= 8 && y < 24 && local >= 8 + (y < 16 ? 16 - y : y - 16) && local < 32;
            if (local < 24 || open)
                button.argb[y * 64 + x] = arrow ? 0xFFE8D8A0 : 0xFF30343E;
        }
    files.push_back(std::move(button));
    UiArtFile tab{134756, 32, 32, std::vector<uint32_t>(32 * 32, 0)};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            tab.argb[y * 32 + x] = (x < 2 || x > 29 || y < 2) ? 0xFFB08A4A : 0xE0202430;
    files.push_back(std::move(tab));
    return files;
}

class GmChatGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> files = UiArtGameSkins();
        for (UiArtFile& file : ChatArt())
            files.push_back(std::move(file));
        return files;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{722, u"Team"},      {723, u"Guild"},         {725, u"All"},      {726, u"Trade"},
                {16194, u"Party"},   {727, u"Whisper"},       {718, u"All"},      {717, u"Guild"},
                {720, u"Team"},      {721, u"Trade"},         {27504, u"Party"},  {716, u"Notices"},
                {715, u"This line holds a character that cannot be sent."},   {729, u"Message"},
                {730, u"Name"}};
    }
    void SetUp() override {
        uigolden::UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InTurn([] {
            PrefTestingReset();
            PrefLoad();
        });
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([] { PrefTestingReset(); });
        uigolden::UiGoldenTest::TearDown();
    }
};

TEST_F(GmChatGoldenTest, WhisperTabWithAMarkedCharacterAndTheFilters) {
    FrameId chat = 0;
    InTurn([&] {
        chat = FrameCreate(0, 0, 12, GmChatProc, 0, u"Chat");
        FrameSetRect(chat, {8, float(SCREEN_H) - float(IMAGE_H) + 8}, {CHAT_W, float(IMAGE_H) - 16});
        // Where the content's forms put the children.
        const float w = CHAT_W;
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_STATE_BUTTON), {4, 240}, {40, 32});
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_LOG), {4, 96}, {w - 8, 140});
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_FILTERS), {4, 4}, {w - 8, 24});
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_EDIT_NAME), {4, 32}, {130, 26});
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_EDIT_MESSAGE), {138, 32}, {w - 142, 26});
        FrameSendMsg(chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(u"Ann"), nullptr);
        FrameSetRect(FrameGetChild(chat, GM_CHAT_CHILD_TABS), {4, 62}, {w - 8, 30});
        const FrameId edit = FrameGetChild(chat, GM_CHAT_CHILD_EDIT_MESSAGE);
        CtlEditSetText(edit, u"meet at the \u0192ort");
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
        FrameSetFocus(edit);
    });
    for (int i = 0; i < 70; ++i)
        Step();
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_game_chat", image);
    InTurn([&] { FrameDestroy(chat); });
}

}  // namespace gmchatgolden
