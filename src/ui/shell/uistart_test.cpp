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
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/frame/frame_testing.h"
#include "engine/frame/framestart_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "testing/zv_test.h"
#include "ui/language/uilanguage.h"
#include "ui/shell/uiservices.h"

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
// The login record of the next start-up.
GcLoginRecord s_record;

// The start-up on the fixture's device, as the program's seam calls it.
void StartUi(HGrDevice device) {
    s_testDevice = device;
    UiSetDeviceCreateProc([] { return HGrDevice(HandleDuplicate(s_testDevice)); });
    HGrDevice given = nullptr;
    s_started = UiInitialize(&given, &s_record);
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
        // The characters' views as the program's start-up installs them.
        UiShellServices services{};
        services.setAgentViewPref = AvSetPref;
        UiSetShellServices(&services);
        FrameTestSetStartUp(StartUi, UiShutdown);
        FrameTest::SetUp();
    }
    void TearDown() override {
        FrameTest::TearDown();
        // What the start-up began, its shutdown ends.
        EXPECT_FALSE(PostProcIsInitialized()) << "the UI's shutdown left the post-processing running";
        FrameTestSetStartUp(nullptr, nullptr);
        UiSetDeviceCreateProc(nullptr);
        UiSetShellServices(nullptr);
        UiLanguageSetServices(nullptr);
        UiLanguageReset();
        s_testDevice = nullptr;
        s_record = GcLoginRecord{};
        AvSetPref(AV_PREF_SHADOWS, 0);
        for (uint32_t pref : {MAP_PREF_REFLECTIONS, MAP_PREF_TEX_QUALITY, MAP_PREF_HIGH_DETAIL})
            MapSetPref(pref, 0);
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

// The world starts as the player left it (the login record carries the
// preferences): the characters' shadows, the effects on the rendered scene,
// the water's reflections, the terrain's textures and detail. Before, only
// the graphics page set them, so every start began at the engine's own
// defaults.
struct WorldPrefsCase {
    const char* name;
    uint32_t shadowQuality, postProcess, reflections, terrainQuality, noLod;
    uint32_t highDetail;
};

class UiStartWorldPrefs : public UiStartTest, public ::testing::WithParamInterface<WorldPrefsCase> {
protected:
    void SetUp() override {
        const WorldPrefsCase& c = GetParam();
        s_record.shadowQuality = c.shadowQuality;
        s_record.postProcess = c.postProcess;
        s_record.reflections = c.reflections;
        s_record.terrainQuality = c.terrainQuality;
        s_record.noLod = c.noLod;
        UiStartTest::SetUp();
    }
};

TEST_P(UiStartWorldPrefs, TheWorldStartsAsTheLoginRecordSays) {
    const WorldPrefsCase& c = GetParam();
    ASSERT_TRUE(s_started);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOWS), c.shadowQuality);
    EXPECT_EQ(PostProcIsInitialized() != 0, c.postProcess != 0);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), c.reflections);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), c.terrainQuality);
    // High detail shows as the haze drawn farther out.
    EXPECT_EQ(EnvGetHazeScale() != 1.0f, c.highDetail != 0);
}

INSTANTIATE_TEST_SUITE_P(Records, UiStartWorldPrefs,
                         ::testing::Values(WorldPrefsCase{"Plain", 0, 0, 0, 0, 0, 0},
                                           WorldPrefsCase{"Best", 3, 1, 3, 2, 0, 0},
                                           WorldPrefsCase{"NoLodAnyNonZero", 1, 0, 1, 1, 7, 1}),
                         [](const ::testing::TestParamInfo<WorldPrefsCase>& info) {
                             return std::string(info.param.name);
                         });


}  // namespace
