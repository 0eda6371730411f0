// The child program of the platform layer's tests: a second copy of the
// program for the single-instance check.
//
//   instance <lockFolder> <title> <readyFile> <holdMs>
//       runs the check; writes "0"/"1" and the time-out flag to readyFile;
//       a copy that may run keeps the instance for holdMs and ends without
//       letting it go; exits with 0, or 1 (another copy runs) + 2 x timedOut
//   window <lockFolder> <title> <readyFile> <holdMs>
//       the first copy with its windows (a look-alike of each kind, the game
//       window and its pop-up, the look-alike in front), published in
//       lockFolder; writes "0 0" once they show and runs its message loop
//       until the pop-up comes forward (exit 0) or holdMs pass (exit 5)
//   check <lockFolder> <title>
//       the same check on a fake clock, so that the wait for a window that
//       never shows ends at once; exits as above
#include "base/os/osinstance.h"
#include "sys/kernel/mutex.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 4)
        return 100;
    SysMutexSetFolder(argv[2]);
    SysUserSetWindowFolder(argv[2]);
    const char* title = argv[3];
    bool timedOut = false;
    if (!std::strcmp(argv[1], "instance") && argc >= 6) {
        bool another = OsFindRunningInstance(title, &timedOut);
        if (FILE* ready = std::fopen(argv[4], "w")) {
            std::fprintf(ready, "%d %d", another ? 1 : 0, timedOut ? 1 : 0);
            std::fclose(ready);
        }
        if (!another)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[5])));
        std::fflush(nullptr);
        std::_Exit(another ? 1 + 2 * timedOut : 0);   // nothing is let go on the way out
    }
    if (!std::strcmp(argv[1], "window") && argc >= 6) {
        SysUserSetWindowFolder(argv[2]);
        if (OsFindRunningInstance(title, &timedOut))
            return 6;
        for (const char* name : {"Morwick_Dx_Window_Class", "Other_Class"}) {
            SysWndClass windowClass{};
            windowClass.proc = SysDefWindowProc;
            windowClass.className = name;
            SysRegisterClass(&windowClass);
        }
        const uint32_t style = SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE;
        SysCreateWindowEx(0, "Other_Class", title, style, 0, 0, 100, 100, nullptr, 0, nullptr);
        SysHwnd otherTitle =
            SysCreateWindowEx(0, "Morwick_Dx_Window_Class", "Another title", style, 0, 0, 100, 100, nullptr, 0, nullptr);
        SysHwnd game = SysCreateWindowEx(0, "Morwick_Dx_Window_Class", title, style, 0, 0, 640, 480, nullptr, 0, nullptr);
        SysHwnd popup = SysCreateWindowEx(0, "Other_Class", "Alert", SYS_WS_POPUP | SYS_WS_VISIBLE, 10, 10, 50, 50,
                                          game, 0, nullptr);
        SysSetForegroundWindow(otherTitle);
        SysSetTimer(otherTitle, 1, 20);
        if (FILE* ready = std::fopen(argv[4], "w")) {
            std::fprintf(ready, "0 0");
            std::fclose(ready);
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[5]));
        SysMsg msg;
        while (std::chrono::steady_clock::now() < end && SysGetMessage(&msg, nullptr, 0, 0) > 0) {
            SysDispatchMessage(&msg);
            if (SysGetForegroundWindow() == popup)
                return 0;
        }
        return 5;
    }
    if (!std::strcmp(argv[1], "check")) {
        SysFakeClock clock;
        bool another = OsFindRunningInstance(title, &timedOut);
        return another ? 1 + 2 * timedOut : 0;
    }
    return 101;
}
