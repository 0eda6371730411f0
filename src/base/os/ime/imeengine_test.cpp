// Which engine serves the game window: the framework on systems that have
// it, the input method manager for its own layouts and where the framework
// is missing, and the switch between them at a layout change.
#include "base/os/ime/imeimm.h"
#include "base/os/ime/imelayer_fixture.h"
#include "base/os/ime/imetsf.h"
#include "sys/sysinfo/sysinfo.h"

namespace {

using namespace imetest;

constexpr SysHkl JAPANESE_PROFILE = 0x04110411;   // a framework profile's layout

class ImeEngine : public ImeLayerSession {
protected:
    void TearDown() override {
        ImeLayerSession::TearDown();
        SysSetOsVersion(nullptr);
    }

    // The window with the layer on it before any layout change.
    void Open(bool tsf, SysHkl imeLayout = JAPANESE, SysHkl current = 0) {
        ime = std::make_unique<SysFakeInputMethod>();
        ime->SetTsfAvailable(tsf);
        SysFakeLayout l;
        l.layout = imeLayout;
        l.fileName = "MSIME.IME";
        ASSERT_TRUE(ime->InstallLayout(l));
        SysFakeLayout plain;
        plain.layout = JAPANESE_PROFILE;
        ASSERT_TRUE(ime->InstallLayout(plain));
        if (current)
            SysImeActivateKeyboardLayout(current, 0);
        OpenWindow();
    }

    // A framework input processor of Japanese, open.
    void Profile() {
        ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411,
                                            {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}}, JAPANESE_PROFILE));
        ime->TsfSetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, 1);
    }

    bool FrameworkComposes() {
        Drain();
        const std::u16string text = u"ab";
        ImeSetText(text.c_str(), 3);
        ImeSetSelection(1, 1, 1);
        if (!ime->TsfCompose(u"\u304b"))
            return false;
        bool seen = false;
        for (const Out& o : Drain())
            seen = seen || (o.type == IME_INPUT_COMPOSITION && o.text == u"a\u304bb");
        ime->TsfCommit();
        Drain();
        return seen;
    }

    bool ManagerComposes() {
        Drain();
        SysFakeComposition step;
        step.text = u"kana";
        if (!ime->Compose(step))
            return false;
        bool seen = false;
        for (const Out& o : Drain())
            seen = seen || (o.type == IME_INPUT_COMPOSITION && o.head[3] == 1);
        SysFakeComposition done;
        done.result = u"kana";
        done.end = true;
        ime->Compose(done);
        Drain();
        return seen;
    }
};

TEST_F(ImeEngine, TheFrameworkServesItsOwnLayouts) {
    Open(true);
    Profile();
    EXPECT_TRUE(ImeTsfAvailable());
    EXPECT_FALSE(ImeImmLoaded());
    EXPECT_TRUE(FrameworkComposes());
    // The window's messages are the framework's business now.
    ImeMsgRecord m = {window, SYS_WM_IME_COMPOSITION, 0, SYS_GCS_COMPSTR, 0};
    EXPECT_EQ(ImeFilterMessage(&m), 0u);
    // The framework reports the status itself (source 1).
    ImeDisable(window);
    ImeEnable(window);
    bool status = false;
    for (const Out& o : Drain())
        status = status || (o.type == IME_INPUT_STATUS && o.code == 1 && o.extra == IME_LANG_JPN);
    EXPECT_TRUE(status);
    // Commands go to the framework.
    ASSERT_TRUE(ime->TsfCompose(u"\u304b\u306a"));
    Drain();
    ImeCommand(IME_CMD_COMPLETE_COMPOSITION, 0, 0);
    bool ended = false;
    for (const Out& o : Drain())
        ended = ended || (o.type == IME_INPUT_COMPOSITION && o.head[3] == 0);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(ime->Ui().languageBarHidden);
}

TEST_F(ImeEngine, LayoutChangesSwitchTheEngine) {
    Open(true);
    Profile();
    EXPECT_TRUE(FrameworkComposes());

    // An input method manager layout: the manager takes the window.
    SysImeActivateKeyboardLayout(JAPANESE, 0);
    ime->SetOpen(true);
    ime->SetConversion(SYS_IME_CMODE_NATIVE);
    auto status = OfType(IME_INPUT_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().extra, uint32_t(IME_LANG_JPN));
    EXPECT_TRUE(ImeImmLoaded());
    EXPECT_TRUE(ManagerComposes());
    // The framework is there: its services stay and so does the bar.
    EXPECT_FALSE(ime->Ui().textFrameServiceDisabled);
    EXPECT_FALSE(ime->Ui().languageBarHidden);

    // Back to the framework: the manager is let go and its context with it.
    SysImeActivateKeyboardLayout(JAPANESE_PROFILE, 0);
    ImeMsgRecord change = {window, SYS_WM_INPUTLANGCHANGE, 0, uint32_t(JAPANESE_PROFILE), 0};
    ImeInputRecord record;
    EXPECT_EQ(ImeTranslateMessage(&change, &record), 0u);   // the change itself gives no record
    EXPECT_FALSE(ImeImmLoaded());
    Profile();
    EXPECT_TRUE(FrameworkComposes());
    EXPECT_EQ(ime->Ui().openContextGets, 0);
}

TEST_F(ImeEngine, AManagerLayoutAtStartKeepsTheManager) {
    Open(true, JAPANESE, JAPANESE);
    EXPECT_TRUE(ImeTsfAvailable());
    EXPECT_TRUE(ImeImmLoaded());
    ime->SetOpen(true);
    EXPECT_TRUE(ManagerComposes());
}

TEST_F(ImeEngine, WithoutTheFrameworkTheManagerServesAlone) {
    struct Case {
        const char* what;
        bool tsf;
        SysOsVersion version;
    } cases[] = {
        {"no framework", false, {6, 1, 7601, SYS_VER_PLATFORM_WIN32_NT}},
        {"a system before it", true, {5, 1, 2600, SYS_VER_PLATFORM_WIN32_NT}},
    };
    for (const Case& c : cases) {
        SysSetOsVersion(&c.version);
        Open(c.tsf);
        EXPECT_FALSE(ImeTsfAvailable()) << c.what;
        EXPECT_TRUE(ImeImmLoaded()) << c.what;
        // Its language bar and services are put out of the full-screen game.
        EXPECT_TRUE(ime->Ui().languageBarHidden) << c.what;
        EXPECT_TRUE(ime->Ui().textFrameServiceDisabled) << c.what;
        SysImeActivateKeyboardLayout(JAPANESE, 0);
        ime->SetOpen(true);
        EXPECT_TRUE(ManagerComposes()) << c.what;
        // A framework layout changes nothing.
        SysImeActivateKeyboardLayout(JAPANESE_PROFILE, 0);
        Drain();
        EXPECT_TRUE(ImeImmLoaded()) << c.what;
        TearDown();
        SetUp();
    }
}

TEST_F(ImeEngine, FullScreenDecidesWhoDrawsTheCandidates) {
    Open(true);
    Profile();
    const char16_t* strings[] = {u"\u4e00", u"\u4e8c"};
    ImeSetFullscreen(false);
    ASSERT_TRUE(ime->TsfShowCandidates(strings, 2, 0, 9, {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 1}}));
    EXPECT_TRUE(ime->TsfCandidatesOwnUi());
    EXPECT_TRUE(OfType(IME_INPUT_CANDIDATES_CHANGE).empty());
    ASSERT_TRUE(ime->TsfEndCandidates());
    ImeSetFullscreen(true);
    ASSERT_TRUE(ime->TsfShowCandidates(strings, 2, 0, 9, {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 1}}));
    EXPECT_FALSE(ime->TsfCandidatesOwnUi());
    auto lists = OfType(IME_INPUT_CANDIDATES_CHANGE);   // the first record of a list
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].head[1], 2u);
}

}  // namespace
