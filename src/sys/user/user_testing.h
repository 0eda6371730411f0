// For tests: a clean slate between tests, and a scripted user for modal
// message boxes and dialogs. Linked as sys_user_testing; never in the product.
#pragma once

#include "sys/user/user.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Puts the interface back to its first state: keyboard and thread key
// states cleared, cursor at (0, 0), free and shown, a 1920 x 1080 screen
// that is one monitor and all work area, sticky keys with their shortcut,
// the program active, no foreground, capture or clipboard, and the calling
// thread's queue emptied (posted messages, input, quit request, timers).
// Returns how many windows are still there (tests expect 0: windows are
// never destroyed behind their threads' backs).
uint32_t SysUserTestReset();

// Plays the user while it lives, as the back end "script" (the previous back
// end keeps mirroring the windows). One at a time.
//
// A user with nothing to do at a dialog waits, but not for ever: a dialog
// that has waited for its user longer than the user's patience (a step that
// never became possible, or no step left for it, both usually a state the
// script did not foresee) fails the test, saying which dialog, what was left
// and which message boxes came, and is cancelled; every later dialog is
// cancelled at its first turn, so that the test ends instead of hanging.
class SysUserScript {
public:
    SysUserScript();
    ~SysUserScript();
    SysUserScript(const SysUserScript&) = delete;
    SysUserScript& operator=(const SysUserScript&) = delete;

    // Real time a dialog may wait for the user since the last step done (or
    // its first turn) before the user gives up: generous, since a dialog may
    // wait for its own timers and threads in a sanitizer build on a loaded
    // machine.
    static constexpr uint32_t DEFAULT_PATIENCE_MS = 30000;
    SysUserScript& GiveUpAfterMs(uint32_t ms);

    // Steps at modal dialogs, in order, one per turn the dialog waits for
    // its user. A step that cannot be done yet (its control is missing,
    // hidden or disabled) is tried again at the next turn. With no step
    // left, the user does nothing (until the patience runs out).
    SysUserScript& Click(int id);
    SysUserScript& Type(int id, std::u16string text);
    SysUserScript& Close();
    // Any step: true when done.
    SysUserScript& Step(std::function<bool(SysHwnd dialog)> step);

    // Answers to message boxes, in order; after the last one, the default
    // button answers.
    SysUserScript& Answer(int button);

    struct Box {
        SysHwnd owner;
        std::u16string text;
        std::u16string caption;
        uint32_t type;
        int answer;
    };
    std::vector<Box> MessageBoxes() const;
    // The dialogs that waited for the user, in the order of their first turn.
    std::vector<SysHwnd> Dialogs() const;
    size_t StepsLeft() const;
};
