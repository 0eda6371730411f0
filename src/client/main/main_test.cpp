#include "client/main/downloadtracker.h"
#include "client/main/main.h"
#include "client/main/main_testing.h"
#include "client/main/maininst.h"
#include "client/main/mainseam.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "client/param/param.h"
#include "client/param/param_testing.h"
#include "download/dnarchive.h"
#include "download/dnsplash.h"
#include "download/download.h"
#include "engine/event/event.h"
#include "game/const/manifest.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/map/services/mapsnd.h"
#include "engine/sound/sndmain.h"
#include "engine/composite/compdata.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/model/writer/mdleffects_testing.h"
#include "engine/sound/mp3/mp3writer_testing.h"
#include "sys/audio/audio.h"
#include "sys/kernel/mutex.h"
#include "sys/registry/registry.h"
#include "sys/shell/shell.h"
#include "sys/time/sysclock.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/xvfb_testing.h"
#include "base/os/oswindow.h"

#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts program (argv and envp end with null) with nothing on its input and
// its output and errors on a pipe. The pipe's read end, or -1 with the
// reason in *error.
int SpawnWithOutputPipe(const std::string& program, char* const argv[], char* const envp[], pid_t* pid, int* error) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        *error = errno;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    *error = posix_spawn(pid, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (*error != 0) {
        close(pipeFds[0]);
        return -1;
    }
    return pipeFds[0];
}

class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override { IoApiInit(); }
};
const ::testing::Environment* s_environment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

std::u16string Wide(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out += c == '/' ? u'\\' : char16_t(c);   // test paths are ASCII
    return out;
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// ---------------------------------------------------------------------------
// The later subsystems, recorded

struct World {
    std::map<std::string, int> calls;
    std::vector<std::string> sound;          // device and value calls, in order
    std::vector<uint32_t> frameRates;
    std::vector<uint32_t> soundFocus;
    GcLoginRecord record{};
    bool portalRefuses = false;
    bool uiRefuses = false;
    uint32_t installChoice = DN_INSTALL_LOST;
    SysHwnd window = nullptr;
    uint32_t deviceMode = 0;   // the graphics device's mode when the UI was made (3: none)
    float fontHeight = 0;      // of the UI's first font when the UI was made
    int Count(const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
};

World& W() {
    static World s_world;
    return s_world;
}

void Call(const char* name) { ++W().calls[name]; }

const MainSubsystems s_recording = {
    [] { return W().window ? GR_DEVICE_MODE_FULLSCREEN : GR_DEVICE_MODE_WINDOWED; },
    [] { return W().window; },
    [](bool) { Call("modelSetKeepCache"); },
    [](uint32_t, const char16_t*) { Call("modelEffectsSetFiles"); },
    [](int32_t) { Call("modelForceFullDetail"); },
    [](int32_t) { Call("modelSetAlwaysAnimate"); },
    [] { Call("modelShutdown"); },
    [] { Call("compositeInit"); },
    [] { Call("compositeShutdown"); },
    [](uint32_t) { Call("agentClearAll"); },
    [](uint32_t device) { W().sound.push_back("device " + std::to_string(device)); },
    [](uint32_t key, uint32_t value) {
        W().sound.push_back("value " + std::to_string(key) + "=" + std::to_string(value));
    },
    [](const char16_t*) { Call("sndLoadSettings"); },
    [](const char16_t*) { Call("sndLoadRoomSettings"); },
    [](uint32_t) { Call("sndInit"); },
    [](uint32_t focus) { W().soundFocus.push_back(focus); },
    [] { Call("sndShutdown"); },
    [](const GcLoginRecord* record) {
        Call("uiCreate");
        W().deviceMode = GrDeviceGetMode(nullptr);
        FrameGetFont(0, nullptr, &W().fontHeight, nullptr);
        W().record = *record;
        if (W().uiRefuses) {
            EventContextClose();
            return false;
        }
        return true;
    },
    [] { Call("uiStart"); },
    [] { Call("uiShutdown"); },
    [](uint32_t rate) { W().frameRates.push_back(rate); },
    [](uint32_t) {
        Call("gcPortalInit");
        return !W().portalRefuses;
    },
    [] { Call("gcApiShutdown"); },
    [](const char16_t*, bool, uint32_t) {
        Call("dnInstallOptionsRun");
        return W().installChoice;
    },
};

// Scratch registry, shell folders, locks and archive folder for start-ups in
// this process, with the later subsystems recorded.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        for (const char* folder : {"user-reg", "machine-reg", "root", "locks", "windows", "archive"})
            fs::create_directories(m_dir + "/" + folder);
        // Windows of other programs of this user (another copy of the
        // client among them) stay out of the single-instance check.
        SysUserSetWindowFolder((m_dir + "/windows").c_str());
        SysRegSetHiveFolders((m_dir + "/user-reg").c_str(), (m_dir + "/machine-reg").c_str());
        SysShellSetRoot((m_dir + "/root").c_str());
        SysMutexSetFolder((m_dir + "/locks").c_str());
        DnArchiveSetFolder(Wide(m_dir + "/archive").c_str());
        MainTestingReset();
        W() = World{};
        MainSetSubsystems(&s_recording);
    }

    void TearDown() override {
        MainSetSubsystems(nullptr);
        MainTestingReset();
        DnArchiveSetFolder(nullptr);
        SysMutexSetFolder(nullptr);
        SysUserSetWindowFolder(nullptr);
        SysShellSetRoot(nullptr);
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    // A whole run as the program's main makes it, the game context turned
    // here: the start-up, turns until the UI started (then an exit request,
    // as closing the window makes) or the context ended, the shutdown.
    // inside runs in the turn after the start.
    void Run(const std::u16string& line, MainStep failStep = MAIN_STEP_NONE,
             const std::function<void()>& inside = nullptr) {
        ParamTestingParse(line);
        MainTestingFailStep(failStep);
        {
            EventManualMode mode;
            MainStartup();
            // No file server in these runs: the content is taken as present.
            DownloadSetEnabled(false);
            bool asked = false;
            for (int turn = 0; turn < 100 && EventTestRunTurn(); ++turn) {
                if (turn == 1 && inside)
                    inside();
                if (turn >= 1 && !asked) {
                    asked = true;
                    EventRequestExit();
                }
            }
            EXPECT_EQ(EventTestGameContext(), nullptr) << "the game context ended";
        }
        MainShutdown();
        MainTestingFailStep(MAIN_STEP_NONE);
    }

    void Register(const std::u16string& path) {
        SysKey* key = nullptr;
        ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Zavrenne", SYS_KEY_ALL_ACCESS, &key,
                                    nullptr),
                  SYS_REG_SUCCESS);
        SysRegSetValueEx(key, u"Path", SYS_REG_SZ, path.c_str(), uint32_t((path.size() + 1) * 2));
        SysRegCloseKey(key);
    }

    std::string m_dir;
};

// ---------------------------------------------------------------------------
// Whatever point the start-up reaches, the shutdown ends what it began and
// nothing else.

// What the start-up begins in the game context, in order, each with its end.
const char* const s_starts[] = {"modelSetKeepCache", "compositeInit", "gcPortalInit", "uiCreate", "sndInit", "uiStart"};
const char* const s_ends[] = {"modelShutdown", "compositeShutdown", "gcApiShutdown", "uiShutdown", "sndShutdown",
                              nullptr};

struct FailRow {
    MainStep step;
    const char* name;
    bool portalRefuses;
    bool uiRefuses;
    int begun;   // how many of s_starts ran
};

const FailRow s_failRows[] = {
    {MAIN_STEP_INSTALL_CHECK, "install check", false, false, 0},
    {MAIN_STEP_DOWNLOAD_INIT, "download front end", false, false, 0},
    {MAIN_STEP_PREF_LOAD, "preferences", false, false, 0},
    {MAIN_STEP_CONTEXT_CREATE, "game context", false, false, 0},
    {MAIN_STEP_HANDLERS, "handlers", false, false, 0},
    {MAIN_STEP_STRING_CACHE, "string cache", false, false, 0},
    {MAIN_STEP_MODEL_CACHE, "model cache", false, false, 0},
    {MAIN_STEP_CONTENT_CHECK, "content check", false, false, 1},
    {MAIN_STEP_COMPOSITE, "composite models", false, false, 1},
    {MAIN_STEP_PORTAL, "portal", false, false, 2},
    {MAIN_STEP_NONE, "portal refuses", true, false, 3},
    {MAIN_STEP_UI_CREATE, "UI creation", false, false, 3},
    {MAIN_STEP_NONE, "UI refuses", false, true, 4},
    {MAIN_STEP_INPUT_METHOD, "input method", false, false, 4},
    {MAIN_STEP_SOUND, "sound", false, false, 4},
    {MAIN_STEP_UI_START, "UI start", false, false, 5},
    {MAIN_STEP_NONE, "nothing fails", false, false, 6},
};

TEST_F(StartupTest, AFailureAtEachStepShutsDownWhatWasBegunAndNothingElse) {
    for (const FailRow& row : s_failRows) {
        SCOPED_TRACE(row.name);
        MainTestingReset();
        W() = World{};
        W().portalRefuses = row.portalRefuses;
        W().uiRefuses = row.uiRefuses;
        Run(u"zv -password hunter2", row.step);
        for (int i = 0; i < int(std::size(s_starts)); ++i) {
            SCOPED_TRACE(s_starts[i]);
            EXPECT_EQ(W().Count(s_starts[i]), i < row.begun ? 1 : 0);
            if (s_ends[i]) {
                EXPECT_EQ(W().Count(s_ends[i]), W().Count(s_starts[i]));
            }
        }
        EXPECT_EQ(W().Count("agentClearAll"), W().Count("compositeInit"));
        // Whatever happened, no copy of the password outlives the run.
        const char16_t* password = ParamGetString(PARAM_STRING_PASSWORD);
        for (unsigned i = 0; i < PARAM_STRING_CHARS; ++i)
            ASSERT_EQ(password[i], 0) << "at " << i;
    }
}

TEST_F(StartupTest, TheUiGetsTheLoginRecordAndThePasswordIsThenWiped) {
    Run(u"zv -email player@example.com -password hunter2 -character Abcdefghijklmnopqrstuvwxyz");
    ASSERT_EQ(W().Count("uiCreate"), 1);
    EXPECT_EQ(W().deviceMode, 2u) << "the graphics device is there, windowed, when the UI is made";
    EXPECT_EQ(GrDeviceIsCreated(), 0u) << "and gone after the run";
    const GcLoginRecord& record = W().record;
    EXPECT_EQ(Narrow(record.email), "player@example.com");
    EXPECT_EQ(Narrow(record.password), "hunter2");
    // Cut to the field, terminated.
    EXPECT_EQ(Narrow(record.securityCharacterName), "Abcdefghijklmnopqrs");
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.safeStart, 0u);   // no keys held here
    EXPECT_EQ(record.volMaster, 100u);  // the preference's default
    EXPECT_EQ(ParamGetString(PARAM_STRING_PASSWORD)[0], 0);
}

TEST_F(StartupTest, TheUiFindsTheFontTableRegistered) {
    Run(u"zv -password hunter2");
    ASSERT_EQ(W().Count("uiCreate"), 1);
    // The table's first font is 12 pixels high; without it the frame
    // system would give the built-in font at 14.
    EXPECT_EQ(W().fontHeight, 12 * FrameGetPixelScale());
}

TEST_F(StartupTest, TheSoundDeviceIsTheFirstSwitchThatIsSet) {
    struct Row {
        const char16_t* line;
        std::vector<std::string> calls;
    };
    const std::string asio = std::to_string(SND_VALUE_KIT_ASIO);
    const std::string winmm = std::to_string(SND_VALUE_KIT_WINMM);
    const std::string fast = std::to_string(SND_VALUE_KIT_FAST_BUFFERS);
    const Row rows[] = {
        {u"zv", {}},
        {u"zv -dsound -nosound", {"device 4"}},
        {u"zv -mute -dsound", {"device 3"}},
        {u"zv -dsound", {"device 2"}},
        {u"zv -sndasio -sndwinmm", {"value " + asio + "=1", "device 1"}},
        {u"zv -sndwinmm", {"value " + winmm + "=1", "device 1"}},
        {u"zv -sndfastbuf", {"value " + fast + "=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.line));
        MainTestingReset();
        W() = World{};
        Run(row.line);
        EXPECT_EQ(W().sound, row.calls);
        EXPECT_EQ(W().Count("sndLoadSettings"), 1);
        EXPECT_EQ(W().Count("sndLoadRoomSettings"), 1);
        EXPECT_EQ(W().Count("sndInit"), 1);
    }
}

TEST_F(StartupTest, LodfullForcesFullDetailOnceTheUiStarted) {
    Run(u"zv -lodfull");
    EXPECT_EQ(W().Count("modelForceFullDetail"), 1);
    EXPECT_EQ(W().Count("modelSetAlwaysAnimate"), 1);
}

TEST_F(StartupTest, FocusChangesSetSoundFocusAndFrameRateOnlyWhenTheyChange) {
    Run(u"zv", MAIN_STEP_NONE, [] {
        W().soundFocus.clear();
        W().frameRates.clear();
        MainCliSetFocus(1);
        MainCliSetFocus(7);   // still focused: nothing
        MainCliSetFocus(0);
        EXPECT_EQ(W().soundFocus, (std::vector<uint32_t>{1, 0}));
        EXPECT_EQ(W().frameRates, (std::vector<uint32_t>{0, 60}));
        EXPECT_EQ(MainCliHasFocus(), 0u);
    });
    // Without the focus every tick paces the UI at 60.
    EXPECT_FALSE(W().frameRates.empty());
    EXPECT_EQ(W().frameRates.back(), 60u);
}

TEST_F(StartupTest, TheGameWindowGetsTheInputMethodUntilTheClose) {
    // The window exists before the start so that the UI's creation has one.
    ParamTestingParse(u"zv");
    {
        EventManualMode mode;
        W().window = EventTestCreateGameWindow(640, 480);
        MainStartup();
        DownloadSetEnabled(false);
        ASSERT_TRUE(EventTestRunTurn());
        EXPECT_EQ(W().Count("uiStart"), 1);
        // The window is active and focused: the turns report it.
        for (int i = 0; i < 3; ++i)
            EventTestRunTurn();
        EXPECT_EQ(MainCliHasFocus(), 1u);
        EventRequestExit();
        while (EventTestRunTurn()) {
        }
        SysDestroyWindow(W().window);
    }
    MainShutdown();
    EXPECT_EQ(W().Count("uiShutdown"), 1);
}

// ---------------------------------------------------------------------------
// The install-location check

// Set in a copy of this test program that runs alone in a folder of its own.
constexpr const char* OWN_FOLDER_VARIABLE = "ZV_MAIN_TEST_OWN_FOLDER";

// Runs the current test again in a copy of this test program alone in the
// folder bin under dir (a link where the file system allows it), so that
// nothing lying beside the build's programs counts: an archive left there by
// running the program by hand would make every copy look installed. The
// copy's output goes into the failure when it fails.
void RunAloneInOwnFolder(const std::string& dir) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string program = dir + "/bin/client_main_test";
    fs::create_directories(dir + "/bin");
    std::error_code linkError;
    fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program, linkError);
    if (linkError)
        fs::copy_file(fs::read_symlink("/proc/self/exe"), program);

    std::vector<std::string> env = {std::string(OWN_FOLDER_VARIABLE) + "=1"};
    for (char** entry = environ; *entry; ++entry)
        env.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filterArg = filter;
    char* argv[] = {program.data(), filterArg.data(), nullptr};

    pid_t pid = 0;
    int error = 0;
    const int outputFd = SpawnWithOutputPipe(program, argv, envp.data(), &pid, &error);
    if (outputFd < 0)
        FAIL() << "cannot start " << program << ": " << strerror(error);
    // The copy's output until it ends, or until it has run far longer than
    // the test ever takes.
    std::string output;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd ready = {outputFd, POLLIN, 0};
        const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            ADD_FAILURE() << "the copy did not end: killed";
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = read(outputFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, size_t(got));
    }
    close(outputFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool passed =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos;
    EXPECT_TRUE(passed) << "the copy in " << dir << "/bin:\n" << output;
}

TEST_F(StartupTest, TheInstallCheckFollowsTheRegisteredPath) {
    // What lies beside the program decides the check: the table runs in a
    // copy that lives alone.
    if (!getenv(OWN_FOLDER_VARIABLE)) {
        RunAloneInOwnFolder(m_dir + "/alone");
        return;
    }
    char16_t program[260];
    PathGetProgramPath(program, 260);
    const std::u16string elsewhere = Wide(m_dir + "/elsewhere/zv");
    struct Row {
        const char* name;
        std::u16string registered;   // empty: none
        const char16_t* line;
        uint32_t choice;
        bool runOn;
        bool installed;
        bool dialog;
    };
    const Row rows[] = {
        {"nothing registered", u"", u"zv", DN_INSTALL_LOST, true, false, false},
        {"this copy registered", program, u"zv", DN_INSTALL_LOST, true, true, false},
        {"uninstall asked for here", program, u"zv -uninstall", DN_INSTALL_LOST, false, false, true},
        {"elsewhere, run the registered copy, which is missing", elsewhere, u"zv", DN_INSTALL_RUN, true,
         false, true},
        {"elsewhere, reinstall here", elsewhere, u"zv", DN_INSTALL_REINSTALL, true, false, true},
        {"elsewhere, dialog closed", elsewhere, u"zv", DN_INSTALL_LOST, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MainTestingReset();
        W() = World{};
        W().installChoice = row.choice;
        fs::remove_all(m_dir + "/user-reg");
        fs::create_directories(m_dir + "/user-reg");
        MainInstInit();
        if (!row.registered.empty())
            Register(row.registered);
        ParamTestingParse(row.line);
        EXPECT_EQ(MainInstCheck(0), row.runOn);
        EXPECT_EQ(MainInstIsInstalled(), row.installed);
        EXPECT_EQ(W().Count("dnInstallOptionsRun"), row.dialog ? 1 : 0);
    }

    MainTestingReset();
    MainInstInit();
    Register(elsewhere);
    W().installChoice = 9;
    EXPECT_ASSERT(MainInstCheck(0), "No valid case for switch variable 'inst'");
}

// The sound engine's start hands the map its sounds, so that a map's
// ambient sound plays once the engine runs; its end takes them back before
// the engine goes.
TEST(MainSeam, TheSoundEngineStartsWithTheMapsSoundsAndTakesThemAway) {
    MainSetSubsystems(nullptr);
    const MainSubsystems* seam = MainGetSubsystems();
    EXPECT_NE(MapSnd()->SndPlay, &SndPlay) << "an absent sound system before the start";
    const uint32_t pref = SndGetDevicePref();
    SndSetDevicePref(SND_PREF_NULL);
    seam->sndInit(1);
    EXPECT_EQ(MapSnd()->SndPlay, &SndPlay);
    EXPECT_EQ(MapSnd()->SndStop, &SndStop);
    EXPECT_EQ(MapSnd()->SndSetHandleVolume, &SndSetHandleVolume);
    EXPECT_EQ(MapSnd()->SndSetListener, &SndSetListener);
    EXPECT_EQ(MapSnd()->SndStopAll, &SndStopAll);
    EXPECT_EQ(MapSnd()->SndUpdate, &SndUpdate);
    seam->sndShutdown();
    EXPECT_NE(MapSnd()->SndPlay, &SndPlay);
    SndSetDevicePref(pref);
}

// ---------------------------------------------------------------------------
// The program itself

TEST(Client, ProgramMainWithTheExitSwitchEndsWithZero) {
    MainTestingReset();
    ParamTestingParse(u"zv -exit");
    ExeSetClientProcs(MainStartup, MainShutdown);
    EXPECT_EQ(ProgramMain(), 0);
    // The timer period it began is ended again.
    EXPECT_EQ(SysTimeEndPeriod(1), SYS_TIMERR_NOCANDO);
    ExeSetClientProcs(nullptr, nullptr);
    MainTestingReset();
}

// A copy of the program in a folder of its own, with a home, settings and
// registry that no other run shares.
class ProgramScene : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        for (const char* folder : {"bin", "home", "config/zavrenne", "run", "machine"})
            fs::create_directories(m_dir + "/" + folder);
        fs::permissions(m_dir + "/run", fs::perms::owner_all, fs::perm_options::replace);
        m_program = m_dir + "/bin/zv";
        fs::copy_file(ZV_PROGRAM, m_program);
    }
    void TearDown() override {
        // A test that stopped early (a failed ASSERT while the copy runs)
        // must not leave its program running past it.
        if (m_pid > 0 && m_running) {
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_running = false;
        }
        if (m_output >= 0)
            close(m_output);
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    void Register(const std::string& linuxPath) {
        SysRegSetHiveFolders((m_dir + "/config/zavrenne").c_str(), (m_dir + "/machine").c_str());
        SysKey* key = nullptr;
        ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Zavrenne", SYS_KEY_ALL_ACCESS, &key,
                                    nullptr),
                  SYS_REG_SUCCESS);
        std::u16string path = Wide(linuxPath);
        SysRegSetValueEx(key, u"Path", SYS_REG_SZ, path.c_str(), uint32_t((path.size() + 1) * 2));
        SysRegCloseKey(key);
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }

    // Puts bytes into the archive beside the copy as the file id.
    void Put(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        const std::string seed = m_dir + "/seed.bin";
        std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::string put = std::string(ZV_ARCTOOL) + " put " + m_dir + "/bin/Zv.dat " + std::to_string(fileId) + " " + seed;
        ASSERT_EQ(std::system(put.c_str()), 0);
    }
    // A model-effects file of one key that adds a layer of its one colour.
    static std::vector<uint8_t> EffectsFile() {
        MmetWriteFile file;
        file.flags = MMET_FLAG_ARCHIVE_IDS;
        file.keys.push_back({0x51, 0, {{0, MMET_TEX_COLOR, 0, 0, 0}}, {}});
        file.colors = {0xFF336699};
        return MmetWrite(file);
    }
    // What the start-up reads from the archive and no download list names
    // yet: the sound engine's category and environment files (one entry
    // each) and the composite data file.
    void PutStartupContent() {
        const std::string categories = "[default]\nMaxSounds = 12\n", environments = "[plain]\n";
        Put(175192, std::vector<uint8_t>(categories.begin(), categories.end()));
        Put(175191, std::vector<uint8_t>(environments.begin(), environments.end()));
        for (const CompositeWriterFile& file : CompositeWriteSample())
            if (file.id == COMPOSITE_DATA_FILE_ID)
                Put(file.id, file.bytes);
    }
    // The output without the lines of the start-up content that a fresh
    // folder lacks (no download list names it yet).
    std::string WithoutMissingContent() const {
        std::string kept;
        size_t at = 0;
        while (at < m_text.size()) {
            size_t end = m_text.find('\n', at);
            end = end == std::string::npos ? m_text.size() : end + 1;
            const std::string line = m_text.substr(at, end - at);
            if (line.find("Sound: Failed to load") == std::string::npos &&
                line.find("composite data file") == std::string::npos)
                kept += line;
            at = end;
        }
        return kept;
    }

    // Starts the copy with its output on a pipe. False when it could not.
    bool Start(const std::vector<std::string>& args) {
        std::vector<std::string> env = {"HOME=" + m_dir + "/home", "XDG_CONFIG_HOME=" + m_dir + "/config",
                                        "XDG_RUNTIME_DIR=" + m_dir + "/run", "LANG=C"};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "ZV_AUDIO"}) {
            const std::string key = std::string(keep) + "=";
            const bool overridden = std::any_of(m_extraEnv.begin(), m_extraEnv.end(),
                                                [&](const std::string& e) { return e.rfind(key, 0) == 0; });
            if (const char* value = getenv(keep); value && !overridden)
                env.push_back(key + value);
        }
        env.insert(env.end(), m_extraEnv.begin(), m_extraEnv.end());
        std::vector<char*> argv{m_program.data()};
        std::vector<std::string> copy = args;
        for (std::string& arg : copy)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int error = 0;
        m_output = SpawnWithOutputPipe(m_program, argv.data(), envp.data(), &m_pid, &error);
        m_running = m_output >= 0;
        return m_running;
    }

    // Reads the output until it holds text (true) or the program closed it.
    bool WaitFor(const std::string& text) {
        for (;;) {
            if (m_text.find(text) != std::string::npos)
                return true;
            pollfd fd = {m_output, POLLIN, 0};
            int ready = poll(&fd, 1, 120000);
            if (ready <= 0)
                return false;
            char buffer[4096];
            ssize_t got = read(m_output, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return m_text.find(text) != std::string::npos;
            m_text.append(buffer, size_t(got));
        }
    }

    // The exit code, or -signal.
    int Wait() {
        WaitFor("\x01never");   // the rest of the output
        close(m_output);
        m_output = -1;
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_running = false;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::vector<std::string> Files() {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir))
            if (!entry.is_directory())
                files.push_back(fs::relative(entry.path(), m_dir).string());
        return files;
    }

    std::string m_dir;
    std::string m_program;
    std::vector<std::string> m_extraEnv;   // beside the run's own settings
    pid_t m_pid = 0;
    bool m_running = false;   // started and not yet waited for
    int m_output = -1;
    std::string m_text;
};

TEST_F(ProgramScene, TheExitSwitchOpensNothingAndEndsWithZero) {
    ASSERT_TRUE(Start({"-exit"}));
    EXPECT_EQ(Wait(), 0) << m_text;
    // No archive, settings, registry, lock or data folder: only the program.
    EXPECT_EQ(Files(), std::vector<std::string>{"bin/zv"});
    EXPECT_FALSE(fs::exists(m_dir + "/home/Documents"));
}

// What a user at the terminal is told before anything opens: the switches
// when asked for help (nothing else happens), a switch that is not
// understood, and why the windows will not show.
TEST_F(ProgramScene, TheTerminalHearsOfHelpUnknownSwitchesAndTheDisplay) {
    // A display number with no server behind it.
    int unused = 99;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)))
        ++unused;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {{"--help"}, {"ZV_DISPLAY=null"}, "-filesrv ADDRESS[:PORT]"},
        {{"-h"}, {"ZV_DISPLAY=null"}, "Usage: zv [switches]"},
        {{"/?"}, {"ZV_DISPLAY=null"}, "-windowed"},
        {{"-exit", "-nosuchswitch", "-filesrv", "127.0.0.1"}, {"ZV_DISPLAY=null"},
         "zv: warning: The switch nosuchswitch is not understood: it and the rest of the command line are ignored"},
        {{"-exit"}, {}, "zv: warning: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"},
        {{"-exit"}, {"ZV_DISPLAY=sdl"}, "zv: warning: the display cannot be opened ("},
        {{"-exit"}, {"DISPLAY=:" + std::to_string(unused)}, "zv: warning: the display cannot be opened ("},
        {{"-exit"}, {"ZV_DISPLAY=bogus"}, "zv: warning: ZV_DISPLAY=bogus names no display (sdl, null or auto)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.env.empty() ? "" : c.env[0]));
        m_text.clear();
        m_extraEnv = c.env;
        ASSERT_TRUE(Start(c.args));
        EXPECT_EQ(Wait(), 0) << m_text;
        EXPECT_NE(m_text.find(c.says), std::string::npos) << m_text;
        EXPECT_EQ(Files(), std::vector<std::string>{"bin/zv"}) << "nothing opened";
    }
    // Quiet when all is well: headless as asked.
    m_text.clear();
    m_extraEnv = {"ZV_DISPLAY=null"};
    ASSERT_TRUE(Start({"-exit"}));
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_EQ(m_text, "");
}

// Without a file server named, the host names are looked up; when none is
// found, the terminal says so, and how to name one.
TEST_F(ProgramScene, FileServersThatCannotBeFoundAreSaidOnTheTerminal) {
    Register(m_program);
    Put(MODEL_EFFECTS_FILE_ID, EffectsFile());
    m_extraEnv = {"ZV_DISPLAY=null"};
    ASSERT_TRUE(Start({"-nosound"}));
    EXPECT_TRUE(WaitFor("can be found")) << m_text;
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_NE(m_text.find("zv: warning: Waiting for a file server: none of the file servers' host names"),
              std::string::npos)
        << m_text;
    EXPECT_NE(m_text.find("-filesrv ADDRESS[:PORT]"), std::string::npos) << m_text;
}

TEST_F(ProgramScene, AHeadlessStartReachesTheUiAndEndsCleanlyOnRequest) {
    struct Row {
        const char* name;
        bool registerHere;   // else elsewhere, with the archive beside the copy
    };
    for (const Row& row : {Row{"registered here", true}, Row{"archive beside the copy", false}}) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_dir + "/config/zavrenne");
        fs::remove(m_dir + "/bin/Zv.dat");
        m_text.clear();
        Register(row.registerHere ? m_program : m_dir + "/elsewhere/zv");
        Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
        // The archive, seeded with a file of content and the model engine's
        // effects file.
        Put(13291, {'c', 'o', 'n', 't', 'e', 'n', 't'});
        Put(MODEL_EFFECTS_FILE_ID, EffectsFile());
        PutStartupContent();

        ASSERT_TRUE(Start({"-nosound"}));
        ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
        // The graphics device is made before the UI would start, on the
        // back end the program links.
        EXPECT_NE(m_text.find("graphics device made on interface 1 (settings accepted)"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("absent in this build: the graphics device"), std::string::npos) << m_text;
        kill(m_pid, SIGTERM);
        EXPECT_EQ(Wait(), 0) << m_text;
        EXPECT_EQ(m_text.find("zv: error"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("zv: critical"), std::string::npos) << m_text;
        // The archive is whole and kept what it was seeded with.
        std::string verify = std::string(ZV_ARCTOOL) + " verify " + m_dir + "/bin/Zv.dat >/dev/null";
        EXPECT_EQ(std::system(verify.c_str()), 0);
        EXPECT_TRUE(fs::exists(m_dir + "/home/Documents/Zavrenne")) << "the data folder";
    }
}

// The sound switches choose the device the sound engine starts: the log
// says which, and which settings it took. Without a switch the choice is
// the sound kit's device; headless, the graphics device's window is the
// one the devices are given, so that they start.
TEST_F(ProgramScene, TheSoundSwitchesChooseTheDevice) {
    struct Row {
        const char* switchName;
        const char* said;
    };
    for (const Row& row : {Row{"-nosound", "Sound: the NullDevice: no sound"},
                           Row{"-mute", "Sound: started the MuteDevice (Unknown Device"},
                           Row{"-dsound", "Sound: started the DsDevice"},
                           Row{"-sndasio", "Sound: chose the FmodDevice (preference 1, hardware mode 2)"},
                           Row{"-sndfastbuf", "Sound: chose the FmodDevice (preference 0, hardware mode 2)"},
                           Row{"", "Sound: started the FmodDevice"}}) {
        SCOPED_TRACE(row.switchName);
        fs::remove(m_dir + "/bin/Zv.dat");
        m_text.clear();
        Register(m_program);
        Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
        Put(MODEL_EFFECTS_FILE_ID, EffectsFile());
        PutStartupContent();
        std::vector<std::string> args;
        if (row.switchName[0])
            args.push_back(row.switchName);
        ASSERT_TRUE(Start(args));
        ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
        kill(m_pid, SIGTERM);
        EXPECT_EQ(Wait(), 0) << m_text;
        EXPECT_NE(m_text.find(row.said), std::string::npos) << m_text;
        EXPECT_NE(m_text.find("sound settings: master 100"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("absent in this build: the sound"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("Failed to load"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("Sound failed to init"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("Sound: no "), std::string::npos) << m_text;
    }
}

// Through SDL's "disk" audio driver, as on a machine with a sound device:
// the kit device (the default) and the DirectSound device (-dsound) play
// the login screen's sound into SDL, which writes the mix to its file: the
// file holds the tone in both ears, and holds silence where the archive has
// no such sound. Where SDL opens no device the run goes on silently, and
// says so once.
TEST_F(ProgramScene, SoundReachesSdlsDiskDriver) {
    struct Row {
        const char* switchName;
        const char* driver;
        const char* device;
        bool heard;       // SDL opens its device
        bool loginSound;  // the archive holds the login screen's sound
    };
    // The login screen plays its sound once: five seconds of a steady tone
    // (two spectral lines, about 32 dB below full scale).
    Mp3WriteFrame frame;
    frame.mode = 3;   // mono
    frame.bitrateIndex = 1;
    for (auto& granule : frame.channel)
        for (auto& channel : granule) {
            channel.globalGain = 190;
            channel.values[4] = 1;
            channel.values[9] = -1;
        }
    const std::vector<uint8_t> tone = Mp3WriteStream(std::vector<Mp3WriteFrame>(192, frame));
    double heardLevel[2] = {0, 0};   // the kit's, DirectSound's
    constexpr uint32_t kLoginSoundFileId = 96693;
    constexpr uintmax_t kFrameBytes = 4;   // 16-bit stereo
    for (const Row& row : {Row{"", "disk", "FmodDevice", true, true}, Row{"-dsound", "disk", "DsDevice", true, true},
                           Row{"", "disk", "FmodDevice", true, false},
                           Row{"", "nosuchdriver", "FmodDevice", false, true},
                           Row{"-dsound", "nosuchdriver", "DsDevice", false, true}}) {
        SCOPED_TRACE(std::string(row.switchName) + " " + row.driver + (row.loginSound ? " with" : " without") +
                     " the login sound");
        const std::string file = m_dir + "/sdlaudio" + std::string(row.switchName) + ".raw";
        fs::remove(m_dir + "/bin/Zv.dat");
        fs::remove(file);
        m_text.clear();
        Register(m_program);
        Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
        Put(MODEL_EFFECTS_FILE_ID, EffectsFile());
        PutStartupContent();
        if (row.loginSound)
            Put(kLoginSoundFileId, tone);
        m_extraEnv = {"ZV_AUDIO=sdl", std::string("SDL_AUDIODRIVER=") + row.driver, "SDL_DISKAUDIOFILE=" + file};
        std::vector<std::string> args;
        if (row.switchName[0])
            args.push_back(row.switchName);
        ASSERT_TRUE(Start(args));
        ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
        // The driver writes the mix from the device's start, as fast as the
        // mixer gives it; the login screen and its sound come a second or
        // more of the program's time later. The run goes on until half a
        // second of sound is written, or three seconds of silence where the
        // archive has no sound (half a minute at most).
        const auto firstSound = [&file] {
            const std::string raw = ZvReadFile(file);
            for (size_t at = 0; at + 1 < raw.size(); at += 2)
                if (raw[at] || raw[at + 1])
                    return std::make_pair(at / kFrameBytes, raw.size() / kFrameBytes);
            return std::make_pair(size_t(SIZE_MAX), raw.size() / kFrameBytes);
        };
        for (int i = 0; row.heard && i < 300; ++i) {
            const auto [first, frames] = firstSound();
            // On a quiet machine the login sound can start within the
            // first second: still wait for the second the checks below read.
            if (row.loginSound ? first != SIZE_MAX && frames > first + SYS_AUDIO_RATE / 2 && frames > SYS_AUDIO_RATE + SYS_AUDIO_RATE / 10
                               : frames > 3 * SYS_AUDIO_RATE)
                break;
            usleep(100000);
        }
        kill(m_pid, SIGTERM);
        EXPECT_EQ(Wait(), 0) << m_text;
        m_extraEnv.clear();
        const std::string started = std::string("Sound: started the ") + row.device;
        const std::string silent = "zv: warning: Sound: no sound output device could be opened; the game goes on silently";
        if (row.heard) {
            EXPECT_NE(m_text.find(started + " (SDL2 audio output"), std::string::npos) << m_text;
            EXPECT_EQ(m_text.find(silent), std::string::npos) << m_text;
            std::error_code error;
            ASSERT_GT(fs::file_size(file, error), uintmax_t(SYS_AUDIO_RATE * kFrameBytes)) << m_text;
            // The loudest tenth of a second on each side, as a level meter
            // would show it.
            const std::string raw = ZvReadFile(file);
            const size_t frames = raw.size() / kFrameBytes, window = SYS_AUDIO_RATE / 10;
            double loudest[2] = {0, 0};
            for (size_t start = 0; start + window <= frames; start += window) {
                double sum[2] = {0, 0};
                for (size_t i = start; i < start + window; ++i)
                    for (int side = 0; side < 2; ++side) {
                        int16_t sample = 0;
                        std::memcpy(&sample, raw.data() + i * kFrameBytes + size_t(side) * 2, 2);
                        sum[side] += double(sample) * double(sample);
                    }
                for (int side = 0; side < 2; ++side)
                    loudest[side] = std::max(loudest[side], std::sqrt(sum[side] / double(window)));
            }
            if (row.loginSound) {
                EXPECT_GT(loudest[0], 300.0) << "the login sound is heard on the left";
                EXPECT_GT(loudest[1], 300.0) << "and on the right";
                EXPECT_NEAR(loudest[0], loudest[1], loudest[0] * 0.02) << "a sound of the screen, in the middle";
                heardLevel[row.switchName[0] ? 1 : 0] = loudest[0];
            } else {
                EXPECT_EQ(loudest[0], 0.0) << "nothing to play, nothing heard";
                EXPECT_EQ(loudest[1], 0.0);
            }
        } else {
            EXPECT_NE(m_text.find(started + " (Mixer output \"null\""), std::string::npos) << m_text;
            const size_t said = m_text.find(silent);
            EXPECT_NE(said, std::string::npos) << m_text;
            EXPECT_EQ(m_text.find(silent, said + 1), std::string::npos) << m_text;
        }
        EXPECT_EQ(m_text.find("Sound failed to init"), std::string::npos) << m_text;
    }
    // Both devices play the sound at the interface's volume through the
    // same mixer: the same level.
    EXPECT_NEAR(heardLevel[0], heardLevel[1], heardLevel[0] * 0.02);
}

// A Zv.dat cut short behind its header holds no file table: the repair
// searches it, finds none and makes a new archive in its place. Its
// progress window goes when the search ends, bitmap and fonts with it (a
// debug build reports what a run leaves unfreed, and fails the run).
TEST_F(ProgramScene, ARepairThatFindsNoTableClosesItsWindowAndLeavesNothingUnfreed) {
    Register(m_program);
    Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
    Write("seed.bin", std::string(300000, 'z'));
    std::string seed = std::string(ZV_ARCTOOL) + " put " + m_dir + "/bin/Zv.dat 13290 " + m_dir + "/seed.bin";
    ASSERT_EQ(std::system(seed.c_str()), 0);
    fs::resize_file(m_dir + "/bin/Zv.dat", 600);

    ASSERT_TRUE(Start({"-nosound"}));
    ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
    EXPECT_NE(m_text.find("Repairing corrupt archive"), std::string::npos) << m_text;
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_EQ(m_text.find("LeakSanitizer"), std::string::npos) << m_text;
    std::string verify = std::string(ZV_ARCTOOL) + " verify " + m_dir + "/bin/Zv.dat >/dev/null";
    EXPECT_EQ(std::system(verify.c_str()), 0);
}

// The model engine starts with the game: the effects file the deployment
// settings name is loaded from the archive once the graphics device exists
// (a missing one is reported), and the close lets the engine go; no part
// of it is absent any more.
TEST_F(ProgramScene, TheModelEngineLoadsTheEffectsFileTheSettingsName) {
    struct Row {
        const char* name;
        bool present;
    };
    Register(m_program);
    Write("bin/Deploy.ini", "[Download]\nEnabled=0\n[Model]\nEffectsFileId=4242\n");
    Put(MODEL_EFFECTS_FILE_ID, EffectsFile());   // the default id, not the one named
    for (const Row& row : {Row{"missing", false}, Row{"present", true}}) {
        SCOPED_TRACE(row.name);
        m_text.clear();
        if (row.present)
            Put(4242, EffectsFile());
        // With "lodfull" the start-up raises the engine's detail counters too.
        ASSERT_TRUE(Start({"-nosound", "-lodfull"}));
        ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
        kill(m_pid, SIGTERM);
        EXPECT_EQ(Wait(), 0) << m_text;
        const bool reported = m_text.find("ModelEffectsInitialize() failed on file '0x001092'") != std::string::npos;
        EXPECT_EQ(reported, !row.present) << m_text;
        EXPECT_EQ(m_text.find("absent in this build: the model engine"), std::string::npos) << m_text;
        EXPECT_EQ(m_text.find("zv: critical"), std::string::npos) << m_text;
    }
}

// On a display, the start-up shows the game window, and the UI draws its
// frames in it at the paced rate, over the colour the start-up showed.
TEST_F(ProgramScene, OnADisplayTheGameWindowShowsItsFramesAtThePacedRate) {
#if defined(__SANITIZE_THREAD__)
    // Mesa's software driver presenting to X from its own threads is not
    // built for the race detector, which stops the program at its first
    // report from inside the driver.
    GTEST_SKIP() << "the display's OpenGL driver under ThreadSanitizer";
#endif
    SysTestXvfb xvfb(640, 480);
    if (!xvfb.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    Register(m_program);
    Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
    Put(MODEL_EFFECTS_FILE_ID, EffectsFile());
    PutStartupContent();
    m_extraEnv = {"DISPLAY=" + xvfb.Display(), "ZV_DISPLAY=sdl", "LP_NUM_THREADS=2"};
    ASSERT_TRUE(Start({"-nosound"}));
    ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
    if (m_text.find("graphics through OpenGL") == std::string::npos) {
        kill(m_pid, SIGTERM);
        Wait();
        GTEST_SKIP() << "no OpenGL on this machine: " << m_text;
    }
    const auto shown = std::chrono::steady_clock::now();
    // The window's client area, below the caption, in the pregame scene's
    // clear colour as the window shows it (0x00BBGGRR, after the display's
    // gamma; the scene has no content here), to within the rounding of its
    // blending: polled, as a busy machine draws late.
    const auto nearStartColour = [](uint32_t pixel) {
        for (uint32_t shift : {0u, 8u, 16u}) {
            const int got = int(pixel >> shift & 0xFF), want = int(0x281814u >> shift & 0xFF);
            if (got < want - 2 || got > want + 2)
                return false;
        }
        return true;
    };
    SysTestScreen screen;
    uint32_t seen = 0;
    for (int i = 0; i < 200 && !nearStartColour(seen); ++i) {
        if (xvfb.Grab(&screen))
            seen = screen.At(320, 300);
        if (!nearStartColour(seen))
            SysSleep(50);
    }
    EXPECT_TRUE(nearStartColour(seen)) << std::hex << seen << ": the game window on the screen";
    // The window carries the product's name on the display (xwininfo lists
    // the names of the windows there).
    std::string tree;
    if (FILE* list = popen(("xwininfo -root -tree -display " + xvfb.Display() + " 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, list))
            tree += line;
        pclose(list);
    }
    EXPECT_NE(tree.find("\"Zavrenne\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"Untitled\""), std::string::npos) << tree;
    SysSleep(1500);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << m_text;
    const size_t at = m_text.find(" frames drawn by the UI");
    ASSERT_NE(at, std::string::npos) << m_text;
    const size_t start = m_text.find_last_not_of("0123456789", at - 1) + 1;
    const unsigned frames = unsigned(std::stoul(m_text.substr(start, at - start)));
    // Paced at the UI's cap (400 frames a second without a limit): never
    // faster (with the frames before the clock started), and still coming at
    // the end. The time includes the wait for the window, and a machine busy
    // with other work draws through software OpenGL under the sanitizers at
    // a few frames a second, so the floor is a handful of frames, not a rate.
    EXPECT_LE(frames, unsigned(400 * seconds * 1.2) + 60) << seconds << " s";
    EXPECT_GE(frames, 3u) << seconds << " s";
    EXPECT_EQ(m_text.find("zv: error"), std::string::npos) << m_text;
}

// filesrv on loopback (its own process), serving the test's folder: the dependency list and the program
// image under the ids the test gives it.
class FileServerPeer : public ZvPeer {
public:
    FileServerPeer(const std::string& dir, uint32_t depListFileId, uint32_t programFileId)
        : ZvPeer(ZV_FILESRV, {"--folder", dir + "/served", "--listen", "127.0.0.1:0", "--deplist",
                              std::to_string(depListFileId), "--program", std::to_string(programFileId)}) {}
    // How many times the server logged event for fileId.
    size_t Count(const std::string& event, uint32_t fileId) const {
        const std::string eventField = "\"event\":\"" + event + "\"";
        const std::string fileField = "\"file\":" + std::to_string(fileId) + ",";
        return ZvPeer::Count({eventField.c_str(), fileField.c_str()});
    }
};

constexpr uint32_t DEP_LIST_FILE_ID = 0x5001;

class ProgramDownloadScene : public ProgramScene {
protected:
    void SetUp() override {
        ProgramScene::SetUp();
        fs::create_directories(m_dir + "/served");
        // The dependency list: its format word, no content yet (the built-in
        // manifests name none).
        Serve(DEP_LIST_FILE_ID, std::string(4, '\0'));
        Register(m_program);
    }
    void Serve(uint32_t fileId, const std::string& bytes) {
        char name[16];
        snprintf(name, sizeof name, "%x", fileId);
        std::ofstream(m_dir + "/served/" + name, std::ios::binary) << bytes;
    }
    bool ArchiveHolds(uint32_t fileId) {
        std::string list = std::string(ZV_ARCTOOL) + " ls " + m_dir + "/bin/Zv.dat > " + m_dir + "/ls.txt";
        if (std::system(list.c_str()) != 0)
            return false;
        // Lines "id:stream bytes", or "lowest-highest:stream bytes" for
        // linked ids.
        std::ifstream in(m_dir + "/ls.txt");
        for (std::string line; std::getline(in, line);) {
            unsigned lowest = 0, highest = 0, stream = 0;
            if (sscanf(line.c_str(), "%u-%u:%u", &lowest, &highest, &stream) != 3) {
                if (sscanf(line.c_str(), "%u:%u", &lowest, &stream) != 2)
                    continue;
                highest = lowest;
            }
            if (stream == 0 && (fileId == lowest || fileId == highest))
                return true;
        }
        return false;
    }
    // Nothing useful answers the login server's address.
    std::vector<std::string> Switches(const FileServerPeer& server) {
        return {"-nosound", "-authsrv", "127.0.0.1:1", "-filesrv", server.Address()};
    }
};

TEST_F(ProgramDownloadScene, AFreshFolderFetchesTheProgramIdAndManifestZeroAndReachesTheUi) {
    FileServerPeer server(m_dir, DEP_LIST_FILE_ID, ConstManifestGetProgramFileId());
    ASSERT_FALSE(server.Address().empty());
    ASSERT_FALSE(fs::exists(m_dir + "/bin/Zv.dat"));
    // The built-in manifests name no content yet, the model engine's effects
    // file among it: this deployment names none.
    Write("bin/Deploy.ini", "[Model]\nEffectsFileId=0\n");
    ASSERT_TRUE(Start(Switches(server)));
    ASSERT_TRUE(WaitFor("Ui: the Root frame is up")) << m_text;
    // The built-in manifest 0 names no content yet, so the start-up needs
    // nothing beyond the program id; the dependency list the file client
    // loads on connecting may still be on its way.
    for (int i = 0; i < 20000 && !server.Count("prepare", DEP_LIST_FILE_ID); ++i)
        usleep(1000);
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_EQ(WithoutMissingContent().find("zv: error"), std::string::npos) << m_text;
    EXPECT_EQ(m_text.find("zv: critical"), std::string::npos) << m_text;
    EXPECT_NE(m_text.find("File server 127.0.0.1:"), std::string::npos) << m_text;
    // The program id came with the server's hello; the program, offered
    // under the build's own id, was not fetched; a new, whole archive
    // beside the program.
    EXPECT_EQ(server.Count("prepare", DEP_LIST_FILE_ID), 1u);
    EXPECT_EQ(server.Count("prepare", ConstManifestGetProgramFileId()), 0u);
    ASSERT_TRUE(fs::exists(m_dir + "/bin/Zv.dat"));
    std::string verify = std::string(ZV_ARCTOOL) + " verify " + m_dir + "/bin/Zv.dat >/dev/null";
    EXPECT_EQ(std::system(verify.c_str()), 0);
}

// A file server that cannot be reached (nothing listens on its port): zv
// says in words what it waits for and why, once, not at every retry.
TEST_F(ProgramDownloadScene, AnUnreachableFileServerIsSaidInWords) {
    // A loopback port nothing listens on: taken from the system, then let go.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length), 0);
    close(probe);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));

    ASSERT_TRUE(Start({"-nosound", "-authsrv", "127.0.0.1:1", "-filesrv", address}));
    const std::string said = "Waiting for a file server: " + address + " cannot be reached";
    ASSERT_TRUE(WaitFor(said)) << m_text;
    kill(m_pid, SIGTERM);
    Wait();
    EXPECT_EQ(m_text.find(said), m_text.rfind(said)) << m_text;
    EXPECT_NE(m_text.find("until a file server answers"), std::string::npos) << m_text;
    EXPECT_EQ(m_text.find("Ui: the Root frame is up"), std::string::npos) << m_text;
}

// A Zv.dat that is a folder stays one however often it is opened: zv says
// so once, in words, tries no more, and leaves the folder as it is.
TEST_F(ProgramScene, AnArchiveThatIsAFolderIsSaidOnceAndNotTriedAgain) {
    Register(m_program);
    Write("bin/Deploy.ini", "[Download]\nEnabled=0\n");
    fs::create_directories(m_dir + "/bin/Zv.dat");
    Write("bin/Zv.dat/kept", "a file of the player's");

    ASSERT_TRUE(Start({"-nosound"}));
    ASSERT_TRUE(WaitFor("Zv.dat is a folder, not a file")) << m_text;
    // Retries came 500 ms apart.
    usleep(1500 * 1000);
    kill(m_pid, SIGTERM);
    Wait();
    EXPECT_EQ(m_text.find("is a folder"), m_text.rfind("is a folder")) << m_text;
    EXPECT_EQ(m_text.find("ArchiveOpen"), std::string::npos) << m_text;
    EXPECT_EQ(m_text.find("Ui: the Root frame is up"), std::string::npos) << m_text;
    EXPECT_TRUE(fs::is_directory(m_dir + "/bin/Zv.dat"));
    std::ifstream kept(m_dir + "/bin/Zv.dat/kept");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
              "a file of the player's");
}

// The dependency list: its format word, then per content its file id, its
// base id, the base ids it needs and a 0.
std::string DepList(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint32_t> words{0};
    for (const std::vector<uint32_t>& r : records) {
        words.insert(words.end(), r.begin(), r.end());
        words.push_back(0);
    }
    std::string bytes(words.size() * 4, '\0');
    for (size_t k = 0; k < words.size(); ++k)
        for (int b = 0; b < 4; ++b)
            bytes[4 * k + b] = char(words[k] >> (8 * b));
    return bytes;
}

std::string Text(uint32_t seed, size_t size) {
    std::string text;
    while (text.size() < size)
        text += "content " + std::to_string(seed) + " line " + std::to_string(text.size()) + "\n";
    text.resize(size);
    return text;
}

// An image run (-image) fetches every file of the dependency list, though
// manifest 0 names none, and then ends; a second run with a newer list
// fetches what changed as a delta against what the archive holds.
TEST_F(ProgramDownloadScene, AnImageRunFetchesTheWholeListAndEndsAndANewerListComesAsDeltas) {
    const uint32_t files[][2] = {{0x13001, 0x3001}, {0x13002, 0x3002}, {0x13003, 0x3003}};
    for (const auto& f : files)
        Serve(f[0], Text(f[0], 20000));
    Serve(DEP_LIST_FILE_ID, DepList({{0x13001, 0x3001, 0x3002}, {0x13002, 0x3002}, {0x13003, 0x3003}}));
    {
        FileServerPeer server(m_dir, DEP_LIST_FILE_ID, ConstManifestGetProgramFileId());
        ASSERT_FALSE(server.Address().empty());
        std::vector<std::string> args = Switches(server);
        args.push_back("-image");
        ASSERT_TRUE(Start(args));
        EXPECT_EQ(Wait(), 0) << m_text;
        for (const auto& f : files) {
            EXPECT_EQ(server.Count("prepare", f[0]), 1u) << f[0];
            EXPECT_TRUE(ArchiveHolds(f[0])) << f[0];
            EXPECT_TRUE(ArchiveHolds(f[1])) << f[1];
        }
    }
    constexpr uint32_t NEWER_LIST = 0x6001;
    std::string changed = Text(0x13002, 20000);
    changed.replace(10000, 5, "newer");
    Serve(0x23002, changed);
    Serve(NEWER_LIST, DepList({{0x13001, 0x3001, 0x3002}, {0x23002, 0x3002}, {0x13003, 0x3003}}));
    FileServerPeer server(m_dir, NEWER_LIST, ConstManifestGetProgramFileId());
    std::vector<std::string> args = Switches(server);
    args.push_back("-image");
    ASSERT_TRUE(Start(args));
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_EQ(server.ZvPeer::Count({"\"event\":\"prepare\"", "\"file\":143362,", "\"delta\":77826,"}), 1u)
        << server.Text();
    EXPECT_EQ(server.Count("prepare", 0x13001), 0u);
    EXPECT_TRUE(ArchiveHolds(0x23002));
    std::string verify = std::string(ZV_ARCTOOL) + " verify " + m_dir + "/bin/Zv.dat >/dev/null";
    EXPECT_EQ(std::system(verify.c_str()), 0);
}

TEST_F(ProgramDownloadScene, AnUnsignedProgramImageIsRefusedReportedAndNeverRun) {
    // A program image without a signature that, were it run, would leave a mark.
    constexpr uint32_t OFFERED = 0x6001;
    const std::string mark = m_dir + "/ran";
    Serve(OFFERED, "#!/bin/sh\ntouch " + mark + "\n");
    FileServerPeer server(m_dir, DEP_LIST_FILE_ID, OFFERED);
    ASSERT_FALSE(server.Address().empty());
    ASSERT_TRUE(Start(Switches(server)));
    ASSERT_TRUE(WaitFor("an update of Zavrenne is needed")) << m_text;
    // The error window waits for the player; the run's own windows are
    // published where this test can see them.
    SysUserSetWindowFolder((m_dir + "/run/zavrenne/windows").c_str());
    bool shown = false;
    for (int i = 0; i < 20000 && !shown; ++i) {
        shown = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne") != nullptr;
        if (!shown)
            usleep(1000);
    }
    SysUserSetWindowFolder(nullptr);
    EXPECT_TRUE(shown) << "the error window";
    // A close request ends the window and the run.
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << m_text;
    EXPECT_NE(m_text.find("image refused"), std::string::npos) << m_text;
    EXPECT_EQ(m_text.find("Ui: the Root frame is up"), std::string::npos) << m_text;
    EXPECT_EQ(server.Count("prepare", OFFERED), 1u) << "the program was fetched";
    EXPECT_TRUE(ArchiveHolds(OFFERED));
    // Never run, nor written where it could be: the update's names beside
    // the program, made by the check that an update can be written, stay
    // empty.
    EXPECT_FALSE(fs::exists(mark));
    for (const std::string& file : Files()) {
        if (file.rfind("bin/zv.", 0) == 0) {
            EXPECT_EQ(fs::file_size(m_dir + "/" + file), 0u) << file;
        }
    }
}

TEST(DownloadTracker, ResetStartsTheClockAndClearsTheCounters) {
    SysFakeClock fake(5000);
    DownloadTrackerCounters counters{250, 1, {7, 8, 9}};
    DownloadTrackerReset(&counters);
    EXPECT_EQ(counters.rate, 250u);
    EXPECT_EQ(counters.startTimeMs, ExeTimeGetMs());
    EXPECT_EQ(counters.counter[0], 0u);
    EXPECT_EQ(counters.counter[1], 0u);
    EXPECT_EQ(counters.counter[2], 0u);
}

}  // namespace
