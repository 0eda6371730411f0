#include "sys/kernel/thread.h"

#include <cstdint>
#include <pthread.h>

void SysExitThread(uint32_t exitCode) {
    pthread_exit(reinterpret_cast<void*>(uintptr_t(exitCode)));
}
