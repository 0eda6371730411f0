/*
 * Runs the start-up download behind a window and offers the choice shown when an installation
 * needs attention. DnSplashRun polls the file client, moves from the program's file id to either a
 * program download or the content, and hands each state to the window's Update, which may end the
 * run. A downloaded program goes to DnPatchApply once the window is ready for it. The window, the
 * install mode and the game folder are shared by these functions, and DnSplashRun sets the last
 * two before anything reads them. DnSplashInstall registers the run and close functions with the
 * download code.
 */
#include "download/dnsplash.h"

#include "base/file/file.h"
#include "base/os/exe/exetime.h"
#include "base/os/install/install.h"
#include "base/os/install/ospatch.h"
#include "base/os/osservice.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "download/dnarchive.h"
#include "download/dndlg.h"
#include "download/dntrack.h"
#include "download/download.h"
#include "game/const/manifest.h"
#include "sys/kernel/lasterror.h"
#include "sys/time/sysclock.h"

#include <string>

namespace {

constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t PHASE_TEXT_CHARS = 64;
// Shortest time between two text changes in the progress window, so that fast-changing numbers
// stay readable; reaching 100 percent does not wait for it.
constexpr uint32_t TEXT_INTERVAL_MS = 200;
constexpr uint32_t INDICATOR_CONNECT_MS = 750;
constexpr uint32_t INDICATOR_SWEEP_MS = 500;
constexpr char16_t DN_TEXT_UPDATE_NEEDED[] =
    u"Update Needed\n\nA new version of Zavrenne is needed, but the update that arrived could not be "
    u"verified and was not installed. Please try again later or install Zavrenne again.";

// The start-up window: a progress window or an installer window.
class SplashWindow : public DnDialog {
public:
    SplashWindow() : DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true) {}
    // Called once for each pass of DnSplashRun's loop with the latest state; false ends the
    // start-up and closes the window.
    virtual bool Update(EFileCliState state, const FileCliProgress& progress) = 0;
    // DnSplashRun holds a finished program download back until this is true, so a window still
    // asking for a folder is not overtaken by the install.
    virtual bool ReadyToPatch() = 0;
    virtual bool IsInstaller() const = 0;
};

// Owned here: made by DnSplashRun after its first poll and deleted by DnSplashClose. It outlives a
// run that reaches its end, so the caller closes it.
SplashWindow* s_dlg;
DnSplashStepHook s_stepHook;
bool s_installMode;
// Starts as the localized game name; the installer's folder choice may replace it, and
// DnPatchApply joins the program's name to it.
char16_t s_gameFolder[PATH_CHARS];

std::u16string Narrowed(const char16_t* path) {
    // The 8-bit code page is UTF-8 here, so narrowing keeps every character;
    // only the length is bounded.
    std::u16string text(path);
    // The game folder fits in PATH_CHARS and cannot reach this limit; only the path given to
    // DnInstallOptionsRun can.
    if (text.size() > 780)
        text.resize(780);
    return text;
}

// --- Progress window -------------------------------------------------------------

class ProgressWindow : public SplashWindow {
public:
    bool IsInstaller() const override { return false; }
    // States: 0 not built yet, 1 showing progress, 2 showing the failure, 3 dismissed with the
    // failure's button.
    bool ReadyToPatch() override { return m_state == 1; }
    void OnCommand(uint32_t id) override {
        if (id == 6)
            m_state = 3;
    }

    // The state tests run in order, so the first call builds the controls and fills in their texts
    // at once.
    bool Update(EFileCliState state, const FileCliProgress& progress) override {
        if (m_state == 0) {
            DnDlgClearControls(this);
            DnDlgAddBackdrop(this);
            AlertWindowAddControls(this, DnCtlPercentBar(2, {28, 254, 484, 278}, 0xFF464646, 0xFFE0E0E0),
                                   DnCtlLabel({28, 234, 484, 254}, 0xFFE0E0E0, 0x22, u""),
                                   DnCtlLabel({28, 234, 484, 254}, 0xFFE0E0E0, 0x20, DnText(14)), nullptr);
            // The label ids are set here: a label is made without one.
            m_controls[m_controls.size() - 2]->id = 4;
            // Counting from the end relies on the two labels being the last controls added. They
            // share a rectangle: the empty one gets id 4 for the file count, the other id 3 for
            // the phase.
            m_controls[m_controls.size() - 1]->id = 3;
            DnDlgRedraw(this);
            m_state = 1;
        }
        if (m_state == 1) {
            Texts(state, progress);
            // Every state from FILECLI_STATE_CONNECT_FAILURE upwards counts as a failure. Moving
            // to state 2 builds the failure view once and stops Texts, whose controls are gone by
            // then.
            if (state >= FILECLI_STATE_CONNECT_FAILURE) {
                FailureView(state);
                m_state = 2;
            }
        }
        if (m_state == 3)
            return false;
        return DnDlgPump(this, false);
    }

private:
    void FailureView(EFileCliState state) {
        ASSERT_MSG(state == FILECLI_STATE_CONNECT_FAILURE, "state == FILECLI_STATE_CONNECT_FAILURE");
        DnDlgClearControls(this);
        DnDlgAddBackdrop(this);
        AlertWindowAddControls(this, DnCtlPanel({20, 180, 492, 340}, 0xC0C02040),
                               DnCtlFrame({20, 180, 492, 340}, 0xFFC02040),
                               DnCtlLabel({24, 184, 470, 334}, 0xFFFFFFE0, 0x30, DnText(8)),
                               DnCtlButton(6, {400, 308, 484, 332}, 0xE0E0E0C0, 0x20202020, true, DnText(13)),
                               nullptr);
        DnDlgRedraw(this);
    }

    void Texts(EFileCliState state, const FileCliProgress& progress) {
        uint32_t key = 0, percent = 0, phase = 0, bytes = 0, rate = 0;
        int32_t remaining = -1;
        DnTrackCompute(state, progress, &key, &percent, nullptr, &phase, &bytes, &rate, &remaining);
        const uint32_t now = ExeTimeGetMs();
        // A changed key inside the interval is not recorded, so a later pass still sees it as new
        // and shows it. The unsigned difference also holds when the millisecond counter wraps: 50
        // minus 0xFFFFFFCE is 100.
        if ((now - m_textTime < TEXT_INTERVAL_MS && percent != 100) || (m_hasKey && key == m_key))
            return;
        m_hasKey = true;
        m_key = key;
        m_textTime = now;
        DnDlgSetNumber(this, 2, percent);
        char16_t text[PHASE_TEXT_CHARS];
        DnProgressPhaseText(phase, bytes, rate, text, PHASE_TEXT_CHARS);
        DnDlgSetText(this, 3, text);
        DnProgressCountText(remaining, text, PHASE_TEXT_CHARS);
        DnDlgSetText(this, 4, text);
    }

    uint32_t m_key = 0;
    // Tells "nothing shown yet" from a key of 0, so the first key is not taken for a repeat.
    bool m_hasKey = false;
    uint32_t m_textTime = 0;
};

// --- Installer window -------------------------------------------------------------

class InstallerWindow : public SplashWindow {
public:
    bool IsInstaller() const override { return true; }
    // States: 0 not built, 1 connecting, 2 choosing the folder, 3 checking it, 4 downloading, 5
    // download failed, 6 install failed, 7 dismissed. Only in 4 has the folder been accepted.
    bool ReadyToPatch() override { return m_state == 4; }

    void OnCommand(uint32_t id) override {
        if (id == 2 && m_state == 2) {
            char16_t folder[PATH_CHARS];
            // The chooser works on a copy, so when it returns false the current folder is kept.
            StrCopy(folder, s_gameFolder, PATH_CHARS);
            if (InstallChooseFolder(PATH_CHARS, folder)) {
                StrCopy(s_gameFolder, folder, PATH_CHARS);
                FolderView();
            }
        } else if (id == 3 && m_state == 2) {
            // State 3 leaves the folder check to the next Update, which comes back to the folder
            // view if the check fails.
            DownloadingView();
            m_state = 3;
        } else if (id == 4) {
            m_state = 7;
        }
    }

    // The tests stand in state order, so one call can pass from connecting through the folder
    // check to downloading when a path is registered. States 2, 5 and 6 stay until a command
    // changes them.
    bool Update(EFileCliState state, const FileCliProgress& progress) override {
        if (m_state == 0) {
            Begin();
            AlertWindowAddControls(this, DnCtlLabel({60, 298, 502, 326}, 0xFF464646, 0x100, DnText(15)),
                                   DnCtlBar(5, {80, 330, 404, 334}, 0xFF464646), nullptr);
            DnDlgRedraw(this);
            m_t0 = m_t1 = 0;
            m_hasT0 = m_hasT1 = false;
            m_bar = 0;
            m_state = 1;
        }
        if (m_state == 1) {
            if (state < FILECLI_STATE_CONNECT_FAILURE) {
                // Complete counts as connected too, as the program's file id may already have
                // arrived by the time of this poll.
                if (Indicator(state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE)) {
                    char16_t path[PATH_CHARS];
                    // Without a registered path the user chooses a folder first; with one, the
                    // folder goes straight to the check.
                    if (!InstallGetRegistryPath(PATH_CHARS, path)) {
                        FolderView();
                        m_state = 2;
                    } else {
                        DownloadingView();
                        m_state = 3;
                    }
                }
            } else {
                FailureView(false);
                m_state = 5;
            }
        }
        if (m_state == 3) {
            if (!InstallValidateFolder(Window(), PATH_CHARS, s_gameFolder)) {
                FolderView();
                m_state = 2;
            } else {
                DownloadingView();
                m_state = 4;
            }
        }
        if (m_state == 4) {
            // A failure during the folder choice shows up only here: DnSplashRun keeps passing the
            // failed state, so it is still seen when state 4 is reached.
            if (state < FILECLI_STATE_CONNECT_FAILURE) {
                uint32_t key = 0, percent = 0, estimate = 0, phase = 0, bytes = 0, rate = 0;
                int32_t remaining = -1;
                DnTrackCompute(state, progress, &key, &percent, &estimate, &phase, &bytes, &rate, &remaining);
                if (estimate != m_bar) {
                    m_bar = estimate;
                    DnDlgSetNumber(this, 5, estimate);
                    DnDlgRedraw(this);
                }
            } else {
                FailureView(false);
                m_state = 5;
            }
        }
        if (m_state == 7)
            return false;
        // The pump gets true only while the folder choice is up; in the other states it gets
        // false.
        return DnDlgPump(this, m_state == 2);
    }

    // The installation could not be made: its failure view, then state 6.
    void InstallFailed() {
        // DnSplashRun calls this when DnPatchApply returns false in install mode. The file state
        // is still complete then, so state 6 is what keeps the failure view up until its button is
        // pressed.
        FailureView(true);
        m_state = 6;
    }

private:
    void Begin() {
        DnDlgClearControls(this);
        DnDlgAddBackdrop(this);
    }

    void FolderView() {
        Begin();
        AlertWindowAddControls(
            this, DnCtlPicture({415, 292, 495, 356}, DnPictureSmall()),
            DnCtlShade({0, 214, 512, 298}, DnPictureShade()), DnCtlPanel({15, 230, 404, 254}, 0xFFD4D0C8),
            DnCtlFrame({15, 230, 404, 254}, 0xFF404040), DnCtlPicture({22, 234, 38, 252}, DnPictureFolder()),
            DnCtlLabel({42, 234, 402, 252}, 0xFF000000, 0, Narrowed(s_gameFolder).c_str()),
            DnCtlButton(3, {417, 258, 496, 282}, 0xFFD4D0C8, 0xFF000000, true, DnText(13)),
            DnCtlButton(2, {417, 230, 496, 254}, 0xFFD4D0C8, 0xFF000000, true, DnText(12)), nullptr);
        DnDlgRedraw(this);
    }

    void DownloadingView() {
        Begin();
        AlertWindowAddControls(this, DnCtlLabel({60, 298, 502, 326}, 0xFF464646, 0x100, DnText(16)),
                               DnCtlBar(5, {80, 330, 404, 334}, 0xFF464646),
                               DnCtlPicture({415, 292, 495, 356}, DnPictureSmall()), nullptr);
        // The bar control is new after Begin, so it takes over the last fill; otherwise it would
        // lose its place each time the view is rebuilt.
        DnDlgSetNumber(this, 5, m_bar);
        DnDlgRedraw(this);
    }

    void FailureView(bool install) {
        Begin();
        // A failed install gets the small picture and text 9, a failed download text 8. Both use
        // button 4, which leads to state 7.
        if (install)
            AlertWindowAddControls(this, DnCtlPicture({415, 292, 495, 356}, DnPictureSmall()), nullptr);
        AlertWindowAddControls(this, DnCtlPanel({32, 158, 480, 294}, 0xF0804040),
                               DnCtlFrame({32, 158, 480, 294}, 0xFF000000),
                               DnCtlLabel({36, 162, 458, 290}, 0xFFFFFFFF, 0x30, DnText(install ? 9 : 8)),
                               DnCtlButton(4, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, false, DnText(13)),
                               nullptr);
        DnDlgRedraw(this);
    }

    // The connecting indicator: true once connected, 750 ms after the
    // first call and 500 ms of the sweep after that.
    bool Indicator(bool connected) {
        const uint32_t now = ExeTimeGetMs();
        // A flag marks the start as taken, because 0 is a possible clock value.
        if (!m_hasT0) {
            m_hasT0 = true;
            m_t0 = now;
        }
        // Both conditions must hold: a connection at 100 ms still waits until 750, while one at
        // 3000 ms goes straight on to the sweep.
        if (!connected || now - m_t0 < INDICATOR_CONNECT_MS) {
            const uint32_t k = FillFor(now - m_t0);
            if (k != m_bar) {
                m_bar = k;
                DnDlgSetNumber(this, 5, k);
                DnDlgRedraw(this);
            }
            return false;
        }
        // The picture and the sweep over it are added once, on the first pass after connecting;
        // later passes only move the sweep.
        if (!m_hasT1) {
            m_hasT1 = true;
            m_t1 = now;
            AlertWindowAddControls(this, DnCtlPicture({415, 292, 495, 356}, DnPictureSmall()),
                                   DnCtlSweep(1, {415, 292, 495, 356}, 0xFFE0E0E0, 0xFF6A6A6A, 0xFF404040), nullptr);
        }
        // The sweep's number grows by one every 2 ms and is 250 when the 500 ms are over, while
        // the bar jumps to its full 4096.
        DnDlgSetNumber(this, 1, (now - m_t1) / 2);
        m_bar = 4096;
        DnDlgSetNumber(this, 5, m_bar);
        DnDlgRedraw(this);
        return now - m_t1 >= INDICATOR_SWEEP_MS;
    }

    // The fill last given to bar 5, kept so that an unchanged value causes no redraw.
    uint32_t m_bar = 0;
    uint32_t m_t0 = 0, m_t1 = 0;
    bool m_hasT0 = false, m_hasT1 = false;

public:
    static uint32_t FillFor(uint32_t t) { return DnSplashIndicatorFill(t); }
};

// True when an update could be written beside the program (or there is no
// need to know); false when it cannot be and this user may not change that.
bool UpdateWritable() {
    char16_t program[PATH_CHARS];
    PathGetProgramPath(program, PATH_CHARS);
    // Tries the program's path with ".tmp", then with ".000"; the first file that can be opened
    // for writing settles it.
    for (uint32_t attempt = 0; attempt < 2; ++attempt) {
        char16_t ext[8];
        if (attempt == 0)
            StrCopy(ext, u".tmp", 8);
        else
            StrPrintf(ext, 8, u".%03u", 0u);
        char16_t path[PATH_CHARS];
        PathSetExt(path, program, ext, PATH_CHARS);
        uint32_t error = 0;
        HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
        if (file) {
            HandleClose(file);
            OsSetFileAccessAll(path);
            return true;
        }
        // Only a refusal to a user who is not an administrator gives false, and at once, without
        // the second name. After other errors the next name is tried, and if both fail the answer
        // is still true.
        if ((error == 4 || error == SYS_ERROR_ACCESS_DENIED) && !InstallIsAdmin())
            return false;
    }
    return true;
}

// The path is PROGRAM, then either PROGRAM_DOWNLOAD and PROGRAM_READY or CONTENT and DONE. In
// PROGRAM_READY and FAILED nothing more is polled; only the window goes on running.
enum EStep { STEP_PROGRAM, STEP_PROGRAM_DOWNLOAD, STEP_PROGRAM_READY, STEP_CONTENT, STEP_DONE, STEP_FAILED };

}  // namespace

void DnProgressPhaseText(uint32_t phase, uint32_t bytes, uint32_t rate, char16_t* text, uint32_t chars) {
    // An unknown phase leaves the text empty instead of unset.
    text[0] = 0;
    switch (phase) {
    case DN_TRACK_PHASE_CONNECTING:
        StrCopy(text, DnText(14), chars);
        break;
    case DN_TRACK_PHASE_DOWNLOADING:
        // Below 1024000 bytes the count is in units of 1024, at most 999. From there it is in
        // units of 1024000 with one decimal: 1536000 gives 1 and 5. The rate is rounded to the
        // nearest unit, so 1536 shows as 2.
        if (bytes < 1024000)
            StrPrintf(text, chars, DnText(18), bytes / 1024, (rate + 512) / 1024);
        else
            StrPrintf(text, chars, DnText(17), bytes / 1024000, (bytes / 102400) % 10, (rate + 512) / 1024);
        break;
    case DN_TRACK_PHASE_DECOMPRESSING:
        StrCopy(text, DnText(19), chars);
        break;
    case DN_TRACK_PHASE_LOADING:
        StrCopy(text, DnText(20), chars);
        break;
    case DN_TRACK_PHASE_FAILED:
        StrCopy(text, DnText(21), chars);
        break;
    default:
        break;
    }
}

void DnProgressCountText(int32_t remaining, char16_t* text, uint32_t chars) {
    text[0] = 0;
    // -1 means the count is not known and leaves the text empty. One file has its own wording; 0
    // takes the plural.
    if (remaining != -1)
        StrPrintf(text, chars, DnText(remaining == 1 ? 22 : 23), uint32_t(remaining));
}

// Turns milliseconds into a fill of up to 4096 that slows down as it grows. Each unit costs c /
// 4096 ms, with c starting at 4000 and growing by about a thousandth a step: 1 ms gives 33, 100 ms
// gives 131 and 750 ms gives 781.
uint32_t DnSplashIndicatorFill(uint32_t t) {
    if (t * 4096u < 4000u)
        return 0;
    uint32_t c = 4000, k = 0;
    while (k < 4096) {
        // Cannot go below zero: the loop goes on only while t * 4096 is at least c, and the test
        // before it ensures the same for the first step.
        t = t - (c / 4096);
        c = c + (c / 1024);
        k = k + 1;
        if (t * 4096u / c == 0)
            break;
    }
    return k;
}

void DnSplashSetStepHook(DnSplashStepHook hook) { s_stepHook = hook; }

void DnSplashClose() {
    delete s_dlg;
    s_dlg = nullptr;
}

// Takes the downloaded program from the local archive and installs it into the game folder or
// applies it as an update, by the mode DnSplashRun has set. False can come only from the install;
// an update returns true even when it was refused.
bool DnPatchApply(uint32_t programFileId) {
    TArray<uint8_t> data;
    const bool read = FileCliArchiveRead(DnArchiveGetInterface(), programFileId, &data);
    ASSERT_MSG(read, "file");
    char16_t target[PATH_CHARS];
    char16_t name[PATH_CHARS];
    PathSetExt(name, ProgramGetShortName(), PROGRAM_EXT, PATH_CHARS);
    PathCombine(target, s_gameFolder, name, PATH_CHARS);
    if (s_installMode)
        return InstallRun(data.Ptr(), data.Count(), target, false);
    // Only a validly signed image is applied (the refusal is logged there);
    // a refused one is never run, and the player learns that an update is
    // needed. The start-up ends either way.
    if (!OsPatchApply(data.Ptr(), data.Count(), nullptr, false)) {
        LogMsg(LOG_SEVERITY_ERROR, "The program update was refused: an update of Zavrenne is needed");
        DnSplashClose();
        DnErrorShow(DN_TEXT_UPDATE_NEEDED);
    }
    return true;
}

// The client core passes no patch argument: an update always replaces this
// program.
bool DnSplashRun(uint32_t installMode, bool imageSwitch, bool updateOrRepair, const char16_t* /*patchArg*/) {
    s_installMode = installMode != 0;
    // Checked before any request or window, so a user without the rights leaves no trace of a
    // started install.
    if (s_installMode && !InstallIsAdmin())
        return false;
    StrCopy(s_gameFolder, IInStrGetLocalizedGameName(), PATH_CHARS);

    EStep step = STEP_PROGRAM;
    // Marks "not polled yet"; the first pass replaces it before the window sees it, which the
    // assert below checks.
    EFileCliState state = EFileCliState(-1);
    FileCliProgress progress{};
    uint32_t programFileId = 0;
    uint32_t programSequence = 0, contentSequence = 0;
    bool programRequested = false, contentRequested = false;
    for (;;) {
        if (step == STEP_PROGRAM || step == STEP_PROGRAM_DOWNLOAD || step == STEP_CONTENT) {
            // Lets the local archive move on before the states are read, so each pass sees its
            // latest result.
            FcArchiveUpdate();
            if (step == STEP_PROGRAM) {
                state = FileCliGetProgramFileId(&programFileId);
                FileCliGetProgress(&progress);
                if (state >= FILECLI_STATE_CONNECT_FAILURE) {
                    step = STEP_FAILED;
                } else if (state == FILECLI_STATE_COMPLETE) {
                    const bool changed = programFileId != ConstManifestGetProgramFileId();
                    // Asked before the download starts, so that a program which could not be
                    // replaced is not fetched for nothing.
                    if (changed && !UpdateWritable())
                        return false;
                    if (s_installMode || changed) {
                        step = STEP_PROGRAM_DOWNLOAD;
                    } else {
                        if (updateOrRepair) {
                            // The disc install shows its own window, so this one goes first; the
                            // code below makes a new one in the same pass.
                            DnSplashClose();
                            if (!DnDiscInstall())
                                return false;
                        }
                        step = STEP_CONTENT;
                    }
                }
            } else {
                uint32_t* sequence = step == STEP_CONTENT ? &contentSequence : &programSequence;
                bool* requested = step == STEP_CONTENT ? &contentRequested : &programRequested;
                // Each task is requested once and then followed by its sequence number; without
                // the flag every pass would queue it again.
                if (!*requested) {
                    *requested = true;
                    if (step == STEP_CONTENT) {
                        uint32_t count = 0;
                        const uint32_t* ids = DownloadGetManifest(0, &count);
                        // An empty manifest still asks: the task ends once the
                        // dependency list is there.
                        static const uint32_t s_none = 0;
                        if (!count)
                            ids = &s_none;
                        *sequence = FileCliRequestFiles(
                            ids, count, FILECLI_PRIORITY_HIGH | (imageSwitch ? FILECLI_REQ_ALL_FILES : 0));
                    } else {
                        *sequence = FileCliRequestProgram();
                    }
                }
                state = FileCliGetTaskState(*sequence);
                // The overall state may reach its end just after the task's state was read, so the
                // task is asked again. Once the task itself has ended, the progress keeps its last
                // values.
                if (state < FILECLI_STATE_COMPLETE && FileCliGetProgress(&progress) >= FILECLI_STATE_COMPLETE)
                    state = FileCliGetTaskState(*sequence);
                if (state >= FILECLI_STATE_CONNECT_FAILURE)
                    step = STEP_FAILED;
                else if (state == FILECLI_STATE_COMPLETE)
                    step = step == STEP_CONTENT ? STEP_DONE : STEP_PROGRAM_READY;
            }
        }

        // Made only after the first poll, so the early returns above show no window, and made
        // again after a disc install. The tracker starts afresh with it.
        if (!s_dlg) {
            if (s_installMode)
                s_dlg = new InstallerWindow;
            else
                s_dlg = new ProgressWindow;
            DnTrackStart(false, false);
        }
        ASSERT_MSG(s_dlg, "s_dlg");
        ASSERT_MSG(state != EFileCliState(-1), "state != (EFileCliState)-1");
        if (!s_dlg->Update(state, progress)) {
            DnSplashClose();
            return false;
        }
        if (s_stepHook)
            s_stepHook();

        if (step == STEP_PROGRAM_READY && s_dlg->ReadyToPatch()) {
            // An update returns here in any case, and must: DnPatchApply may have deleted the
            // window. A failed install leaves the window alive, so its failure can be shown in it.
            if (DnPatchApply(programFileId) || !s_installMode)
                return false;
            static_cast<InstallerWindow*>(s_dlg)->InstallFailed();
            step = STEP_FAILED;
        } else if (step == STEP_DONE) {
            DnDlgRedraw(s_dlg);
            // With imageSwitch the files are fetched but the result is still false, so the
            // start-up does not go on. The window stays open for the caller to close.
            return !imageSwitch;
        }
        SysSleep(DN_SPLASH_STEP_MS);
    }
}

uint32_t DnInstallOptionsRun(const char16_t* installPath, bool uninstallRequest) {
    class OptionsWindow : public DnDialog {
    public:
        OptionsWindow() : DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true) {}
        // Does nothing, so a close request does not count as a choice; the user has to pick a
        // link.
        void OnCloseRequest() override {}
        void OnCommand(uint32_t id) override {
            // Links 1 to 3 give the results 0 to 2. DN_INSTALL_LOST means nothing has been chosen
            // yet, and is also the result if the pump ends first.
            if (id >= 1 && id <= 3)
                m_choice = id - 1;
        }
        uint32_t m_choice = DN_INSTALL_LOST;
    };
    auto* dialog = new OptionsWindow;
    DnDlgAddBackdrop(dialog);
    AlertWindowAddControls(dialog, DnCtlPanel({54, 204, 466, 228}, 0xFF949088),
                           DnCtlFrame({54, 204, 466, 228}, 0xFF404040),
                           DnCtlPicture({61, 208, 77, 224}, DnPictureFolder()),
                           DnCtlLabel({81, 208, 464, 226}, 0xFF000000, 0, Narrowed(installPath).c_str()),
                           DnCtlLabel({54, 180, 502, 204}, 0xFF464646, 0x80, DnText(0)), nullptr);
    // An uninstall request leaves out link 1, and the heading moves down 24 pixels to sit directly
    // above the two links that remain.
    if (!uninstallRequest) {
        AlertWindowAddControls(dialog, DnCtlLabel({54, 240, 502, 264}, 0xFF464646, 0x80, DnText(1)),
                               DnCtlLink(1, {54, 264, 502, 288}, 0xFF464646, 0xFFE0E0E0, 0x80, DnText(3)), nullptr);
    } else {
        AlertWindowAddControls(dialog, DnCtlLabel({54, 264, 502, 288}, 0xFF464646, 0x80, DnText(1)), nullptr);
    }
    AlertWindowAddControls(dialog, DnCtlLink(2, {54, 288, 502, 312}, 0xFF464646, 0xFFE0E0E0, 0x80, DnText(4)),
                           DnCtlLink(3, {54, 312, 502, 336}, 0xFF464646, 0xFFE0E0E0, 0x80, DnText(5)), nullptr);
    DnDlgRedraw(dialog);
    while (dialog->m_choice == DN_INSTALL_LOST && DnDlgPump(dialog, true)) {
    }
    // Read before the delete, since the choice lives in the dialog.
    const uint32_t choice = dialog->m_choice;
    delete dialog;
    return choice;
}

void DnSplashInstall() {
    DnDlgInstall();
    DownloadSetSplash(DnSplashRun, DnSplashClose);
}

DnDialog* DnSplashWindow() { return s_dlg; }
bool DnSplashIsInstaller() { return s_dlg && s_dlg->IsInstaller(); }
// 0 stands both for no window and for one whose first Update has not run yet; DnSplashWindow tells
// them apart.
uint32_t DnSplashWindowState() { return s_dlg ? s_dlg->m_state : 0; }
