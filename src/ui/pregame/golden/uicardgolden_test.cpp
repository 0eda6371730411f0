// The character selector at 1024 x 768: four character cards on the strip
// along the bottom of the screen, the chosen one lifted with its halo and
// glow. Drawn through the real front end and the Direct3D 9 back end on
// the OpenGL renderer (headless; skipped with the reason where no context
// can be made), halved and compared with a golden picture.
#include "base/file/file.h"
#include "game/summary/charsummary.h"
#include "sys/user/user_backend.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/pregame/uicardart_testing.h"
#include "ui/pregame/uicardselect.h"
#include "ui/pregame/uicharselector.h"

#include <cstring>

namespace uigolden {

class CardGoldenTest : public UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override { return {}; }
    void SetUp() override {
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const PgContentFile& file : PgContentCards()) {
            HFile out = ArchiveFileOpen(nullptr, file.fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(out, nullptr) << file.fileId;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        InTurn([this] { GrDeviceSetCurrent(m_gr); });
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([this] {
                if (m_selector)
                    FrameDestroy(m_selector);
            });
        UiGoldenTest::TearDown();
    }

    FrameId m_selector = 0;
};

TEST_F(CardGoldenTest, FourCharacterCardsTheChosenOneLifted) {
    InTurn([this] {
        m_selector = FrameCreate(0, 0, 21, UiCharSelectorProc, 0, u"Selector");
        const FramePlacement strip{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 0, 0, 0, 256};
        FrameSetPlacement(m_selector, &strip);
        const uint32_t maps[4] = {1, 30, 60, 120};
        const char16_t* names[4] = {u"Ayla", u"Brun", u"Cato", u"Dara"};
        for (uint32_t i = 0; i < 4; ++i) {
            GcCharacterInfo info{};
            std::memcpy(info.name, names[i], 8);
            CCharSummary summary;
            summary.m_mapId = maps[i];
            TArray<uint8_t> bytes;
            summary.Encode(&bytes);
            info.summaryBytes = bytes.Count();
            std::memcpy(info.summary, bytes.Ptr(), bytes.Count());
            UiCharSelectorAdd add{&info, nullptr};
            FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_ADD, &add, nullptr);
        }
    });
    // Choose the second card with the right arrow key.
    for (int i = 0; i < 2; ++i) {
        SysUserOsKey(SYS_VK_RIGHT, true);
        Step();
        SysUserOsKey(SYS_VK_RIGHT, false);
        Step();
    }
    for (int i = 0; i < 150; ++i)
        Step();
    int32_t selected = -1;
    InTurn([&] { FrameSendMsg(m_selector, UI_CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &selected); });
    EXPECT_EQ(selected, 1);
    GlExpectGolden("card_selector_four_characters", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/card-selector.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

}  // namespace uigolden
