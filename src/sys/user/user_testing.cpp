// Test support: reset and the scripted user.
#include "sys/user/user_testing.h"

#include "sys/text/utf.h"
#include "sys/user/dialog.h"
#include "sys/user/user_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

using namespace ISysUser;

// Puts the shared interface state and the calling thread's queue back to starting values, and
// plays a user through a back end whose hooks answer dialogs and message boxes. SysUserScript
// queues steps and answers in the one ScriptState behind s_script; a dialog's idle turn runs the
// front step, and a message box takes the front answer. A watchdog thread shares that state and
// posts a message to a dialog left idle too long, so that its next turn can give up. The hooks
// read s_script without a check, so it is set before the back end goes in and cleared after the
// previous one is back.
uint32_t SysUserTestReset() {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    State& s = S();
    ResetInputLocked();
    s.cursor = {0, 0};
    s.clipped = false;
    s.showCount = 0;
    s.screenWidth = 1920;
    s.screenHeight = 1080;
    s.monitors.clear();
    s.workAreas.clear();
    s.stickyKeys = SYS_SKF_AVAILABLE | SYS_SKF_HOTKEYACTIVE;
    s.appActive = true;
    s.foreground = nullptr;
    s.lastForeground = nullptr;
    s.capture = nullptr;
    s.click = DoubleClick{};
    s.clipboard = Clipboard{};
    ResetCursorsLocked();
    q->posted.clear();
    q->input.clear();
    q->quit = false;
    q->timers.clear();
    q->active = nullptr;
    q->focus = nullptr;
    return uint32_t(s.windows.size());
}

namespace {

using Clock = std::chrono::steady_clock;

struct ScriptState {
    std::mutex lock;
    std::deque<std::function<bool(SysHwnd)>> steps;
    std::deque<int> answers;
    std::vector<SysUserScript::Box> boxes;
    std::vector<SysHwnd> dialogs;
    const SysUserBackend* previous = nullptr;
    // Counts finished steps for the failure text: with 2 done and one stuck at the front, the
    // report says step 3.
    uint32_t stepsDone = 0;

    // The user's patience, in real time (a test's fake clock may stand
    // still): the dialog whose turns found nothing to do since waitingSince
    // (null once a step is done), and whether the user gave up.
    std::chrono::milliseconds patience{SysUserScript::DEFAULT_PATIENCE_MS};
    SysHwnd waiting = nullptr;
    Clock::time_point waitingSince;
    bool gaveUp = false;
    bool stop = false;
    // Notified after each change the watchdog's predicate looks at: waiting, waitingSince,
    // patience, gaveUp and stop. A new field in that predicate needs a notification too, or the
    // watchdog sleeps through its change.
    std::condition_variable changed;
    std::thread watchdog;
};

ScriptState* s_script = nullptr;

// A dialog whose user does nothing sleeps until a message comes, and may
// never get one: once the patience has run out, the watchdog gives it one
// more turn with a message that means nothing, in which the user gives up.
void Watchdog(ScriptState* s) {
    std::unique_lock<std::mutex> hold(s->lock);
    while (!s->stop) {
        if (!s->waiting || s->gaveUp) {
            s->changed.wait(hold);
            continue;
        }
        // These copies identify one particular wait. Comparing the start time as well as the
        // dialog tells a fresh wait at the same dialog, after a finished step, from the one being
        // timed.
        const SysHwnd dialog = s->waiting;
        const Clock::time_point since = s->waitingSince;
        const std::chrono::milliseconds patience = s->patience;
        auto moved = [&] {
            return s->stop || s->gaveUp || s->waiting != dialog || s->waitingSince != since || s->patience != patience;
        };
        // True means the wait changed before the deadline, so the loop starts over with the new
        // values. False means the same wait has used up its patience.
        if (s->changed.wait_until(hold, since + patience, moved))
            continue;
        hold.unlock();
        SysPostMessage(dialog, SYS_WM_NULL, 0, 0);
        hold.lock();
        // One turn is enough; the next wait, if any, is another one.
        s->changed.wait(hold, moved);
    }
}

// The dialog's turns found nothing to do from now on (unless they already did).
void WaitingLocked(ScriptState& s, SysHwnd dialog) {
    // Repeated idle turns keep the first start time: with turns at 0, 10 and 20 seconds, the
    // patience still counts from 0. A turn of a different dialog in between restarts the clock.
    if (s.waiting == dialog)
        return;
    s.waiting = dialog;
    s.waitingSince = Clock::now();
    s.changed.notify_all();
}

std::string DescribeGivingUpLocked(const ScriptState& s, SysHwnd dialog) {
    // Zeroed first, so that the string built from it is terminated and merely empty if no caption
    // is written.
    char caption[256] = {};
    SysGetWindowText(dialog, caption, int(sizeof caption));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.waitingSince);
    std::string text = "the scripted user gave up: the dialog \"" + std::string(caption) + "\" waited " +
                       std::to_string(waited.count()) + " ms for ";
    if (s.steps.empty())
        text += "a step, and the script has none left (" + std::to_string(s.stepsDone) + " done)";
    else
        text += "step " + std::to_string(s.stepsDone + 1) + " of the script, which could not be done (a control " +
                "missing, hidden or disabled?)";
    text += "; it is cancelled, and so is every later dialog. Message boxes so far:";
    if (s.boxes.empty())
        text += " none";
    for (const SysUserScript::Box& box : s.boxes)
        text += "\n  \"" + SysUtf16ToUtf8Lossy(box.caption.data(), box.caption.size()) + "\": \"" +
                SysUtf16ToUtf8Lossy(box.text.data(), box.text.size()) + "\"";
    return text;
}

void ScriptWindowChanged(SysHwnd window, uint32_t changes) {
    if (s_script->previous->windowChanged)
        s_script->previous->windowChanged(window, changes);
}

void ScriptWindowPainted(SysHwnd window) {
    if (s_script->previous->windowPainted)
        s_script->previous->windowPainted(window);
}

void ScriptCursorChanged() {
    if (s_script->previous->cursorChanged)
        s_script->previous->cursorChanged();
}

// A queued answer is returned as it is, without a check against the buttons in type. With one
// answer queued and two boxes shown, the first box takes it and the second gets its default
// button; both are recorded.
int ScriptMessageBox(SysHwnd owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    std::lock_guard<std::mutex> hold(s_script->lock);
    int answer = SysMessageBoxDefaultButton(type);
    if (!s_script->answers.empty()) {
        answer = s_script->answers.front();
        s_script->answers.pop_front();
    }
    s_script->boxes.push_back({owner, text, caption, type, answer});
    return answer;
}

// Returns true when the turn did something (a step finished or the dialog was told to end) and
// false when the user had nothing to do, which starts or continues the wait.
bool ScriptDialogIdle(SysHwnd dialog) {
    ScriptState& s = *s_script;
    std::function<bool(SysHwnd)> step;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        if (std::find(s.dialogs.begin(), s.dialogs.end(), dialog) == s.dialogs.end())
            s.dialogs.push_back(dialog);
        if (s.gaveUp) {
            hold.unlock();
            SysEndDialog(dialog, SYS_IDCANCEL);
            return true;
        }
        // Tested before the step is tried, so a step that becomes possible only at this turn comes
        // too late. The >= matches the watchdog, which posts its message once since + patience is
        // reached.
        if (s.waiting == dialog && Clock::now() - s.waitingSince >= s.patience) {
            const std::string why = DescribeGivingUpLocked(s, dialog);
            // Set before the lock is released, so that turns of other dialogs take the cancelling
            // branch above and the failure is reported once.
            s.gaveUp = true;
            s.changed.notify_all();
            hold.unlock();
            ADD_FAILURE() << why;
            SysEndDialog(dialog, SYS_IDCANCEL);
            return true;
        }
        if (s.steps.empty()) {
            WaitingLocked(s, dialog);
            return false;
        }
        // Copied rather than taken out: a step that returns false stays at the front and is tried
        // again at the next turn.
        step = s.steps.front();
    }
    // Run without the script's lock: the step's messages may show boxes.
    const bool done = step(dialog);
    std::lock_guard<std::mutex> hold(s.lock);
    if (!done) {
        WaitingLocked(s, dialog);
        return false;
    }
    s.steps.pop_front();
    ++s.stepsDone;
    // Ends the wait, so the next idle turn starts with the full patience again, even at the same
    // dialog.
    s.waiting = nullptr;
    s.changed.notify_all();
    return true;
}

void ScriptClipboardSet(const char16_t* text, uint32_t units) {
    if (s_script->previous->clipboardSet)
        s_script->previous->clipboardSet(text, units);
}

bool ScriptClipboardGet(std::u16string* text) {
    return s_script->previous->clipboardGet && s_script->previous->clipboardGet(text);
}

void ScriptSync() {
    if (s_script->previous->sync)
        s_script->previous->sync();
}

void* ScriptClaimWindow(SysHwnd window) {
    return s_script->previous->claimWindow ? s_script->previous->claimWindow(window) : nullptr;
}

// The entries are matched by position, so their order has to follow the fields of SysUserBackend.
const SysUserBackend s_scriptBackend = {
    "script",         ScriptWindowChanged, ScriptWindowPainted, ScriptCursorChanged, ScriptMessageBox, ScriptDialogIdle,
    nullptr,          nullptr,             ScriptClipboardSet,  ScriptClipboardGet,  ScriptSync,       ScriptClaimWindow};

}  // namespace

SysUserScript::SysUserScript() {
    if (s_script)
        __builtin_trap();   // two scripts would answer for one user
    s_script = new ScriptState;
    s_script->watchdog = std::thread(Watchdog, s_script);
    s_script->previous = SysUserInstallBackend(&s_scriptBackend);
}

SysUserScript::~SysUserScript() {
    SysUserInstallBackend(s_script->previous);
    {
        std::lock_guard<std::mutex> hold(s_script->lock);
        // Changed under the lock, so that the watchdog cannot test stop, miss the notification and
        // then sleep. The join has to come before the delete, because the thread uses the state's
        // mutex and condition variable until it returns.
        s_script->stop = true;
        s_script->changed.notify_all();
    }
    s_script->watchdog.join();
    delete s_script;
    s_script = nullptr;
}

// Also applies to a wait already running, counted from its original start: after 10 seconds of
// waiting, a change to 5000 ms makes the watchdog act at once.
SysUserScript& SysUserScript::GiveUpAfterMs(uint32_t ms) {
    std::lock_guard<std::mutex> hold(s_script->lock);
    s_script->patience = std::chrono::milliseconds(ms);
    s_script->changed.notify_all();
    return *this;
}

SysUserScript& SysUserScript::Step(std::function<bool(SysHwnd dialog)> step) {
    std::lock_guard<std::mutex> hold(s_script->lock);
    s_script->steps.push_back(std::move(step));
    return *this;
}

SysUserScript& SysUserScript::Click(int id) {
    // The control is looked up afresh at each try, so one that is created after the script was
    // written is still found.
    return Step([id](SysHwnd dialog) {
        SysHwnd control = SysGetDlgItem(dialog, id);
        return control && SysUserClick(control);
    });
}

SysUserScript& SysUserScript::Type(int id, std::u16string text) {
    // The text is captured by value, since the step runs long after this call has returned.
    return Step([id, text](SysHwnd dialog) {
        SysHwnd control = SysGetDlgItem(dialog, id);
        return control && SysUserType(control, text.c_str());
    });
}

SysUserScript& SysUserScript::Close() {
    return Step([](SysHwnd dialog) {
        SysUserOsCloseWindow(dialog);
        // Counts as done after one try, whether or not the dialog goes away; a dialog that stays
        // open moves on to the next step.
        return true;
    });
}

SysUserScript& SysUserScript::Answer(int button) {
    std::lock_guard<std::mutex> hold(s_script->lock);
    s_script->answers.push_back(button);
    return *this;
}

std::vector<SysUserScript::Box> SysUserScript::MessageBoxes() const {
    std::lock_guard<std::mutex> hold(s_script->lock);
    return s_script->boxes;
}

std::vector<SysHwnd> SysUserScript::Dialogs() const {
    std::lock_guard<std::mutex> hold(s_script->lock);
    return s_script->dialogs;
}

// Includes a step that is running at the moment, since it is removed after it has reported
// success.
size_t SysUserScript::StepsLeft() const {
    std::lock_guard<std::mutex> hold(s_script->lock);
    return s_script->steps.size();
}
