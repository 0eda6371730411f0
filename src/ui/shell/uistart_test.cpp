// The UI's start-up as the program runs it: the layout forms come from the
// archive when the file is there, and their absence leaves every frame
// where it placed itself, with a warning.
#include "ui/shell/uiapi.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "client/main/main.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "engine/agentview/avinterface.h"
#include "engine/frame/frame_testing.h"
#include "engine/frame/framestart_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "testing/zv_test.h"
#include "ui/language/uilanguage.h"

#include <string>

using namespace frametest;

namespace {

constexpr uint32_t FORM_FILE_ID = 96337;

// One form: a 400 x 300 window with a box 10 right of its left edge and 20
// down from its top. Forms outlive the frame system's shutdown, so each
// case names its own.
std::string Forms(const std::string& form) {
    return "[" + form + "]\nDefSize = 400, 300\nBox = 10, 20, 100, 40, LT\n";
}
std::u16string FormName(const char* name) {
    std::u16string form = u"ShellProbe_";
    for (const char* c = name; *c; ++c)
        form += char16_t(*c);
    return form;
}

// The languages as a fresh installation has them, with nobody logged in.
const UiLanguageServices s_languages = [] {
    UiLanguageServices services{};
    services.installTerritory = [] { return 0u; };
    services.homeRegion = [] { return 0u; };
    services.isGameMaster = [] { return false; };
    services.userLanguage = [] { return 0u; };
    services.setLoginLanguage = [](uint32_t) {};
    services.setUrlLanguage = [](uint32_t) {};
    services.setMissionText = [](uint32_t) {};
    services.setMissionAudio = [](uint32_t) {};
    return services;
}();

HGrDevice s_testDevice;
bool s_started;
// The login record's shadow quality for the next start-up.
uint32_t s_shadowQuality;

// The start-up on the fixture's device, as the program's seam calls it.
void StartUi(HGrDevice device) {
    s_testDevice = device;
    UiSetDeviceCreateProc([] { return HGrDevice(HandleDuplicate(s_testDevice)); });
    GcLoginRecord record{};
    record.shadowQuality = s_shadowQuality;
    HGrDevice given = nullptr;
    s_started = UiInitialize(&given, &record);
    if (given)
        HandleClose(given);
}

struct FormCase {
    const char* name;
    bool formFile;
    FramePoint pos;
    FrameSize size;
    bool warned;
};

// The program's start-up on the frame fixture's device, with a fresh
// archive the case may put files into first.
class UiStartTest : public FrameTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        GrTestingStartFileLayer();
        ASSERT_TRUE(DnArchiveTestingOpen());
        m_archive = true;
        PrepareArchive();
        s_started = false;
        UiLanguageSetServices(&s_languages);
        FrameTestSetStartUp(StartUi, UiShutdown);
        FrameTest::SetUp();
    }
    void TearDown() override {
        FrameTest::TearDown();
        FrameTestSetStartUp(nullptr, nullptr);
        UiSetDeviceCreateProc(nullptr);
        UiLanguageSetServices(nullptr);
        UiLanguageReset();
        s_testDevice = nullptr;
        s_shadowQuality = 0;
        AvSetPref(AV_PREF_SHADOWS, 0);
        if (m_archive)
            DnArchiveRelease();
        DnArchiveSetFolder(u"");
        PrefTestingReset();
        ParamTestingReset();
    }
    virtual void PrepareArchive() {}
    bool m_archive = false;
};

class UiStartForms : public UiStartTest, public ::testing::WithParamInterface<FormCase> {
protected:
    void PrepareArchive() override {
        if (!GetParam().formFile)
            return;
        HFile file = ArchiveFileOpen(nullptr, FORM_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const std::string forms = Forms("ShellProbe_" + std::string(GetParam().name));
        FileWrite(file, forms.data(), uint32_t(forms.size()));
        HandleClose(file);
    }
    std::string Logged() const {
        std::string text;
        for (const std::u16string& line : m_log->Texts()) {
            for (char16_t ch : line)
                text += ch < 0x80 ? char(ch) : '?';
            text += '\n';
        }
        return text;
    }
};

TEST_P(UiStartForms, TheFormFilePlacesTheFramesOrTheyKeepTheirOwnPlace) {
    const FormCase& c = GetParam();
    ASSERT_TRUE(s_started);
    const bool warned = m_log->Saw(u"Ui: no form file 96337: the frames keep their own placement");
    EXPECT_EQ(warned, c.warned) << Logged();

    FrameId box = 0;
    InTurn([&] {
        const FrameId window = MakeFrame(0);
        box = MakeFrame(window, 0, 0, 0, u"Box");
        FrameSetRect(window, {0, 0}, {400, 300});
        FrameApplyForm(window, FormName(c.name).c_str());
    });
    Step();
    Step();
    FramePoint pos{};
    FrameSize size{};
    InTurn([&] { FrameGetRects(box, &pos, &size, nullptr, nullptr); });
    Step();
    EXPECT_EQ(pos.x, c.pos.x) << Logged();
    EXPECT_EQ(pos.y, c.pos.y);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
}

// Frame positions count up from the parent's bottom edge: 300 - 20 - 40.
INSTANTIATE_TEST_SUITE_P(Forms, UiStartForms,
                         ::testing::Values(FormCase{"loaded", true, {10, 240}, {100, 40}, false},
                                           FormCase{"missing", false, {0, 0}, {0, 0}, true}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// The characters' shadows start at the quality the player chose (the login
// record carries the preference), not at the views' own blobs-only
// default: only the graphics page set it before.
class UiStartShadows : public UiStartTest {
protected:
    void SetUp() override {
        s_shadowQuality = 3;
        UiStartTest::SetUp();
    }
};

TEST_F(UiStartShadows, TheAgentViewsTakeTheShadowQualityOfTheLoginRecord) {
    ASSERT_TRUE(s_started);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOWS), 3u);
}

}  // namespace
