// The child program of the platform layer's tests: a second copy of the
// program for the single-instance check.
//
//   instance <lockFolder> <title> <readyFile> <holdMs>
//       runs the check; writes "0"/"1" and the time-out flag to readyFile;
//       a copy that may run keeps the instance for holdMs and ends without
//       letting it go; exits with 0, or 1 (another copy runs) + 2 x timedOut
//   check <lockFolder> <title>
//       the same check on a fake clock, so that the wait for a window that
//       never shows ends at once; exits as above
#include "base/os/osinstance.h"
#include "sys/kernel/mutex.h"
#include "sys/time/clock_fake.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 4)
        return 100;
    SysMutexSetFolder(argv[2]);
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
    if (!std::strcmp(argv[1], "check")) {
        SysFakeClock clock;
        bool another = OsFindRunningInstance(title, &timedOut);
        return another ? 1 + 2 * timedOut : 0;
    }
    return 101;
}
