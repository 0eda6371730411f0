// The start-up screen as an installer (installation mode): the folder view,
// the folder dialog with a folder that cannot be written and one that can,
// and an installation refused for an unsigned program; and the
// installation-options dialog.
#include "download/dnsplash.h"

#include "base/os/install/install_fixture.h"
#include "base/rtl/context/prop.h"
#include "download/dn_dlg_test_util.h"
#include "download/dn_srv_test_util.h"
#include "download/dn_test_util.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "download/dntrack.h"
#include "sys/user/dialog.h"
#include "sys/user/user_backend.h"
#include "sys/user/xvfb_testing.h"
#include "sys/winsock/winsock_testing.h"
#include "testing/zv_golden.h"

#include <SDL2/SDL_mouse.h>

#include "sys/fs/fs_ops.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dntest::FileServer;
using dntest::HostName;
using dntest::Served;

// The install-folder dialog's edit box.
constexpr int FOLDER_EDIT = 103;

// A folder this user may read but not write in (the tests run as any user,
// root too, so the file calls under it are refused instead).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) {
        fs::create_directories(path);
        s_prefix = path + "/";
        // The table outlives the shim: the I/O workers may still hold it.
        s_ops = SysFsCurrentOps();
        s_real = s_ops;
        s_ops.open = [](const char* file, int flags, uint32_t mode) {
            if (Under(file) && (flags & (O_WRONLY | O_RDWR | O_CREAT)))
                return -EACCES;
            return s_real.open(file, flags, mode);
        };
        s_ops.mkdir = [](const char* folder, uint32_t mode) {
            return Under(folder) ? -EACCES : s_real.mkdir(folder, mode);
        };
        m_previous = SysFsInstallOps(&s_ops);
    }
    ~ReadOnlyFolder() { SysFsInstallOps(m_previous); }

private:
    static bool Under(const char* path) { return std::string(path).rfind(s_prefix, 0) == 0; }
    static inline std::string s_prefix;
    static inline SysFsOps s_real;
    static inline SysFsOps s_ops;
    const SysFsOps* m_previous;
};

void Click(DnDialog* window, int32_t x, int32_t y) {
    const intptr_t at = intptr_t((uint32_t(y) << 16) | uint32_t(x));
    SysPostMessage(window->Window(), SYS_WM_LBUTTONDOWN, 0, at);
    SysPostMessage(window->Window(), SYS_WM_LBUTTONUP, 0, at);
}

// What the player does, by the installer's state at each step. The folder
// view waits for a message, so every step in states 1 and 2 posts one that
// means nothing, and the player acts once on each new view. A view the
// player has nothing more to do at (a state the test did not foresee) stays
// no longer than a scripted user's patience: the test fails and the player
// closes the window.
struct Player {
    std::vector<uint32_t> states;   // in the order seen, repeats merged
    const AlertControl* view = nullptr;
    uint32_t folderViews = 0;
    uint32_t sameSteps = 0;
    bool leaveAtFolderView = false;
    bool left = false;
    std::chrono::steady_clock::time_point viewSince;
    bool gaveUp = false;
};
Player* s_player;

void Play() {
    DnDialog* window = DnSplashWindow();
    if (!window || !DnSplashIsInstaller())
        return;
    Player& p = *s_player;
    const uint32_t state = DnSplashWindowState();
    const bool newState = p.states.empty() || p.states.back() != state;
    if (newState)
        p.states.push_back(state);
    if (state == 1 || state == 2)
        SysPostMessage(window->Window(), SYS_WM_USER, 0, 0);
    const AlertControl* view = window->m_controls.empty() ? nullptr : window->m_controls.back();
    const bool fresh = view != p.view;
    p.view = view;
    const auto now = std::chrono::steady_clock::now();
    if (fresh || newState)
        p.viewSince = now;
    if (!p.gaveUp && now - p.viewSince > std::chrono::milliseconds(SysUserScript::DEFAULT_PATIENCE_MS)) {
        p.gaveUp = true;
        ADD_FAILURE() << "the installer stayed in state " << state << " on one view for "
                      << SysUserScript::DEFAULT_PATIENCE_MS << " ms, with nothing more for the player to do there";
        SysPostMessage(window->Window(), SYS_WM_CLOSE, 0, 0);
    }
    if (state == 2) {
        if (fresh) {
            p.sameSteps = 0;
            if (p.folderViews++ == 0)
                Click(window, 450, 240);   // "Change..."
            else if (!p.leaveAtFolderView)
                Click(window, 450, 270);   // OK
        } else if (p.leaveAtFolderView && ++p.sameSteps == 10 && !p.left) {
            p.left = true;
            SysPostMessage(window->Window(), SYS_WM_CLOSE, 0, 0);
        }
    } else if (state == 6 && fresh) {
        DnDlgRedraw(window);
        DnDlgTest::Save(window, "install-failure");
        EXPECT_EQ(DnDlgTest::At(window, 36, 163), 0xFFFFFFu) << "the white text of the failure";
        Click(window, 428, 270);   // the failure view's OK
    }
}

class DnInstaller : public InstallScene {
protected:
    void SetUp() override {
        InstallScene::SetUp();
        SetVersion(5, 1);   // every user may install
        DnTestInitIo();
        SysUserSetWindowFolder(ZvTestTempDir().c_str());
        SysUserTestReset();
        m_game = m_dir + "/game";
        fs::create_directories(m_game);
        DnArchiveSetFolder(dntest::Wide(m_game).c_str());
        DnSplashInstall();
        DnSplashSetStepHook(Play);
        s_player = &m_player;
    }
    void TearDown() override {
        DnSplashSetStepHook(nullptr);
        DownloadSetSplash(nullptr, nullptr);
        DnSetWindowOps(nullptr);
        OsWindowSetInputTranslation(nullptr);
        DnArchiveSetFolder(nullptr);
        EXPECT_EQ(DnDlgTest::DialogWindowsLeft(), 0u);
        SysUserTestReset();
        SysUserSetWindowFolder(nullptr);
        InstallScene::TearDown();
    }

    bool Run(uint32_t port) {
        EXPECT_TRUE(DnArchiveOpen(true));
        const FileCliArchive* archive = DnArchiveGetInterface();
        archive->saveClientPort(archive->user, port);
        DownloadSetManifest(0, 0, nullptr);
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
        PropContext* previous = PropContextGet();
        PropContextSet(context);
        const bool goOn = DownloadStart(1, false, false, nullptr, 0);
        DownloadCloseSplash();
        PropContextSet(previous);
        PropContextDestroy(context);
        DnTrackStop();
        DownloadShutdown();
        return goOn;
    }

    std::string m_game;
    Player m_player;
    SysWsaTestResolver m_resolver;
};

TEST_F(DnInstaller, AReadOnlyFolderIsRefusedAndTheFolderViewStays) {
    Served served;
    served.Write(0x6001, {1, 2, 3, 4});
    FileServer server(served, 0x6001);
    m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    ReadOnlyFolder readOnly(Root("/readonly"));
    const std::u16string target = dntest::Wide(Root("/readonly/Zavrenne"));
    SysUserScript user;
    user.Type(FOLDER_EDIT, target).Click(SYS_IDOK).Click(SYS_IDCANCEL);
    m_player.leaveAtFolderView = true;
    EXPECT_FALSE(Run(server.Port()));
    const std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the folder dialog says why";
    std::string text;
    for (char16_t c : boxes[0].text)
        text += char(c);
    EXPECT_NE(text.find("unable to create folder"), std::string::npos) << text;
    EXPECT_EQ(m_player.folderViews, 1u) << "the folder view stays as it was";
    EXPECT_TRUE(m_player.left);
    EXPECT_EQ(std::count(m_player.states.begin(), m_player.states.end(), 4u), 0) << "no download began";
}

TEST_F(DnInstaller, AWritableFolderIsCheckedThenTheUnsignedProgramIsRefusedWithTheInstallFailure) {
    Served served;
    served.Write(0x6001, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    FileServer server(served, 0x6001);
    m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    const std::string folder = Root("/games/Zavrenne");
    SysUserScript user;
    user.Type(FOLDER_EDIT, dntest::Wide(folder)).Click(SYS_IDOK);
    EXPECT_FALSE(Run(server.Port()));
    EXPECT_TRUE(user.MessageBoxes().empty());
    // Connecting, the folder view, the download, the install failure (the
    // steps may see the passing states 3 and 7 too).
    std::vector<uint32_t> states;
    for (uint32_t state : m_player.states)
        if (state != 3 && state != 7)
            states.push_back(state);
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 4, 6}));
    EXPECT_EQ(server.Prepared(0x6001), 1u);
    EXPECT_FALSE(fs::exists(folder + "/Zv")) << "nothing was installed";
}

TEST_F(DnInstaller, TheOptionsDialogOffersRunReinstallAndUninstallByLinks) {
    struct Case {
        bool uninstall;
        int32_t y;
        uint32_t choice;
    } cases[] = {{false, 275, DN_INSTALL_RUN}, {false, 300, DN_INSTALL_REINSTALL}, {true, 324, DN_INSTALL_UNINSTALL},
                 {true, 300, DN_INSTALL_REINSTALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // The player clicks from another thread once the window is there.
        DnPlayerDeadline deadline;
        std::thread player([&] {
            SysHwnd window = nullptr;
            while (!(window = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"))) {
                if (!deadline.Lasts("the options window did not show"))
                    return;
                std::this_thread::yield();
            }
            const intptr_t at = intptr_t((uint32_t(c.y) << 16) | 60u);
            SysPostMessage(window, SYS_WM_LBUTTONDOWN, 0, at);
            SysPostMessage(window, SYS_WM_LBUTTONUP, 0, at);
            while (SysIsWindow(window) && deadline.Lasts("the click did not end the options window"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_EQ(DnInstallOptionsRun(u"C:\\Games\\Zavrenne", c.uninstall), c.choice);
        player.join();
    }
}

// The options as a player reads them with the product's fonts: the
// picture of the window's client area once drawn, then a click on "Run".
TEST_F(DnInstaller, TheOptionsDialogWithTheProductsFontsMatchesItsPicture) {
    DnRealFont font;
    if (!font.On())
        GTEST_SKIP() << "no font for FreeType here: " << font.Why();
    ZvPicture picture;
    DnPlayerDeadline deadline;
    std::thread player([&] {
        SysHwnd window = nullptr;
        while (!(window = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"))) {
            if (!deadline.Lasts("the options window did not show"))
                return;
            std::this_thread::yield();
        }
        SysRect client{};
        SysGetClientRect(window, &client);
        const int32_t width = client.right, height = client.bottom, stride = SysDibStride(width);
        std::vector<uint8_t> bits(size_t(stride) * size_t(height));
        // Drawn once, and not being drawn now.
        while (!SysUserComposeClient(window, bits.data(), width, height, stride)) {
            if (!deadline.Lasts("the options window was never drawn"))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (SysUserComposeClient(window, bits.data(), width, height, stride))
            picture = ZvPictureFromBgr(bits.data(), uint32_t(width), uint32_t(height), uint32_t(stride));
        const intptr_t at = intptr_t((275u << 16) | 60u);
        SysPostMessage(window, SYS_WM_LBUTTONDOWN, 0, at);
        SysPostMessage(window, SYS_WM_LBUTTONUP, 0, at);
        while (SysIsWindow(window) && deadline.Lasts("the click did not end the options window"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(DnInstallOptionsRun(u"C:\\Games\\Zavrenne", false), uint32_t(DN_INSTALL_RUN));
    player.join();
    ASSERT_GT(picture.width, 0u);
    ZvExpectGolden(ZV_DOWNLOAD_GOLDEN, "install-options", picture);
}

TEST_F(DnInstaller, OnADisplayTheOptionsDialogShowsAsDrawnAndARealClickChooses) {
    SysTestDisplay display;
    if (!display.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    DnPlayerDeadline deadline;
    int64_t differences = -2;
    std::thread player([&] {
        SysHwnd window = nullptr;
        while (!(window = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"))) {
            if (!deadline.Lasts("the options window did not show"))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The screen catches up with the window's paints.
        while ((differences = display.Differences(window)) != 0 &&
               deadline.Lasts("the options window did not reach the screen as drawn"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The "run" link, clicked with the mouse's left button.
        display.Button(window, SDL_BUTTON_LEFT, true, 60, 275);
        display.Button(window, SDL_BUTTON_LEFT, false, 60, 275);
        while (SysIsWindow(window) && deadline.Lasts("the click did not end the options window"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(DnInstallOptionsRun(u"C:\\Games\\Zavrenne", false), uint32_t(DN_INSTALL_RUN));
    player.join();
    EXPECT_EQ(differences, 0) << "pixels on the screen unlike the window's own";
}

}  // namespace
