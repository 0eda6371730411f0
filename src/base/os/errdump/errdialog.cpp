// The crash dialog: the report for the user to read, notes to add and a
// button that mails it all to the crash-report service.
#include "base/os/errdump/errdump_internal.h"

#include "base/os/errdump/crashmail.h"
#include "base/rtl/str/str.h"
#include "sys/gdi/gdi.h"
#include "sys/kernel/process.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"
#include "sys/user/dialog.h"
#include "sys/user/show.h"
#include "sys/user/user_backend.h"

#include <atomic>
#include <cstring>

namespace {

bool s_dialogEnabled = true;
// The open dialog, and whether the user asked the program to end: the
// request comes from the close-request thread, the dialog lives on the
// thread that failed. The dialog is published before it looks at the
// request, and the request set before it looks at the dialog, so one of
// the two always closes it.
std::atomic<bool> s_closeRequested{false};
std::atomic<SysHwnd> s_openDialog{nullptr};

constexpr int kIdSend = 1;
constexpr int kIdCancel = 2;
constexpr int kIdText1 = 1000;
constexpr int kIdText2 = 1001;
constexpr int kIdNotesLabel = 1002;
constexpr int kIdReport = 1003;
constexpr int kIdNotes = 1004;
constexpr int kIdReply = 1005;
constexpr int kIdDetails = 1006;
constexpr uintptr_t kTimer = 1;
constexpr uint32_t kTimerMs = 50;
constexpr uint32_t kNotesChars = 512;

constexpr uint32_t kMultiLineEdit = SYS_WS_BORDER | SYS_WS_VSCROLL | SYS_WS_TABSTOP | SYS_ES_MULTILINE;

// Texts come from the table at creation, so that start-up's language wins.
const SysDialogItem kItems[] = {
    {"Static", SYS_SS_LEFT, 0, 10, 3, 399, 24, kIdText1, nullptr},
    {"Static", SYS_SS_LEFT, 0, 10, 30, 399, 16, kIdText2, nullptr},
    {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 0, 10, 49, 66, 14, kIdDetails, nullptr},
    {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_TABSTOP, 0, 212, 49, 120, 14, kIdSend, nullptr},
    {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 0, 339, 49, 70, 14, kIdCancel, nullptr},
    {"Button", SYS_BS_AUTOCHECKBOX | SYS_WS_TABSTOP, 0, 212, 64, 185, 10, kIdReply, nullptr},
    {"Static", SYS_SS_LEFT, 0, 10, 73, 399, 8, kIdNotesLabel, nullptr},
    {"Edit", kMultiLineEdit | SYS_ES_WANTRETURN, 0, 10, 84, 399, 33, kIdNotes, nullptr},
    {"Edit", kMultiLineEdit | SYS_ES_READONLY, 0, 10, 121, 399, 126, kIdReport, nullptr},
};

const SysDialogTemplate kTemplate = {
    SYS_WS_POPUP | SYS_WS_VISIBLE | SYS_WS_CAPTION | SYS_WS_SYSMENU | SYS_DS_MODALFRAME | SYS_DS_SETFOREGROUND |
        SYS_DS_CENTER | SYS_DS_SETFONT,
    SYS_WS_EX_TOPMOST,
    0,
    0,
    420,
    122,
    u"",
    u"MS Shell Dlg",
    8,
    uint16_t(sizeof(kItems) / sizeof(kItems[0])),
    kItems,
};

// The control whose text comes from each table entry (the others are not
// control texts).
struct TextSlot {
    int id;
    unsigned index;
};
constexpr TextSlot kTexts[] = {
    {kIdSend, 0}, {kIdCancel, 1}, {kIdText1, 2}, {kIdText2, 3}, {kIdNotesLabel, 4}, {kIdReply, 5}, {kIdDetails, 9},
};

struct CrashDialog {
    const char* causeTitle;
    const char* file;
    int line;
    uint32_t capacity;
    char* report;
    char exeName[256];
    uint32_t attempts;
    SysThread* thread;
    uint32_t deadline;
    uint32_t shownSeconds;
    SysGdiObject* reportFont;
};

CrashDialog* Record(SysHwnd dialog) {
    return reinterpret_cast<CrashDialog*>(SysGetWindowLongPtr(dialog, SYS_DWLP_USER));
}

void ExeFileName(char* out, size_t room) {
    char path[1024];
    SysGetProgramPath(path, sizeof(path));
    const char* name = strrchr(path, '/');
    StrCopy(out, name ? name + 1 : path, unsigned(room));
}

bool ThreadRuns(SysThread* thread) {
    uint32_t code = 0;
    return thread && SysGetExitCodeThread(thread, &code) && code == SYS_STILL_ACTIVE;
}

// The mail thread reads its request from the report buffer, which is
// released after the dialog: a thread that still runs is waited for. It
// ends by itself once the service's time limit has passed.
void StopMailThread(CrashDialog* record) {
    if (!record->thread)
        return;
    SysWaitForThread(record->thread, CrashMailGetService().timeLimitMs + 5000);
    SysCloseThread(record->thread);
    record->thread = nullptr;
}

void ShowCountdown(SysHwnd dialog, CrashDialog* record) {
    // Past the deadline the difference would wrap to a huge count.
    const int32_t left = int32_t(record->deadline - SysTimeGetTime());
    const uint32_t seconds = left > 0 ? uint32_t(left) / 1000 : 0;
    if (seconds == record->shownSeconds)
        return;
    record->shownSeconds = seconds;
    char caption[64];
    StrPrintf(caption, 64, ErrorGetText(8), unsigned(seconds));
    SysSetDlgItemText(dialog, kIdSend, caption);
}

void Send(SysHwnd dialog, CrashDialog* record) {
    if (record->attempts)
        return;
    StopMailThread(record);
    if (record->attempts++ == 0)
        SysSetTimer(dialog, kTimer, kTimerMs);
    SysShowWindow(SysGetDlgItem(dialog, kIdReply), SYS_SW_HIDE);
    SysShowWindow(SysGetDlgItem(dialog, kIdCancel), SYS_SW_HIDE);
    const bool includeReply = SysIsDlgButtonChecked(dialog, kIdReply) == SYS_BST_CHECKED;
    SysEnableWindow(SysGetDlgItem(dialog, kIdReply), false);

    char16_t notes[kNotesChars + 1] = {};
    SysGetDlgItemText(dialog, kIdNotes, notes, kNotesChars + 1);
    char notesUtf8[1536];
    StrToUtf8(notesUtf8, notes, sizeof(notesUtf8));
    SysEnableWindow(SysGetDlgItem(dialog, kIdNotes), false);

    const CrashMailService& service = CrashMailGetService();
    record->thread = CrashMailStart(record->exeName, service.endpoint, record->causeTitle, record->file, record->line,
                                    notesUtf8, record->capacity, record->report, false, includeReply);
    record->deadline = SysTimeGetTime() + service.timeLimitMs;
    record->shownSeconds = ~0u;
    ShowCountdown(dialog, record);
}

void Tick(SysHwnd dialog, CrashDialog* record) {
    ShowCountdown(dialog, record);
    uint32_t code = 0;
    const bool finished = !record->thread || (SysGetExitCodeThread(record->thread, &code) && code != SYS_STILL_ACTIVE);
    if (!finished && int32_t(record->deadline - SysTimeGetTime()) > 0)
        return;
    SysKillTimer(dialog, kTimer);
    SysShowWindow(SysGetDlgItem(dialog, kIdSend), SYS_SW_HIDE);
    if (finished && code == 0) {
        SysMessageBox(dialog, ErrorGetText(6), record->exeName, SYS_MB_TASKMODAL);
        SysEndDialog(dialog, kIdSend);
        return;
    }
    // The table has a single endpoint: no further attempt. The dialog stays
    // for the details and the close command.
    SysMessageBox(dialog, ErrorGetText(7), record->exeName, SYS_MB_TASKMODAL);
}

void ShowDetails(SysHwnd dialog) {
    SysRect notes, report, frame;
    SysGetWindowRect(SysGetDlgItem(dialog, kIdNotes), &notes);
    SysGetWindowRect(SysGetDlgItem(dialog, kIdReport), &report);
    SysGetWindowRect(dialog, &frame);
    const int32_t grow = report.bottom - notes.bottom;
    SysMoveWindow(dialog, frame.left, frame.top - grow / 2, frame.right - frame.left, frame.bottom - frame.top + grow,
                  true);
    SysShowWindow(SysGetDlgItem(dialog, kIdDetails), SYS_SW_HIDE);
    SysShowWindow(SysGetDlgItem(dialog, kIdReport), SYS_SW_SHOW);
}

void InitDialog(SysHwnd dialog, CrashDialog* record) {
    SysSetWindowLongPtr(dialog, SYS_DWLP_USER, reinterpret_cast<intptr_t>(record));
    SysSetWindowText(dialog, record->exeName);
    SysFontDesc desc{};
    desc.height = -12;
    desc.charSet = 1;            // default character set
    desc.pitchAndFamily = 0x31;  // fixed pitch, modern family
    StrCopy(desc.faceName, u"Courier New", SYS_FACE_CHARS);
    record->reportFont = SysCreateFont(&desc);
    if (record->reportFont)
        SysSendDlgItemMessage(dialog, kIdReport, SYS_WM_SETFONT, reinterpret_cast<uintptr_t>(record->reportFont), 0);
    SysSendDlgItemMessage(dialog, kIdReport, SYS_EM_LIMITTEXT, 0, 0);
    SysSetDlgItemText(dialog, kIdReport, record->report);
    SysShowWindow(SysGetDlgItem(dialog, kIdReport), SYS_SW_HIDE);
    SysSendDlgItemMessage(dialog, kIdNotes, SYS_EM_LIMITTEXT, kNotesChars, 0);
    for (const TextSlot& slot : kTexts)
        SysSetDlgItemText(dialog, slot.id, ErrorGetText(slot.index));
    SysCheckDlgButton(dialog, kIdReply, SYS_BST_CHECKED);
    SysSetFocus(SysGetDlgItem(dialog, kIdNotes));
    s_openDialog.store(dialog);
    if (s_closeRequested.load())
        SysPostMessage(dialog, SYS_WM_COMMAND, kIdCancel, 0);
}

intptr_t DialogProc(SysHwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CrashDialog* record = Record(dialog);
    switch (message) {
    case SYS_WM_INITDIALOG:
        InitDialog(dialog, reinterpret_cast<CrashDialog*>(lParam));
        return 0;   // the focus is set
    case SYS_WM_COMMAND:
        switch (int(wParam & 0xFFFF)) {
        case kIdSend:
            if (ThreadRuns(record->thread))
                SysEndDialog(dialog, kIdCancel);
            else
                Send(dialog, record);
            return 1;
        case kIdCancel:
            SysEndDialog(dialog, kIdCancel);
            return 1;
        case kIdDetails:
            ShowDetails(dialog);
            return 1;
        default:
            return 1;
        }
    case SYS_WM_TIMER:
        if (wParam == kTimer)
            Tick(dialog, record);
        return 1;
    case SYS_WM_DESTROY:
        s_openDialog.store(nullptr);
        if (record) {
            SysKillTimer(dialog, kTimer);
            StopMailThread(record);
        }
        return 0;
    default:
        return 0;
    }
}

// The game window when it is ours; a topmost one would cover the dialog.
SysHwnd Parent() {
    SysHwnd game = SysFindWindow("Morwick_Dx_Window_Class", nullptr);
    if (!game)
        return nullptr;
    uint32_t processId = 0;
    SysGetWindowThreadProcessId(game, &processId);
    if (processId != SysGetCurrentProcessId())
        return nullptr;
    if (SysGetWindowLongPtr(game, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST) {
        SysHwnd next = SysGetWindow(game, SYS_GW_HWNDNEXT);
        SysShowWindow(game, SYS_SW_HIDE);
        if (next)
            SysSetForegroundWindow(next);
    }
    return game;
}

}  // namespace

void ErrorSetCrashDialog(bool enabled) {
    s_dialogEnabled = enabled;
}

void ErrorCrashDialogRequestClose() {
    s_closeRequested.store(true);
    if (SysHwnd dialog = s_openDialog.load())
        SysPostMessage(dialog, SYS_WM_COMMAND, kIdCancel, 0);
}

void ErrorCrashDialogForgetClose() {
    s_closeRequested.store(false);
}

bool ErrorCrashDialogWanted() {
    return s_dialogEnabled && strcmp(SysUserGetBackend().name, "null") != 0;
}

const SysDialogTemplate* ErrorCrashDialogTemplate() {
    return &kTemplate;
}

intptr_t ErrorCrashDialogRun(const char* causeTitle, const char* file, int line, char* report, uint32_t capacity) {
    CrashDialog record{};
    record.causeTitle = causeTitle;
    record.file = file;
    record.line = line;
    record.capacity = capacity;
    record.report = report;
    ExeFileName(record.exeName, sizeof(record.exeName));
    SysHwnd parent = Parent();
    SysShowCursor(true);
    const intptr_t result =
        SysDialogBoxIndirectParam(parent, &kTemplate, DialogProc, reinterpret_cast<intptr_t>(&record));
    StopMailThread(&record);   // also when the dialog could not be made
    if (record.reportFont)
        SysDeleteObject(record.reportFont);
    return result;
}
