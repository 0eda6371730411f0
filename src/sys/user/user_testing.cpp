// Test support: reset and the scripted user.
#include "sys/user/user_testing.h"

#include "sys/user/user_internal.h"

#include <algorithm>
#include <deque>
#include <mutex>

using namespace ISysUser;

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
    s.appActive = true;
    s.foreground = nullptr;
    s.lastForeground = nullptr;
    s.capture = nullptr;
    s.click = DoubleClick{};
    s.clipboard = Clipboard{};
    q->posted.clear();
    q->input.clear();
    q->quit = false;
    q->timers.clear();
    q->active = nullptr;
    q->focus = nullptr;
    return uint32_t(s.windows.size());
}

namespace {

struct ScriptState {
    std::mutex lock;
    std::deque<std::function<bool(SysHwnd)>> steps;
    std::deque<int> answers;
    std::vector<SysUserScript::Box> boxes;
    std::vector<SysHwnd> dialogs;
    const SysUserBackend* previous = nullptr;
};

ScriptState* s_script = nullptr;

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

bool ScriptDialogIdle(SysHwnd dialog) {
    std::function<bool(SysHwnd)> step;
    {
        std::lock_guard<std::mutex> hold(s_script->lock);
        if (std::find(s_script->dialogs.begin(), s_script->dialogs.end(), dialog) == s_script->dialogs.end())
            s_script->dialogs.push_back(dialog);
        if (s_script->steps.empty())
            return false;
        step = s_script->steps.front();
    }
    // Run without the script's lock: the step's messages may show boxes.
    if (!step(dialog))
        return false;
    std::lock_guard<std::mutex> hold(s_script->lock);
    s_script->steps.pop_front();
    return true;
}

const SysUserBackend s_scriptBackend = {"script",         ScriptWindowChanged, ScriptWindowPainted,
                                        ScriptCursorChanged, ScriptMessageBox,    ScriptDialogIdle};

}  // namespace

SysUserScript::SysUserScript() {
    if (s_script)
        __builtin_trap();   // two scripts would answer for one user
    s_script = new ScriptState;
    s_script->previous = SysUserInstallBackend(&s_scriptBackend);
}

SysUserScript::~SysUserScript() {
    SysUserInstallBackend(s_script->previous);
    delete s_script;
    s_script = nullptr;
}

SysUserScript& SysUserScript::Step(std::function<bool(SysHwnd dialog)> step) {
    std::lock_guard<std::mutex> hold(s_script->lock);
    s_script->steps.push_back(std::move(step));
    return *this;
}

SysUserScript& SysUserScript::Click(int id) {
    return Step([id](SysHwnd dialog) {
        SysHwnd control = SysGetDlgItem(dialog, id);
        return control && SysUserClick(control);
    });
}

SysUserScript& SysUserScript::Type(int id, std::u16string text) {
    return Step([id, text](SysHwnd dialog) {
        SysHwnd control = SysGetDlgItem(dialog, id);
        return control && SysUserType(control, text.c_str());
    });
}

SysUserScript& SysUserScript::Close() {
    return Step([](SysHwnd dialog) {
        SysUserOsCloseWindow(dialog);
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

size_t SysUserScript::StepsLeft() const {
    std::lock_guard<std::mutex> hold(s_script->lock);
    return s_script->steps.size();
}
