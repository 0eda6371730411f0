// Two of the login road's later steps as a player sees them: the matrix
// card dialog (the card with its three marked cells, the keypad, the
// hidden answer) and the message-of-the-day panel with one announcement
// open, drawn through the real front end and the Direct3D 9 back end on
// the OpenGL renderer, compared with golden images.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin.h"

#include <string>
#include <vector>

namespace uigolden {

constexpr uint32_t POSTLOGIN_W = 512, POSTLOGIN_H = 400;

class UiGoldenPostLoginTest : public UiGoldenTest {
protected:
    void SetUp() override {
        static const ActLoginServices s_core = [] {
            ActLoginServices services{};
            services.getServerTerritory = [](int32_t* territory) -> int32_t {
                *territory = 0;
                return 0;
            };
            return services;
        }();
        ActLoginSetServices(&s_core);
        // The keypad's order and the rotation fixed, no sound.
        static const ActPostLoginServices s_post = [] {
            ActPostLoginServices services{};
            services.randomFill = [](void* data, uint32_t bytes) {
                for (uint32_t i = 0; i < bytes; ++i)
                    static_cast<uint8_t*>(data)[i] = uint8_t(i * 5 + 2);
            };
            services.getServerTerritory = [](int32_t* territory) -> int32_t {
                *territory = 0;
                return 0;
            };
            services.rotationA = [] { return 24u; };
            services.rotationB = [] { return 0u; };
            services.playSound = [](uint32_t) {};
            return services;
        }();
        ActPostLoginSetServices(&s_post);
        UiGoldenTest::SetUp();
    }
    void TearDown() override {
        UiGoldenTest::TearDown();
        ActPostLoginSetServices(nullptr);
        ActLoginSetServices(nullptr);
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{8, u"%str1%"},
                {24, u"Cancel"},
                {31, u"OK"},
                {33250, u"Announcements"},
                {58760, u"Security card"},
                {58761, u"Numbers of the marked cells:"},
                {61655, u"Clear"},
                {100075, u"Double experience week"},
                {100076, u"All week long every quest gives twice the experience."}};
    }
    GlImage Frame() { return UiGoldenTest::NextFrame(POSTLOGIN_W, POSTLOGIN_H); }
};

TEST_F(UiGoldenPostLoginTest, TheMatrixCardDialog) {
    static const uint32_t cells[3] = {0, 40, 80};
    const FrameId dialog = Make(0, ActDlgMatrixCardProc, 0, {16, SCREEN_H - 16 - 360.0f}, {460, 360}, 0,
                                reinterpret_cast<uintptr_t>(cells));
    FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_FLAG_TITLE);
    for (int i = 0; i < 40; ++i)
        Step();
    GlExpectGolden("ui_matrix_card", Frame());
}

TEST_F(UiGoldenPostLoginTest, TheMessageOfTheDayPanel) {
    std::u16string text =
        u"\xFEFF[Welcome]\r\nheader = Welcome to the test realm\r\n"
        u"text = \"The local test server is running. News: <a=1>https://example.com/news</a>\"\r\n";
    // Profiles read archive paths through the file layer, as the program has it.
    FileInstallStrFileOps();
    HFile file = ArchiveFileOpen(nullptr, ACT_MOTD_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, text.data(), uint32_t(text.size() * sizeof(char16_t)));
    HandleClose(file);
    Make(0, ActMotdProc, 0, {16, SCREEN_H - 16 - 360.0f}, {300, 360});
    for (int i = 0; i < 60; ++i)
        Step();
    GlExpectGolden("ui_motd_panel", Frame());
    ArchiveFileDelete(nullptr, ACT_MOTD_FILE_ID);
}

}  // namespace uigolden
